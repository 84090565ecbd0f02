/*
 * Drives the window's document actions (New, Open, Save and About) and its close handling,
 * triggering menu actions found by their text. Answers for each message box and file dialog are
 * registered on a ModalAnswerer before the action that shows them, and its records are read back
 * through texts() as "title: text". Each test gets a fresh window, temporary directory and
 * answerer, and cleanup requires that no registered answer is left unused. The tests cover when
 * New and Open ask before discarding a document, how a failed Open leaves the current file, how
 * Save picks the suffix, and how closing asks to save and may open the Save dialog.
 */
#include <QtTest>

#include <QLineEdit>

#include <QAction>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include "mainwindow.h"
#include "testsupport.h"

// New, Open, Save, About and the question when the window closes.
class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newDocument_data();
    void newDocument();
    void openCancelled();
    void openLoadsFile();
    void failedOpenKeepsCurrentFile();
    void openAsksOnModified_data();
    void openAsksOnModified();
    void saveSuffix_data();
    void saveSuffix();
    void saveCancelled();
    void saveFails();
    void newKeepsFileName();
    void closing_data();
    void closing();
    void openEditorCountsAsChange();
    void openEditorBeforeOpen();
    void about();

private:
    void trigger(const QString &text)
    {
        // Matches the full action text, including the & mnemonic, and triggers the first match;
        // QFAIL marks the test failed but returns only from this helper.
        for (QAction *a : window->findChildren<QAction *>()) {
            if (a->text() == text) {
                a->trigger();
                return;
            }
        }
        QFAIL(qPrintable("no action " + text));
    }
    QString status() const { return window->statusBar()->currentMessage(); }
    QString value(int row) const { return table->item(row, 1)->text(); }
    QString path(const QString &name) const { return dir->filePath(name); }
    // Saves the table under a name through the Save action.
    void saveAs(const QString &fileName)
    {
        // The answer must be registered before triggering, because the dialog opens during the
        // trigger; an empty name cancels the dialog, as saveCancelled shows.
        answers->answerFile(fileName);
        trigger("&Save");
    }
    void writeFile(const QString &fileName, const QByteArray &bytes)
    {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readAll(const QString &fileName)
    {
        QFile file(fileName);
        // An unreadable file reads as an empty array, so contains() checks on it fail instead of
        // passing by accident.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList texts() const
    {
        QStringList list;
        for (const ModalRecord &record : answers->records())
            list << record.title + ": " + record.text;
        return list;
    }

    MainWindow *window = nullptr;
    QTableWidget *table = nullptr;
    QTemporaryDir *dir = nullptr;
    ModalAnswerer *answers = nullptr;
};

// Expected record strings; the two dialog entries have empty text after the colon.
static const QString clearQuestion = "Kelvara: Do you want to clear the current document.";
static const QString saveQuestion = "Kelvara: Do you want to save the changes to the document?";
static const QString openDialog = "Open File: ";
static const QString saveDialog = "Save File: ";

void TestDocument::initTestCase()
{
    usePrivateSettings();
}

void TestDocument::init()
{
    window = new MainWindow;
    table = window->findChild<QTableWidget *>("table");
    QVERIFY(table);
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    answers = new ModalAnswerer;
}

void TestDocument::cleanup()
{
    // pending() is read before the answerer is deleted, and the comparison comes last, so every
    // object is freed even when it fails.
    const int unused = answers->pending();
    delete answers;
    delete window;
    delete dir;
    QCOMPARE(unused, 0);
}

void TestDocument::newDocument_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("cleared");

    // A named document asks even when unmodified. In "named, No", the saved "user" stays,
    // isModified stays false and the file name is kept.
    QTest::newRow("untouched") << false << false << "" << false << true;
    QTest::newRow("modified, Yes") << true << false << "Yes" << true << true;
    QTest::newRow("modified, No") << true << false << "No" << true << false;
    QTest::newRow("modified, Escape") << true << false << "Escape" << true << false;
    QTest::newRow("named, Yes") << false << true << "Yes" << true << true;
    QTest::newRow("named, No") << false << true << "No" << true << false;
}

