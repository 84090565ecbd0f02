/*
 * Edits the serial port settings held in the main window's port member. The constructor fills the
 * combo boxes with fixed choices and presets them from that member. OK stores the choices back
 * into it and into the application's settings under the Comm group, then closes. Parity and flow
 * control travel as item indices, so the order of their items is the stored number.
 */
#include "settingsdialog.h"

#include <QMessageBox>
#include <QSettings>

#include "mainwindow.h"

namespace {

// Makes the item with the value's text current, or the fallback item.
void presetByText(QComboBox *combo, const QString &text, int fallback)
{
    // A value missing from the list, such as a baud rate of 14400, gives -1 and so the fallback;
    // the fallbacks used below are 5 for "9600", 1 for "8" and 0 for "1".
    const int index = combo->findText(text);
    combo->setCurrentIndex(index >= 0 ? index : fallback);
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    MainWindow *window = qobject_cast<MainWindow *>(parent);

    comboDevice->addItems(MainWindow::comPorts());
    comboBaudRate->addItems(QStringList() << "300" << "600" << "1200" << "2400" << "4800" << "9600"
                                          << "19200" << "38400" << "57600" << "115200");
    comboDataBits->addItems(QStringList() << "7" << "8");
    comboParity->addItems(QStringList() << "None" << "Odd" << "Even");
    comboStopBits->addItems(QStringList() << "1" << "2");
    comboFlowCtrl->addItems(QStringList() << "None" << "Hardware" << "Software");

    const PortSettings &port = window->port;
    comboDevice->setEditText(port.device);
    presetByText(comboBaudRate, tr("%1").arg(port.baudRate), 5);
    presetByText(comboDataBits, tr("%1").arg(int(port.dataBits)), 1);
    presetByText(comboStopBits, tr("%1").arg(int(port.stopBits)), 0);
    // Set by index: None, Odd, Even are 0, 1, 2, and flow control None, Hardware, Software
    // likewise.
    comboParity->setCurrentIndex(port.parity);
    comboFlowCtrl->setCurrentIndex(port.flowControl);
}

void SettingsDialog::on_buttonOK_clicked()
{
    QSettings settings;
    // The parent must be the main window; its port member is overwritten in place.
    PortSettings &port = qobject_cast<MainWindow *>(parentWidget())->port;

    // A combo box with no current item gives the index -1, kept as 255.
    port.device = comboDevice->currentText();
    // toInt gives 0 for text that is no number.
    port.baudRate = comboBaudRate->currentText().toInt();
    port.dataBits = static_cast<unsigned char>(comboDataBits->currentText().toInt());
    port.stopBits = static_cast<unsigned char>(comboStopBits->currentText().toInt());
    port.parity = static_cast<unsigned char>(comboParity->currentIndex());
    port.flowControl = static_cast<unsigned char>(comboFlowCtrl->currentIndex());

    settings.setValue("Comm/Device", port.device);
    settings.setValue("Comm/BaudRate", port.baudRate);
    settings.setValue("Comm/DataBits", int(port.dataBits));
    settings.setValue("Comm/StopBits", int(port.stopBits));
    settings.setValue("Comm/Parity", int(port.parity));
    settings.setValue("Comm/FlowCtrl", int(port.flowControl));
    settings.sync();
    // The choice holds for this run either way. A format error only means a
    // malformed file, which sync has written anew.
    if (settings.status() == QSettings::AccessError)
        QMessageBox::critical(this, tr("Error"),
                              tr("Could not write the settings to %1.").arg(settings.fileName()));

    accept();
}

void SettingsDialog::on_buttonCancel_clicked()
{
    reject();
}
