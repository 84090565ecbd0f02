// The test command's command text and data, as typed: the terminal must
// receive the command byte that the text names and the data in CP1251.
// Input: the command text, a line feed, the data (both UTF-8).

#include <cstdint>

#include <QLineEdit>
#include <QRegularExpression>

#include "cp1251.h"
#include "fuzzsupport.h"
#include "mainwindow.h"
#include "simterminal.h"
#include "tcmddialog.h"

namespace {

struct Fixture
{
    Fixture()
    {
        window = new MainWindow;
        window->port.device = sim.devicePath();
        window->port.baudRate = 115200;
        tcmd = new TCmdDialog(window);
    }

    FuzzApplication app{"fuzz_command"};
    SimTerminal sim;
    MainWindow *window;
    TCmdDialog *tcmd;
};

// The number a command text names, where it plainly names one.
bool plainNumber(const QString &text, unsigned *value)
{
    const QString t = text.trimmed();
    static const QRegularExpression decimal("^[0-9]{1,9}$");
    static const QRegularExpression hex("^0[xX][0-9a-fA-F]{1,7}$");
    bool ok = false;
    if (decimal.match(t).hasMatch())
        *value = t.toUInt(&ok, 10);
    else if (hex.match(t).hasMatch())
        *value = t.mid(2).toUInt(&ok, 16);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture f;
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int split = input.indexOf('\n');
    const QString command = QString::fromUtf8(input.left(split < 0 ? input.size() : split));
    // The data of a frame is at most one LEN byte long.
    const QString text = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1)).left(200);

    const unsigned char byte = TCmdDialog::commandByte(command);
    unsigned value;
    if (plainNumber(command, &value))
        fuzzCheck(byte == (value & 0xFF), "a plain number sends another command byte");

    f.sim.clearRequests();
    f.tcmd->leCmd->setText(command);
    f.tcmd->leData->setText(text);
    f.tcmd->on_btnSend_clicked();
    const QList<uchar> commands = f.sim.requestCommands();
    const QList<QByteArray> sent = f.sim.requestData();
    fuzzCheck(!commands.isEmpty() && commands.size() <= 3, "not one to three frames");
    for (int i = 0; i < commands.size(); ++i) {
        fuzzCheck(commands[i] == byte, "the terminal received another command byte");
        fuzzCheck(sent[i] == toCp1251(f.tcmd->leData->text()), "the terminal received other data");
    }
    return 0;
}
