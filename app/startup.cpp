#include "startup.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

void prepareApplication()
{
    QStyle *style = QStyleFactory::create("plastique");
    if (!style)
        style = QStyleFactory::create("Fusion");
    QApplication::setStyle(style);
    Q_INIT_RESOURCE(images);
}

void setUpApplication()
{
    QCoreApplication::setOrganizationName("Quendel Technology");
    QCoreApplication::setApplicationName("KelvaraApp");
    QApplication::setFont(QFont("Courier New", 9));
}
