// The Set Flags dialog's Read on an answer buffer (SetFlagsDialog::readWord):
// an answer for parameter 26 whose value is a hexadecimal number of at most
// 32 bits gives that word; an answer for another parameter gives none.
// Input: the bytes received.

#include <cstdint>

#include "cp1251.h"
#include "fuzzsupport.h"
#include "mainwindow.h"
#include "setflagsdialog.h"

namespace {

struct Fixture
{
    Fixture()
    {
        window = new MainWindow;
        dialog = new SetFlagsDialog(window);
    }

    FuzzApplication app{"fuzz_flags"};
    MainWindow *window;
    SetFlagsDialog *dialog;
    char buf[1000];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture f;
    fillAnswer(f.buf, int(sizeof f.buf), data, size);
    const QString before = paramTable[25].value;
    uint word = 0;
    const bool ok = f.dialog->readWord(f.buf, &word);

    const QList<QByteArray> fields = dataPart(f.buf).split(',');
    const qint64 n = plainNumber(fields.at(0));
    if (n >= 0 && n != 26) {
        fuzzCheck(!ok, "an answer for another parameter gave a word");
        fuzzCheck(paramTable[25].value == before, "an answer for another parameter changed the word");
        return 0;
    }
    if (n != 26)
        return 0;

    // Parameter 26: the value is the text between the first and second comma.
    const QByteArray value = fields.value(1);
    fuzzCheck(paramTable[25].value == fromCp1251(value), "the entry holds another value");
    const qint64 expected = plainHexNumber(value);
    if (expected >= 0)
        fuzzCheck(ok && word == expected, "a hexadecimal value gave another word");
    else if (expected == -1 || !mayReadAsNumber(value))
        fuzzCheck(!ok, "a value that is no 32-bit number gave a word");
    return 0;
}
