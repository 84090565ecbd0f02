/*
 * Builds the main window: a three-column parameter table (label, editable value, status), the
 * actions, menus and tool bars that run the file and terminal commands, and the port settings. The
 * constructor fills the table and reads the settings before it connects cellChanged, so only edits
 * made after startup mark the document modified. Which editor each value cell gets is fixed per
 * row in createRows, and the label and status cells are display-only. The service dialogs are
 * created on demand as children of the window.
 */
#include "mainwindow.h"

#include "changepassdialog.h"
#include "delegates.h"
#include "modemtestdialog.h"
#include "readmemdialog.h"
#include "setflagsdialog.h"
#include "settingsdialog.h"
#include "tcmddialog.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>

MainWindow::MainWindow()
    : QMainWindow(nullptr), modified(false), closed(false)
{
    // createTable also builds the actions, menus, tool bars and status bar, and shows the window
    // maximized.
    createTable();
    readSettings();
    // Connected last, so that filling the table does not mark the document modified.
    connect(table, &QTableWidget::cellChanged, this, &MainWindow::setModified);
}

void MainWindow::createTable()
{
    table = new QTableWidget(ParamCount, 3, this);
    table->setObjectName("table");
    setCentralWidget(table);
    table->setFocus();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setHorizontalHeaderLabels(QStringList() << "Parameter" << "Value" << "Status");
    table->setColumnWidth(0, 220);
    table->setColumnWidth(1, 150);
    table->setColumnWidth(2, 250);
    table->verticalHeader()->setMinimumSectionSize(22);

    createRows();
    createActions();
    createMenus();
    createToolBars();
    createStatusBar();

    setWindowTitle("Kelvara");
    setWindowIcon(QIcon(":/images/main.png"));
    setMinimumSize(400, 200);
    showMaximized();
}

void MainWindow::createRows()
{
    // Editors of the Value column, owned by the table.
    table->setItemDelegateForRow(2, new IPDelegate(1, table));
    // Rows 3 and 21 take whole numbers 0..65535 and row 23 takes -12..13; a value outside its
    // range is stored as an empty cell.
    table->setItemDelegateForRow(3, new ValueDelegate(1, 0, 65535, table));
    table->setItemDelegateForRow(8, new IPDelegate(1, table));
    // Each combo row gets its own delegate object, even where two rows share a kind.
    table->setItemDelegateForRow(13, new ComboDelegate(1, ComboEnable, table));
    table->setItemDelegateForRow(14, new ComboDelegate(1, ComboEnable, table));
    table->setItemDelegateForRow(16, new ComboDelegate(1, ComboBaudRate, table));
    table->setItemDelegateForRow(17, new ComboDelegate(1, ComboBaudRate, table));
    table->setItemDelegateForRow(20, new IPDelegate(1, table));
    table->setItemDelegateForRow(21, new ValueDelegate(1, 0, 65535, table));
    table->setItemDelegateForRow(22, new ComboDelegate(1, ComboEnable, table));
    table->setItemDelegateForRow(23, new ValueDelegate(1, -12, 13, table));
    table->setItemDelegateForRow(29, new ComboDelegate(1, ComboDebugLevel, table));

    for (int i = 0; i < ParamCount; ++i) {
        // paramTable supplies each row's label and flags and must hold at least ParamCount
        // entries.
        QTableWidgetItem *label = new QTableWidgetItem(paramTable[i].name);
        // Only ItemIsEnabled is set, so the label can be neither selected nor edited.
        label->setFlags(Qt::ItemIsEnabled);
        label->setBackground(QBrush(QColor(245, 245, 245)));
        table->setItem(i, 0, label);

        // Every value cell has an item from the start, so the file and device code can call
        // item(row, 1) without a null check.
        table->setItem(i, 1, new QTableWidgetItem);

        QTableWidgetItem *status = new QTableWidgetItem(QString());
        status->setFlags(Qt::ItemIsEnabled);
        table->setItem(i, 2, status);

        table->setRowHeight(i, 22);
        // A hidden row keeps its items; read and prog skip it by the same flag.
        if (paramTable[i].flags & ParamHidden)
            table->hideRow(i);
    }
    // Rows 0 and 1 cannot be edited by the user; prog writes them itself before programming.
    table->item(0, 1)->setFlags(Qt::ItemIsEnabled);
    table->item(1, 1)->setFlags(Qt::ItemIsEnabled);

    // setDefaults runs before cellChanged is connected, so the default values do not mark the
    // document modified.
    setDefaults();
}

