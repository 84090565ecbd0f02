/*
 * Tests the parameter table and its row flags, the conversions between displayed values and device
 * values for list-backed rows, and the storeReadAnswer parser. It also covers storeRow,
 * setDefaults, clearValues and CP1251 encoding. paramTable is not owned by the window and is read
 * and written by MainWindow's static conversions. init therefore empties every entry's value
 * before building a new window, and cleanup deletes that window, so each test starts from the
 * constructor's defaults. Answers are built with answer() around a "number,value" data part.
 */
#include <QtTest>

#include <QTableWidget>

#include "cp1251.h"
#include "mainwindow.h"
#include "testsupport.h"

// The parameter table, the value conversions and the parser of parameter answers.
class TestParameters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void table();
    void toDevice_data();
    void toDevice();
    void fromDevice_data();
    void fromDevice();
    void storeReadAnswer_data();
    void storeReadAnswer();
    void storeReadAnswerRejects_data();
    void storeReadAnswerRejects();
    void readAnswerMakesReadOnlyRowEditable();
    void storeRowCopiesCells();
    void clearValuesAndDefaults();
    void cp1251_data();
    void cp1251();

private:
    QString value(int row) const { return cells->item(row, 1)->text(); }
    // A parameter answer as the terminal sends it, read as text.
    static QString answer(const QString &data)
    {
        return QString("\x01\x26\x20") + QChar(0x96) + data + QChar(0x04) + "\x80\x80\x80\x80\x80\x80"
               + QChar(0x05) + "0000\x03";
    }

    MainWindow *window = nullptr;
    QTableWidget *cells = nullptr;
};

void TestParameters::initTestCase()
{
    usePrivateSettings();
}

void TestParameters::init()
{
    // paramTable outlives each window, and toDevice, storeReadAnswer and clearValuesAndDefaults
    // write into it, so its values are emptied before every test.
    for (ParamDef &entry : paramTable)
        entry.value.clear();
    window = new MainWindow;
    cells = window->findChild<QTableWidget *>("table");
    QVERIFY(cells);
}

void TestParameters::cleanup()
{
    delete window;
    window = nullptr;
}

// Each of the 30 entries carries its index as its number. Row 27 is both read-only and hidden,
// entries 11 and 15 share a name, and entries 24 and 25 have none.
void TestParameters::table()
{
    QCOMPARE(int(ParamCount), 30);
    QCOMPARE(paramTable[0].name, QString("Firmware Version"));
    QCOMPARE(paramTable[29].name, QString("Debug Level"));
    QCOMPARE(paramTable[11].name, paramTable[15].name);
    QVERIFY(paramTable[24].name.isEmpty() && paramTable[25].name.isEmpty());

    QList<int> readOnly, hidden;
    for (int i = 0; i < ParamCount; ++i) {
        QCOMPARE(paramTable[i].number, QString::number(i));
        if (paramTable[i].flags & ParamReadOnly)
            readOnly << i;
        if (paramTable[i].flags & ParamHidden)
            hidden << i;
    }
    QCOMPARE(readOnly, QList<int>({0, 26, 27, 28}));
    QCOMPARE(hidden, QList<int>({15, 24, 25, 27}));
    QCOMPARE(baudRateList[3], QString("9600"));
    QCOMPARE(debugLevelList[8], QString("None"));
}

// Baud rows 16 and 17 map a listed rate to its position ("115200" gives "10", "1200" gives "1")
// and anything else to empty. Enable rows give "1" only for exact "Enabled" and otherwise "0",
// even for "enabled" or empty. Row 29 maps "Critical" to 0 and "None" to 8, and unknown text to
// empty. Text rows pass through unchanged, even when they hold a list word.
void TestParameters::toDevice_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("device");

    QTest::newRow("115200") << 16 << "115200" << "10";
    QTest::newRow("1200") << 17 << "1200" << "1";
    QTest::newRow("baud not in list") << 16 << "9601" << "";
    QTest::newRow("baud empty") << 17 << "" << "";
    QTest::newRow("Enabled") << 13 << "Enabled" << "1";
    QTest::newRow("Disabled") << 14 << "Disabled" << "0";
    QTest::newRow("enabled lower case") << 22 << "enabled" << "0";
    QTest::newRow("enable empty") << 13 << "" << "0";
    QTest::newRow("Critical") << 29 << "Critical" << "0";
    QTest::newRow("None") << 29 << "None" << "8";
    QTest::newRow("level not in list") << 29 << "none" << "";
    QTest::newRow("text row unchanged") << 4 << "user,name" << "user,name";
    QTest::newRow("list text on text row") << 3 << "Enabled" << "Enabled";
}

void TestParameters::toDevice()
{
    QFETCH(int, row);
    QFETCH(QString, display);
    QFETCH(QString, device);
    // valueToDevice takes its input from paramTable, not from the cell, so the value is written
    // there.
    paramTable[row].value = display;
    QCOMPARE(MainWindow::valueToDevice(row), device);
}

