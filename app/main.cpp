#include <QApplication>

#include "mainwindow.h"
#include "startup.h"

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    setUpApplication();

    // The locale codec stays the system's: it encodes file names. Terminal
    // data and data files are CP1251 through fromCp1251/toCp1251.
    MainWindow *window = new MainWindow;
    window->show();
    return app.exec();
}
