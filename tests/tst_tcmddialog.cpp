// The test command dialog of the real main window against the simulated terminal.

#include <QtTest>

#include <QElapsedTimer>
#include <QTimer>

#include "cp1251.h"
#include "mainwindow.h"
#include "simterminal.h"
#include "tcmddialog.h"
#include "testsupport.h"
#include "wserial.h"

// Drives the real main window's Test Command dialog against the simulated terminal that
// TerminalTest provides. The tests check the dialog's form, how the command field text becomes the
// command byte, how an answer frame fills the result, dump, status code and SYN fields, and what
// the dialog shows when the link or the port fails. init opens the terminal, invokes the window's
// "tcmd" slot and keeps the dialog, and cleanup closes the terminal again. send() fills the
// command and data fields and clicks Send, and the checks right after it show that the click
// returns only once the command has finished. Faults queued with sim->addFault shape the next
// answers; boxes records every message box, and answers must be queued in advance with
// answerButton. rawAnswer builds a whole answer frame by hand for the Raw fault, and hexDump
// renders bytes the way teDump is expected to show them.
typedef SimTerminal::Fault Fault;

namespace {

// An answer frame around the given bytes (data, 0x04, status), with a valid
// length byte and checksum.
QByteArray rawAnswer(uchar command, const QByteArray &payload)
{
    QByteArray frame;
    frame += '\x01';
    // The length byte is the payload size + 6 + 0x20 - 1, keeping only the low byte. For the
    // payload "ok" that is 2 + 6 + 32 - 1 = 39 = 0x27.
    frame += static_cast<char>((payload.size() + 6 + 0x20 - 1) & 0xFF);
    frame += '\x20';
    frame += static_cast<char>(command);
    frame += payload;
    frame += '\x05';
    // The checksum is computed over the frame so far, from the leading 0x01 through the 0x05, and
    // the closing 0x03 comes after it.
    frame += SimTerminal::checksum(frame);
    frame += '\x03';
    return frame;
}

QString hexDump(const QByteArray &bytes)
{
    QString dump;
    // Each byte becomes two lowercase hex digits and a space, so a dump ends in "03 ". The cast to
    // uchar makes 0xC0 print as "c0" instead of a sign-extended value.
    for (char c : bytes)
        dump += QString::asprintf("%02x ", static_cast<uchar>(c));
    return dump;
}

} // namespace

class TestTCmdDialog : public TerminalTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void commandText_data();
    void commandText();
    void answerFields();
    void resultCode_data();
    void resultCode();
    void synTotal_data();
    void synTotal();
    void cancelDuringSlowSyns();
    void secondSendWhileRunning();
    void linkFailures_data();
    void linkFailures();
    void portCannotBeOpenedKeepsResults();
    void clear();

private:
    void send(const QString &command, const QString &data = QString())
    {
        dialog->leCmd->setText(command);
        dialog->leData->setText(data);
        // The checks that follow rely on the command having finished by the time this click
        // returns. Timers still fire meanwhile, which the Cancel tests use.
        QTest::mouseClick(dialog->btnSend, Qt::LeftButton);
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const ModalRecord &record : boxes->records())
            texts << record.text;
        return texts;
    }

    TCmdDialog *dialog = nullptr;
};

void TestTCmdDialog::initTestCase()
{
    usePrivateSettings();
}

void TestTCmdDialog::init()
{
    QVERIFY(openTerminal());
    QVERIFY(QMetaObject::invokeMethod(window, "tcmd"));
    // Takes the TCmdDialog that tcmd has just created for this test.
    dialog = window->findChild<TCmdDialog *>();
    QVERIFY(dialog);
}

void TestTCmdDialog::cleanup()
{
    closeTerminal();
    dialog = nullptr;
}