void MainWindow::createActions()
{
    newAct = new QAction(QIcon(":/images/filenew.png"), tr("&New"), this);
    newAct->setShortcut(tr("Ctrl+N"));
    newAct->setStatusTip(tr("Create a new document"));
    connect(newAct, &QAction::triggered, this, &MainWindow::newDoc);

    openAct = new QAction(QIcon(":/images/fileopen.png"), tr("&Open..."), this);
    openAct->setShortcut(tr("Ctrl+O"));
    openAct->setStatusTip(tr("Open an existing document"));
    connect(openAct, &QAction::triggered, this, &MainWindow::choose);

    // Save always asks for a file name.
    saveAct = new QAction(QIcon(":/images/filesave.png"), tr("&Save"), this);
    saveAct->setShortcut(tr("Ctrl+S"));
    saveAct->setStatusTip(tr("Save the document to disk"));
    connect(saveAct, &QAction::triggered, this, &MainWindow::saveAs);

    exitAct = new QAction(tr("E&xit"), this);
    exitAct->setShortcut(tr("Ctrl+Q"));
    exitAct->setStatusTip(tr("Exit the application"));
    // Exit goes through close(), so closeEvent asks about unsaved changes just as it does for the
    // title-bar button.
    connect(exitAct, &QAction::triggered, this, &QWidget::close);

    configAct = new QAction(QIcon(":/images/configure.png"), tr("Con&figure"), this);
    configAct->setShortcut(tr("Ctrl+F"));
    configAct->setStatusTip(tr("Configure communication device"));
    connect(configAct, &QAction::triggered, this, &MainWindow::config);

    progAct = new QAction(QIcon(":/images/progdata.png"), tr("&Program"), this);
    progAct->setShortcut(tr("Ctrl+P"));
    progAct->setStatusTip(tr("Program data"));
    connect(progAct, &QAction::triggered, this, &MainWindow::prog);

    readAct = new QAction(QIcon(":/images/readdata.png"), tr("&Read"), this);
    readAct->setShortcut(tr("Ctrl+R"));
    readAct->setStatusTip(tr("Read data"));
    connect(readAct, &QAction::triggered, this, &MainWindow::read);

    tcmdAct = new QAction(QIcon(":/images/testcmd.png"), tr("&Test Command"), this);
    tcmdAct->setStatusTip(tr("Test Command"));
    connect(tcmdAct, &QAction::triggered, this, &MainWindow::tcmd);

    readmemAct = new QAction(QIcon(":/images/readmem.png"), tr("&Read Memory"), this);
    readmemAct->setStatusTip(tr("Read Memory"));
    connect(readmemAct, &QAction::triggered, this, &MainWindow::readmem);

    chpassAct = new QAction(QIcon(":/images/chpass.png"), tr("&Change Password"), this);
    chpassAct->setStatusTip(tr("Change Password"));
    connect(chpassAct, &QAction::triggered, this, &MainWindow::chpass);

    modemtestAct = new QAction(QIcon(":/images/mtest.png"), tr("&Modem Test"), this);
    modemtestAct->setStatusTip(tr("Modem Test"));
    connect(modemtestAct, &QAction::triggered, this, &MainWindow::modemtest);

    sflagsAct = new QAction(QIcon(":/images/sflags.png"), tr("&Set Flags"), this);
    sflagsAct->setStatusTip(tr("Set Flags"));
    connect(sflagsAct, &QAction::triggered, this, &MainWindow::sflags);

    aboutAct = new QAction(tr("&About"), this);
    aboutAct->setStatusTip(tr("Show the application's About box"));
    connect(aboutAct, &QAction::triggered, this, &MainWindow::about);
}

