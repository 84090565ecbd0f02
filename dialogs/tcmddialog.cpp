/*
 * Sends one command at a time over a WSerial that the dialog creates and deletes. Send opens the
 * port through the main window, runs one transaction of the command byte and the data text, and
 * shows either the answer or the main window's error report. It then closes the port again. SYN
 * counts reported by the link are summed until the next clear, and both Cancel and closing the
 * dialog reach the link's cancel slot.
 */
#include "tcmddialog.h"

#include <cstring>

#include "cp1251.h"
#include "mainwindow.h"
#include "wserial.h"

TCmdDialog::TCmdDialog(QWidget *parent)
    : QDialog(parent), serial(nullptr), synTotal(0)
{
    setupUi(this);
    serial = new WSerial;
    connect(serial, SIGNAL(synCount(int)), this, SLOT(synCount(int)));
    connect(this, SIGNAL(cancel()), serial, SLOT(cancel()));
    // Closing the dialog ends a running command as Cancel does.
    connect(this, SIGNAL(rejected()), serial, SLOT(cancel()));
}

TCmdDialog::~TCmdDialog()
{
    delete serial;
}

unsigned char TCmdDialog::commandByte(const QString &text)
{
    // Examples: "0x1F" gives 31, "300" gives 300 & 0xFF = 44, and a text toInt cannot read gives
    // 0.
    const QString command = text.trimmed();
    int number;
    if (command.size() >= 2 && command[0] == '0' && (command[1] == 'x' || command[1] == 'X'))
        number = command.mid(2).toInt(nullptr, 16);
    else
        number = command.toInt(nullptr, 10);
    return static_cast<unsigned char>(number & 0xFF);
}

void TCmdDialog::on_btnSend_clicked()
{
    MainWindow *window = qobject_cast<MainWindow *>(parentWidget());
    // When the port cannot be opened, the earlier results stay shown.
    if (!window->openPort(serial))
        return;
    clearResults();

    if (serial->transact(commandByte(leCmd->text()), leData->text()))
        showAnswer();
    else
        window->showCommError(serial->error);

    delay(100);
    window->closePort(serial);
}

void TCmdDialog::showAnswer()
{
    const char EOT = 0x04;
    // The text stops at the first zero byte or at the buffer's end; the data starts after its
    // first four bytes and ends before the next EOT.
    const QByteArray text(serial->buf, int(strnlen(serial->buf, sizeof serial->buf)));

    QByteArray data = text.mid(4);
    const int end = data.indexOf(EOT);
    if (end >= 0)
        data.truncate(end);
    teResult->setPlainText(fromCp1251(data));

    // The dump covers the received count clamped to the buffer, so it also shows bytes past a zero
    // byte.
    const int count = qBound(0, serial->count, int(sizeof serial->buf));
    QString dump;
    for (int i = 0; i < count; ++i)
        dump += QString("%1 ").arg(static_cast<unsigned char>(serial->buf[i]), 2, 16, QLatin1Char('0'));
    teDump->setPlainText(dump);

    QByteArray status;
    // The status is what lies between the first and second EOT, or runs to the end when there is
    // no second; its fourth byte with the top bit cleared is the result code, so 0x85 shows as
    // 0x05.
    const int first = text.indexOf(EOT);
    if (first >= 0) {
        const int second = text.indexOf(EOT, first + 1);
        status = text.mid(first + 1, second < 0 ? -1 : second - first - 1);
    }
    if (status.size() < 6)
        leError->setText("Bad format");
    else
        leError->setText(QString("0x%1").arg(static_cast<unsigned char>(status[3]) & 0x7F, 2, 16,
                                             QLatin1Char('0')));
}

void TCmdDialog::on_btnClear_clicked()
{
    clearResults();
}

void TCmdDialog::on_btnCancel_clicked()
{
    emit cancel();
}

void TCmdDialog::synCount(int count)
{
    synTotal += count;
    leSYNs->setText(QString::number(synTotal));
}

void TCmdDialog::clearResults()
{
    leError->clear();
    leSYNs->clear();
    teResult->clear();
    teDump->clear();
    synTotal = 0;
}
