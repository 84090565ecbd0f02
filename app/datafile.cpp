#include "mainwindow.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTableWidget>
#include <QXmlStreamReader>

#include "cp1251.h"

// An attribute value as the data file holds it.
static QString escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '>':
            // Only where it would close "]]>".
            out += i >= 2 && value.at(i - 1) == ']' && value.at(i - 2) == ']' ? "&gt;" : ">";
            break;
        case '\t':
        case '\n':
        case '\r':
            out += QString("&#x%1;").arg(c.unicode(), 0, 16);
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

bool MainWindow::saveXml(const QString &fileName)
{
    QDomDocument doc("PARAMS_ML");
    QDomElement root = doc.createElement("Param_Elements");
    doc.appendChild(root);
    for (int row = 0; row < ParamCount; ++row) {
        ParamDef param;
        param.number = QString("%1").arg(row);
        param.name = table->item(row, 0)->text();
        if (row > 1)
            param.value = table->item(row, 1)->text();
        root.appendChild(makeParamElement(doc, param));
    }

    // The layout is fixed, so the lines are written here rather than by QDomDocument.
    QString text = "<?xml version=\"1.0\" encoding=\"CP1251\" standalone=\"no\" ?>";
    text += "<!DOCTYPE " + doc.doctype().name() + ">\n";
    text += "<" + root.tagName() + ">\n";
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        text += " <" + e.tagName();
        for (const char *name : {"Number", "Name", "Value"})
            text += QString(" %1=\"%2\"").arg(name, escaped(e.attribute(name)));
        text += " />\n";
    }
    text += "</" + root.tagName() + ">\n";

    // The old file is replaced only once the new one has been written completely.
    QSaveFile file(fileName);
    // Where the folder cannot take a new file, the file is written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // commit() misses an error in flushing the buffer, so flush first.
    const QByteArray bytes = toCp1251(text);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    return file.commit();
}

// A data file holds 30 short lines with three attributes each and no entity
// declarations. Anything else is refused before the DOM reader sees it: that
// reader recurses once per level, expands entities without bound and slows
// down badly on long attribute lists. A real file is under 2 KB, and a value
// the terminal can hold fits in one frame; a longer one would only slow the
// table down.
static const qint64 MaxDataFileSize = 1024 * 1024;
static const int MaxValueLength = 1000;
static const int MaxNesting = 64;
static const int MaxAttributes = 64;

// Counts attributes by their '=' signs in one linear pass; the stream reader
// itself takes time quadratic in the length of an attribute list.
static bool attributesWithin(const QByteArray &bytes, int limit)
{
    const char *const data = bytes.constData();
    const int size = bytes.size();
    auto skipTo = [&](int from, const char *end) {
        const int at = bytes.indexOf(end, from);
        return at < 0 ? size : at + int(qstrlen(end));
    };
    int i = 0;
    while (i < size) {
        if (data[i] != '<') {
            ++i;
        } else if (qstrncmp(data + i, "<!--", 4) == 0) {
            i = skipTo(i + 4, "-->");
        } else if (qstrncmp(data + i, "<![CDATA[", 9) == 0) {
            i = skipTo(i + 9, "]]>");
        } else if (i + 1 < size && (data[i + 1] == '?' || data[i + 1] == '!')) {
            i += 2;
        } else {
            int count = 0;
            char quote = 0;
            for (++i; i < size; ++i) {
                const char c = data[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++count > limit)
                        return false;
                } else if (c == '>') {
                    break;
                }
            }
        }
    }
    return true;
}

static bool plainXml(const QByteArray &bytes)
{
    if (!attributesWithin(bytes, MaxAttributes))
        return false;
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty() || reader.text().contains("<!ENTITY"))
                return false;
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > MaxNesting)
                return false;
            // A row's value, as the DOM reader would decode it.
            if (depth == 2 && reader.name() == QLatin1String("PARAM")
                && reader.attributes().value("Value").size() > MaxValueLength)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

bool MainWindow::loadXml(const QString &fileName)
{
    // A pipe or a device could keep the read waiting for ever.
    if (!QFileInfo(fileName).isFile())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Files in /proc report the size 0 whatever they hold, so the size is
    // what can be read, and no more than one byte beyond the cap is.
    const QByteArray bytes = file.read(MaxDataFileSize + 1);
    file.close();
    if (bytes.size() > MaxDataFileSize || !plainXml(bytes))
        return false;
    // Decoded by the encoding that the file's declaration names.
    QDomDocument doc;
    if (!doc.setContent(bytes))
        return false;

    const QDomElement root = doc.documentElement();
    if (root.tagName() != "Param_Elements")
        return false;

    // The table is touched only once the file has been read.
    clearValues();
    for (QDomElement e = root.firstChildElement("PARAM"); !e.isNull();
         e = e.nextSiblingElement("PARAM")) {
        const ParamDef param(e.attribute("Number"), e.attribute("Name"), e.attribute("Value"), 0);
        const short row = param.number.toShort(nullptr, 10);
        if (row >= 0 && row < ParamCount)
            table->item(row, 1)->setText(param.value);
    }
    return true;
}

QDomElement MainWindow::makeParamElement(QDomDocument &doc, const ParamDef &param)
{
    QDomElement element = doc.createElement("PARAM");
    element.setAttribute("Number", param.number);
    element.setAttribute("Name", param.name);
    element.setAttribute("Value", param.value);
    return element;
}
