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

    // Takes the flag word from the answer to a read of parameter 26 (the
    // link's buffer) through the main window's parameter table. False when
    // the answer is not one for parameter 26 or its value is no hexadecimal
    // number of at most 32 bits.
    bool readWord(const char *answer, uint *word);

public slots:
    void on_btnClear_clicked();
    void on_btnRead_clicked();
    void on_btnWrite_clicked();
};

#endif
