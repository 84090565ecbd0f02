/*
 * Drives the terminal over a serial link: opening and configuring the port, reporting link
 * failures and result codes, and the two bulk operations that read every parameter into the table
 * or program every parameter from it. read and prog follow one pattern: commit any open edit, open
 * the port, log in when a password is typed, then send one CmdParam transaction per row after a
 * delay(100). Each answer sets that row's Status cell in green or red from the echoed command byte
 * and the result code. Both loops stop on a link failure, a cancelled progress dialog or the
 * window's closing, and then close the port.
 */
#include "mainwindow.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTableWidget>

#include "cp1251.h"
#include "wserial.h"

bool MainWindow::openPort(WSerial *link)
{
    // Once the window is closing, no port is opened, so no new transaction can start after
    // endOperations.
    if (closed)
        return false;
    const QByteArray path = QFile::encodeName("\\\\.\\" + port.device);
    if (!link->open(path.constData())) {
        QMessageBox::critical(this, tr("Error"),
                              tr("Could not open communication device %1.").arg(port.device));
        return false;
    }
    if (!link->configure(port.baudRate, port.dataBits, port.stopBits, port.parity,
                         port.flowControl)) {
        QMessageBox::critical(this, tr("Error"),
                              tr("Failed to configure communication device %1.").arg(port.device));
        // A port that opened but could not be configured is closed again, so this failure leaves
        // nothing open.
        link->close();
        return false;
    }
    // The window's closing() signal cancels whatever transaction the link is running;
    // UniqueConnection keeps a second openPort on the same link from connecting it twice.
    connect(this, SIGNAL(closing()), link, SLOT(cancel()), Qt::UniqueConnection);
    return true;
}

bool MainWindow::closePort(WSerial *link)
{
    link->close();
    return true;
}

void MainWindow::showCommError(int error)
{
    // An operation ended by the window's closing reports nothing.
    if (closed)
        return;
    QString text;
    switch (error) {
    case ErrSyns:
        text = tr("Communication error.\r\nToo many SYNs.");
        break;
    case ErrFrame:
        text = tr("Communication error.\r\nFrame error.");
        break;
    case ErrChecksum:
        text = tr("Communication error.\r\nIncorrect checksum.");
        break;
    default:
        text = tr("Communication error.");
        break;
    }
    QMessageBox::critical(this, tr("Error"), text);
}

bool MainWindow::checkResult(WSerial *link)
{
    const int code = link->resultCode();
    if (code == 0)
        return true;
    if (closed)
        return false;
    // Codes 2 to 6 have their own text in resultText; any other non-zero code, 1 included, is
    // shown in hex, so code 10 reads 'Error code:0x0a'.
    const QString text = code >= 2 && code <= 6
            ? resultText.at(code)
            : tr("Operation failed.\nError code:0x%1").arg(code, 2, 16, QLatin1Char('0'));
    QMessageBox::critical(this, tr("Error"), text);
    return false;
}

QStringList MainWindow::comPorts()
{
    // A fixed list of eight names; no system enumeration is done.
    return QStringList() << "COM1" << "COM2" << "COM3" << "COM4"
                         << "COM5" << "COM6" << "COM7" << "COM8";
}

static const QColor statusRed(255, 0, 0);
static const QColor statusGreen(0, 180, 0);

static void setStatus(QTableWidgetItem *item, const QColor &colour, const QString &text)
{
    item->setForeground(QBrush(colour));
    item->setText(text);
}

// The red Status of an answer that failed: a wrong echo or a non-zero result
// code. False when the answer was accepted (echo 150, result code 0).
static bool setFailureStatus(QTableWidgetItem *item, WSerial &link)
{
    // buf[3] holds the command the terminal echoes; anything but CmdParam there means the reply
    // does not answer this request.
    if (static_cast<unsigned char>(link.buf[3]) != CmdParam) {
        setStatus(item, statusRed, MainWindow::tr(" Bad data format"));
        return true;
    }
    const int code = link.resultCode();
    if (code == 0)
        return false;
    // Unlike checkResult, this names every code that has an entry in resultText, 1 included; any
    // other code shows as two hex digits, e.g. 0x1f.
    if (code >= 1 && code < resultText.size())
        setStatus(item, statusRed, resultText.at(code));
    else
        setStatus(item, statusRed, MainWindow::tr(" Error: 0x%2").arg(code, 2, 16, QLatin1Char('0')));
    return true;
}

