// Measures the tool against the simulated terminal on a pseudo-terminal:
// start-up to the painted main window, the link's software cost, a full Read
// beside its pauses and beside the same pauses alone, a memory dump beside
// its wire time, a silent terminal, and the process's memory. Prints one
// labelled figure a line.
//
// Usage: kelvara-bench [--quick]   (--quick: a 64 KiB dump instead of 512 KiB)

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include "mainwindow.h"
#include "parameters.h"
#include "readmemdialog.h"
#include "simterminal.h"
#include "startup.h"
#include "wserial.h"

namespace {

double clockMs(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double threadCpuMs()
{
    return clockMs(CLOCK_THREAD_CPUTIME_ID);
}

double processCpuMs()
{
    return clockMs(CLOCK_PROCESS_CPUTIME_ID);
}

// Milliseconds since the process started (field 22 of /proc/self/stat, in
// clock ticks since boot); -1 if unknown.
double sinceProcessStartMs()
{
    QFile stat("/proc/self/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses: state is field 3.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double startMs = fields.at(19).toDouble() * 1000.0 / sysconf(_SC_CLK_TCK);
    return clockMs(CLOCK_BOOTTIME) - startMs;
}

// Resident set size in KiB.
long residentKiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

void print(const char *label, double value, const char *unit, int decimals = 0)
{
    std::printf("%-46s %.*f%s%s\n", label, decimals, value, *unit ? " " : "", unit);
}

// Notes the first paint event of a widget in the main window.
class PaintWatch : public QObject
{
public:
    double paintedMs = -1;
    double processStartMs = -1;
    QElapsedTimer *sinceMain = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (paintedMs < 0 && event->type() == QEvent::Paint && watched->isWidgetType()
            && qobject_cast<MainWindow *>(static_cast<QWidget *>(watched)->window())) {
            paintedMs = sinceMain->nsecsElapsed() / 1e6;
            processStartMs = sinceProcessStartMs();
        }
        return false;
    }
};

// Answers every message box with its default button and keeps the last text.
class BoxCloser
{
public:
    explicit BoxCloser(std::function<void()> seen = nullptr)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, seen] {
            if (QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                if (seen)
                    seen();
                text = box->text();
                box->done(box->defaultButton() ? box->standardButton(box->defaultButton())
                                               : QMessageBox::Ok);
            }
        });
        timer.start(20);
    }

    QTimer timer;
    QString text;
};

struct Run
{
    int transactions = 0;
    long long bytes = 0;
    double wallMs = 0;
    double cpuMs = 0;
};

Run transactions(WSerial &link, int n)
{
    Run run;
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    for (int i = 0; i < n; ++i) {
        if (!link.transact(CmdParam, QString("R%1").arg(i % 24 + 1))) {
            std::fprintf(stderr, "transaction failed with 0x%x\n", link.error);
            break;
        }
        ++run.transactions;
        run.bytes += link.count;
    }
    run.cpuMs = threadCpuMs() - cpu;
    run.wallMs = wall.nsecsElapsed() / 1e6;
    return run;
}

