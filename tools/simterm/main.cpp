// Runs the simulated terminal on its own until Ctrl+C.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "simterminal.h"

static volatile std::sig_atomic_t stop = 0;

static void onSignal(int)
{
    stop = 1;
}

int main(int argc, char **argv)
{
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
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("Simulated terminal on %s\n", qPrintable(terminal.devicePath()));
    std::printf("Put this path as the port in the tool's settings. Ctrl+C stops.\n");
    std::fflush(stdout);
    while (!stop && terminal.isOpen())
        pause();
    return 0;
}
