#ifndef SETFLAGSDIALOG_H
#define SETFLAGSDIALOG_H

#include <QDialog>

#include "ui_SetFlagsDialog.h"

// The terminal's 32 debug flags (device parameter 26), one check box per bit.
class SetFlagsDialog : public QDialog, public Ui_SetFlagsDialog
{
    Q_OBJECT

public:
    explicit SetFlagsDialog(QWidget *parent);

public slots:
    void on_btnClear_clicked();
    void on_btnRead_clicked();
    void on_btnWrite_clicked();
};

#endif
