// The Change Password dialog of the real main window against the simulated terminal.

#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "changepassdialog.h"
#include "mainwindow.h"
#include "simterminal.h"
#include "testsupport.h"
#include "wserial.h"

// The kind column carries Fault::Kind values as plain ints and is cast back in exchanges.
typedef SimTerminal::Fault Fault;

namespace {

// Marks an exchanges row that adds no fault; exchanges compares the kind column with it before
// calling addFault.
const int NoFault = -1;

} // namespace

// init opens each dialog through the window's menu action, as a user would, on a fresh terminal
// and window.
class TestChangePassDialog : public TerminalTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void localChecks_data();
    void localChecks();
    void exchanges_data();
    void exchanges();

private:
    // Triggers every action with exactly this text, then takes the last ChangePassDialog child,
    // which is the newest if there are several; returns null when none was made.
    ChangePassDialog *openDialog()
    {
        for (QAction *a : window->findChildren<QAction *>()) {
            if (a->text() == "&Change Password")
                a->trigger();
        }
        const QList<ChangePassDialog *> dialogs = window->findChildren<ChangePassDialog *>();
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }
    // Returns null when no line edit has the name, so the tests depend on the form's object names.
    QLineEdit *edit(const char *name) const { return dialog->findChild<QLineEdit *>(name); }
    void fill(const QString &current, const QString &password, const QString &repeat)
    {
        edit("leOldPass")->setText(current);
        edit("leNewPass1")->setText(password);
        edit("leNewPass2")->setText(repeat);
    }
    // The tests check results right after this click, so the dialog's checks, its exchange and its
    // box all finish inside the click.
    void clickOk() { dialog->findChild<QPushButton *>("btnOK")->click(); }

    ChangePassDialog *dialog = nullptr;
};

void TestChangePassDialog::initTestCase()
{
    // Runs before any window exists, so the window's settings go to the private folder.
    usePrivateSettings();
}

void TestChangePassDialog::init()
{
    QVERIFY(openTerminal());
    dialog = openDialog();
    QVERIFY(dialog);
}

void TestChangePassDialog::cleanup()
{
    closeTerminal();
    dialog = nullptr;
}

// Fixes the form in place: a fixed size, each child's geometry and text, the order of the child
// widgets and the tab order.
void TestChangePassDialog::form()
{
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parent(), window);
    QCOMPARE(dialog->objectName(), QString("ChangePass"));
    QCOMPARE(dialog->windowTitle(), QString("Change Password"));
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->size(), QSize(355, 195));
    QCOMPARE(dialog->minimumSize(), QSize(355, 195));
    QCOMPARE(dialog->maximumSize(), QSize(355, 195));
    QCOMPARE(dialog->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    const struct { const char *name; QRect geometry; const char *text; } widgets[] = {
        {"leOldPass", QRect(160, 20, 181, 24), ""},
        {"leNewPass1", QRect(160, 60, 181, 24), ""},
        {"leNewPass2", QRect(160, 100, 181, 24), ""},
        {"btnOK", QRect(260, 150, 75, 28), "&OK"},
        {"label_1", QRect(10, 20, 141, 18), "Current Password"},
        {"label_2", QRect(10, 60, 141, 18), "New Password"},
        {"label_3", QRect(10, 100, 141, 18), "Repeat New Password"},
    };
    // Child widgets are listed in creation order and compared with the table's order, so an extra
    // or reordered widget fails.
    QStringList names;
    for (QObject *child : dialog->children()) {
        if (child->isWidgetType())
            names << child->objectName();
    }
    QStringList expected;
    for (const auto &w : widgets) {
        expected << w.name;
        QWidget *widget = dialog->findChild<QWidget *>(w.name);
        QCOMPARE(widget->geometry(), w.geometry);
        if (QLineEdit *line = qobject_cast<QLineEdit *>(widget)) {
            QCOMPARE(line->echoMode(), QLineEdit::Password);
            QCOMPARE(line->text(), QString());
        } else if (QPushButton *button = qobject_cast<QPushButton *>(widget)) {
            QCOMPARE(button->text(), QString(w.text));
        } else {
            QCOMPARE(qobject_cast<QLabel *>(widget)->text(), QString(w.text));
        }
    }
    QCOMPARE(names, expected);
    QCOMPARE(edit("leOldPass")->nextInFocusChain(), edit("leNewPass1"));
    QCOMPARE(edit("leNewPass1")->nextInFocusChain(), edit("leNewPass2"));
    QCOMPARE(edit("leNewPass2")->nextInFocusChain(), dialog->findChild<QWidget *>("btnOK"));

    // A second trigger makes a new dialog instead of raising the open one, so two of them exist.
    QVERIFY(openDialog() != dialog);
    QCOMPARE(window->findChildren<ChangePassDialog *>().size(), 2);
}