void TestTCmdDialog::form()
{
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->parentWidget(), window);
    QCOMPARE(dialog->objectName(), QString("TCmdDialog"));
    QCOMPARE(dialog->windowTitle(), QString("Test Command"));
    QCOMPARE(dialog->size(), QSize(557, 455));
    QCOMPARE(dialog->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(dialog->label_1->text(), QString("Command"));
    QCOMPARE(dialog->btnSend->text(), QString("&Send"));
    QCOMPARE(dialog->labelSYNs->text(), QString("SYNs"));
    QCOMPARE(dialog->leCmd->maximumWidth(), 100);
    QCOMPARE(dialog->leSYNs->maximumWidth(), 100);
    QCOMPARE(dialog->btnClear->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QVERIFY(dialog->leError->isReadOnly() && dialog->leSYNs->isReadOnly());
    QVERIFY(dialog->teResult->isReadOnly() && dialog->teDump->isReadOnly());
    QCOMPARE(dialog->teDump->focusPolicy(), Qt::NoFocus);

    // Cells of the grid.
    int row, column, rows, columns;
    QGridLayout *grid = dialog->gridLayout;
    // getItemPosition gives the row, column, row span and column span: teDump sits in row 7 and
    // spans all three columns.
    grid->getItemPosition(grid->indexOf(dialog->teDump), &row, &column, &rows, &columns);
    QCOMPARE(QList<int>() << row << column << rows << columns, QList<int>() << 7 << 0 << 1 << 3);
    grid->getItemPosition(grid->indexOf(dialog->line), &row, &column, &rows, &columns);
    QCOMPARE(QList<int>() << row << column << rows << columns, QList<int>() << 2 << 0 << 1 << 3);

    // Tab runs through the fields; the text views take no focus.
    const QList<QWidget *> expected = {dialog->leCmd, dialog->leData, dialog->btnSend, dialog->btnClear,
                                       dialog->btnCancel, dialog->leError, dialog->leSYNs};
    QList<QWidget *> chain;
    QWidget *w = dialog->leCmd;
    do {
        // Keeps only widgets that take focus by Tab. The expected list leaves out both text views.
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w;
        w = w->nextInFocusChain();
    } while (w != dialog->leCmd);
    QCOMPARE(chain, expected);

    // Every use makes a further dialog.
    QVERIFY(QMetaObject::invokeMethod(window, "tcmd"));
    QCOMPARE(window->findChildren<TCmdDialog *>().size(), 2);
}

void TestTCmdDialog::commandText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("command");

    QTest::newRow("0x96") << "0x96" << 150;
    QTest::newRow("0X96") << "0X96" << 150;
    QTest::newRow("150") << "150" << 150;
    QTest::newRow("spaces") << "  150 " << 150;
    // toInt ignores blanks around a decimal number, not before a "0x".
    QTest::newRow("hexadecimal, spaces") << " 0x96 " << 150;
    // A leading zero does not mean octal: "096" is 96.
    QTest::newRow("096 is decimal") << "096" << 96;
    // Only the low byte is sent: 300 is 0x12C, so 0x2C goes out, and -1 becomes 0xFF.
    QTest::newRow("300") << "300" << 0x2C;
    QTest::newRow("-1") << "-1" << 0xFF;
    QTest::newRow("0xA0") << "0xa0" << 160;
    // Empty text, a bare prefix, trailing letters or a number too large for an int all give
    // command 0.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("0x alone") << "0x" << 0;
    QTest::newRow("12a") << "12a" << 0;
    QTest::newRow("out of range") << "4294967446" << 0;
}

void TestTCmdDialog::commandText()
{
    QFETCH(QString, text);
    QFETCH(int, command);

    // Command 0 comes back with a zero byte, which the link takes for a
    // frame error after three attempts.
    if (command == 0)
        boxes->answerButton(QMessageBox::Ok);
    send(text, " R1");

    // A valid command is answered in one frame. Command 0 is sent three times before the box
    // appears.
    const int frames = command == 0 ? 3 : 1;
    // QVector(frames, value) repeats the expected command and data once for each attempt.
    QCOMPARE(sim->requestCommands(), QVector<uchar>(frames, uchar(command)).toList());
    QCOMPARE(sim->requestData(), QVector<QByteArray>(frames, " R1").toList());
    // The dialog leaves the typed text in the field as it was, including the blanks and the "0x".
    QCOMPARE(dialog->leCmd->text(), text);
    if (command == 0) {
        QCOMPARE(boxes->records().size(), 1);
        QCOMPARE(boxes->records()[0].text, QString("Communication error.\r\nFrame error."));
    } else {
        QVERIFY(!dialog->leError->text().isEmpty());
        QVERIFY(boxes->records().isEmpty());
    }
    // Checks that the dialog has released the port after each command, whether it succeeded or
    // failed.
    QVERIFY(portIsFree());
}

