/*
 * Holds the device parameter table shared by the main window and the dialogs, and the MainWindow
 * methods that move values between the device's answers, the paramTable entries and the grid. In
 * the grid, column 0 holds a row's name, column 1 its value and column 2 is emptied by
 * clearStatus. A row, its entry and the device number minus one are the same index. For enable,
 * baud-rate and debug-level rows, the grid shows a word from a list while the device uses a digit,
 * so valueToDevice and valueFromDevice translate between the two.
 */
#include "parameters.h"

#include "mainwindow.h"

#include <QTableWidget>

ParamDef::ParamDef()
    : flags(0)
{
}

ParamDef::ParamDef(const QString &number, const QString &name, const QString &value,
                   unsigned char flags)
    : number(number), name(name), value(value), flags(flags)
{
}

const QString baudRateList[10] = {
    "1200", "2400", "4800", "9600", "14400", "19200", "28800", "38400", "57600", "115200"
};

const QString enableList[2] = { "Disabled", "Enabled" };

const QString debugLevelList[9] = {
    "Critical", "Error", "Notice", "Warning", "Information", "Detailed", "Debug", "Demo", "None"
};

// The number strings start at 0 here, and storeReadAnswer and storeRow rewrite them with the same
// zero-based index; every value starts empty.
ParamDef paramTable[ParamCount] = {
    ParamDef("0", "Firmware Version", QString(), ParamReadOnly),
    ParamDef("1", "Date/Time", QString(), 0),
    ParamDef("2", "FTP IP", QString(), 0),
    ParamDef("3", "FTP Port", QString(), 0),
    ParamDef("4", "FTP User Name", QString(), 0),
    ParamDef("5", "FTP Password", QString(), 0),
    ParamDef("6", "GPRS Context ID", QString(), 0),
    ParamDef("7", "GPRS APN", QString(), 0),
    ParamDef("8", "GPRS Static IP", QString(), 0),
    ParamDef("9", "GPRS User Name", QString(), 0),
    ParamDef("10", "GPRS Password", QString(), 0),
    ParamDef("11", "Not Used", QString(), 0),
    ParamDef("12", "GPRS Init String", QString(), 0),
    ParamDef("13", "GPRS Header Compression", QString(), 0),
    ParamDef("14", "GPRS Data Compression", QString(), 0),
    ParamDef("15", "Not Used", QString(), ParamHidden),
    ParamDef("16", "Serial Port1 Speed", QString(), 0),
    ParamDef("17", "Serial Port2 Speed", QString(), 0),
    ParamDef("18", "Data files folder", QString(), 0),
    ParamDef("19", "Command file folder", QString(), 0),
    ParamDef("20", "NTP IP", QString(), 0),
    ParamDef("21", "NTP Port", QString(), 0),
    ParamDef("22", "Daylight saving", QString(), 0),
    ParamDef("23", "Local time offset", QString(), 0),
    ParamDef("24", QString(), QString(), ParamHidden),
    ParamDef("25", QString(), QString(), ParamHidden),
    ParamDef("26", "Last send date/time", QString(), ParamReadOnly),
    ParamDef("27", "Last Z-report", QString(), ParamReadOnly | ParamHidden),
    ParamDef("28", "Last ECR number", QString(), ParamReadOnly),
    ParamDef("29", "Debug Level", QString(), 0),
};

// Defined after the three lists in this file, so their elements already exist when these copies
// are made; e.g. row 16 gets baudRateList[3], "9600".
const QString paramDefaults[ParamCount] = {
    QString(), QString(), "", "0", "", "", "1", "", "", "", "", "", "",
    enableList[0], enableList[0], "", baudRateList[3], baudRateList[3], "", "", "", "",
    enableList[0], "0", "0", "0", "", "", "", debugLevelList[8],
};

// These indices are the two compression rows and Daylight saving, the two serial speeds, and Debug
// Level in paramTable.
static bool isEnableRow(int index) { return index == 13 || index == 14 || index == 22; }
static bool isBaudRow(int index) { return index == 16 || index == 17; }
static bool isDebugLevelRow(int index) { return index == 29; }

