/*
 * Builds a MainWindow in a private settings store and checks its visible state after start-up: the
 * window and its parameter table, the per-cell flags, each action's shortcut, tip and resource
 * icon, and the layout of menus and toolbars. It also checks how the serial port settings are read
 * from QSettings, with defaults when the store is empty. initTestCase sets the resources and the
 * settings identity once, before any window is built. cleanup empties the store after every test,
 * so values written by one test never reach the next. Actions are found by their display text,
 * mnemonic ampersand included.
 */
#include <QtTest>

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>

#include "mainwindow.h"
#include "testsupport.h"

// The main window as it stands after start-up, and the port settings it reads.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void rowsAndHeader();
    void cellFlags();
    void modifiedAfterFirstEdit();
    void actions_data();
    void actions();
    void exitAction();
    void menusAndToolBars();
    void emptyStoreGivesDefaults();
    void storedValues_data();
    void storedValues();
    void allKeysRead();

private:
    // Linear search over every QAction child by exact text, so the key must carry the ampersand
    // ("E&xit", not "Exit"). It returns the first match, or nullptr when nothing matches.
    QAction *action(MainWindow &window, const QString &text)
    {
        for (QAction *a : window.findChildren<QAction *>()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
    // The sync writes the emptied state out before a later QSettings or MainWindow constructor
    // reads the store.
    void clearStore()
    {
        QSettings settings;
        settings.clear();
        settings.sync();
    }
};

// Runs once before all tests. The organization and application names decide which store a
// default-constructed QSettings opens, so they must be set before any window or clearStore touches
// settings.
void TestMainWindow::initTestCase()
{
    // Registers the compiled image resources, so the ":/images/..." paths that actions() loads
    // resolve.
    Q_INIT_RESOURCE(images);
    usePrivateSettings();
    QCoreApplication::setOrganizationName("Quendel Technology");
    QCoreApplication::setApplicationName("KelvaraApp");
}

// Runs after every test function and every data row, so values written by storedValues or
// allKeysRead are gone before the next test constructs a window.
void TestMainWindow::cleanup()
{
    clearStore();
}

void TestMainWindow::rowsAndHeader()
{
    // The window is never shown here, so being visible and maximized must come from the
    // constructor itself.
    MainWindow window;
    QVERIFY(window.isVisible());
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    QCOMPARE(window.windowTitle(), QString("Kelvara"));
    QCOMPARE(window.minimumSize(), QSize(400, 200));
    QCOMPARE(window.statusBar()->currentMessage(), QString("Ready"));

    QTableWidget *table = window.findChild<QTableWidget *>("table");
    QVERIFY(table);
    QCOMPARE(window.centralWidget(), table);
    QCOMPARE(table->rowCount(), 30);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("Parameter"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Value"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("Status"));
    QCOMPARE(table->columnWidth(0), 220);
    QCOMPARE(table->columnWidth(1), 150);
    QCOMPARE(table->columnWidth(2), 250);

    QStringList headers;
    int visible = 0;
    // Row index and paramTable index coincide, so column 0 of each visible row must carry that
    // entry's name. Hidden rows are skipped for both the height and the header check.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->isRowHidden(row))
            continue;
        QCOMPARE(table->rowHeight(row), 22);
        ++visible;
        headers << table->model()->headerData(row, Qt::Vertical).toString();
        QCOMPARE(table->item(row, 0)->text(), paramTable[row].name);
    }
    // Of 30 rows, 26 are visible, so 4 are hidden. The expected header string is the row index
    // plus one with 16, 25, 26 and 28 absent, which means rows 15, 24, 25 and 27 are the hidden
    // ones.
    QCOMPARE(visible, 26);
    // Each visible row's header is its device parameter number.
    QCOMPARE(headers.join(' '), QString("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 17 18 19 20 21 22 23 24 "
                                        "27 29 30"));
    QCOMPARE(table->item(0, 0)->background().color(), QColor(245, 245, 245));
}

// Columns 0 and 2 carry only ItemIsEnabled, so they are neither editable nor selectable. The value
// column is editable from row 2 onwards, which leaves rows 0 and 1 display-only and empty at
// start-up.
void TestMainWindow::cellFlags()
{
    MainWindow window;
    QTableWidget *table = window.findChild<QTableWidget *>("table");
    for (int row = 0; row < 30; ++row) {
        QCOMPARE(table->item(row, 0)->flags(), Qt::ItemIsEnabled);
        QCOMPARE(table->item(row, 2)->flags(), Qt::ItemIsEnabled);
        const bool editable = table->item(row, 1)->flags() & Qt::ItemIsEditable;
        QCOMPARE(editable, row > 1);
    }
    QVERIFY(table->item(0, 1)->text().isEmpty());
    QVERIFY(table->item(1, 1)->text().isEmpty());
}

// A fresh window is unmodified and has no file. Editing must set the modified flag only once a
// value is committed.
void TestMainWindow::modifiedAfterFirstEdit()
{
    MainWindow window;
    QVERIFY(!window.isModified());
    QVERIFY(window.currentFile().isEmpty());

    QTableWidget *table = window.findChild<QTableWidget *>("table");
    QLineEdit *editor = nullptr;
    // editItem opens a QLineEdit as a child of the table. Row 4 is used because its value cell is
    // editable (row > 1).
    table->editItem(table->item(4, 1));
    editor = table->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText("ftpuser");
    QTest::keyClick(editor, Qt::Key_Return);
    // Return commits the editor asynchronously. QTRY_COMPARE spins the event loop until the item
    // holds the text, and only then is the modified flag checked.
    QTRY_COMPARE(table->item(4, 1)->text(), QString("ftpuser"));
    QVERIFY(window.isModified());
}

// One row per action: the text with its mnemonic, the shortcut as a portable key string (empty
// means no shortcut), the status tip, and the icon file under :/images/ (empty means the action
// must have no icon).
void TestMainWindow::actions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("icon");

    QTest::newRow("New") << "&New" << "Ctrl+N" << "Create a new document" << "filenew.png";
    QTest::newRow("Open") << "&Open..." << "Ctrl+O" << "Open an existing document" << "fileopen.png";
    QTest::newRow("Save") << "&Save" << "Ctrl+S" << "Save the document to disk" << "filesave.png";
    QTest::newRow("Exit") << "E&xit" << "Ctrl+Q" << "Exit the application" << "";
    QTest::newRow("Configure") << "Con&figure" << "Ctrl+F" << "Configure communication device"
                               << "configure.png";
    QTest::newRow("Program") << "&Program" << "Ctrl+P" << "Program data" << "progdata.png";
    QTest::newRow("Read") << "&Read" << "Ctrl+R" << "Read data" << "readdata.png";
    QTest::newRow("Test Command") << "&Test Command" << "" << "Test Command" << "testcmd.png";
    QTest::newRow("Read Memory") << "&Read Memory" << "" << "Read Memory" << "readmem.png";
    QTest::newRow("Change Password") << "&Change Password" << "" << "Change Password" << "chpass.png";
    QTest::newRow("Modem Test") << "&Modem Test" << "" << "Modem Test" << "mtest.png";
    QTest::newRow("Set Flags") << "&Set Flags" << "" << "Set Flags" << "sflags.png";
    QTest::newRow("About") << "&About" << "" << "Show the application's About box" << "";
}

