// The parameter answer of Read (MainWindow::storeReadAnswer) on an answer
// buffer, over all 30 rows: the data part "N,value" fills entry N - 1 and,
// unless the row is hidden alone, its Value cell with the value in display
// form; any other answer changes nothing.
// Input: the bytes received.

#include <algorithm>
#include <cstdint>

#include <QTableWidget>

#include "cp1251.h"
#include "fuzzsupport.h"
#include "mainwindow.h"

namespace {

// Records one row's state. The item pointer is kept so that a replaced cell item can be told apart
// from an edited one.
struct Snapshot
{
    QString number[ParamCount];
    QString value[ParamCount];
    QTableWidgetItem *item[ParamCount];
    QString cell[ParamCount];
};

struct Fixture
{
    Fixture()
    {
        window = new MainWindow;
        table = window->findChild<QTableWidget *>("table");
    }
    // Reads column 1 of every row and dereferences its item, so each row must have one.
    Snapshot snapshot() const
    {
        Snapshot s;
        for (int row = 0; row < ParamCount; ++row) {
            s.number[row] = paramTable[row].number;
            s.value[row] = paramTable[row].value;
            s.item[row] = table->item(row, 1);
            s.cell[row] = s.item[row]->text();
        }
        return s;
    }

    FuzzApplication app{"fuzz_params"};
    MainWindow *window;
    QTableWidget *table;
    char buf[1000];
};

template <int N>
bool inList(const QString (&list)[N], const QString &text)
{
    return std::find(list, list + N, text) != list + N;
}

// Whether value is the display form of the device value raw in row.
bool displayForm(int row, const QByteArray &raw, const QString &value)
{
    const qint64 n = plainNumber(raw);
    switch (row) {
    // Only the exact text "1" shows as Enabled, so "01" and the empty text show Disabled.
    case 13:
    case 14:
    case 22:
        return value == (raw == "1" ? "Enabled" : "Disabled");
    case 16:
    case 17:
        // A plain 1 to 10 selects list entry n - 1, so "3" gives baudRateList[2]. Any other plain
        // number, or the empty text, must give an empty value. Other text may still be read by a
        // number conversion, so an empty value or any list entry is accepted.
        if (n >= 1 && n <= 10)
            return value == baudRateList[n - 1];
        if (n >= 0 || raw.isEmpty())
            return value.isEmpty();
        return value.isEmpty() || inList(baudRateList, value);
    case 29:
        // The empty text, or a plain number above 65535, gives "Critical". Plain 0 to 8 index
        // debugLevelList, and 9 to 65535 give an empty value.
        if (raw.isEmpty() || n > 65535)
            return value == "Critical";
        if (n >= 0)
            return n <= 8 ? value == debugLevelList[n] : value.isEmpty();
        return value.isEmpty() || inList(debugLevelList, value);
    default:
        return value == fromCp1251(raw);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture f;
    fillAnswer(f.buf, int(sizeof f.buf), data, size);
    const Snapshot before = f.snapshot();
    QString answer = fromCp1251(f.buf);
    const bool ok = f.window->storeReadAnswer(answer);
    const Snapshot after = f.snapshot();

    // A row counts as changed when its number, its value, its item or its cell text differs.
    QList<int> changed;
    for (int row = 0; row < ParamCount; ++row) {
        if (after.number[row] != before.number[row] || after.value[row] != before.value[row]
            || after.item[row] != before.item[row] || after.cell[row] != before.cell[row])
            changed << row;
    }

    const QByteArray part = dataPart(f.buf);
    const QList<QByteArray> fields = part.split(',');
    const qint64 n = plainNumber(fields.at(0));
    // named holds only for a plain decimal from 1 to ParamCount, so "0" or "007x" names nothing.
    const bool named = n >= 1 && n <= ParamCount;
    if (!ok) {
        fuzzCheck(changed.isEmpty(), "a refused answer changed the table");
        fuzzCheck(part.isEmpty() || !named, "an answer for a parameter refused");
        return 0;
    }
    // An accepted answer must have data and either name a row or begin with text that is not plain
    // digits. A plain number out of range, such as "31", must be refused.
    fuzzCheck(!part.isEmpty() && (named || n < 0), "an answer for no parameter accepted");
    fuzzCheck(changed.size() <= 1, "an answer changed more than one row");
    // When the first field is not plain digits, the row to check is whichever one changed. If none
    // changed, nothing more is checked.
    const int row = named ? int(n - 1) : changed.value(0, -1);
    if (row < 0)
        return 0;
    fuzzCheck(changed.isEmpty() || changed[0] == row, "an answer changed another row");
    // The entry number stored is the zero-based row, so the answer "5,x" must store "4" in row 4.
    fuzzCheck(after.number[row] == QString::number(row), "the entry has another number");
    fuzzCheck(displayForm(row, fields.value(1), after.value[row]), "the entry has another value");
    // A row whose flags equal ParamHidden keeps its item. Any other row gets a new item that shows
    // the stored value.
    if (paramTable[row].flags == ParamHidden) {
        fuzzCheck(after.item[row] == before.item[row], "a hidden row's cell replaced");
    } else {
        fuzzCheck(after.item[row] != before.item[row], "the cell kept its item");
        fuzzCheck(after.cell[row] == after.value[row], "the cell shows another value");
    }
    return 0;
}
