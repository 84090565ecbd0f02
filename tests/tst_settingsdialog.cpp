// The settings dialog of the real main window and the settings store.

#include <QtTest>

#include <QSettings>

#include <QAction>

#include "mainwindow.h"
#include "readmemdialog.h"
#include "settingsdialog.h"
#include "tcmddialog.h"
#include "testsupport.h"

// Exercises the real MainWindow's Configure, Test Command and Read Memory actions, then checks the
// SettingsDialog in detail: its form, the values it preselects from QSettings, and what OK,
// Cancel, closing and Escape leave in the window's port members and in the store. Each test builds
// its own MainWindow. open() invokes the window's "config" slot and returns the SettingsDialog
// child that was not there before, because every use adds a new dialog. initTestCase calls
// usePrivateSettings and fixes the organisation and application names, and cleanup clears the
// store after each test, so a test starts from an empty store unless it writes keys itself.
// unwritableStore moves the store into a temporary folder and relies on a guard object to call
// usePrivateSettings again whatever way it ends.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void actionsOpenDialogs_data();
    void actionsOpenDialogs();
    void form();
    void newDialogOnEveryUse();
    void okWritesMembersAndStore();
    void presets_data();
    void presets();
    void cancelAndCloseStoreNothing_data();
    void cancelAndCloseStoreNothing();
    void unwritableStore_data();
    void unwritableStore();

private:
    SettingsDialog *open(MainWindow &window)
    {
        // Earlier dialogs stay children after they are closed, because closing only hides them, so
        // the list taken before the call is what tells the new dialog apart. If config makes no
        // dialog, open returns nullptr.
        const QList<SettingsDialog *> before = window.findChildren<SettingsDialog *>();
        // The tests continue right after this call with the dialog already visible and modal, so
        // config must show the dialog without blocking in a local event loop.
        QMetaObject::invokeMethod(&window, "config");
        for (SettingsDialog *dialog : window.findChildren<SettingsDialog *>()) {
            if (!before.contains(dialog))
                return dialog;
        }
        return nullptr;
    }
    // Writes through a default QSettings, that is, the store chosen in initTestCase. presets and
    // cancelAndCloseStoreNothing call it before they build the window, so the window reads the
    // value while it is constructed.
    void store(const QString &key, const QVariant &value)
    {
        QSettings settings;
        settings.setValue(key, value);
    }
};

void TestSettingsDialog::initTestCase()
{
    usePrivateSettings();
    // These names decide the settings file path: unwritableStore expects base +
    // "/<organisation>/<application>.conf" and builds that string by hand, so the two strings
    // there must match these.
    QCoreApplication::setOrganizationName("Quendel Technology");
    QCoreApplication::setApplicationName("KelvaraApp");
}

void TestSettingsDialog::cleanup()
{
    QSettings settings;
    // Without this, keys written by OK in one test would change the defaults that later tests
    // expect from an empty store.
    settings.clear();
}

void TestSettingsDialog::actionsOpenDialogs_data()
{
    // The action column holds the visible text including its mnemonic ampersand, because actions
    // are found by comparing text() exactly.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("className");
    QTest::newRow("Configure") << "Con&figure" << "SettingsDialog";
    QTest::newRow("Test Command") << "&Test Command" << "TCmdDialog";
    QTest::newRow("Read Memory") << "&Read Memory" << "ReadMemDialog";
}

void TestSettingsDialog::actionsOpenDialogs()
{
    QFETCH(QString, action);
    QFETCH(QString, className);
    MainWindow window;
    QAction *trigger = nullptr;
    // If two actions had the same text, the last one found would win.
    for (QAction *a : window.findChildren<QAction *>()) {
        if (a->text() == action)
            trigger = a;
    }
    QVERIFY(trigger);
    // Recounts on every call and matches the exact class name from the meta-object, so dialogs of
    // the other two classes, also children of the window, are not counted.
    auto dialogs = [&] {
        QList<QDialog *> found;
        for (QDialog *d : window.findChildren<QDialog *>()) {
            if (className == d->metaObject()->className())
                found << d;
        }
        return found;
    };
    // A new dialog on every use, shown at once; closing one only hides it.
    for (int i = 1; i <= 2; ++i) {
        trigger->trigger();
        QCOMPARE(dialogs().size(), i);
        QDialog *dialog = dialogs().last();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), &window);
        dialog->close();
        // Lets the close take effect before visibility is checked. The final count of 2 then shows
        // that closing neither deletes the dialog nor reuses it on the next trigger.
        QCoreApplication::processEvents();
        QVERIFY(!dialog->isVisible());
    }
    QCOMPARE(dialogs().size(), 2);
}