// Logs in with the password field's text, if any. False after a link failure,
// with the error shown and the port closed.
static bool loginIfNeeded(MainWindow *window, WSerial &link, const QString &password)
{
    // An empty password field skips the login step.
    if (password.isEmpty() || link.login(password))
        return true;
    window->showCommError(link.error);
    link.close();
    return false;
}

void MainWindow::read()
{
    commitEdit();
    // Confirmation is asked only when reading would overwrite a modified document or one that came
    // from a file.
    if (modified || !curFile.isEmpty()) {
        if (QMessageBox::warning(this, tr("Kelvara"), tr("Do you want to clear the current document."),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            == QMessageBox::No)
            return;
    }
    // The table is emptied before the port is opened, so a failed open still leaves empty values.
    clearValues();

    WSerial link;
    if (!openPort(&link))
        return;
    if (!loginIfNeeded(this, link, passwordEdit->text()))
        return;

    QProgressDialog progress("Reading..", "Cancel", 0, ParamCount, this);
    progress.setMinimumDuration(0);

    for (int i = 0; i < ParamCount; ++i) {
        // Hidden rows are neither requested nor given a Status.
        if (paramTable[i].flags & ParamHidden)
            continue;
        delay(100);
        if (closed)
            break;
        // Parameters are numbered from 1 on the wire, so table row 0 is requested as 'R1'.
        if (!link.transact(CmdParam, QString("R%1").arg(i + 1))) {
            showCommError(link.error);
            break;
        }
        QTableWidgetItem *status = table->item(i, 2);
        if (!setFailureStatus(status, link)) {
            // The whole reply buffer is decoded from CP1251 and handed to storeReadAnswer; a false
            // return marks the row as an answer that could not be parsed.
            QString answer = fromCp1251(link.buf);
            if (storeReadAnswer(answer))
                setStatus(status, statusGreen, tr(" OK"));
            else
                setStatus(status, statusRed, tr(" Failed to parse answer"));
        }
        // processEvents keeps the Cancel button and the window's close button working inside the
        // loop; both are checked immediately after.
        progress.setValue(i);
        QApplication::processEvents();
        if (progress.wasCanceled() || closed)
            break;
    }
    closePort(&link);
}

void MainWindow::prog()
{
    commitEdit();
    WSerial link;
    clearStatus();
    if (!openPort(&link))
        return;
    if (!loginIfNeeded(this, link, passwordEdit->text()))
        return;

    QProgressDialog progress("Writing..", "Cancel", 0, ParamCount, this);
    progress.setMinimumDuration(0);

    // Row 0 is emptied and row 1 stamped with the current time before the loop, so storeRow sees
    // these values too.
    table->item(0, 1)->setText(QString());
    table->item(1, 1)->setText(QDateTime::currentDateTime().toString("dd-MM-yy hh:mm:ss"));

    for (int i = 0; i < ParamCount; ++i) {
        // storeRow runs for every row, read-only and hidden ones included, before the flag check
        // decides whether the row is sent.
        storeRow(i);
        if (paramTable[i].flags & (ParamReadOnly | ParamHidden))
            continue;
        delay(100);
        if (closed)
            break;
        // Table row 4, for example, goes out as 'P5,' followed by what valueToDevice returns for
        // that row.
        if (!link.transact(CmdParam, QString("P%1,%2").arg(QString::number(i + 1), valueToDevice(i)))) {
            showCommError(link.error);
            break;
        }
        QTableWidgetItem *status = table->item(i, 2);
        // An accepted answer only turns the Status green; the value cell keeps what was sent.
        if (!setFailureStatus(status, link))
            setStatus(status, statusGreen, tr(" OK"));
        progress.setValue(i);
        QApplication::processEvents();
        if (progress.wasCanceled() || closed)
            break;
    }
    closePort(&link);
}