void TestParameters::fromDevice_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("display");

    // Baud accepts only list positions, so 0, 11, text and empty all give an empty display. Debug
    // level 9 gives empty, but text, empty and 70000 read as 0, "Critical". Enable shows "Enabled"
    // only for exact "1", so "01", " 1" and "2" all give "Disabled".
    QTest::newRow("baud 10") << 16 << "10" << "115200";
    QTest::newRow("baud 1") << 16 << "1" << "1200";
    QTest::newRow("baud 0") << 16 << "0" << "";
    QTest::newRow("baud 11") << 17 << "11" << "";
    QTest::newRow("baud text") << 16 << "x" << "";
    QTest::newRow("baud empty") << 16 << "" << "";
    QTest::newRow("level 0") << 29 << "0" << "Critical";
    QTest::newRow("level 8") << 29 << "8" << "None";
    QTest::newRow("level 9") << 29 << "9" << "";
    QTest::newRow("level text") << 29 << "x" << "Critical";
    QTest::newRow("level above 16 bits") << 29 << "70000" << "Critical";
    QTest::newRow("level empty") << 29 << "" << "Critical";
    QTest::newRow("enable 1") << 13 << "1" << "Enabled";
    QTest::newRow("enable 0") << 13 << "0" << "Disabled";
    QTest::newRow("enable 01") << 14 << "01" << "Disabled";
    QTest::newRow("enable blank 1") << 22 << " 1" << "Disabled";
    QTest::newRow("enable 2") << 22 << "2" << "Disabled";
    QTest::newRow("text") << 7 << "internet.apn" << "internet.apn";
}

void TestParameters::fromDevice()
{
    QFETCH(int, row);
    QFETCH(QString, device);
    QFETCH(QString, display);
    QCOMPARE(MainWindow::valueFromDevice(row, device), display);
}

void TestParameters::storeReadAnswer_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("stored");

    // The data is "number,value" with a 1-based number, so 17 lands in row 16. The value is
    // converted like valueFromDevice, stops at a second comma ("13,A,B" gives "A") and is empty
    // when there is no comma. Any number from 1 to 30 is stored, even one for a hidden, read-only
    // row.
    QTest::newRow("baud") << "17,10" << 16 << "115200";
    QTest::newRow("baud 1") << "17,1" << 16 << "1200";
    QTest::newRow("baud 0") << "17,0" << 16 << "";
    QTest::newRow("baud 11") << "17,11" << 16 << "";
    QTest::newRow("baud no comma") << "17" << 16 << "";
    QTest::newRow("level 0") << "30,0" << 29 << "Critical";
    QTest::newRow("level 9") << "30,9" << 29 << "";
    QTest::newRow("level empty") << "30," << 29 << "Critical";
    QTest::newRow("enable") << "14,1" << 13 << "Enabled";
    QTest::newRow("second comma cuts") << "13,A,B" << 12 << "A";
    QTest::newRow("no comma") << "5" << 4 << "";
    QTest::newRow("other number than asked") << "7,x" << 6 << "x";
    QTest::newRow("cp1251 text") << QString::fromUtf8("8,интернет") << 7
                                 << QString::fromUtf8("интернет");
    QTest::newRow("hidden and read-only row") << "28,x" << 27 << "x";
}

void TestParameters::storeReadAnswer()
{
    QFETCH(QString, data);
    QFETCH(int, row);
    QFETCH(QString, stored);

    // The cell is preset so the check shows it is overwritten, even with an empty value.
    cells->item(row, 1)->setText("before");
    QString text = answer(data);
    QVERIFY(window->storeReadAnswer(text));
    QCOMPARE(paramTable[row].value, stored);
    QCOMPARE(paramTable[row].number, QString::number(row));
    QCOMPARE(value(row), stored);
}

void TestParameters::storeReadAnswerRejects_data()
{
    QTest::addColumn<QString>("text");

    // Numbers outside 1 to 30, a missing or non-numeric number, empty data and a too-short text
    // are all refused.
    QTest::newRow("number 0") << answer("0,x");
    QTest::newRow("number 31") << answer("31,x");
    QTest::newRow("no number") << answer(",x");
    QTest::newRow("text number") << answer("x,1");
    QTest::newRow("empty data") << answer("");
    QTest::newRow("short text") << QString("\x01\x26");
}

void TestParameters::storeReadAnswerRejects()
{
    QFETCH(QString, text);
    QList<QString> before;
    // Each row's cell text and paramTable value are joined into one string, so a refused answer
    // must leave both unchanged and must not mark the window modified.
    for (int i = 0; i < ParamCount; ++i)
        before << value(i) + '|' + paramTable[i].value;

    QVERIFY(!window->storeReadAnswer(text));
    for (int i = 0; i < ParamCount; ++i)
        QCOMPARE(value(i) + '|' + paramTable[i].value, before.at(i));
    QVERIFY(!window->isModified());
}

