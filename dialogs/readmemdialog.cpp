/*
 * Dumps one terminal memory into a file. The memory type picks a letter, and each request asks for
 * the 32-byte block at an address that starts at 0 and grows by 32. The read succeeds only when
 * the terminal answers with result code 7. on_btnRead_clicked checks the file name, opens the port
 * and logs in when a password is given, then loops transact, decodeBlock and an unbuffered write,
 * feeding the progress bar through setValue. Cancel and closing the dialog set cancelled, which
 * the loop checks after each block once processEvents has run.
 */
#include "readmemdialog.h"

#include <cstring>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "cp1251.h"
#include "mainwindow.h"
#include "wserial.h"

namespace {

const char memTypeLetters[] = {'P', 'X', 'C', 0};
const int BlockSize = 32;

// Only the progress bar's range comes from this; P, like any letter other than C or X, gets the
// largest size.
int memorySize(char letter)
{
    switch (letter) {
    case 'C':
        return 1024;
    case 'X':
        return 65536;
    default:
        return 524288;
    }
}

// The value of a hexadecimal digit (0-9, A-F, a-f), or -1: unlike toUInt,
// no blank and no sign passes.
int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

ReadMemDialog::ReadMemDialog(QWidget *parent)
    : QDialog(parent), address(0), cancelled(false)
{
    setupUi(this);
    comboMemType->addItems(QStringList() << "Program (ROM)" << "Data (RAM)" << "Command File");
    btnCancel->setEnabled(false);
    connect(this, SIGNAL(setValue(int)), prgRead, SLOT(setValue(int)));
    // Closing the dialog stops a running read as Cancel does.
    connect(this, &QDialog::rejected, this, &ReadMemDialog::on_btnCancel_clicked);
}

void ReadMemDialog::on_btnFile_clicked()
{
    // "(*)" lists every file, names without a dot included.
    const QString name = QFileDialog::getSaveFileName(this, tr("Save As.."), QString(),
                                                      tr("Binary files (*)"));
    if (!name.isEmpty())
        leFileName->setText(name);
}

void ReadMemDialog::on_btnCancel_clicked()
{
    cancelled = true;
}

void ReadMemDialog::setReading(bool reading)
{
    btnCancel->setEnabled(reading);
    btnRead->setEnabled(!reading);
    comboMemType->setEnabled(!reading);
    leFileName->setEnabled(!reading);
    btnFile->setEnabled(!reading);
}

void ReadMemDialog::on_btnRead_clicked()
{
    WSerial link;
    QFile file;
    MainWindow *window = qobject_cast<MainWindow *>(parentWidget());
    const int type = comboMemType->currentIndex();
    const char letter = type >= 0 && type < 3 ? memTypeLetters[type] : 0;
    const QString fileName = leFileName->text();

    if (fileName.isEmpty()) {
        QMessageBox::critical(this, tr("Error"), tr("File name is empty."));
        return;
    }
    file.setFileName(fileName);
    // Decided by the name alone: nothing is opened here (a FIFO's open would
    // wait for a writer), and a file that may be written but not read is asked
    // about too.
    const QFileInfo existing(fileName);
    // A path that exists but is not a regular file, such as a directory, is refused before the
    // port is opened.
    if (existing.exists()) {
        if (!existing.isFile()) {
            QMessageBox::critical(this, tr("Error"), tr("Failed to open file %1 for writing.").arg(fileName));
            return;
        }
        if (QMessageBox::question(this, tr("Kelvara"),
                                  tr("File %1 exists.\r\nOverwrite existing file?").arg(fileName),
                                  QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::No)
            return;
    }

    // Port and login come before the file is opened, and so truncated, so a failed login leaves an
    // existing file as it was.
    if (!window->openPort(&link))
        return;
    const QString password = lePass->text();
    if (!password.isEmpty()) {
        if (!link.transact(CmdLogin, password)) {
            window->showCommError(link.error);
            link.close();
            return;
        }
        if (link.resultCode() != 0) {
            QMessageBox::critical(this, tr("Error"), tr("Invalid password."));
            link.close();
            return;
        }
    }

    // Unbuffered, so that a failed write shows at the block that failed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        QMessageBox::critical(this, tr("Error"), tr("Failed to open file %1 for writing.").arg(fileName));
        window->closePort(&link);
        return;
    }
    delay(100);

    prgRead->setRange(0, memorySize(letter));
    setReading(true);
    cancelled = false;
    address = 0;

    bool complete = false;
    for (;;) {
        // E.g. Data (RAM) at address 64 requests "X00000040": the letter, then the address as 8
        // uppercase hex digits.
        const QString request = QString(QLatin1Char(letter))
                + QString("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper();
        if (!link.transact(CmdReadMemory, request)) {
            window->showCommError(link.error);
            break;
        }
        const int code = link.resultCode();
        // Only code 7 means the memory ended. Any other nonzero code goes to checkResult and ends
        // the read incomplete.
        if (code == 7) {
            complete = true;
            break;
        }
        if (code != 0) {
            window->checkResult(&link);
            break;
        }
        unsigned char block[BlockSize];
        int count = 0;
        if (!decodeBlock(link.buf, int(sizeof link.buf), block, &count)) {
            QMessageBox::critical(this, tr("Error"), tr("Bad data format."));
            break;
        }
        if (file.write(reinterpret_cast<const char *>(block), count) < count) {
            QMessageBox::critical(this, tr("Error"), tr("Error writing to file."));
            break;
        }
        // A full block is added even when fewer than 32 bytes came, and the next answer must echo
        // this new address.
        address += BlockSize;
        emit setValue(static_cast<int>(address));
        QCoreApplication::processEvents();
        if (cancelled)
            break;
    }

    // Also reached after a failure or cancel: bytes already written stay in the file and the
    // dialog stays open.
    setReading(false);
    file.close();
    window->closePort(&link);

    if (complete) {
        QMessageBox::information(this, tr("Kelvara"), tr("File saved successfully."));
        accept();
    }
}

// Skips 4 header characters and stops at 0x04; the first comma field, read as hex, must equal
// address. At address 64, data "00000040,0A1B" passes and gives the bytes 10 and 27. Digits go two
// at a time up to 32 pairs; a last lone digit counts by itself, digits past 32 pairs are ignored,
// and no digits gives count 0 with true.
bool ReadMemDialog::decodeBlock(const char *answer, int size, unsigned char *block, int *count)
{
    *count = 0;
    // qMax keeps a negative size from becoming a huge length for strnlen.
    QString data = fromCp1251(answer, int(strnlen(answer, size_t(qMax(size, 0))))).mid(4);
    const int end = data.indexOf(QChar(0x04));
    if (end >= 0)
        data.truncate(end);

    const QStringList fields = data.split(',');
    bool ok = false;
    if (fields.at(0).toUInt(&ok, 16) != address || !ok)
        return false;

    QString digits = fields.size() > 1 ? fields.at(1) : QString();
    int n = 0;
    while (n < BlockSize) {
        const QString pair = digits.left(2);
        digits.remove(0, 2);
        if (pair.isEmpty())
            break;
        int value = 0;
        for (const QChar digit : pair) {
            const int d = hexDigit(digit);
            if (d < 0)
                return false;
            value = value * 16 + d;
        }
        block[n++] = static_cast<unsigned char>(value);
    }
    *count = n;
    return true;
}
