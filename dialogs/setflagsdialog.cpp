/*
 * Edits the 32-bit flag word of device parameter 26 as 32 check boxes, bit k in checkBox k. Read
 * sends "R26", passes the answer through readWord and sets the boxes. Write packs the boxes into a
 * word and sends "P26," with 8 uppercase hex digits. Each button opens its own link, and closing
 * the dialog cancels that link.
 */
#include "setflagsdialog.h"

#include <QMessageBox>

#include "cp1251.h"
#include "mainwindow.h"
#include "wserial.h"

namespace {

const int FlagsParam = 26;

// The check box of each bit, bit 0 first.
QCheckBox *Ui_SetFlagsDialog::*const bitBoxes[32] = {
    &Ui_SetFlagsDialog::checkBox0, &Ui_SetFlagsDialog::checkBox1, &Ui_SetFlagsDialog::checkBox2,
    &Ui_SetFlagsDialog::checkBox3, &Ui_SetFlagsDialog::checkBox4, &Ui_SetFlagsDialog::checkBox5,
    &Ui_SetFlagsDialog::checkBox6, &Ui_SetFlagsDialog::checkBox7, &Ui_SetFlagsDialog::checkBox8,
    &Ui_SetFlagsDialog::checkBox9, &Ui_SetFlagsDialog::checkBox10, &Ui_SetFlagsDialog::checkBox11,
    &Ui_SetFlagsDialog::checkBox12, &Ui_SetFlagsDialog::checkBox13, &Ui_SetFlagsDialog::checkBox14,
    &Ui_SetFlagsDialog::checkBox15, &Ui_SetFlagsDialog::checkBox16, &Ui_SetFlagsDialog::checkBox17,
    &Ui_SetFlagsDialog::checkBox18, &Ui_SetFlagsDialog::checkBox19, &Ui_SetFlagsDialog::checkBox20,
    &Ui_SetFlagsDialog::checkBox21, &Ui_SetFlagsDialog::checkBox22, &Ui_SetFlagsDialog::checkBox23,
    &Ui_SetFlagsDialog::checkBox24, &Ui_SetFlagsDialog::checkBox25, &Ui_SetFlagsDialog::checkBox26,
    &Ui_SetFlagsDialog::checkBox27, &Ui_SetFlagsDialog::checkBox28, &Ui_SetFlagsDialog::checkBox29,
    &Ui_SetFlagsDialog::checkBox30, &Ui_SetFlagsDialog::checkBox31,
};

} // namespace

SetFlagsDialog::SetFlagsDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
}

void SetFlagsDialog::on_btnClear_clicked()
{
    for (int bit = 0; bit < 32; ++bit)
        (this->*bitBoxes[bit])->setCheckState(Qt::Unchecked);
    delay(1000);
}

void SetFlagsDialog::on_btnRead_clicked()
{
    MainWindow *window = static_cast<MainWindow *>(parentWidget());
    WSerial link;
    if (!window->openPort(&link))
        return;
    // Closing the dialog ends the running transaction.
    connect(this, SIGNAL(rejected()), &link, SLOT(cancel()));
    if (!link.transact(CmdParam, QString("R%1").arg(FlagsParam))) {
        window->showCommError(link.error);
        link.close();
        return;
    }
    if (!window->checkResult(&link)) {
        link.close();
        return;
    }

    uint word;
    if (!readWord(link.buf, &word)) {
        QMessageBox::information(this, tr("Kelvara"), tr("Error reading flags"));
        link.close();
        return;
    }
    window->closePort(&link);

    // E.g. word 0x0000A001 checks boxes 0, 13 and 15 and unchecks the rest.
    for (int bit = 0; bit < 32; ++bit)
        (this->*bitBoxes[bit])->setCheckState(word & (1u << bit) ? Qt::Checked : Qt::Unchecked);
    delay(1000);
}

// The answer also lands in paramTable entry 25, which is flagged hidden alone, so no grid cell
// changes. valueFromDevice passes that row's text through unchanged, and it is read as hex. Any
// failure leaves word at 0.
bool SetFlagsDialog::readWord(const char *answer, uint *word)
{
    MainWindow *window = static_cast<MainWindow *>(parentWidget());
    // storeReadAnswer cuts the answer down to its data part. The word is
    // taken only from an answer for parameter 26 whose value is a number.
    QString text = fromCp1251(answer);
    bool ok = window->storeReadAnswer(text) && text.section(',', 0, 0).toInt() == FlagsParam;
    *word = ok ? paramTable[FlagsParam - 1].value.toUInt(&ok, 16) : 0;
    return ok;
}

void SetFlagsDialog::on_btnWrite_clicked()
{
    MainWindow *window = static_cast<MainWindow *>(parentWidget());
    WSerial link;
    if (!window->openPort(&link))
        return;
    // Closing the dialog ends the running transaction.
    connect(this, SIGNAL(rejected()), &link, SLOT(cancel()));

    uint word = 0;
    // E.g. boxes 0 and 4 checked give 0x11, sent as "P26,00000011".
    for (int bit = 0; bit < 32; ++bit) {
        if ((this->*bitBoxes[bit])->checkState() == Qt::Checked)
            word |= 1u << bit;
    }
    const QString data = QString("P%1,%2").arg(FlagsParam).arg(word, 8, 16, QLatin1Char('0')).toUpper();
    if (!link.transact(CmdParam, data)) {
        window->showCommError(link.error);
        link.close();
        return;
    }
    // Its result is not used: the port closes either way.
    window->checkResult(&link);
    window->closePort(&link);
    delay(1000);
}
