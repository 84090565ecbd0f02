#include "cp1251.h"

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

QByteArray toCp1251(const QString &text)
{
    return cp1251()->fromUnicode(text);
}