void TestTCmdDialog::answerFields()
{
    sim->setParam(3, "\xC0\xE1,x"); // CP1251 text
    send("150", "R3");

    QCOMPARE(dialog->teResult->toPlainText(), QString::fromUtf8("3,Аб,x"));
    // Byte 2 of the last request is the sequence byte that the simulator echoes, so the expected
    // answer frame can be rebuilt exactly for the dump comparison.
    const uchar sequence = static_cast<uchar>(sim->requests().last().at(2));
    QCOMPARE(dialog->teDump->toPlainText(),
             hexDump(SimTerminal::answerFrame(sequence, CmdParam, "3,\xC0\xE1,x", 0)));
    QVERIFY(dialog->teDump->toPlainText().endsWith("03 "));
    QCOMPARE(dialog->leError->text(), QString("0x00"));
    // With no SYN bytes received, the SYN field stays empty.
    QCOMPARE(dialog->leSYNs->text(), QString());

    // A result code is only shown.
    sim->addFault({Fault::ResultCode, 0x45});
    send("150", "R3");
    QCOMPARE(dialog->leError->text(), QString("0x45"));
    QVERIFY(boxes->records().isEmpty());
}

void TestTCmdDialog::resultCode_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("data");

    QTest::newRow("letter A") << QByteArray("ok\x04\x80\x80\x80" "A\x80\x80") << "0x41" << "ok";
    // The top bit of the status character is cleared, so 0xC1 gives 0x41, the same as "A".
    QTest::newRow("0xC1") << QByteArray("ok\x04\x80\x80\x80\xC1\x80\x80") << "0x41" << "ok";
    QTest::newRow("digit zeros") << QByteArray("ok\x04" "000000") << "0x30" << "ok";
    // Only the section after the first 0x04 counts; its fourth character is '5', giving 0x35.
    QTest::newRow("two sections") << QByteArray("ok\x04" "000500\x04xyz") << "0x35" << "ok";
    // A status of five characters or an empty status is shown as "Bad format".
    QTest::newRow("five characters") << QByteArray("ok\x04" "00000\x04" "0") << "Bad format" << "ok";
    QTest::newRow("empty status") << QByteArray("ok\x04\x04") << "Bad format" << "ok";
    // The section runs on over the 0x05, the checksum and the 0x03.
    QTest::newRow("status to the end") << QByteArray("ok\x04" "00") << "" << "ok";
    // Without a 0x04 the data run to the end; the status is empty.
    QTest::newRow("no 0x04") << QByteArray("ok") << "Bad format" << "ok\x05";
    // Data that look like markup are shown as the bytes they are.
    QTest::newRow("tags") << QByteArray("<b>x</b>\x04" "000000") << "0x30" << "<b>x</b>";
    // The same check for a text entity: it must appear literally, not be turned back into the
    // character it names.
    QTest::newRow("entity") << QByteArray("a&lt;b\x04" "000000") << "0x30" << "a&lt;b";
    QTest::newRow("tags after the number") << QByteArray("1,<i>KV</i><br>\x04" "000000") << "0x30"
                                           << "1,<i>KV</i><br>";
}

void TestTCmdDialog::resultCode()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, code);
    QFETCH(QString, data);

    // The Raw fault makes the simulator answer with this prepared frame, unchanged, for command
    // 0x77.
    const QByteArray answer = rawAnswer(0x77, payload);
    sim->addFault({Fault::Raw, 0, QByteArray(), -1, answer});
    send("0x77");

    if (code.isEmpty()) // the fourth character after the 0x04
        code = QString::asprintf("0x%02x", answer.at(answer.indexOf('\x04') + 4) & 0x7F);
    QCOMPARE(dialog->leError->text(), code);
    if (payload.contains('\x04')) {
        QCOMPARE(dialog->teResult->toPlainText(), data);
    } else {
        // The rest after the data (0x05, checksum, 0x03) belongs to the text too.
        QVERIFY(dialog->teResult->toPlainText().startsWith(data));
        // mid(4) skips the 0x01, the length byte, the 0x20 and the command byte, so the expected
        // text runs from the data to the end of the frame.
        QCOMPARE(dialog->teResult->toPlainText(), fromCp1251(answer.mid(4)));
    }
    QCOMPARE(dialog->teDump->toPlainText(), hexDump(answer));
    QVERIFY(boxes->records().isEmpty());
}