// The link alone: long answers, then the same behind SYN bytes, then one
// transaction against a silent terminal.
bool benchLink()
{
    SimTerminal sim;
    // Answers of about 90 bytes.
    for (int p = 1; p <= 30; ++p)
        sim.setParam(p, QByteArray(75, char('a' + p % 26)));
    WSerial link;
    if (!link.open(sim.devicePath().toLocal8Bit().constData()) || !link.configure(115200, 8, 1, 0, 0)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(sim.devicePath()));
        return false;
    }

    const Run plain = transactions(link, 500);
    print("link: answer bytes per transaction", double(plain.bytes) / plain.transactions, "bytes");
    print("link: per transaction, wall", plain.wallMs * 1e3 / plain.transactions, "us");
    print("link: per transaction, CPU (tool thread)", plain.cpuMs * 1e3 / plain.transactions, "us");
    print("link: per answer byte, CPU (tool thread)", plain.cpuMs * 1e3 / plain.bytes, "us", 2);

    // SYN bytes take the same per-byte path without being stored.
    sim.addFault({SimTerminal::Fault::SynBefore, 900});
    const Run busy = transactions(link, 100);
    const long long received = busy.bytes + 900LL * busy.transactions;
    print("link: per received byte (900 SYN first), CPU", busy.cpuMs * 1e3 / received, "us", 2);

    sim.clearFaults();
    sim.addFault({SimTerminal::Fault::Silent});
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    const double process = processCpuMs();
    const bool answered = link.transact(CmdParam, "R1");
    const double wallMs = wall.nsecsElapsed() / 1e6;
    const double cpuMs = threadCpuMs() - cpu;
    const double processMs = processCpuMs() - process;
    link.close();
    if (answered) {
        std::fprintf(stderr, "the silent terminal answered\n");
        return false;
    }
    print("silent terminal: one transaction, wall", wallMs, "ms");
    print("silent terminal: CPU (tool thread)", cpuMs, "ms", 2);
    print("silent terminal: CPU (process, simulator too)", processMs, "ms", 2);
    return true;
}

// Terminal > Read of the main window.
bool benchRead(MainWindow *window)
{
    SimTerminal sim;
    window->port.device = sim.devicePath();
    window->port.baudRate = 115200;
    BoxCloser boxes;

    // One delay(100) before every row read.
    int rows = 0;
    for (const ParamDef &param : paramTable) {
        if (!(param.flags & ParamHidden))
            ++rows;
    }

    // The same pauses alone, to tell their own overshoot from the Read's.
    QElapsedTimer pauses;
    pauses.start();
    for (int i = 0; i < rows; ++i)
        delay(100);
    const double pausesAloneMs = pauses.nsecsElapsed() / 1e6;

    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    QMetaObject::invokeMethod(window, "read");
    const double wallMs = wall.nsecsElapsed() / 1e6;
    const double cpuMs = threadCpuMs() - cpu;

    int ok = 0;
    const QTableWidget *table = window->findChild<QTableWidget *>("table");
    for (int i = 0; table && i < table->rowCount(); ++i) {
        if (table->item(i, 2) && table->item(i, 2)->text() == " OK")
            ++ok;
    }
    if (ok != rows || sim.requests().size() != rows) {
        std::fprintf(stderr, "Read: %d of %d rows OK, %d requests; %s\n", ok, rows,
                     int(sim.requests().size()), qPrintable(boxes.text));
        return false;
    }
    const double pausesMs = rows * 100.0;
    print("Read: rows read (one 100 ms pause each)", rows, "rows");
    print("Read: pauses", pausesMs, "ms");
    print("Read: wall", wallMs, "ms");
    print("Read: CPU (tool thread)", cpuMs, "ms");
    print("Read: wall / pauses", wallMs / pausesMs, "", 3);
    print("Read: the same pauses alone, wall / pauses", pausesAloneMs / pausesMs, "", 3);
    print("Read: wall beyond the pauses alone", wallMs - pausesAloneMs, "ms");
    return true;
}

