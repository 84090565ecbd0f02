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
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // commit() misses an error in flushing the buffer, so flush first.
    const QByteArray bytes = toCp1251(text);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    return file.commit();
}

// A data file holds 30 short lines. Anything far larger, or nested deeper
// than a few levels, is no data file; the DOM reader recurses per level and
// would run out of stack or memory on such input.
static const qint64 MaxDataFileSize = 16 * 1024 * 1024;
static const int MaxNesting = 64;

static bool nestingWithin(const QByteArray &bytes, int limit)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > limit)
            return false;
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return true;
}

bool MainWindow::loadXml(const QString &fileName)
{
    // A pipe or a device could keep the read waiting for ever.
    if (!QFileInfo(fileName).isFile())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxDataFileSize)
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    if (!nestingWithin(bytes, MaxNesting))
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
