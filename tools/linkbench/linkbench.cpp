// Measures the link's software cost against the simulated terminal: per
// answer byte and per transaction (wall and CPU time of the tool's thread),
// and the CPU time a silent terminal's transaction costs.

#include <cstdio>
#include <ctime>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "simterminal.h"
#include "wserial.h"

// CPU time of the calling thread only, in milliseconds, so the simulator's worker thread is left
// out of every figure that uses it.
static double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU time of every thread in the process, the simulator's worker included; used only in the
// silent-terminal case.
static double processCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Run
{
    int transactions = 0;
    long long bytes = 0;
    double wallMs = 0;
    double cpuMs = 0;
};

// Sends n parameter reads cycling R1 to R30 (i = 29 asks R30, i = 30 asks R1 again) and stops at
// the first failure, so the counts cover only completed transactions. CPU is sampled on the tool's
// thread, while wall time also covers the simulator's work.
static Run transactions(WSerial &link, int n)
{
    Run run;
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    for (int i = 0; i < n; ++i) {
        if (!link.transact(CmdParam, QString("R%1").arg(i % 30 + 1))) {
            std::fprintf(stderr, "transaction failed with 0x%x\n", link.error);
            break;
        }
        ++run.transactions;
        // link.count after each transaction is what the report prints as answer bytes.
        run.bytes += link.count;
    }
    run.cpuMs = threadCpuMs() - cpu;
    run.wallMs = wall.nsecsElapsed() / 1e6;
    return run;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 500;

    SimTerminal sim;
    if (!sim.isOpen()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    // Long values: answers of about 90 bytes.
    for (int p = 1; p <= 30; ++p)
        sim.setParam(p, QByteArray(75, char('a' + p % 26)));

    WSerial link;
    if (!link.open(sim.devicePath().toLocal8Bit().constData()) || !link.configure(115200, 8, 1, 0, 0)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(sim.devicePath()));
        return 1;
    }

    const Run plain = transactions(link, n);
    std::printf("%d transactions, %lld answer bytes\n", plain.transactions, plain.bytes);
    std::printf("  per transaction: %.1f us wall, %.1f us CPU\n",
                plain.wallMs * 1e3 / plain.transactions, plain.cpuMs * 1e3 / plain.transactions);
    std::printf("  per answer byte: %.2f us CPU\n", plain.cpuMs * 1e3 / plain.bytes);

    // SYN bytes go through the same per-byte path without being stored.
    sim.addFault({SimTerminal::Fault::SynBefore, 900, QByteArray(), -1, QByteArray()});
    // A fifth of n runs here, e.g. 100 transactions for n = 500. A times of -1 is never counted
    // down, so each of these answers is preceded by 900 SYN bytes.
    const Run busy = transactions(link, n / 5);
    // The SYN bytes are added to the counted answer bytes: 100 transactions of about 90 bytes give
    // 9000 + 90000 = 99000 received bytes.
    const long long busyBytes = busy.bytes + 900LL * busy.transactions;
    std::printf("%d transactions after 900 SYN bytes each, %lld bytes received\n", busy.transactions,
                busyBytes);
    std::printf("  per received byte: %.2f us CPU, %.2f us wall\n", busy.cpuMs * 1e3 / busyBytes,
                busy.wallMs * 1e3 / busyBytes);

    // clearFaults also stops any SYN stream before the silent fault is set.
    sim.clearFaults();
    sim.addFault({SimTerminal::Fault::Silent});
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    const double process = processCpuMs();
    const bool ok = link.transact(CmdParam, "R1");
    std::printf("silent terminal: %s, error 0x%x, %.0f ms wall, %.2f ms CPU (tool thread), "
                "%.2f ms CPU (whole process, simulator included)\n",
                ok ? "answered" : "failed", link.error, wall.nsecsElapsed() / 1e6, threadCpuMs() - cpu,
                processCpuMs() - process);
    link.close();
    return 0;
}
