// The test command's result fields (TCmdDialog::showAnswer) on an answer
// buffer: Result Code from the six status characters after the first 0x04,
// the hex dump of every stored byte, and the data part as plain text.
// Input: the bytes received.

#include <cstdint>

#include <QLineEdit>
#include <QTextEdit>

#include "cp1251.h"
#include "fuzzsupport.h"
#include "tcmddialog.h"
#include "wserial.h"

namespace {

const char lowerDigits[] = "0123456789abcdef";

struct Fixture
{
    FuzzApplication app{"fuzz_tcmd"};
    TCmdDialog dialog{nullptr};
};

// "Bad format" when fewer than six characters stand between the first 0x04
// and the next one (or the end); otherwise the fourth of them, seven bits,
// as "0x" and two lower-case digits.
QString expectedCode(const char *text)
{
    const char *start = std::strchr(text, 0x04);
    if (!start)
        return "Bad format";
    int status = 0;
    while (start[1 + status] != 0 && start[1 + status] != 0x04)
        ++status;
    if (status < 6)
        return "Bad format";
    const int code = static_cast<unsigned char>(start[4]) & 0x7F;
    return QString("0x") + lowerDigits[code >> 4] + lowerDigits[code & 0xF];
}

bool printable(const QByteArray &bytes)
{
    for (char c : bytes) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture f;
    WSerial *link = f.dialog.serial;
    link->count = fillAnswer(link->buf, int(sizeof link->buf), data, size);

    f.dialog.showAnswer();

    fuzzCheck(f.dialog.leError->text() == expectedCode(link->buf), "another result code shown");

    // Each stored byte as two lower-case digits and a blank.
    const QByteArray dump = f.dialog.teDump->toPlainText().toLatin1();
    fuzzCheck(dump.size() == 3 * link->count, "a dump of another length");
    for (int i = 0; i < link->count; ++i) {
        const unsigned char byte = static_cast<unsigned char>(link->buf[i]);
        fuzzCheck(dump[3 * i] == lowerDigits[byte >> 4] && dump[3 * i + 1] == lowerDigits[byte & 0xF]
                      && dump[3 * i + 2] == ' ',
                  "the dump shows another byte");
    }

    const QByteArray part = dataPart(link->buf);
    if (printable(part))
        fuzzCheck(f.dialog.teResult->toPlainText() == fromCp1251(part), "other result data shown");
    return 0;
}
