#ifndef CP1251_H
#define CP1251_H

#include <QByteArray>
#include <QString>

// Terminal data (frames sent, answers read) and data files are CP1251.
// These two are the only conversions to and from it.
QString fromCp1251(const QByteArray &bytes);
QString fromCp1251(const char *bytes, int size = -1);
QByteArray toCp1251(const QString &text);

#endif
