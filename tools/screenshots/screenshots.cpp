// Takes the README's screenshots: the main window after a Read against the
// simulated terminal, the Test Command dialog after a command and the Set
// Flags dialog after a Read. Needs a real X display with a window manager;
// take-screenshots beside this file runs it under Xvfb.

#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "mainwindow.h"
#include "setflagsdialog.h"
#include "simterminal.h"
#include "startup.h"
#include "tcmddialog.h"

namespace {

// Device form of a terminal in service at a shop.
const char *const terminalParams[30] = {
    "KV-1.07",                 // 1 firmware version
    "15-12-26 09:41:27",       // 2 date/time
    "193.41.60.17",            // 3 FTP IP
    "21",                      // 4 FTP port
    "ecr0451",                 // 5 FTP user name
    "Qd7-x2Lm",                // 6 FTP password
    "1",                       // 7 GPRS context ID
    "m2m.kelvara.net",         // 8 GPRS APN
    "10.64.12.35",             // 9 GPRS static IP
    "gprs",                    // 10 GPRS user name
    "gprs",                    // 11 GPRS password
    "",                        // 12 not used
    "AT&F;E0",                 // 13 GPRS init string
    "1",                       // 14 header compression
    "0",                       // 15 data compression
    "",                        // 16 not used
    "4",                       // 17 serial port 1: 9600
    "10",                      // 18 serial port 2: 115200
    "/ecr/data",               // 19 data files folder
    "/ecr/cmd",                // 20 command file folder
    "193.204.114.232",         // 21 NTP IP
    "123",                     // 22 NTP port
    "1",                       // 23 daylight saving
    "2",                       // 24 local time offset
    "",                        // 25 password
    "C0000013",                // 26 debug flags
    "15-12-26 09:30:05",       // 27 last send date/time
    "0412",                    // 28 last Z-report
    "00451278",                // 29 last ECR number
    "4",                       // 30 debug level: Information
};

bool failed = false;

void fail(const QString &text)
{
    std::fprintf(stderr, "kelvara-screenshots: %s\n", qPrintable(text));
    failed = true;
}

// Runs the event loop for ms milliseconds, so that windows map and paint.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QAction *actionByText(QWidget *window, const QString &text)
{
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The screen, cropped to area (the whole screen when area is null): the
// window manager's frames are in it.
bool saveScreen(const QString &fileName, const QRect &area = QRect())
{
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!area.isNull())
        shot = shot.copy(area.intersected(shot.rect()));
    if (shot.isNull() || !shot.save(fileName, "PNG")) {
        fail(QString("could not write %1").arg(fileName));
        return false;
    }
    std::printf("%s: %dx%d\n", qPrintable(fileName), shot.width(), shot.height());
    return true;
}


} // namespace

int main(int argc, char **argv)
{
    prepareApplication();

    QApplication app(argc, argv);
    setUpApplication();

    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    if (QGuiApplication::platformName() != "xcb") {
        std::fprintf(stderr, "kelvara-screenshots needs an X display (run take-screenshots)\n");
        return 2;
    }
    const QDir out(app.arguments().at(1));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(out.path()));
        return 1;
    }

    // The user's settings stay untouched.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    SimTerminal sim;
    if (!sim.isOpen()) {
        std::fprintf(stderr, "could not open a pseudo-terminal\n");
        return 1;
    }
    for (int n = 1; n <= 30; ++n)
        sim.setParam(n, terminalParams[n - 1]);

    // Any message box means something went wrong: record and close it.
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [] {
        if (QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            fail(QString("unexpected message box \"%1\": %2").arg(box->windowTitle(), box->text()));
            box->done(QMessageBox::Ok);
        }
    });
    boxWatch.start(50);
    QTimer::singleShot(120000, [] {
        std::fprintf(stderr, "kelvara-screenshots: gave up after two minutes\n");
        std::exit(1);
    });

    // The pointer out of the way, so that it hovers over no widget.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());

    MainWindow *window = new MainWindow;
    window->port.device = sim.devicePath();
    window->port.baudRate = 115200;
    settle(1500);

    QMetaObject::invokeMethod(window, "read");
    settle(1000);
    if (!failed)
        saveScreen(out.filePath("mainwindow.png"));

    // Test Command: command 150 reads parameter 21, the NTP server.
    if (!failed) {
        actionByText(window, "&Test Command")->trigger();
        TCmdDialog *tcmd = window->findChild<TCmdDialog *>();
        settle(800);
        tcmd->leCmd->setText("150");
        tcmd->leData->setText("R21");
        tcmd->btnSend->click();
        settle(800);
        if (!failed)
            saveScreen(out.filePath("testcommand.png"), tcmd->frameGeometry());
        tcmd->close();
        settle(300);
    }

    // Set Flags: the flags word read from the terminal.
    if (!failed) {
        actionByText(window, "&Set Flags")->trigger();
        SetFlagsDialog *flags = window->findChild<SetFlagsDialog *>();
        settle(800);
        flags->btnRead->click();
        settle(800);
        if (!failed)
            saveScreen(out.filePath("setflags.png"), flags->frameGeometry());
        flags->close();
        settle(300);
    }

    delete window;
    return failed ? 1 : 0;
}
