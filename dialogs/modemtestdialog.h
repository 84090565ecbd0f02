#ifndef MODEMTESTDIALOG_H
#define MODEMTESTDIALOG_H

#include <QDialog>

#include "ui_ModemTestDialog.h"

// The modem tests (command 152): the terminal's answer as received and the
// number of SYN bytes it sent first.
class ModemTestDialog : public QDialog, public Ui_ModemTestDialog
{
    Q_OBJECT

public:
    explicit ModemTestDialog(QWidget *parent);

    void runTest(const QString &selector);
    void showStatus(const QString &text);

    // How long SYN bytes may go on without an answer; 0 keeps the link's
    // own bound. Only tests shorten it.
    int synTimeoutMs = 0;

public slots:
    void on_btnSIMCardTest_clicked();
    void on_btnSignalTest_clicked();
    void on_btnGetIMEI_clicked();
};

#endif
