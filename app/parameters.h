#ifndef PARAMETERS_H
#define PARAMETERS_H

#include <QString>

enum ParamFlags : unsigned char {
    ParamReadOnly = 1,  // never written by Program
    ParamHidden = 2     // row hidden, neither read nor written
};

// One device parameter; entry i of paramTable is device parameter i + 1.
class ParamDef
{
public:
    ParamDef();
    ParamDef(const QString &number, const QString &name, const QString &value,
             unsigned char flags);

    QString number;
    QString name;
    QString value;
    unsigned char flags;
};

enum { ParamCount = 30 };

extern ParamDef paramTable[ParamCount];
extern const QString baudRateList[10];
extern const QString enableList[2];
extern const QString debugLevelList[9];

// What MainWindow::setDefaults puts into the Value cells of rows 2 to 29;
// rows 0 and 1 have no default.
extern const QString paramDefaults[ParamCount];

#endif
