#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <QTextCodec>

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

    // Explicit conversions go through fromCp1251/toCp1251; this covers the rest.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("CP1251"));

    MainWindow *window = new MainWindow;
    window->show();
    return app.exec();
}