void MainWindow::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(newAct);
    fileMenu->addAction(openAct);
    fileMenu->addAction(saveAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    terminalMenu = menuBar()->addMenu(tr("&Terminal"));
    terminalMenu->addAction(configAct);
    terminalMenu->addAction(progAct);
    terminalMenu->addAction(readAct);

    advancedMenu = menuBar()->addMenu(tr("&Advanced"));
    advancedMenu->addAction(tcmdAct);
    advancedMenu->addAction(readmemAct);
    advancedMenu->addAction(chpassAct);
    advancedMenu->addAction(modemtestAct);
    advancedMenu->addAction(sflagsAct);

    menuBar()->addSeparator();

    helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(aboutAct);
}

void MainWindow::createToolBars()
{
    fileToolBar = addToolBar(tr("File"));
    fileToolBar->setMovable(false);
    fileToolBar->setIconSize(QSize(32, 32));
    fileToolBar->addAction(newAct);
    fileToolBar->addAction(openAct);
    fileToolBar->addAction(saveAct);
    fileToolBar->addSeparator();

    terminalToolBar = addToolBar(tr("Terminal"));
    terminalToolBar->setMovable(false);
    terminalToolBar->setIconSize(QSize(32, 32));
    terminalToolBar->addAction(configAct);
    terminalToolBar->addAction(progAct);
    terminalToolBar->addAction(readAct);
    terminalToolBar->addSeparator();

    passwordToolBar = addToolBar(tr("Password"));
    passwordToolBar->setMovable(false);
    passwordLabel = new QLabel(tr("Password:"), this);
    passwordToolBar->addWidget(passwordLabel);
    // read and prog take this field's text on every run; an empty field means no login is sent.
    passwordEdit = new QLineEdit(passwordToolBar);
    passwordEdit->setObjectName("passwordEdit");
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setFixedWidth(100);
    passwordToolBar->addWidget(passwordEdit);

    QToolBar *spare = addToolBar(QString());
    spare->setMovable(false);
}

void MainWindow::createStatusBar()
{
    statusBar()->showMessage(tr("Ready"));
}

void MainWindow::readSettings()
{
    // Every key has a default, so with no stored settings the port is COM1 at 9600 baud, 8 data
    // bits, 1 stop bit, parity 0 and flow control 0.
    QSettings settings;
    port.device = settings.value("Comm/Device", "COM1").toString();
    port.baudRate = settings.value("Comm/BaudRate", 9600).toInt();
    // The stored int is narrowed to unsigned char, keeping only its low 8 bits, so 264 would
    // become 8.
    port.dataBits = static_cast<unsigned char>(settings.value("Comm/DataBits", 8).toInt());
    port.stopBits = static_cast<unsigned char>(settings.value("Comm/StopBits", 1).toInt());
    port.parity = static_cast<unsigned char>(settings.value("Comm/Parity", 0).toInt());
    port.flowControl = static_cast<unsigned char>(settings.value("Comm/FlowCtrl", 0).toInt());
    // Reading the settings also starts an unmodified document with no current file.
    modified = false;
    curFile.clear();
}

// Row and column are ignored: any change to any cell marks the whole document modified, including
// a Status cell that read or prog sets.
void MainWindow::setModified(int, int)
{
    modified = true;
}

// The text argument is ignored; the current cell is passed on, so the document is marked modified
// exactly as by a cell change.
void MainWindow::colModified(const QString &)
{
    setModified(table->currentRow(), table->currentColumn());
}

// The service dialogs: a new one on every use, a child of the window that
// closing only hides.
void MainWindow::config()
{
    (new SettingsDialog(this))->show();
}

void MainWindow::tcmd()
{
    (new TCmdDialog(this))->show();
}

void MainWindow::readmem()
{
    (new ReadMemDialog(this))->show();
}

void MainWindow::chpass()
{
    (new ChangePassDialog(this))->show();
}

void MainWindow::modemtest()
{
    (new ModemTestDialog(this))->show();
}

void MainWindow::sflags()
{
    (new SetFlagsDialog(this))->show();
}
