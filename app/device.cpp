#include "mainwindow.h"

bool MainWindow::openPort(WSerial *)
{
    return false;
}

bool MainWindow::closePort(WSerial *)
{
    return true;
}

void MainWindow::showCommError(int)
{
}

bool MainWindow::checkResult(WSerial *)
{
    return false;
}

QStringList MainWindow::comPorts()
{
    return QStringList() << "COM1" << "COM2" << "COM3" << "COM4"
                         << "COM5" << "COM6" << "COM7" << "COM8";
}

void MainWindow::read()
{
}

void MainWindow::prog()
{
}
