// Times a full "Program (ROM)" dump of 512 KiB through the read memory dialog
// against the simulated terminal, beside the time the same bytes need on a
// 115200 baud line, and follows the process's memory over the dump.

#include <cstdio>
#include <ctime>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include "mainwindow.h"
#include "readmemdialog.h"
#include "simterminal.h"
#include "wserial.h"

static double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Resident set size in KiB.
static long residentKiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const int size = 512 * 1024;
    QByteArray memory(size, 0);
    for (int i = 0; i < size; ++i)
        memory[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));

    SimTerminal sim;
    if (!sim.isOpen()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    sim.setMemory('P', memory);

    QTemporaryDir dir;
    const QString target = dir.filePath("rom.bin");

    MainWindow window;
    window.port.device = sim.devicePath();
    window.port.baudRate = 115200;
    QMetaObject::invokeMethod(&window, "readmem");
    ReadMemDialog *dialog = window.findChild<ReadMemDialog *>();
    dialog->leFileName->setText(target);

    // Resident memory after every 64 KiB of the dump. The simulator's record
    // of request frames is counted and emptied there, so that it does not
    // stand in for the dialog's own memory.
    QList<long> samples;
    long long requestBytes = 0;
    int requests = 0;
    auto takeRequests = [&] {
        for (const QByteArray &request : sim.requests())
            requestBytes += request.size();
        requests += sim.requests().size();
        sim.clearRequests();
    };
    QObject::connect(dialog, &ReadMemDialog::setValue, [&](int address) {
        if (address % (64 * 1024) == 0) {
            takeRequests();
            samples << residentKiB();
        }
    });

    QElapsedTimer wall;
    double dumpMs = -1;
    QString outcome;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (dumpMs < 0)
                dumpMs = wall.nsecsElapsed() / 1e6;
            outcome = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    poll.start(20);

    const long before = residentKiB();
    const double cpu = threadCpuMs();
    wall.start();
    dialog->btnRead->click();
    const double cpuMs = threadCpuMs() - cpu;
    poll.stop();

    QFile file(target);
    const bool same = file.open(QIODevice::ReadOnly) && file.readAll() == memory;

    // Bytes on the line: every request and every answer frame.
    takeRequests();
    long long lineBytes = requestBytes;
    const int blocks = requests - 1;
    lineBytes += blocks * SimTerminal::answerFrame(0x20, CmdReadMemory,
                                                   "00000000," + QByteArray(64, '0'), 0).size();
    lineBytes += SimTerminal::answerFrame(0x20, CmdReadMemory, QByteArray(), 7).size();
    const double wireMs = lineBytes * 10 * 1000.0 / 115200;

    rusage usage;
    getrusage(RUSAGE_SELF, &usage);

    std::printf("outcome: %s; file %s the memory\n", qPrintable(outcome), same ? "equals" : "DIFFERS FROM");
    std::printf("%d blocks of 32 bytes, %lld bytes on the line\n", blocks, lineBytes);
    std::printf("software time: %.0f ms wall (tool and simulator, 100 ms fixed wait included), "
                "%.0f ms CPU of the tool's thread\n", dumpMs, cpuMs);
    std::printf("wire time at 115200 baud (10 bits a byte): %.0f ms; software/wire = %.3f\n", wireMs,
                dumpMs / wireMs);
    std::printf("resident memory: %ld KiB before the dump; every 64 KiB:", before);
    for (long kib : samples)
        std::printf(" %ld", kib);
    std::printf(" KiB; peak of the process %ld KiB\n", usage.ru_maxrss);
    return same ? 0 : 1;
}