void TestParameters::readAnswerMakesReadOnlyRowEditable()
{
    // Row 0 starts read-only. Storing an answer for it makes its value cell editable.
    QVERIFY(!(cells->item(0, 1)->flags() & Qt::ItemIsEditable));
    QString text = answer("1,V2.10");
    QVERIFY(window->storeReadAnswer(text));
    QCOMPARE(value(0), QString("V2.10"));
    QVERIFY(cells->item(0, 1)->flags() & Qt::ItemIsEditable);

    // A hidden-only row keeps its cell: the flag word goes into the table entry alone.
    QTableWidgetItem *flagsCell = cells->item(25, 1);
    text = answer("26,0000ABCD");
    QVERIFY(window->storeReadAnswer(text));
    QCOMPARE(paramTable[25].value, QString("0000ABCD"));
    QCOMPARE(cells->item(25, 1), flagsCell);
    // The cell keeps its default "0" while the entry takes the new value.
    QCOMPARE(flagsCell->text(), QString("0"));

    // The data part ends at the first 0x04.
    text = QString("\x01\x26\x20") + QChar(0x96) + "5,abc" + QChar(0x04) + "\x80\x80\x80";
    // An answer that ends a few bytes after the 0x04 is still accepted.
    QVERIFY(window->storeReadAnswer(text));
    QCOMPARE(value(4), QString("abc"));
}

void TestParameters::storeRowCopiesCells()
{
    // storeRow copies the cell text into the entry and sets its name and number for that row.
    // valueToDevice then maps "115200" to "10".
    cells->item(16, 1)->setText("115200");
    window->storeRow(16);
    QCOMPARE(paramTable[16].value, QString("115200"));
    QCOMPARE(paramTable[16].name, QString("Serial Port1 Speed"));
    QCOMPARE(paramTable[16].number, QString("16"));
    QCOMPARE(MainWindow::valueToDevice(16), QString("10"));
}

void TestParameters::clearValuesAndDefaults()
{
    // After construction: defaults in rows 2 to 29, rows 0 and 1 empty.
    QCOMPARE(value(0), QString());
    QCOMPARE(value(1), QString());
    QCOMPARE(value(3), QString("0"));
    QCOMPARE(value(6), QString("1"));
    QCOMPARE(value(13), QString("Disabled"));
    QCOMPARE(value(16), QString("9600"));
    QCOMPARE(value(21), QString());
    QCOMPARE(value(23), QString("0"));
    QCOMPARE(value(24), QString("0"));
    QCOMPARE(value(29), QString("None"));

    // Every cell and value is filled with a marker first, so the checks show exactly what each
    // call touches.
    for (int i = 0; i < ParamCount; ++i) {
        cells->item(i, 1)->setText("x");
        cells->item(i, 2)->setText("s");
        paramTable[i].value = "v";
    }

    // setDefaults rewrites value cells only from row 2 on. It leaves the status column and
    // paramTable alone.
    window->setDefaults();
    QCOMPARE(value(0), QString("x"));
    QCOMPARE(value(1), QString("x"));
    QCOMPARE(cells->item(5, 2)->text(), QString("s"));
    QCOMPARE(paramTable[5].value, QString("v"));
    QCOMPARE(value(3), QString("0"));

    // clearValues restores the defaults, with rows 0 and 1 empty, and clears every status cell. It
    // also empties each entry's value and number while the hidden flag (value 2) stays.
    window->clearValues();
    for (int i = 0; i < ParamCount; ++i) {
        QCOMPARE(value(i), i < 2 ? QString() : paramDefaults[i]);
        QCOMPARE(cells->item(i, 2)->text(), QString());
        QVERIFY(paramTable[i].value.isEmpty());
        QVERIFY(paramTable[i].number.isEmpty());
        QCOMPARE(paramTable[i].flags & ParamHidden, i == 15 || i == 24 || i == 25 || i == 27 ? 2 : 0);
    }
    QCOMPARE(value(21), QString());
    QCOMPARE(value(3), QString("0"));
}

void TestParameters::cp1251_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Cyrillic") << QString::fromUtf8("Ёжик ё") << QByteArray("\xa8\xe6\xe8\xea \xb8");
    QTest::newRow("euro, dash, quotes") << QString::fromUtf8("€–«»") << QByteArray("\x88\x96\xab\xbb");
    // Characters CP1251 lacks become '?', the ignorable ones too.
    QTest::newRow("zero-width space") << QString::fromUtf8("a\u200Bb") << QByteArray("a?b");
    QTest::newRow("byte-order mark") << QString(QChar(0xFEFF)) + "x" << QByteArray("?x");
    QTest::newRow("direction marks") << QString::fromUtf8("\u202A\u2060\uFE0F") << QByteArray("???");
    QTest::newRow("Latin with accent") << QString::fromUtf8("é") << QByteArray("?");
    QTest::newRow("outside the BMP") << QString::fromUtf8("a\U0001F600b") << QByteArray("a?b");
    // Control bytes pass through unchanged in both directions.
    QTest::newRow("control bytes") << QString::fromLatin1("\x01\x7f", 2) << QByteArray("\x01\x7f");
}

void TestParameters::cp1251()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toCp1251(text), bytes);
    // The round trip is checked only without '?', since '?' has replaced a character that cannot
    // come back.
    if (!bytes.contains('?'))
        QCOMPARE(fromCp1251(bytes), text);
}

// Runs the private slots in declaration order, with the application object the windows need.
QTEST_MAIN(TestParameters)
#include "tst_parameters.moc"