void TestSettingsDialog::form()
{
    MainWindow window;
    SettingsDialog *dialog = open(window);
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QString("SettingsDialog"));
    QCOMPARE(dialog->windowTitle(), QString("Settings"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(QApplication::activeModalWidget(), dialog);
    // Starts at the minimum size. Both policies are Fixed even though the maximum height is 380.
    QCOMPARE(dialog->size(), QSize(325, 275));
    QCOMPARE(dialog->minimumSize(), QSize(325, 275));
    QCOMPARE(dialog->maximumSize(), QSize(325, 380));
    QCOMPARE(dialog->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(dialog->groupBox->title(), QString("Device Settings"));
    QCOMPARE(dialog->groupBox->geometry(), QRect(10, 10, 301, 211));
    QCOMPARE(dialog->comboDevice->geometry(), QRect(150, 30, 131, 22));
    QCOMPARE(dialog->comboFlowCtrl->geometry(), QRect(150, 180, 131, 22));
    QCOMPARE(dialog->label_6->text(), QString("Flow Control"));
    QCOMPARE(dialog->label_6->geometry(), QRect(10, 180, 91, 17));
    QVERIFY(dialog->comboDevice->isEditable());
    QVERIFY(!dialog->comboBaudRate->isEditable());
    QCOMPARE(dialog->buttonOK->text(), QString("&OK"));
    QCOMPARE(dialog->buttonOK->geometry(), QRect(230, 240, 80, 22));
    QCOMPARE(dialog->buttonCancel->text(), QString("&Cancel"));
    QCOMPARE(dialog->buttonCancel->geometry(), QRect(140, 240, 80, 22));
    // Cancel must not become the default button when it gets focus.
    QVERIFY(!dialog->buttonCancel->autoDefault());

    // Items in order.
    QStringList rates;
    for (int i = 0; i < dialog->comboBaudRate->count(); ++i)
        rates << dialog->comboBaudRate->itemText(i);
    // Splitting on single spaces gives the ten rates in the order the combo must list them.
    QCOMPARE(rates, QString("300 600 1200 2400 4800 9600 19200 38400 57600 115200").split(' '));
    QCOMPARE(dialog->comboDevice->count(), 8);
    QCOMPARE(dialog->comboDevice->itemText(7), QString("COM8"));
    QCOMPARE(dialog->comboParity->itemText(2), QString("Even"));
    QCOMPARE(dialog->comboFlowCtrl->itemText(1), QString("Hardware"));

    // Tab order, from OK round to OK.
    const QList<QWidget *> expected = {dialog->buttonOK, dialog->comboDevice, dialog->comboBaudRate,
                                       dialog->comboDataBits, dialog->comboParity, dialog->comboStopBits,
                                       dialog->comboFlowCtrl, dialog->buttonCancel};
    // Walks the focus chain once around from OK and keeps only the listed widgets. Labels and the
    // group box may sit in between, but the listed widgets must appear in exactly this order. The
    // loop needs the chain to lead back to OK.
    QList<QWidget *> chain;
    QWidget *w = dialog->buttonOK;
    do {
        if (expected.contains(w))
            chain << w;
        w = w->nextInFocusChain();
    } while (w != dialog->buttonOK);
    QCOMPARE(chain, expected);
}

void TestSettingsDialog::newDialogOnEveryUse()
{
    MainWindow window;
    SettingsDialog *first = open(window);
    QVERIFY(first);
    // Cancel only hides the first dialog. The second open() must still create a new object, and
    // both stay children of the window.
    first->buttonCancel->click();
    QVERIFY(!first->isVisible());
    SettingsDialog *second = open(window);
    QVERIFY(second && second != first);
    second->close();
    QCoreApplication::processEvents();
    QCOMPARE(window.findChildren<SettingsDialog *>().size(), 2);
    QCOMPARE(first->parentWidget(), &window);
}

void TestSettingsDialog::okWritesMembersAndStore()
{
    {
        // The window lives in an inner scope, so it and anything it holds are destroyed before the
        // store is read back below.
        MainWindow window;
        SettingsDialog *dialog = open(window);
        // Defaults of an empty store.
        QCOMPARE(dialog->comboDevice->currentText(), QString("COM1"));
        QCOMPARE(dialog->comboBaudRate->currentText(), QString("9600"));
        QCOMPARE(dialog->comboDataBits->currentText(), QString("8"));
        QCOMPARE(dialog->comboStopBits->currentText(), QString("1"));
        QCOMPARE(dialog->comboParity->currentIndex(), 0);
        QCOMPARE(dialog->comboFlowCtrl->currentIndex(), 0);

        // The leading space is deliberate: the checks below show that the device name is stored
        // and applied exactly as typed, without trimming.
        dialog->comboDevice->setEditText(" /dev/ttyUSB3");
        dialog->comboBaudRate->setCurrentText("57600");
        dialog->comboDataBits->setCurrentText("7");
        dialog->comboStopBits->setCurrentText("2");
        dialog->comboParity->setCurrentIndex(2);
        dialog->comboFlowCtrl->setCurrentIndex(1);
        QTest::mouseClick(dialog->buttonOK, Qt::LeftButton);

        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(window.port.device, QString(" /dev/ttyUSB3"));
        QCOMPARE(window.port.baudRate, 57600);
        QCOMPARE(int(window.port.dataBits), 7);
        QCOMPARE(int(window.port.stopBits), 2);
        // Parity and flow control are kept as the combo index: Even is index 2 and Hardware is
        // index 1.
        QCOMPARE(int(window.port.parity), 2);
        QCOMPARE(int(window.port.flowControl), 1);
    }

    QSettings settings;
    QCOMPARE(settings.value("Comm/Device").toString(), QString(" /dev/ttyUSB3"));
    QCOMPARE(settings.value("Comm/BaudRate").toInt(), 57600);
    QCOMPARE(settings.value("Comm/DataBits").toInt(), 7);
    QCOMPARE(settings.value("Comm/StopBits").toInt(), 2);
    QCOMPARE(settings.value("Comm/Parity").toInt(), 2);
    QCOMPARE(settings.value("Comm/FlowCtrl").toInt(), 1);

    // A fresh window reads them back, and its dialog shows them.
    MainWindow fresh;
    QCOMPARE(fresh.port.device, QString(" /dev/ttyUSB3"));
    QCOMPARE(fresh.port.baudRate, 57600);
    QCOMPARE(int(fresh.port.parity), 2);
    SettingsDialog *dialog = open(fresh);
    QCOMPARE(dialog->comboDevice->currentText(), QString(" /dev/ttyUSB3"));
    QCOMPARE(dialog->comboBaudRate->currentText(), QString("57600"));
    QCOMPARE(dialog->comboDataBits->currentText(), QString("7"));
    QCOMPARE(dialog->comboStopBits->currentText(), QString("2"));
    QCOMPARE(dialog->comboParity->currentText(), QString("Even"));
    QCOMPARE(dialog->comboFlowCtrl->currentText(), QString("Hardware"));

    // OK with no change rewrites every key; an empty name is kept as typed.
    settings.remove("Comm/FlowCtrl");
    // Removing FlowCtrl and changing only the device shows that OK writes every key from the
    // dialog's current state, not just the fields that changed.
    dialog->comboDevice->setEditText(QString());
    dialog->buttonOK->click();
    // Reloads this QSettings object so it sees what the window's own store wrote.
    settings.sync();
    QVERIFY(settings.contains("Comm/FlowCtrl"));
    QCOMPARE(settings.value("Comm/FlowCtrl").toInt(), 1);
    QCOMPARE(settings.value("Comm/Device").toString(), QString());
    QCOMPARE(fresh.port.device, QString());
}

void TestSettingsDialog::presets_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("shown");  // current text; "-" for no current item
    // Value expected in the store and in the matching port member after OK. Device rows check
    // strings, so their 0 is not used.
    QTest::addColumn<int>("afterOk");

    // A rate that is not in the list, zero, or a non-number all leave the combo at 9600, and OK
    // then writes 9600 back over the stored value.
    QTest::newRow("baud 14400") << "Comm/BaudRate" << QVariant(14400) << "comboBaudRate" << "9600" << 9600;
    QTest::newRow("baud 0") << "Comm/BaudRate" << QVariant(0) << "comboBaudRate" << "9600" << 9600;
    QTest::newRow("baud text") << "Comm/BaudRate" << QVariant("fast") << "comboBaudRate" << "9600" << 9600;
    QTest::newRow("baud 300") << "Comm/BaudRate" << QVariant(300) << "comboBaudRate" << "300" << 300;
    QTest::newRow("data bits 5") << "Comm/DataBits" << QVariant(5) << "comboDataBits" << "8" << 8;
    QTest::newRow("data bits 7") << "Comm/DataBits" << QVariant(7) << "comboDataBits" << "7" << 7;
    // 263 is 0x107, yet 7 is shown and stored, so only the low byte of the stored value is used.
    QTest::newRow("data bits 263") << "Comm/DataBits" << QVariant(263) << "comboDataBits" << "7" << 7;
    QTest::newRow("stop bits 0") << "Comm/StopBits" << QVariant(0) << "comboStopBits" << "1" << 1;
    // Stop bits outside 1 and 2 fall back to 1.
    QTest::newRow("stop bits 3") << "Comm/StopBits" << QVariant(3) << "comboStopBits" << "1" << 1;
    QTest::newRow("stop bits 2") << "Comm/StopBits" << QVariant(2) << "comboStopBits" << "2" << 2;
    QTest::newRow("parity 1") << "Comm/Parity" << QVariant(1) << "comboParity" << "Odd" << 1;
    // Parity 3 and flow 7 have no item: the combo is left with index -1, and OK stores 255, which
    // is -1 taken as an unsigned byte.
    QTest::newRow("parity 3") << "Comm/Parity" << QVariant(3) << "comboParity" << "-" << 255;
    QTest::newRow("flow 2") << "Comm/FlowCtrl" << QVariant(2) << "comboFlowCtrl" << "Software" << 2;
    QTest::newRow("flow 7") << "Comm/FlowCtrl" << QVariant(7) << "comboFlowCtrl" << "-" << 255;
    // COM12 is not among the eight listed devices but is shown anyway, because the device combo is
    // editable.
    QTest::newRow("device COM12") << "Comm/Device" << QVariant("COM12") << "comboDevice" << "COM12" << 0;
    QTest::newRow("device COM3") << "Comm/Device" << QVariant("COM3") << "comboDevice" << "COM3" << 0;
    QTest::newRow("device empty") << "Comm/Device" << QVariant("") << "comboDevice" << "" << 0;
}

void TestSettingsDialog::presets()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, combo);
    QFETCH(QString, shown);
    QFETCH(int, afterOk);

    store(key, stored);
    MainWindow window;
    SettingsDialog *dialog = open(window);
    // Looks the combo up by objectName, so the combo column must hold the widget's object name.
    QComboBox *box = dialog->findChild<QComboBox *>(combo);
    QVERIFY(box);
    if (shown == "-") {
        QCOMPARE(box->currentIndex(), -1);
    } else {
        QCOMPARE(box->currentText(), shown);
    }

    dialog->buttonOK->click();
    QSettings settings;
    // For the device, the stored and applied value must equal the text shown, including the empty
    // string.
    if (key == "Comm/Device") {
        QCOMPARE(settings.value(key).toString(), shown);
        QCOMPARE(window.port.device, shown);
    } else {
        QCOMPARE(settings.value(key).toInt(), afterOk);
    }
    // Each row checks only the port member that belongs to its key.
    if (key == "Comm/BaudRate")
        QCOMPARE(window.port.baudRate, afterOk);
    if (key == "Comm/Parity")
        QCOMPARE(int(window.port.parity), afterOk);
    if (key == "Comm/FlowCtrl")
        QCOMPARE(int(window.port.flowControl), afterOk);
    if (key == "Comm/DataBits")
        QCOMPARE(int(window.port.dataBits), afterOk);
    if (key == "Comm/StopBits")
        QCOMPARE(int(window.port.stopBits), afterOk);
}

