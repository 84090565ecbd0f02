#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QString>
#include <QStringList>

// Points the settings store at a fresh temporary directory, so that no test
// reads or writes a user's settings. Call before the first QSettings is made.
void usePrivateSettings();

// What a modal box said when ModalAnswerer answered it.
struct ModalRecord
{
    QString className;
    QString title;
    QString text;
    QStringList nameFilters; // of a file dialog
};

// Answers the modal boxes and file dialogs that the code under test opens.
// Each queued answer waits for the next modal widget, records it and answers it:
// a message box with the given standard button (or the button with the given
// text), a file dialog with the given file name (empty: cancel).
class ModalAnswerer
{
public:
    ModalAnswerer();
    ~ModalAnswerer();

    void answerButton(QMessageBox::StandardButton button);
    void answerButtonText(const QString &text);
    void answerEscape();
    void answerFile(const QString &fileName);

    // Boxes answered so far, oldest first.
    QList<ModalRecord> records() const;
    // Answers still queued (not yet used by a modal widget).
    int pending() const;

private:
    struct Private;
    Private *d;
};

class MainWindow;
class SimTerminal;

// The fixture of the tests that drive the window against the simulated
// terminal: a terminal, a main window whose port it is (115200 baud) and an
// answerer for the boxes. Call openTerminal in init, closeTerminal in cleanup.
class TerminalTest : public QObject
{
    Q_OBJECT

protected:
    bool openTerminal();
    void closeTerminal();
    // True when the port can be opened, so nothing holds it.
    bool portIsFree() const;

    SimTerminal *sim = nullptr;
    MainWindow *window = nullptr;
    // Answers every box; one that no answer was queued for is refused, so a
    // stray box fails the test instead of blocking it.
    ModalAnswerer *boxes = nullptr;
};

#endif