void TestDocument::newDocument()
{
    QFETCH(bool, edited);
    QFETCH(bool, named);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, cleared);

    if (named) {
        table->item(4, 1)->setText("user");
        saveAs(path("named.xml"));
        QVERIFY(!window->isModified());
    }
    if (edited)
        table->item(4, 1)->setText("user");
    // Records are counted first so that only boxes shown by New are compared.
    const int boxes = answers->records().size();
    if (answer == "Yes")
        answers->answerButton(QMessageBox::Yes);
    else if (answer == "No")
        answers->answerButton(QMessageBox::No);
    else if (answer == "Escape")
        answers->answerEscape();
    const bool wasModified = window->isModified();

    trigger("&New");

    QCOMPARE(texts().mid(boxes), asked ? QStringList(clearQuestion) : QStringList());
    if (cleared) {
        QCOMPARE(value(4), QString());
        QVERIFY(!window->isModified());
        QCOMPARE(status(), QString("New document"));
    } else {
        QCOMPARE(value(4), QString("user"));
        QCOMPARE(window->isModified(), wasModified);
    }
    // New never clears the current file name, whether or not the table was cleared.
    QCOMPARE(window->currentFile(), named ? path("named.xml") : QString());
}

void TestDocument::openCancelled()
{
    // An empty file answer cancels the Open dialog.
    answers->answerFile(QString());
    trigger("&Open...");
    QCOMPARE(texts(), QStringList(openDialog));
    QCOMPARE(status(), QString("Loading aborted"));
    QVERIFY(!window->isModified());
    QVERIFY(window->currentFile().isEmpty());
}

void TestDocument::openLoadsFile()
{
    const QString fileName = path("in.xml");
    writeFile(fileName, "<Param_Elements><PARAM Number=\"7\" Value=\"internet\"/></Param_Elements>");
    answers->answerFile(fileName);
    trigger("&Open...");

    QCOMPARE(texts(), QStringList(openDialog));
    QCOMPARE(value(7), QString("internet"));
    QCOMPARE(window->currentFile(), fileName);
    QCOMPARE(status(), "File " + fileName + " loaded");
    // The load changed cells, so closing asks.
    QVERIFY(window->isModified());
    answers->answerButtonText("No");
    QVERIFY(window->close());
    QCOMPARE(texts().last(), saveQuestion);
}

void TestDocument::failedOpenKeepsCurrentFile()
{
    const QString good = path("good.xml");
    table->item(4, 1)->setText("user");
    saveAs(good);
    QCOMPARE(window->currentFile(), good);

    const QString bad = path("bad.xml");
    // The element and root are left unclosed, so the file cannot be parsed; the window must keep
    // its file name, cell and unmodified state.
    const QByteArray badBytes = "<Param_Elements><PARAM Number=\"4\" Value=\"x\">";
    writeFile(bad, badBytes);
    answers->answerFile(bad);
    trigger("&Open...");

    QCOMPARE(status(), "Could not read from " + bad);
    QCOMPARE(window->currentFile(), good);
    QVERIFY(!window->isModified());
    QCOMPARE(value(4), QString("user"));

    // A later save goes to the file that was current before, never to the bad one.
    table->item(4, 1)->setText("changed");
    // No file answer is registered, so Yes must save to the earlier name without a dialog; bad.xml
    // keeping its bytes shows it was never written.
    answers->answerButtonText("Yes");
    QVERIFY(window->close());
    QCOMPARE(readAll(bad), badBytes);
    QVERIFY(readAll(good).contains("Value=\"changed\""));
}

