#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// The application of a fuzz target, on the offscreen platform. While it
// lives, every message box is answered at once, so no input waits for a click.
class FuzzApplication
{
public:
    explicit FuzzApplication(const char *name)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        argv[0] = const_cast<char *>(name);
        app = new QApplication(argc, argv);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QMessageBox *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->reject();
        });
        closer.start(1);
    }

private:
    int argc = 1;
    char *argv[2] = {nullptr, nullptr};
    QApplication *app;
    QTimer closer;
};

// A property the target holds for every input; a break ends the run.
inline void fuzzCheck(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

#endif
