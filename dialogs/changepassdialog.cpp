/*
 * Changes the terminal's password over one link. The two new entries must match and survive a
 * CP1251 round trip. When a current password is given, a login with it comes first; then device
 * parameter 25 is written as "P25,<password>". The dialog is accepted once that write's
 * transaction completes.
 */
#include "changepassdialog.h"

#include <QMessageBox>

#include "cp1251.h"
#include "mainwindow.h"
#include "wserial.h"

namespace {

const int PasswordParam = 25;

} // namespace

ChangePassDialog::ChangePassDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
}

void ChangePassDialog::on_btnOK_clicked()
{
    WSerial link;
    // The parent must be the MainWindow, whose helpers open and close the port and show errors.
    MainWindow *window = static_cast<MainWindow *>(parentWidget());
    const QString current = leOldPass->text();
    const QString password = leNewPass1->text();
    const QString repeat = leNewPass2->text();

    if (password.isEmpty()) {
        QMessageBox::critical(this, tr("Kelvara"), tr("New Password is empty."));
        return;
    }
    if (password != repeat) {
        QMessageBox::critical(this, tr("Kelvara"), tr("New Password is not repeated correctly."));
        return;
    }
    // The terminal keeps CP1251, which would turn any other character into "?".
    if (fromCp1251(toCp1251(password)) != password) {
        QMessageBox::critical(this, tr("Kelvara"),
                              tr("New Password may only hold characters the terminal can store."));
        return;
    }

    if (!window->openPort(&link))
        return;
    // Closing the dialog ends the running transaction.
    connect(this, SIGNAL(rejected()), &link, SLOT(cancel()));
    // An empty current password skips the login; a nonzero result code from the login stops before
    // anything is written.
    if (!current.isEmpty()) {
        if (!link.transact(CmdLogin, current)) {
            window->showCommError(link.error);
            link.close();
            return;
        }
        if (link.resultCode() != 0) {
            QMessageBox::critical(this, tr("Error"), tr("Invalid current password."));
            link.close();
            return;
        }
    }

    if (!link.transact(CmdParam, QString("P%1,%2").arg(PasswordParam).arg(password))) {
        window->showCommError(link.error);
        link.close();
        return;
    }
    if (window->checkResult(&link))
        QMessageBox::information(this, tr("Kelvara"), tr("Password has been changed."));
    // Reached whatever checkResult reported, so the dialog accepts either way.
    window->closePort(&link);
    accept();
}