// Rows that the dialog must refuse before it talks to the terminal, each with the message it
// shows.
void TestChangePassDialog::localChecks_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("text");

    const QString empty = "New Password is empty.", differ = "New Password is not repeated correctly.";
    const QString unstorable = "New Password may only hold characters the terminal can store.";
    QTest::newRow("empty") << "" << "" << empty;
    // An empty password gets the empty message even when the repeat is filled, so emptiness is
    // checked first.
    QTest::newRow("empty with a repeat") << "" << "secret" << empty;
    // The comparison is exact: letter case and leading or trailing spaces count.
    QTest::newRow("letter case") << "Secret" << "secret" << differ;
    QTest::newRow("trailing space") << "secret" << "secret " << differ;
    QTest::newRow("leading space") << " secret" << "secret" << differ;
    QTest::newRow("empty repeat") << "secret" << "" << differ;
    // CP1251 would store each of these characters as "?".
    const QString chinese = QString::fromUtf8("密码");
    QTest::newRow("Chinese") << chinese << chinese << unstorable;
    const QString latin = QString::fromUtf8("Müller");
    QTest::newRow("one Latin letter CP1251 lacks") << latin << latin << unstorable;
    const QString key = QString::fromUtf8("key\U0001F511");
    // A character beyond 16 bits takes two UTF-16 units and is refused like the others.
    QTest::newRow("beyond 16 bits") << key << key << unstorable;
    // When the repeat differs, its message wins over the unstorable one, so the match is checked
    // before the characters.
    QTest::newRow("repeat differs first") << chinese << QString::fromUtf8("密") << differ;
}

void TestChangePassDialog::localChecks()
{
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(QString, text);

    // With a known terminal password, a request would succeed if one were sent, so the empty
    // request list below means the check stopped it.
    sim->setPassword("old");
    fill("old", password, repeat);
    // One Ok for the single expected message box; a second box would get Escape and show up as a
    // second record.
    boxes->answerButton(QMessageBox::Ok);

    clickOk();

    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].title, QString("Kelvara"));
    QCOMPARE(boxes->records()[0].text, text);
    QVERIFY(sim->requests().isEmpty());
    // The dialog stays open with the fields as typed, so the user can correct them.
    QVERIFY(dialog->isVisible());
    QCOMPARE(edit("leOldPass")->text(), QString("old"));
    QCOMPARE(edit("leNewPass1")->text(), password);
    QCOMPARE(edit("leNewPass2")->text(), repeat);

    // Nor is the port opened: an unplugged cable shows only the local message.
    window->port.device = "/nonexistent/ttyKV0";
    boxes->answerButton(QMessageBox::Ok);
    clickOk();
    // Exactly one more record, with the same text: a failed open would have added a box of its
    // own.
    QCOMPARE(boxes->records().size(), 2);
    QCOMPARE(boxes->records()[1].text, text);
}

