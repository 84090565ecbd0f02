#ifndef SETTINGSDIALOG_H
#define SETTINGSDIALOG_H

#include <QDialog>

#include "ui_SettingsDialog.h"

// The serial port settings of the main window: preset from its members,
// written back to them and to the settings store by OK.
class SettingsDialog : public QDialog, public Ui_SettingsDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent);

public slots:
    void on_buttonOK_clicked();
    void on_buttonCancel_clicked();
};

#endif