void TestMainWindow::actions()
{
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(QString, tip);
    QFETCH(QString, icon);

    MainWindow window;
    // Each row builds its own window. The action's parent must be the window itself, not a menu or
    // toolbar.
    QAction *a = action(window, text);
    QVERIFY(a);
    QCOMPARE(a->parent(), &window);
    QCOMPARE(a->shortcut(), QKeySequence(shortcut));
    QCOMPARE(a->statusTip(), tip);
    if (icon.isEmpty()) {
        QVERIFY(a->icon().isNull());
    } else {
        // The very picture of the resource, not just some icon. The pixmap
        // holds premultiplied pixels, and the way back to straight alpha
        // rounds differently with the processor's vector unit: compare both
        // sides premultiplied.
        const QImage image(":/images/" + icon);
        // Guards the comparison below, since two null images would compare equal.
        QVERIFY(!image.isNull());
        // The icon must offer exactly one size, the resource image's own, so pixmap(image.size())
        // returns it unscaled.
        QCOMPARE(a->icon().availableSizes(), QList<QSize>({image.size()}));
        QCOMPARE(a->icon().pixmap(image.size()).toImage().convertToFormat(
                     QImage::Format_ARGB32_Premultiplied),
                 image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

void TestMainWindow::exitAction()
{
    MainWindow window;
    // The window is shown and exposed first, so that Exit hiding it can be observed.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    action(window, "E&xit")->trigger();
    QVERIFY(!window.isVisible());
}

void TestMainWindow::menusAndToolBars()
{
    MainWindow window;
    QStringList menus;
    for (QAction *a : window.menuBar()->actions())
        menus << (a->isSeparator() ? QString("|") : a->text());
    QCOMPARE(menus, QStringList({"&File", "&Terminal", "&Advanced", "|", "&Help"}));

    QMenu *advanced = window.menuBar()->actions().at(2)->menu();
    QStringList entries;
    for (QAction *a : advanced->actions())
        entries << a->text();
    QCOMPARE(entries, QStringList({"&Test Command", "&Read Memory", "&Change Password",
                                   "&Modem Test", "&Set Flags"}));

    // The expected title order assumes findChildren lists toolbars in the order they were added.
    // Every toolbar is fixed in the top area, and the fourth has an empty title.
    const QList<QToolBar *> bars = window.findChildren<QToolBar *>();
    QStringList titles;
    for (QToolBar *bar : bars) {
        titles << bar->windowTitle();
        QVERIFY(!bar->isMovable());
        QCOMPARE(window.toolBarArea(bar), Qt::TopToolBarArea);
    }
    QCOMPARE(titles, QStringList({"File", "Terminal", "Password", ""}));
    QCOMPARE(bars.at(0)->iconSize(), QSize(32, 32));
    QCOMPARE(bars.at(1)->iconSize(), QSize(32, 32));

    // The password field sits in the third toolbar, masks its input and is 100 pixels wide.
    QLineEdit *password = window.findChild<QLineEdit *>("passwordEdit");
    QVERIFY(password);
    QCOMPARE(password->parent(), bars.at(2));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(password->width(), 100);
    QVERIFY(password->text().isEmpty());
}

void TestMainWindow::emptyStoreGivesDefaults()
{
    clearStore();
    MainWindow window;
    // With nothing stored, the port falls back to COM1 at 9600 baud, 8 data bits, 1 stop bit, and
    // parity and flow control 0. The numeric fields are cast to int for comparison.
    QCOMPARE(window.port.device, QString("COM1"));
    QCOMPARE(window.port.baudRate, 9600);
    QCOMPARE(int(window.port.dataBits), 8);
    QCOMPARE(int(window.port.stopBits), 1);
    QCOMPARE(int(window.port.parity), 0);
    QCOMPARE(int(window.port.flowControl), 0);
    // Reading the defaults writes nothing back, so the store stays empty.
    QVERIFY(QSettings().allKeys().isEmpty());
}

void TestMainWindow::storedValues_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("dataBits");

    // 264 is 0x108, so keeping only the low byte yields 8. A text value converts to 0.
    QTest::newRow("264 keeps low byte") << QVariant(264) << 8;
    QTest::newRow("text reads as 0") << QVariant("eight") << 0;
    QTest::newRow("7") << QVariant(7) << 7;
}

void TestMainWindow::storedValues()
{
    QFETCH(QVariant, stored);
    QFETCH(int, dataBits);
    {
        QSettings settings;
        settings.setValue("Comm/Device", "ttyUSB0");
        settings.setValue("Comm/BaudRate", 115200);
        settings.setValue("Comm/DataBits", stored);
        settings.setValue("Comm/FlowCtrl", 2);
    }
    MainWindow window;
    QCOMPARE(window.port.device, QString("ttyUSB0"));
    QCOMPARE(window.port.baudRate, 115200);
    QCOMPARE(int(window.port.dataBits), dataBits);
    QCOMPARE(int(window.port.flowControl), 2);
    // StopBits is not stored in this test, so it keeps its default of 1 while the other keys take
    // effect.
    QCOMPARE(int(window.port.stopBits), 1);
}

void TestMainWindow::allKeysRead()
{
    // Distinct values, so that a key read into the wrong field shows.
    {
        QSettings settings;
        settings.setValue("Comm/Device", "ttyACM3");
        settings.setValue("Comm/BaudRate", 57600);
        settings.setValue("Comm/DataBits", 7);
        settings.setValue("Comm/StopBits", 3);
        settings.setValue("Comm/Parity", 4);
        settings.setValue("Comm/FlowCtrl", 5);
    }
    MainWindow window;
    QCOMPARE(window.port.device, QString("ttyACM3"));
    QCOMPARE(window.port.baudRate, 57600);
    QCOMPARE(int(window.port.dataBits), 7);
    QCOMPARE(int(window.port.stopBits), 3);
    QCOMPARE(int(window.port.parity), 4);
    // Stop bits 3, parity 4 and flow control 5 come back exactly as stored, so these keys are read
    // as raw numbers with no mapping.
    QCOMPARE(int(window.port.flowControl), 5);
}

// QTEST_MAIN creates the application object that widgets need and runs the private slots in
// declaration order. The .moc include supplies the meta-object code for a QObject class declared
// in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