void TestTCmdDialog::synTotal_data()
{
    QTest::addColumn<int>("syns");
    QTest::addColumn<QString>("shown");
    // The field shows the count in steps of 50 only: 120 shows 100, 30 shows nothing, and 60 in
    // clear shows 50.
    QTest::newRow("120") << 120 << "100";
    QTest::newRow("30") << 30 << "";
    QTest::newRow("inside") << -150 << "150";
}

void TestTCmdDialog::synTotal()
{
    QFETCH(int, syns);
    QFETCH(QString, shown);
    // A positive value puts that many SYNs before the answer; a negative one puts its magnitude
    // inside the answer.
    sim->addFault({syns > 0 ? Fault::SynBefore : Fault::SynInside, qAbs(syns)});
    send("150", "R1");
    QCOMPARE(dialog->leSYNs->text(), shown);
    QCOMPARE(dialog->teResult->toPlainText(), QString("1,KV-1.07"));
    // SYN bytes (0x16) are left out of the dump, and the result text is unaffected by them.
    QVERIFY(!dialog->teDump->toPlainText().contains("16"));
    QCOMPARE(sim->requests().size(), 1);

    // The next Send counts from 0, with SYN bytes and without.
    send("150", "R1");
    QCOMPARE(dialog->leSYNs->text(), shown);
    sim->clearFaults();
    send("150", "R1");
    QCOMPARE(dialog->leSYNs->text(), QString());
}

void TestTCmdDialog::cancelDuringSlowSyns()
{
    // One SYN every 4 ms: without Cancel the command would go on for a minute.
    sim->addFault({Fault::SynSlow, 4});
    boxes->answerButton(QMessageBox::Ok);
    QElapsedTimer sinceCancel;
    QTimer poll;
    // Fires every 5 ms while send is still running, and clicks Cancel once, as soon as the SYN
    // field first reads 50.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!sinceCancel.isValid() && dialog->leSYNs->text() == "50") {
            sinceCancel.start();
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        }
    });
    poll.start(5);
    QElapsedTimer total;
    total.start();
    send("150", "R1");
    poll.stop();

    QVERIFY(sinceCancel.isValid());
    // Cancel must end the command within 1.5 s of the click, and the whole test well short of the
    // full run of SYNs.
    QVERIFY2(sinceCancel.elapsed() < 1500, qPrintable(QString::number(sinceCancel.elapsed())));
    QVERIFY(total.elapsed() < 20000);
    QCOMPARE(sim->requests().size(), 1);
    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].title, QString("Error"));
    QCOMPARE(boxes->records()[0].text, QString("Communication error."));
    // After Cancel the SYN field keeps the last count, while the result and status fields stay
    // empty.
    QCOMPARE(dialog->leSYNs->text(), QString("50"));
    QCOMPARE(dialog->teResult->toPlainText(), QString());
    QCOMPARE(dialog->leError->text(), QString());
    QVERIFY(portIsFree());

    // A Cancel between commands has no effect on the next one.
    sim->clearFaults();
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    send("150", "R1");
    QCOMPARE(dialog->teResult->toPlainText(), QString("1,KV-1.07"));
}

