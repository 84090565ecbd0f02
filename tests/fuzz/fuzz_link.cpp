// The answer check and the result code on an answer buffer as a transaction
// leaves it, each held against the frame format's own statement of it.
// Input: the bytes received (SYN bytes are dropped, as the link drops them).

#include <cstdint>

#include "fuzzsupport.h"
#include "wserial.h"

namespace {

// The answer passes when it ends with 0x03 and the four bytes before it
// carry the sum of the bytes from the second up to them, modulo 65536, as
// four digits sent as 0x30 plus the digit.
int expectedError(const char *text, int length)
{
    if (length == 0 || text[length - 1] != 0x03)
        return ErrFrame;
    if (length < 5)
        return ErrChecksum;
    unsigned sum = 0;
    for (int i = 1; i < length - 5; ++i)
        sum += static_cast<unsigned char>(text[i]);
    for (int d = 0; d < 4; ++d) {
        const unsigned digit = (sum >> (12 - 4 * d)) & 0xF;
        if (static_cast<unsigned char>(text[length - 5 + d]) != 0x30 + digit)
            return ErrChecksum;
    }
    return 0;
}

// The low seven bits of the fourth of the six status bytes after the first
// 0x04; 255 when fewer than six stand before the next 0x04 or the end;
// 0x100 for 0 when the data begin with 'F'.
int expectedCode(const char *text, int length)
{
    int start = 0;
    while (start < length && text[start] != 0x04)
        ++start;
    int status = 0;
    for (int i = start + 1; i < length && text[i] != 0x04; ++i)
        ++status;
    if (start == length || status < 6)
        return 255;
    const int code = static_cast<unsigned char>(text[start + 4]) & 0x7F;
    return code == 0 && length > 4 && text[4] == 'F' ? 0x100 : code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static WSerial link;
    link.count = fillAnswer(link.buf, int(sizeof link.buf), data, size);
    const int length = int(std::strlen(link.buf));

    const bool ok = link.checkAnswer();
    const int error = expectedError(link.buf, length);
    fuzzCheck(ok == (error == 0), "the answer check decides otherwise");
    fuzzCheck(link.error == error, "the answer check sets another error");
    fuzzCheck(link.resultCode() == expectedCode(link.buf, length), "another result code");
    return 0;
}