void TestSettingsDialog::cancelAndCloseStoreNothing_data()
{
    QTest::addColumn<int>("how");
    // how selects the way of leaving: 0 clicks Cancel, 1 calls close(), 2 presses Escape.
    QTest::newRow("Cancel") << 0;
    QTest::newRow("closed") << 1;
    QTest::newRow("Escape") << 2;
}

void TestSettingsDialog::cancelAndCloseStoreNothing()
{
    QFETCH(int, how);
    // 14400 is a rate the dialog cannot show. Because the port still holds 14400 afterwards and
    // this is still the only key in the store, the test proves that nothing was written back,
    // which OK would have done.
    store("Comm/BaudRate", 14400);
    MainWindow window;
    SettingsDialog *dialog = open(window);
    dialog->comboDevice->setEditText("COM5");
    dialog->comboBaudRate->setCurrentText("115200");
    dialog->comboParity->setCurrentIndex(1);
    dialog->comboFlowCtrl->setCurrentIndex(2);
    if (how == 0)
        dialog->buttonCancel->click();
    else if (how == 1)
        dialog->close();
    else
        QTest::keyClick(dialog, Qt::Key_Escape);

    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(window.port.device, QString("COM1"));
    QCOMPARE(window.port.baudRate, 14400);
    QCOMPARE(int(window.port.parity), 0);
    QCOMPARE(int(window.port.flowControl), 0);
    QSettings settings;
    // Exactly one key is left: rejecting writes none of the Comm keys.
    QCOMPARE(settings.allKeys(), QStringList() << "Comm/BaudRate");
    QCOMPARE(settings.value("Comm/BaudRate").toInt(), 14400);
}

