#include "startup.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <sys/prctl.h>

void prepareApplication()
{
    // The GUI thread's timed waits, delay's slices above all, end at their
    // deadline rather than up to the kernel's default slack of 50 us after
    // it (1 ns is the least; 0 would put the default back).
    prctl(PR_SET_TIMERSLACK, 1UL);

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
