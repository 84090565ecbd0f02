#ifndef READMEMDIALOG_H
#define READMEMDIALOG_H

#include <QDialog>

#include "ui_ReadMem.h"

// Dumps one of the terminal's memories into a file, 32 bytes per request,
// until the terminal reports the end of the memory.
class ReadMemDialog : public QDialog, public Ui_ReadMem
{
    Q_OBJECT

public:
    explicit ReadMemDialog(QWidget *parent);

    // Takes the block of a memory answer (the answer bytes up to the first
    // zero byte, at most size of them) into block, at most 32 bytes. False
    // when the answer repeats another address or its digits do not decode.
    bool decodeBlock(const char *answer, int size, unsigned char *block, int *count);

    quint32 address;
    bool cancelled;

signals:
    void setValue(int value);

public slots:
    void on_btnFile_clicked();
    void on_btnRead_clicked();
    void on_btnCancel_clicked();

private:
    void setReading(bool reading);
};

#endif
