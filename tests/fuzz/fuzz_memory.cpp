// The memory dialog's block decoding (ReadMemDialog::decodeBlock) on an
// answer buffer, held against the answer format of command 160: the address
// as hexadecimal text, a comma, then the bytes, each two hexadecimal digits
// or one at the end of the byte text, at most 32 of them.
// Input: four bytes of the requested address (least significant first),
// then the bytes received.

#include <cstdint>

#include "fuzzsupport.h"
#include "readmemdialog.h"
#include "wserial.h"

namespace {

struct Fixture
{
    FuzzApplication app{"fuzz_memory"};
    ReadMemDialog dialog{nullptr};
    WSerial link;
};

enum Verdict { Refused, Accepted, Open };

// Whether an address field names the address. Blanks, a sign or "0x" leave
// it to the number conversion; any other character refuses it.
Verdict addressVerdict(const QByteArray &field, quint32 address)
{
    const qint64 value = plainHexNumber(field);
    if (value >= 0)
        return value == address ? Accepted : Refused;
    return value == -2 && mayReadAsNumber(field) ? Open : Refused;
}

// The bytes of a byte text; false when it holds anything but the digits.
bool decodeBytes(const QByteArray &text, QByteArray *bytes)
{
    for (int i = 0; i < text.size() && bytes->size() < 32; i += 2) {
        const bool pair = i + 1 < text.size();
        if (!isHexDigit(text[i]) || (pair && !isHexDigit(text[i + 1])))
            return false;
        *bytes += char(pair ? hexValue(text[i]) << 4 | hexValue(text[i + 1]) : hexValue(text[i]));
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture f;
    if (size < 4)
        return 0;
    f.dialog.address = quint32(data[0]) | quint32(data[1]) << 8 | quint32(data[2]) << 16 | quint32(data[3]) << 24;
    f.link.count = fillAnswer(f.link.buf, int(sizeof f.link.buf), data + 4, size - 4);

    unsigned char block[32];
    int count = 0;
    const bool ok = f.dialog.decodeBlock(f.link.buf, int(sizeof f.link.buf), block, &count);

    const QList<QByteArray> fields = dataPart(f.link.buf).split(',');
    const Verdict address = addressVerdict(fields.at(0), f.dialog.address);
    QByteArray bytes;
    const bool digits = decodeBytes(fields.size() > 1 ? fields.at(1) : QByteArray(), &bytes);
    if (!ok) {
        fuzzCheck(count == 0, "a refused block has bytes");
        fuzzCheck(address != Accepted || !digits, "a block of the right address and digits refused");
        return 0;
    }
    fuzzCheck(address != Refused, "a block of another address accepted");
    fuzzCheck(digits, "a block with a character other than a digit accepted");
    fuzzCheck(count == bytes.size(), "another number of bytes");
    fuzzCheck(std::memcmp(block, bytes.constData(), size_t(count)) == 0, "other bytes");
    return 0;
}
