#include "mainwindow.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

// Asked before the table is emptied or replaced.
static bool clearConfirmed(MainWindow *window)
{
    return QMessageBox::warning(window, MainWindow::tr("Kelvara"),
                                MainWindow::tr("Do you want to clear the current document."),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

void MainWindow::newDoc()
{
    commitEdit();
    if ((modified || !curFile.isEmpty()) && !clearConfirmed(this))
        return;
    clearValues();
    modified = false;
    statusBar()->showMessage(tr("New document"), 2000);
}

void MainWindow::choose()
{
    commitEdit();
    if (modified && !clearConfirmed(this))
        return;
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open File"), QString(),
                                                          tr("Data files (*.xml)"));
    if (fileName.isEmpty()) {
        statusBar()->showMessage(tr("Loading aborted"), 2000);
        return;
    }
    loadFile(fileName);
}

void MainWindow::loadFile(const QString &fileName)
{
    // A file that could not be read never becomes the current file, so no save can overwrite it.
    if (loadXml(fileName)) {
        curFile = fileName;
        statusBar()->showMessage(tr("File %1 loaded").arg(curFile), 2000);
    } else {
        statusBar()->showMessage(tr("Could not read from %1").arg(fileName), 2000);
    }
}

void MainWindow::save()
{
    if (curFile.isEmpty()) {
        saveAs();
        return;
    }
    if (saveXml(curFile)) {
        modified = false;
        statusBar()->showMessage(tr("File %1 saved").arg(curFile), 2000);
    } else {
        statusBar()->showMessage(tr("Could not write to %1").arg(curFile), 2000);
    }
}

void MainWindow::saveAs()
{
    QString fileName = QFileDialog::getSaveFileName(this, tr("Save File"), QString(),
                                                    tr("Data files (*.xml)"));
    if (fileName.isEmpty()) {
        statusBar()->showMessage(tr("Saving aborted"), 2000);
        return;
    }
    if (fileName.section('.', -1).toUpper() != "XML")
        fileName += ".xml";
    curFile = fileName;
    save();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (closeAccepted()) {
        event->accept();
        endOperations();
    } else {
        event->ignore();
    }
}

// The closing question for a modified document; false keeps the window open.
bool MainWindow::closeAccepted()
{
    commitEdit();
    if (!modified)
        return true;

    QMessageBox box(QMessageBox::Information, tr("Kelvara"),
                    tr("Do you want to save the changes to the document?"), QMessageBox::NoButton,
                    this);
    // Action roles keep the buttons in this order on every desktop.
    QPushButton *yes = box.addButton(tr("Yes"), QMessageBox::ActionRole);
    QPushButton *no = box.addButton(tr("No"), QMessageBox::ActionRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();

    if (box.clickedButton() == yes) {
        save();
        // A cancelled or failed save keeps the window, and the changes, open.
        return !modified;
    }
    return box.clickedButton() == no;
}

// The window is going: every device operation still running ends now, its
// transaction through the link's cancel, and no port is opened any more, so
// the event loop is reached, and the process ends, with the port closed.
void MainWindow::endOperations()
{
    closed = true;
    emit closing();
    const QList<QDialog *> dialogs = findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    for (QDialog *dialog : dialogs) {
        if (dialog->isVisible())
            dialog->reject();
    }
}

// Text still in an open cell editor reaches its cell before the document is
// judged, loaded over or sent, so no command can lose or ignore it.
void MainWindow::commitEdit()
{
    QWidget *editor = table->indexWidget(table->currentIndex());
    if (editor)
        QMetaObject::invokeMethod(table, "commitData", Q_ARG(QWidget *, editor));
}

void MainWindow::about()
{
    QMessageBox::about(this, tr("Kelvara"), tr("%1 - v %2").arg("Kelvara", "0.7.1"));
}
