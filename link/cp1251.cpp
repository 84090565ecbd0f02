#include "cp1251.h"

#include <QHash>
#include <QTextCodec>

static QTextCodec *cp1251()
{
    static QTextCodec *const codec = QTextCodec::codecForName("CP1251");
    return codec;
}

QString fromCp1251(const QByteArray &bytes)
{
    return cp1251()->toUnicode(bytes);
}

QString fromCp1251(const char *bytes, int size)
{
    if (size < 0)
        size = int(qstrlen(bytes));
    return cp1251()->toUnicode(bytes, size);
}

// Built from the codec's own decoding of the 256 bytes. The codec's encoder
// drops "default-ignorable" characters instead of replacing them, so the
// encoding direction is done here: every character without a byte gives '?'.
static const QHash<char16_t, char> &encodeTable()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString s = cp1251()->toUnicode(&byte, 1);
            if (s.size() == 1 && s.at(0) != QChar::ReplacementCharacter)
                t.insert(s.at(0).unicode(), byte);
        }
        return t;
    }();
    return table;
}

QByteArray toCp1251(const QString &text)
{
    const QHash<char16_t, char> &table = encodeTable();
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            out += static_cast<char>(c.unicode());
            continue;
        }
        // A surrogate pair is one character CP1251 lacks.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        const auto it = table.constFind(c.unicode());
        out += it != table.constEnd() ? it.value() : '?';
    }
    return out;
}
