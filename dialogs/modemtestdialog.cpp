/*
 * Runs one modem test. Each button sends CmdModemTest with a one-letter selector, and runTest
 * reads the answer a byte at a time into the link's buffer while the display counts SYN bytes. The
 * read ends at ETX, after a one-second byte timeout, when a SYN run outlasts synTimeoutMs, on
 * cancel, or when the byte budget is spent. The text is shown only when checkResult accepts what
 * arrived.
 */
#include "modemtestdialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "cp1251.h"
#include "mainwindow.h"
#include "wserial.h"

namespace {

const char ETX = 0x03, SYN = 0x16;
const unsigned ByteTimeoutUs = 1000000;
const int ByteBudget = 100;

} // namespace

ModemTestDialog::ModemTestDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    lcdSYN->setSegmentStyle(QLCDNumber::Filled);
}

void ModemTestDialog::on_btnSIMCardTest_clicked()
{
    runTest("S");
}

void ModemTestDialog::on_btnSignalTest_clicked()
{
    runTest("Q");
}

void ModemTestDialog::on_btnGetIMEI_clicked()
{
    runTest("I");
}

void ModemTestDialog::runTest(const QString &selector)
{
    MainWindow *window = static_cast<MainWindow *>(parentWidget());
    WSerial link;
    if (synTimeoutMs > 0)
        link.synTimeoutMs = synTimeoutMs;
    if (!window->openPort(&link))
        return;
    // Closing the dialog, or the window, ends the test.
    connect(this, SIGNAL(rejected()), &link, SLOT(cancel()));
    leModemStatus->clear();
    lcdSYN->display(0);

    // One frame, then the answer byte by byte: no retry and no frame checks,
    // only the result code decides.
    link.sendFrame(CmdModemTest, selector);
    link.count = 0;
    int syns = 0;
    int budget = 0;
    // Times the current run of SYN bytes; another byte ends the run.
    QElapsedTimer synRun;
    bool ok = false;
    for (;;) {
        if (link.read(link.buf + link.count, 1, ByteTimeoutUs) == 0) {
            link.error = ErrTimeout;
            window->showCommError(link.error);
            break;
        }
        const char byte = link.buf[link.count];
        if (byte == ETX) {
            ++link.count;
            ok = window->checkResult(&link);
            break;
        }
        if (byte == SYN) {
            // A SYN is not kept: count does not advance, and the zero ends the buffer's text until
            // the next byte overwrites it.
            link.buf[link.count] = 0;
            // With the increment below, a SYN leaves a budget above 0 unchanged, so only other
            // bytes move it toward 100. E.g. a first SYN leaves 1, and 99 other bytes then end the
            // loop.
            if (budget > 0)
                --budget;
            lcdSYN->display(++syns);
            // A run is measured only when a further SYN arrives.
            if (!synRun.isValid()) {
                synRun.start();
            } else if (synRun.hasExpired(link.synTimeoutMs)) {
                link.error = ErrSyns;
                window->showCommError(link.error);
                break;
            }
        } else {
            ++link.count;
            synRun.invalidate();
        }
        QCoreApplication::processEvents();
        if (link.cancelled) {
            link.error = ErrTimeout;
            window->showCommError(link.error);
            break;
        }
        if (++budget >= ByteBudget) {
            ok = window->checkResult(&link);
            break;
        }
    }

    link.purge();
    delay(100);
    window->closePort(&link);
    if (ok)
        showStatus(fromCp1251(link.buf));
}

void ModemTestDialog::showStatus(const QString &text)
{
    leModemStatus->setText(text);
}
