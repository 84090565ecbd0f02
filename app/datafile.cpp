#include "mainwindow.h"

#include <QDomDocument>
#include <QDomElement>

bool MainWindow::saveXml(const QString &)
{
    return false;
}

bool MainWindow::loadXml(const QString &)
{
    return false;
}

QDomElement MainWindow::makeParamElement(QDomDocument &doc, const ParamDef &param)
{
    QDomElement element = doc.createElement("PARAM");
    element.setAttribute("Number", param.number);
    element.setAttribute("Name", param.name);
    element.setAttribute("Value", param.value);
    return element;
}
