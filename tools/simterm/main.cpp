// Runs the simulated terminal on its own until Ctrl+C.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

#include "simterminal.h"

int main(int argc, char **argv)
{
    // Blocked before the terminal's thread starts, so that thread inherits
    // the mask and the signals reach sigwait below, never a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SimTerminal terminal;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
            terminal.setPassword(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--password TEXT]\n", argv[0]);
            return 2;
        }
    }
    if (!terminal.isOpen()) {
        std::fprintf(stderr, "Could not open a pseudo-terminal.\n");
        return 1;
    }
    std::printf("Simulated terminal on %s\n", qPrintable(terminal.devicePath()));
    std::printf("Put this path as the port in the tool's settings. Ctrl+C stops.\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    return 0;
}
