#ifndef CHANGEPASSDIALOG_H
#define CHANGEPASSDIALOG_H

#include <QDialog>

#include "ui_ChangePass.h"

// Changes the terminal's password (device parameter 25), after a login with
// the current one when it is given.
class ChangePassDialog : public QDialog, public Ui_ChangePass
{
    Q_OBJECT

public:
    explicit ChangePassDialog(QWidget *parent);

public slots:
    void on_btnOK_clicked();
};

#endif