// Advanced > Read memory, "Program (ROM)", into a temporary file.
bool benchDump(MainWindow *window, int size)
{
    QByteArray memory(size, 0);
    for (int i = 0; i < size; ++i)
        memory[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));

    QTemporaryDir dir;
    const QString target = dir.filePath("rom.bin");
    long before = 0, settled = 0, last = 0;
    long long requestBytes = 0;
    int requests = 0;
    double wallMs = 0, cpuMs = 0;
    QString outcome;
    {
        SimTerminal sim;
        sim.setMemory('P', memory);
        window->port.device = sim.devicePath();
        window->port.baudRate = 115200;

        QMetaObject::invokeMethod(window, "readmem");
        ReadMemDialog *dialog = window->findChildren<ReadMemDialog *>().value(0);
        if (!dialog) {
            std::fprintf(stderr, "no read memory dialog\n");
            return false;
        }
        dialog->comboMemType->setCurrentText("Program (ROM)");
        dialog->leFileName->setText(target);

        // The simulator's record of request frames is counted and emptied as
        // the dump goes, so that it does not stand in for the dialog's memory.
        auto takeRequests = [&] {
            const QList<QByteArray> frames = sim.requests();
            sim.clearRequests();
            for (const QByteArray &request : frames)
                requestBytes += request.size();
            requests += frames.size();
        };
        const int step = qMax(size / 8, 32);
        QObject::connect(dialog, &ReadMemDialog::setValue, [&](int address) {
            if (address % step == 0)
                takeRequests();
            if (address == step)
                settled = residentKiB();
            if (address == size)
                last = residentKiB();
        });

        QElapsedTimer wall;
        BoxCloser boxes([&] {
            if (wallMs == 0)
                wallMs = wall.nsecsElapsed() / 1e6;
        });
        before = residentKiB();
        const double cpu = threadCpuMs();
        wall.start();
        dialog->btnRead->click();
        cpuMs = threadCpuMs() - cpu;
        outcome = boxes.text;
        takeRequests();
        delete dialog;
    }
    const long after = residentKiB();

    QFile file(target);
    if (outcome != "File saved successfully." || !file.open(QIODevice::ReadOnly) || file.readAll() != memory) {
        std::fprintf(stderr, "dump: %s; the file differs from the memory\n", qPrintable(outcome));
        return false;
    }

    // Bytes on the line: every request frame and every answer frame.
    const int blocks = requests - 1;
    const long long lineBytes = requestBytes
            + blocks * SimTerminal::answerFrame(0x20, CmdReadMemory, "00000000," + QByteArray(64, '0'), 0).size()
            + SimTerminal::answerFrame(0x20, CmdReadMemory, QByteArray(), 7).size();
    const double wireMs = lineBytes * 10 * 1000.0 / 115200;

    print("dump: size", size / 1024.0, "KiB");
    print("dump: bytes on the line (requests, answers)", lineBytes, "bytes");
    print("dump: wire time at 115200 baud", wireMs, "ms");
    print("dump: wall (one 100 ms pause included)", wallMs, "ms");
    print("dump: CPU (tool thread)", cpuMs, "ms");
    print("dump: wall / wire time", wallMs / wireMs, "", 3);
    print("memory: resident before the dump", before, "KiB");
    print("memory: resident after 1/8 of the dump", settled, "KiB");
    print("memory: resident at the last block", last, "KiB");
    print("memory: resident after the dump (box closed)", after, "KiB");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    if (argc > 1 && !quick) {
        std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
        return 2;
    }

    // A settings store of its own, so that no user's port settings count.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    // The start-up of app/main.cpp.
    prepareApplication();
    QApplication app(argc, argv);
    setUpApplication();

    PaintWatch watch;
    watch.sinceMain = &sinceMain;
    app.installEventFilter(&watch);
    MainWindow *window = new MainWindow;
    window->show();
    QElapsedTimer waiting;
    waiting.start();
    while ((watch.paintedMs < 0 || !window->windowHandle() || !window->windowHandle()->isExposed())
           && !waiting.hasExpired(10000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    app.removeEventFilter(&watch);
    if (watch.paintedMs < 0) {
        std::fprintf(stderr, "the main window was not painted\n");
        return 1;
    }
    if (watch.processStartMs >= 0)
        print("start-up: process start to painted window", watch.processStartMs, "ms");
    print("start-up: main() to painted window", watch.paintedMs, "ms");

    bool ok = benchLink();
    ok = benchRead(window) && ok;
    ok = benchDump(window, quick ? 64 * 1024 : 512 * 1024) && ok;

    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    print("memory: peak of the process (ru_maxrss)", usage.ru_maxrss, "KiB");
    delete window;
    return ok ? 0 : 1;
}