void TestDocument::openAsksOnModified_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("opened");

    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void TestDocument::openAsksOnModified()
{
    QFETCH(QString, answer);
    QFETCH(bool, opened);

    const QString fileName = path("in.xml");
    writeFile(fileName, "<Param_Elements><PARAM Number=\"7\" Value=\"internet\"/></Param_Elements>");
    table->item(4, 1)->setText("unsaved");
    if (answer == "Escape")
        answers->answerEscape();
    else
        answers->answerButton(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No);
    if (opened)
        answers->answerFile(fileName);

    trigger("&Open...");

    // With Yes, the clear question comes first and then the Open dialog; otherwise no dialog opens
    // and nothing is loaded.
    QCOMPARE(texts(), opened ? QStringList({clearQuestion, openDialog}) : QStringList(clearQuestion));
    QCOMPARE(value(4), opened ? QString() : QString("unsaved"));
    QCOMPARE(value(7), opened ? QString("internet") : QString());
    QCOMPARE(window->currentFile(), opened ? fileName : QString());
}

void TestDocument::saveSuffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("saved");

    // An .xml suffix in any case is kept, and any other name gets .xml appended, so "params."
    // becomes "params..xml". Only the file name's own suffix counts, so a dot in the folder is
    // ignored.
    QTest::newRow("no suffix") << "params" << "params.xml";
    QTest::newRow("mixed case") << "params.XmL" << "params.XmL";
    QTest::newRow("xml") << "params.xml" << "params.xml";
    QTest::newRow("other suffix") << "params.txt" << "params.txt.xml";
    QTest::newRow("trailing dot") << "params." << "params..xml";
    QTest::newRow("dot in folder only") << "my.dir/params" << "my.dir/params.xml";
}

void TestDocument::saveSuffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, saved);

    // Each data row has a new temporary directory, so the folder is created every time.
    QVERIFY(QDir(dir->path()).mkdir("my.dir"));
    table->item(4, 1)->setText("user");
    saveAs(path(chosen));

    QCOMPARE(texts(), QStringList(saveDialog));
    QCOMPARE(window->currentFile(), path(saved));
    QVERIFY(readAll(path(saved)).contains("Value=\"user\""));
    QCOMPARE(status(), "File " + path(saved) + " saved");
    QVERIFY(!window->isModified());
}

void TestDocument::saveCancelled()
{
    table->item(4, 1)->setText("user");
    saveAs(QString());
    QCOMPARE(status(), QString("Saving aborted"));
    QVERIFY(window->isModified());
    QVERIFY(window->currentFile().isEmpty());
}

void TestDocument::saveFails()
{
    // The folder does not exist, so the write fails; the name still becomes current while the
    // document stays modified.
    const QString fileName = path("missing/params.xml");
    table->item(4, 1)->setText("user");
    saveAs(fileName);
    QCOMPARE(status(), "Could not write to " + fileName);
    QVERIFY(window->isModified());
    QCOMPARE(window->currentFile(), fileName);
}

void TestDocument::newKeepsFileName()
{
    // After New the old name stays: closing with Yes writes there without a dialog,
    // while the Save action still asks for a name.
    const QString fileName = path("kept.xml");
    // Saving the untouched table only names the document; Yes then answers New's clear question.
    saveAs(fileName);
    answers->answerButton(QMessageBox::Yes);
    trigger("&New");
    QCOMPARE(window->currentFile(), fileName);

    table->item(4, 1)->setText("after new");
    saveAs(QString());
    QCOMPARE(texts().last(), saveDialog);
    QCOMPARE(status(), QString("Saving aborted"));

    // No file answer is registered here, so the close must write to the kept name without a
    // dialog.
    answers->answerButtonText("Yes");
    QVERIFY(window->close());
    QCOMPARE(texts().last(), saveQuestion);
    QVERIFY(readAll(fileName).contains("Value=\"after new\""));
}

