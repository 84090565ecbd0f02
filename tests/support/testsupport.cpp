/*
 * Gives the tests a private settings folder, an answerer for modal widgets and the setup of the
 * terminal fixture. ModalAnswerer's timer checks for the active modal widget every 10 ms. Each
 * newly shown one is recorded and then given the oldest queued answer, or Escape when the queue is
 * empty. The answer is used up whether or not it fits the widget. openTerminal must run before the
 * other TerminalTest helpers, since they use the sim and window it creates.
 */
#include "testsupport.h"

#include "mainwindow.h"
#include "mserial.h"
#include "simterminal.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QQueue>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

void usePrivateSettings()
{
    // Static, so the folder lives until the process ends and every later QSettings in the test
    // binary uses it.
    static QTemporaryDir dir;
    // Both formats are redirected because a QSettings may be made with either; only user scope is
    // moved.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

namespace {

struct Answer
{
    // Button picks a standard button, ButtonText picks a button by its label and File gives a file
    // dialog a name; Escape, and any answer that finds no match, ends in an Escape key press.
    enum Kind { Button, ButtonText, Escape, File } kind;
    QMessageBox::StandardButton button;
    QString text;
};

} // namespace

struct ModalAnswerer::Private
{
    QTimer timer;
    QQueue<Answer> answers;
    QList<ModalRecord> records;
    // The modal widget already answered, kept so that poll does not answer it twice while it is
    // still closing; as a QPointer it reads null once that widget is deleted.
    QPointer<QWidget> last;

    void poll();
};

void ModalAnswerer::Private::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // Ticks with no modal, the same modal as last time or one not yet shown use up no answer.
    if (!modal || modal == last || !modal->isVisible())
        return;
    last = modal;

    ModalRecord record;
    record.className = modal->metaObject()->className();
    record.title = modal->windowTitle();
    if (QMessageBox *box = qobject_cast<QMessageBox *>(modal))
        record.text = box->text();
    if (QFileDialog *files = qobject_cast<QFileDialog *>(modal))
        record.nameFilters = files->nameFilters();
    records.append(record);

    // An unexpected box is refused rather than left to block the test.
    const Answer answer = answers.isEmpty() ? Answer{Answer::Escape, QMessageBox::NoButton, {}}
                                            : answers.dequeue();

    // A file dialog accepts only a File answer that has a name; any other answer, or an empty
    // name, rejects it. In either case the message-box handling below is skipped.
    if (QFileDialog *dialog = qobject_cast<QFileDialog *>(modal)) {
        if (answer.kind == Answer::File && !answer.text.isEmpty()) {
            dialog->selectFile(answer.text);
            // A selection that the dialog makes while its folder loads would win over the name.
            for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
                if (view->selectionModel())
                    view->selectionModel()->clear();
            }
            // If the dialog has no child of this name, selectFile alone carries the name.
            if (QLineEdit *edit = dialog->findChild<QLineEdit *>("fileNameEdit"))
                edit->setText(answer.text);
            static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
        } else {
            dialog->reject();
        }
        return;
    }

    QMessageBox *box = qobject_cast<QMessageBox *>(modal);
    switch (answer.kind) {
    case Answer::Button:
        // Falls through to Escape when the widget is not a QMessageBox or lacks the button, e.g.
        // answerButton(Yes) on a box that has only Ok.
        if (box && box->button(answer.button)) {
            box->button(answer.button)->click();
            return;
        }
        break;
    case Answer::ButtonText:
        if (box) {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer.text) {
                    button->click();
                    return;
                }
            }
        }
        break;
    default:
        break;
    }
    // Reached for Escape, for a File answer given to a widget that is not a file dialog, and for
    // any button answer that found no match.
    QTest::keyClick(modal, Qt::Key_Escape);
}

ModalAnswerer::ModalAnswerer()
    : d(new Private)
{
    // Ticks run only while an event loop spins, such as a modal's own exec, so a box is answered
    // within about 10 ms of being shown.
    d->timer.setInterval(10);
    QObject::connect(&d->timer, &QTimer::timeout, [this] { d->poll(); });
    d->timer.start();
}

ModalAnswerer::~ModalAnswerer()
{
    delete d;
}

void ModalAnswerer::answerButton(QMessageBox::StandardButton button)
{
    d->answers.enqueue({Answer::Button, button, {}});
}

void ModalAnswerer::answerButtonText(const QString &text)
{
    d->answers.enqueue({Answer::ButtonText, QMessageBox::NoButton, text});
}

void ModalAnswerer::answerEscape()
{
    d->answers.enqueue({Answer::Escape, QMessageBox::NoButton, {}});
}

void ModalAnswerer::answerFile(const QString &fileName)
{
    d->answers.enqueue({Answer::File, QMessageBox::NoButton, fileName});
}

QList<ModalRecord> ModalAnswerer::records() const
{
    return d->records;
}

int ModalAnswerer::pending() const
{
    return d->answers.size();
}

bool TerminalTest::openTerminal()
{
    // The terminal is made first, so its device path exists for the window's port. Nothing opens
    // the device here; the result only tells whether the simulated port came up.
    sim = new SimTerminal;
    window = new MainWindow;
    window->port.device = sim->devicePath();
    window->port.baudRate = 115200;
    boxes = new ModalAnswerer;
    return sim->isOpen();
}

void TerminalTest::closeTerminal()
{
    // The answerer goes first, so no poll touches boxes while the window and terminal are
    // destroyed; the pointers are nulled so that a second call deletes nothing.
    delete boxes;
    boxes = nullptr;
    delete window;
    window = nullptr;
    delete sim;
    sim = nullptr;
}

bool TerminalTest::portIsFree() const
{
    MSerial probe;
    // A failed open is taken to mean that something still holds the port; the probe closes at once
    // so that it does not hold the port itself.
    if (!probe.open(QFile::encodeName(sim->devicePath()).constData()))
        return false;
    probe.close();
    return true;
}