void TestTCmdDialog::secondSendWhileRunning()
{
    // The running command holds the port: a second Send shows the open error
    // and the first command goes on until Cancel ends it.
    sim->addFault({Fault::SynSlow, 4});
    boxes->answerButton(QMessageBox::Ok);
    // One answer is queued for each expected box: the open error from the second Send, then the
    // communication error from the Cancel.
    boxes->answerButton(QMessageBox::Ok);
    bool sentAgain = false, cancelled = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        // A small state machine: at 50 SYNs it clicks Send again while the first command still
        // runs, and at 100 it clicks Cancel once.
        if (!sentAgain && dialog->leSYNs->text() == "50") {
            sentAgain = true;
            QTest::mouseClick(dialog->btnSend, Qt::LeftButton);
        } else if (sentAgain && !cancelled && dialog->leSYNs->text() == "100") {
            cancelled = true;
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        }
    });
    poll.start(5);
    send("150", "R1");
    poll.stop();

    QVERIFY(cancelled);
    // The open error comes first because it is raised during the running command, and the first
    // command fails only after Cancel.
    QCOMPARE(boxTexts(), QStringList() << "Could not open communication device " + sim->devicePath() + "."
                                       << "Communication error.");
    QCOMPARE(sim->requests().size(), 1);
    QVERIFY(portIsFree());
}

void TestTCmdDialog::linkFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("frames");
    // Silence, a zero byte and a bad checksum are each retried for three frames in all, while a
    // hang-up ends the command after one.
    QTest::newRow("silent") << int(Fault::Silent) << "Communication error." << 3;
    QTest::newRow("zero byte") << int(Fault::ZeroByte) << "Communication error.\r\nFrame error." << 3;
    QTest::newRow("checksum") << int(Fault::BadChecksum) << "Communication error.\r\nIncorrect checksum." << 3;
    QTest::newRow("hang-up") << int(Fault::HangUp) << "Communication error." << 1;
}

void TestTCmdDialog::linkFailures()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, frames);
    // The successful command first fills the fields, so the checks below show that a link failure
    // empties the result, dump and error fields.
    send("150", "R1");
    QCOMPARE(dialog->leError->text(), QString("0x00"));

    // Clears the request log so the count below covers only the failing command's frames.
    sim->clearRequests();
    sim->addFault({static_cast<Fault::Kind>(kind)});
    boxes->answerButton(QMessageBox::Ok);
    send("150", "R1");

    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].text, text);
    QCOMPARE(sim->requests().size(), frames);
    QCOMPARE(dialog->teResult->toPlainText(), QString());
    QCOMPARE(dialog->teDump->toPlainText(), QString());
    QCOMPARE(dialog->leError->text(), QString());
}

void TestTCmdDialog::portCannotBeOpenedKeepsResults()
{
    send("150", "R1");
    const QString dump = dialog->teDump->toPlainText();
    QVERIFY(!dump.isEmpty());

    MSerial other;
    // Holding the device open here makes the dialog's own open fail for the second Send.
    QVERIFY(other.open(sim->devicePath().toLocal8Bit().constData()));
    boxes->answerButton(QMessageBox::Ok);
    send("150", "R2");
    other.close();

    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].text, "Could not open communication device " + sim->devicePath() + ".");
    // The second request never reaches the simulator, and the fields keep the first command's
    // results, unlike a link failure, which clears them.
    QCOMPARE(sim->requests().size(), 1);
    QCOMPARE(dialog->teDump->toPlainText(), dump);
    QCOMPARE(dialog->teResult->toPlainText(), QString("1,KV-1.07"));
    QCOMPARE(dialog->leError->text(), QString("0x00"));
}

void TestTCmdDialog::clear()
{
    // 60 SYNs show as 50. Clear then empties every output field but keeps the command and data
    // that were typed.
    sim->addFault({Fault::SynBefore, 60});
    send("150", "R1");
    QCOMPARE(dialog->leSYNs->text(), QString("50"));
    QTest::mouseClick(dialog->btnClear, Qt::LeftButton);
    QCOMPARE(dialog->leError->text(), QString());
    QCOMPARE(dialog->leSYNs->text(), QString());
    QCOMPARE(dialog->teResult->toPlainText(), QString());
    QCOMPARE(dialog->teDump->toPlainText(), QString());
    QCOMPARE(dialog->leCmd->text(), QString("150"));
    QCOMPARE(dialog->leData->text(), QString("R1"));
}

QTEST_MAIN(TestTCmdDialog)
#include "tst_tcmddialog.moc"
