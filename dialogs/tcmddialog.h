#ifndef TCMDDIALOG_H
#define TCMDDIALOG_H

#include <QDialog>

#include "ui_TCmdDialog.h"

class WSerial;

// Sends one command of the user's choice and shows the answer: its data,
// a hex dump of its bytes, the result code and the SYN bytes seen meanwhile.
class TCmdDialog : public QDialog, public Ui_TCmdDialog
{
    Q_OBJECT

public:
    explicit TCmdDialog(QWidget *parent);
    ~TCmdDialog() override;

    // The command byte that a command text sends: decimal, or hexadecimal
    // after "0x"; anything else sends 0.
    static unsigned char commandByte(const QString &text);

    // Fills the result fields from the answer in the link's buffer.
    void showAnswer();

    WSerial *serial;

signals:
    void cancel();

public slots:
    void on_btnSend_clicked();
    void on_btnClear_clicked();
    void on_btnCancel_clicked();
    void synCount(int count);

private:
    void clearResults();

    int synTotal;
};

#endif
