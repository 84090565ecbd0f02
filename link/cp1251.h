#ifndef CP1251_H
#define CP1251_H

#include <QByteArray>
#include <QString>

// Every 8-bit text of the tool (terminal data, answers, the port path,
// data files) is CP1251. These two are the only conversions.
QString fromCp1251(const QByteArray &bytes);
QString fromCp1251(const char *bytes, int size = -1);
QByteArray toCp1251(const QString &text);

#endif