// Each row gives the terminal's password, a fault kind with the request data it matches, the typed
// fields, the expected request data and command bytes in order, the box, whether the dialog closes
// and what parameter 25 holds afterwards.
void TestChangePassDialog::exchanges_data()
{
    QTest::addColumn<QByteArray>("terminalPassword");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("match");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QList<uchar>>("commands");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("stored");

    typedef QList<QByteArray> Data;
    typedef QList<uchar> Commands;
    // Command bytes as the terminal records them, taken from the link's constants.
    const uchar login = CmdLogin, param = CmdParam;
    const QString changed = "Password has been changed.";

    // With a current password the dialog logs in with it first, then writes P25 with the new
    // password.
    QTest::newRow("login, then write") << QByteArray("old") << NoFault << QByteArray() << "old" << "new 1"
                                       << Data{"old", "P25,new 1"} << Commands{login, param} << "Kelvara"
                                       << changed << true << QByteArray("new 1");
    // An empty current password skips the login, and the write is the only request.
    QTest::newRow("no login without a current password")
            << QByteArray() << NoFault << QByteArray() << "" << "new" << Data{"P25,new"} << Commands{param}
            << "Kelvara" << changed << true << QByteArray("new");
    QTest::newRow("spaces only") << QByteArray() << NoFault << QByteArray() << "" << "   " << Data{"P25,   "}
                                 << Commands{param} << "Kelvara" << changed << true << QByteArray("   ");
    // The terminal refuses the write and the box says so, yet the dialog still closes as Accepted
    // and parameter 25 keeps the old value.
    QTest::newRow("write refused") << QByteArray("old") << NoFault << QByteArray() << "" << "new"
                                   << Data{"P25,new"} << Commands{param} << "Error" << "Not authorized." << true
                                   << QByteArray("old");
    // The login fails because of letter case, so no write follows and the dialog stays open.
    QTest::newRow("login refused") << QByteArray("old") << NoFault << QByteArray() << "Old" << "new"
                                   << Data{"Old"} << Commands{login} << "Error" << "Invalid current password."
                                   << false << QByteArray("old");
    // A login answer without its status is treated like a wrong password.
    QTest::newRow("login without status") << QByteArray("old") << int(Fault::Raw) << QByteArray("old") << "old"
                                          << "new" << Data{"old"} << Commands{login} << "Error"
                                          << "Invalid current password." << false << QByteArray("old");
    // A silent terminal gets three identical attempts before the communication error.
    QTest::newRow("login unanswered") << QByteArray("old") << int(Fault::Silent) << QByteArray("old") << "old"
                                      << "new" << Data{"old", "old", "old"} << Commands{login, login, login}
                                      << "Error" << "Communication error." << false << QByteArray("old");
    // Here the fault matches the write itself; parameter 25 stays empty because nothing was
    // stored.
    QTest::newRow("write unanswered") << QByteArray() << int(Fault::Silent) << QByteArray("P25,new") << ""
                                      << "new" << Data{"P25,new", "P25,new", "P25,new"}
                                      << Commands{param, param, param} << "Error" << "Communication error."
                                      << false << QByteArray();
    // A question mark passes the local check and is sent unchanged.
    QTest::newRow("question mark") << QByteArray() << NoFault << QByteArray() << "" << "a?b"
                                   << Data{"P25,a?b"} << Commands{param} << "Kelvara" << changed << true
                                   << QByteArray("a?b");
    // Both passwords travel as CP1251 bytes.
    QTest::newRow("CP1251 letters") << QByteArray("\xef\xe0\xf0\xee\xeb\xfc") << NoFault << QByteArray()
                                    << QString::fromUtf8("пароль") << QString::fromUtf8("Ключ№7")
                                    << Data{"\xef\xe0\xf0\xee\xeb\xfc", "P25,\xca\xeb\xfe\xf7\xb9" "7"}
                                    << Commands{login, param} << "Kelvara" << changed << true
                                    << QByteArray("\xca\xeb\xfe\xf7\xb9" "7");
}

void TestChangePassDialog::exchanges()
{
    QFETCH(QByteArray, terminalPassword);
    QFETCH(int, kind);
    QFETCH(QByteArray, match);
    QFETCH(QString, current);
    QFETCH(QString, password);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QList<uchar>, commands);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, closes);
    QFETCH(QByteArray, stored);

    sim->setPassword(terminalPassword);
    // A raw answer: a login answer without its status characters.
    const QByteArray body = QByteArray("\x01\x24\x20\x97", 4) + '\x05';
    // The checksum that WSerial computes over the body follows the body, then the closing byte.
    const QByteArray raw = body + WSerial::checksum(body) + '\x03';
    if (kind != NoFault)
        sim->addFault({static_cast<Fault::Kind>(kind), 0, match, -1, raw});
    fill(current, password, password);
    boxes->answerButton(QMessageBox::Ok);

    clickOk();

    // Data and command bytes are compared as whole ordered lists, so a missing, extra or repeated
    // request fails.
    QCOMPARE(sim->requestData(), sent);
    QCOMPARE(sim->requestCommands(), commands);
    QCOMPARE(boxes->records().size(), 1);
    QCOMPARE(boxes->records()[0].title, title);
    QCOMPARE(boxes->records()[0].text, text);
    // A dialog that closes is hidden but stays a child of the window, as the check below confirms.
    QCOMPARE(!dialog->isVisible(), closes);
    if (closes)
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(sim->param(25), stored);
    // The port is closed after each exchange, whether it succeeded or failed.
    QVERIFY(portIsFree());
    QVERIFY(window->findChildren<ChangePassDialog *>().contains(dialog));
    // After a failure the fields keep their text for another try.
    if (!closes) {
        QCOMPARE(edit("leOldPass")->text(), current);
        QCOMPARE(edit("leNewPass1")->text(), password);
        QCOMPARE(edit("leNewPass2")->text(), password);
    }
}

QTEST_MAIN(TestChangePassDialog)
#include "tst_changepassdialog.moc"