namespace {

// The icon of each message box, taken as it is shown.
class BoxIcons : public QObject
{
public:
    // The filter is installed on the whole application while the object exists, so it catches
    // message boxes opened by any widget during the test.
    BoxIcons() { qApp->installEventFilter(this); }
    ~BoxIcons() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (QMessageBox *box = qobject_cast<QMessageBox *>(object))
                icons << box->icon();
        }
        // Returning false lets each Show event through unchanged. The filter only records the
        // icon.
        return false;
    }
    QList<QMessageBox::Icon> icons;
};

// Puts the private store back whatever the test ends with.
struct PrivateSettingsAgain
{
    // Runs even when a QVERIFY returns early, so a failed row cannot leave later tests writing
    // into the temporary folder.
    ~PrivateSettingsAgain() { usePrivateSettings(); }
};

} // namespace

void TestSettingsDialog::unwritableStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("stored");
    // Both hold for root too, unlike a read-only folder.
    QTest::newRow("folder below a file") << "file in path" << false;
    QTest::newRow("settings file is a folder") << "folder" << false;
    // A malformed file is only a format error: it is written anew.
    QTest::newRow("malformed file") << "malformed" << true;
}

void TestSettingsDialog::unwritableStore()
{
    QFETCH(QString, kind);
    QFETCH(bool, stored);

    // The folder and everything written into it are removed when dir goes out of scope at the end
    // of the test.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString base = dir.path();
    const QString folder = "/Quendel Technology";
    const QString name = folder + "/KelvaraApp.conf";
    if (kind == "file in path") {
        // An empty file named plain makes "plain/config" a path below a file, so no folder can
        // ever be created there.
        QFile file(dir.filePath("plain"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        base = dir.filePath("plain/config");
    } else if (kind == "folder") {
        // A folder is created at the exact path of the settings file, so the file cannot be opened
        // for writing.
        QVERIFY(QDir().mkpath(base + name));
    }
    // Declared after dir, so it is destroyed before the temporary folder is removed, and declared
    // before setPath, so any check that fails after the path change still restores the store.
    PrivateSettingsAgain restore;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, base);
    const QString fileName = base + name;
    // Checks that the store now resolves to the expected file under base before the window reads
    // it.
    QCOMPARE(QSettings().fileName(), fileName);

    MainWindow window;
    SettingsDialog *dialog = open(window);
    dialog->comboDevice->setEditText("/dev/ttyUSB1");
    dialog->comboBaudRate->setCurrentText("19200");
    dialog->comboParity->setCurrentIndex(1);
    if (kind == "malformed") {
        // Made after the window has read the store, so that OK reads it anew.
        QVERIFY(QDir().mkpath(base + folder));
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writes an unclosed section header and other broken lines. The test expects OK to rewrite
        // the whole file rather than fail.
        file.write("[Comm\nBaudRate=300\n\xff\xfe=\n");
    }
    ModalAnswerer boxes;
    BoxIcons icons;
    // An Ok answer is queued only for the rows where a box is expected.
    if (!stored)
        boxes.answerButton(QMessageBox::Ok);

    dialog->buttonOK->click();

    if (stored) {
        // For a malformed file no box appears, and the new file must contain the chosen device and
        // rate as plain lines.
        QVERIFY(boxes.records().isEmpty());
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("Device=/dev/ttyUSB1\n") && text.contains("BaudRate=19200\n"),
                 text.constData());
    } else {
        QCOMPARE(boxes.records().size(), 1);
        QCOMPARE(boxes.records()[0].title, QString("Error"));
        // The message names the full path of the settings file, and BoxIcons shows that exactly
        // one box was shown, with the Critical icon.
        QCOMPARE(boxes.records()[0].text, "Could not write the settings to " + fileName + ".");
        QCOMPARE(icons.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
    }
    // The choice holds for this run all the same.
    QVERIFY(!dialog->isVisible());
    // Even when writing fails, the dialog is accepted and the port members take the new values.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(window.port.device, QString("/dev/ttyUSB1"));
    QCOMPARE(window.port.baudRate, 19200);
    QCOMPARE(int(window.port.parity), 1);
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
