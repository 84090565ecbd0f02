#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include "mainwindow.h"

int main(int argc, char **argv)
{
    QStyle *style = QStyleFactory::create("plastique");
    if (!style)
        style = QStyleFactory::create("Fusion");
    QApplication::setStyle(style);
    Q_INIT_RESOURCE(images);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Quendel Technology");
    QCoreApplication::setApplicationName("KelvaraApp");

    QFont font("Courier New", 9);
    QApplication::setFont(font);

    // The locale codec stays the system's: it encodes file names. Terminal
    // data and data files are CP1251 through fromCp1251/toCp1251.
    MainWindow *window = new MainWindow;
    window->show();
    return app.exec();
}
