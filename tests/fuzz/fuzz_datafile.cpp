// A data file given to MainWindow::loadXml: a refused file leaves the table
// as it was, an accepted one survives a save and a load unchanged.

#include <cstdint>

#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include "cp1251.h"
#include "fuzzsupport.h"
#include "mainwindow.h"

namespace {

struct Fixture
{
    Fixture()
    {
        window = new MainWindow;
        table = window->findChild<QTableWidget *>("table");
    }
    QStringList values() const
    {
        QStringList list;
        for (int row = 0; row < ParamCount; ++row)
            list << table->item(row, 1)->text();
        return list;
    }

    FuzzApplication app{"fuzz_datafile"};
    MainWindow *window;
    QTableWidget *table;
    QTemporaryDir dir;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture f;
    const QString input = f.dir.filePath("input.xml");
    const QString copy = f.dir.filePath("copy.xml");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    f.window->setDefaults();
    f.table->item(4, 1)->setText("before");
    const QStringList before = f.values();
    if (!f.window->loadXml(input)) {
        fuzzCheck(f.values() == before, "a refused file changed the table");
        return 0;
    }

    // What a save keeps: rows 2 to 29, in CP1251.
    QStringList loaded = f.values();
    for (int row = 2; row < ParamCount; ++row)
        loaded[row] = fromCp1251(toCp1251(loaded[row]));
    fuzzCheck(f.window->saveXml(copy), "saving a loaded file failed");
    f.window->clearValues();
    fuzzCheck(f.window->loadXml(copy), "a saved file was refused");
    const QStringList again = f.values();
    fuzzCheck(again.mid(2) == loaded.mid(2), "a saved file reads back differently");
    return 0;
}