void TestDocument::closing_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("fileName");   // current file; "missing/..." cannot be written
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("dialogFile"); // answer to the Save File dialog, if one opens
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("written");    // the file that then holds the edit

    // "-" as dialogFile cancels the Save dialog, which keeps the window open. In "Yes, file
    // chosen", the unnamed document opens the dialog, the answer "new" gets the suffix rule, and
    // the edit lands in new.xml. A failed write also keeps the window open.
    QTest::newRow("unmodified") << false << "" << "" << "" << true << "";
    QTest::newRow("No") << true << "" << "No" << "" << true << "";
    QTest::newRow("Cancel") << true << "" << "Cancel" << "" << false << "";
    QTest::newRow("Escape is Cancel") << true << "" << "Escape" << "" << false << "";
    QTest::newRow("Yes, named") << true << "doc.xml" << "Yes" << "" << true << "doc.xml";
    QTest::newRow("Yes, file chosen") << true << "" << "Yes" << "new" << true << "new.xml";
    QTest::newRow("Yes, dialog cancelled") << true << "" << "Yes" << "-" << false << "";
    QTest::newRow("Yes, write fails") << true << "missing/doc.xml" << "Yes" << "" << false << "";
}

void TestDocument::closing()
{
    QFETCH(bool, edited);
    QFETCH(QString, fileName);
    QFETCH(QString, answer);
    QFETCH(QString, dialogFile);
    QFETCH(bool, closed);
    QFETCH(QString, written);

    if (!fileName.isEmpty()) {
        saveAs(path(fileName));
        QCOMPARE(window->currentFile(), path(fileName));
    }
    if (edited)
        table->item(4, 1)->setText("edited");
    const int boxes = answers->records().size();
    if (answer == "Escape")
        answers->answerEscape();
    else if (!answer.isEmpty())
        answers->answerButtonText(answer);
    if (!dialogFile.isEmpty())
        answers->answerFile(dialogFile == "-" ? QString() : path(dialogFile));

    // close() returns whether the window closed, and visibility must agree with it.
    QCOMPARE(window->close(), closed);
    QCOMPARE(window->isVisible(), !closed);

    QStringList expected;
    if (edited)
        expected << saveQuestion;
    if (!dialogFile.isEmpty())
        expected << saveDialog;
    QCOMPARE(texts().mid(boxes), expected);
    if (!written.isEmpty()) {
        QVERIFY(readAll(path(written)).contains("Value=\"edited\""));
        QVERIFY(!window->isModified());
    } else {
        QCOMPARE(window->isModified(), edited);
    }
}

void TestDocument::openEditorCountsAsChange()
{
    // Text typed into a cell whose editor is still open.
    table->setCurrentCell(4, 1);
    // The typed text is not yet committed, so isModified is still false; closing must count it as
    // a change, commit it to the cell and ask.
    table->editItem(table->item(4, 1));
    QLineEdit *editor = qobject_cast<QLineEdit *>(table->indexWidget(table->currentIndex()));
    QVERIFY(editor);
    editor->setText("typed");
    QVERIFY(!window->isModified());

    answers->answerButtonText("Cancel");
    QVERIFY(!window->close());
    QCOMPARE(texts(), QStringList() << saveQuestion);
    QCOMPARE(value(4), QString("typed"));
    QVERIFY(window->isModified());
}

void TestDocument::openEditorBeforeOpen()
{
    // Open does not load over text still being typed without asking.
    table->setCurrentCell(4, 1);
    table->editItem(table->item(4, 1));
    QLineEdit *editor = qobject_cast<QLineEdit *>(table->indexWidget(table->currentIndex()));
    QVERIFY(editor);
    editor->setText("typed");

    // Open asks the clear question because of the uncommitted text; No leaves it in the cell,
    // marks the window modified and opens no dialog.
    answers->answerButton(QMessageBox::No);
    trigger("&Open...");
    QCOMPARE(texts(), QStringList(clearQuestion));
    QCOMPARE(value(4), QString("typed"));
    QVERIFY(window->isModified());
}

void TestDocument::about()
{
    // The About box is answered with Ok, and its title and text are recorded like any other box.
    answers->answerButton(QMessageBox::Ok);
    trigger("&About");
    QCOMPARE(texts(), QStringList("Kelvara: Kelvara - v 0.7.1"));
}

QTEST_MAIN(TestDocument)
#include "tst_document.moc"
