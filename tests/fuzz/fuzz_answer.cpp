// An answer as the terminal sends it, fed through a transaction on a
// pseudo-terminal (SYN bytes, byte budget, answer check, result code) and
// then through every parser that reads answers: the parameter answer of
// Read, the memory block, the test command's result fields and the modem
// test's own byte loop.
//
// The first input byte chooses the form and the reader. Bit 0: clear sends
// the rest as it is; set frames it, SOH first and a valid checksum and ETX
// after, so that most inputs get past the answer check to the parsers. The
// bits above choose the reader: the link and its parsers, the test command
// or the modem test (each takes a tenth of a second or more of the
// protocol's own pauses, so an input runs through one of them).

#include <cstdint>

#include <QFile>
#include <QLineEdit>
#include <QTextEdit>

#include "cp1251.h"
#include "fuzzsupport.h"
#include "mainwindow.h"
#include "modemtestdialog.h"
#include "readmemdialog.h"
#include "simterminal.h"
#include "tcmddialog.h"
#include "wserial.h"

namespace {

struct Fixture
{
    Fixture()
    {
        window = new MainWindow;
        window->port.device = sim.devicePath();
        window->port.baudRate = 115200;
        tcmd = new TCmdDialog(window);
        tcmd->leCmd->setText("150");
        tcmd->leData->setText("R1");
        modem = new ModemTestDialog(window);
        readmem = new ReadMemDialog(window);
    }

    FuzzApplication app{"fuzz_answer"};
    SimTerminal sim;
    MainWindow *window;
    TCmdDialog *tcmd;
    ModemTestDialog *modem;
    ReadMemDialog *readmem;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture f;
    if (size == 0)
        return 0;
    QByteArray answer(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (data[0] & 1) {
        // Without ETX inside and within the byte budget; SYN bytes do not count.
        answer.replace('\x03', '\x02');
        answer = "\x01" + answer.left(90);
        QByteArray counted = answer;
        counted.replace('\x16', QByteArray());
        answer += WSerial::checksum(counted) + '\x03';
    } else if (!answer.contains('\x03') && answer.size() < 100) {
        // The rest would only wait for the byte timeout.
        answer += '\x03';
    }
    f.sim.clearFaults();
    f.sim.clearRequests();
    f.sim.addFault({SimTerminal::Fault::Raw, 0, QByteArray(), -1, answer});

    const int reader = (data[0] >> 1) % 3;
    if (reader == 1) {
        f.tcmd->on_btnSend_clicked();
        fuzzCheck(f.sim.requestCommands().size() <= 3, "more than three attempts");
        return 0;
    }
    if (reader == 2) {
        f.modem->runTest("S");
        fuzzCheck(f.sim.requestCommands().size() == 1, "a modem test sent more than one frame");
        return 0;
    }

    // The link itself, then the parsers of its buffer.
    WSerial link;
    fuzzCheck(link.open(QFile::encodeName(f.sim.devicePath()).constData()), "the port cannot be opened");
    link.configure(115200, 8, 1, 0, 0);
    const bool ok = link.transact(CmdParam, "R1");
    link.close();
    fuzzCheck(link.count >= 0 && link.count <= int(sizeof link.buf), "count outside the buffer");
    const int code = link.resultCode();
    fuzzCheck((code >= 0 && code <= 0x7F) || code == 0xFF || code == 0x100, "result code out of range");
    if (ok) {
        QString text = fromCp1251(link.buf);
        f.window->storeReadAnswer(text);
        unsigned char block[32];
        int count = -1;
        f.readmem->address = 0;
        if (f.readmem->decodeBlock(link.buf, int(sizeof link.buf), block, &count))
            fuzzCheck(count >= 0 && count <= 32, "block size outside 0 to 32");
    }
    return 0;
}