template <int N>
static int indexIn(const QString (&list)[N], const QString &text)
{
    for (int k = 0; k < N; ++k) {
        if (list[k] == text)
            return k;
    }
    return -1;
}

// Reads the entry, not the grid cell, so a grid edit reaches it only after storeRow. An enable row
// sends "1" only for "Enabled", else "0". A baud row sends its list position plus one, e.g. "9600"
// at position 3 gives "4". A debug row sends its position, e.g. "None" gives "8". A baud or debug
// word not in its list gives an empty string.
QString MainWindow::valueToDevice(int index)
{
    const QString &v = paramTable[index].value;
    if (isEnableRow(index))
        return v == enableList[1] ? "1" : "0";
    if (isBaudRow(index)) {
        const int k = indexIn(baudRateList, v);
        return k < 0 ? QString() : QString::number(k + 1);
    }
    if (isDebugLevelRow(index)) {
        const int k = indexIn(debugLevelList, v);
        return k < 0 ? QString() : QString::number(k);
    }
    return v;
}

// A baud code is read as decimal and only 1 to 10 map, so "4" gives "9600" while "0", "11" or
// non-numeric text give empty. A debug code that does not parse as an unsigned short reads as 0
// and so gives "Critical".
QString MainWindow::valueFromDevice(int index, const QString &raw)
{
    if (isEnableRow(index))
        return raw == "1" ? enableList[1] : enableList[0];
    if (isBaudRow(index)) {
        const int n = raw.toInt(nullptr, 10);
        return n >= 1 && n <= 10 ? baudRateList[n - 1] : QString();
    }
    if (isDebugLevelRow(index)) {
        const int n = raw.toUShort(nullptr, 10);
        return n <= 8 ? debugLevelList[n] : QString();
    }
    return raw;
}

// Works on the answer in place, leaving the caller its data part only, e.g. "17,4", which stores
// "9600" into entry 16 and its cell. Nothing is stored when no data is left or the first field is
// not 1 to ParamCount.
bool MainWindow::storeReadAnswer(QString &answer)
{
    // Start byte, LEN, sequence byte and echoed command come first.
    answer.remove(0, 4);
    const int end = answer.indexOf(QChar(0x04));
    if (end >= 0)
        answer.truncate(end);
    if (answer.isEmpty())
        return false;

    const int n = answer.section(',', 0, 0).toInt(nullptr, 10);
    if (n < 1 || n > ParamCount)
        return false;

    const int i = n - 1;
    ParamDef &entry = paramTable[i];
    // The zero-based index is stored, not the device number n.
    entry.number = QString::number(i);
    entry.value = valueFromDevice(i, answer.section(',', 1, 1));
    // The comparison is exact, so entry 27, read-only and hidden, still gets a cell. setItem hands
    // the new item to the table in place of the old one.
    if (entry.flags != ParamHidden)
        table->setItem(i, 1, new QTableWidgetItem(entry.value));
    return true;
}

// Both cells must exist, since item returns null for a cell with no item.
void MainWindow::storeRow(int row)
{
    ParamDef &entry = paramTable[row];
    entry.number = QString::number(row);
    entry.name = table->item(row, 0)->text();
    entry.value = table->item(row, 1)->text();
}

void MainWindow::clearStatus()
{
    for (int row = 0; row < ParamCount; ++row)
        table->item(row, 2)->setText(QString());
}

void MainWindow::setDefaults()
{
    // Only the grid cells change; the paramTable entries keep their values.
    for (int row = 2; row < ParamCount; ++row)
        table->item(row, 1)->setText(paramDefaults[row]);
}

void MainWindow::clearValues()
{
    // Names and flags stay. After setDefaults refills rows 2 on, those cells show defaults while
    // their entries stay empty until storeRow.
    for (int i = 0; i < ParamCount; ++i) {
        table->item(i, 1)->setText(QString());
        paramTable[i].number.clear();
        paramTable[i].value.clear();
        table->item(i, 2)->setText(QString());
    }
    setDefaults();
}
