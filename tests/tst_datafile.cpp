/*
 * Checks how the main window saves and loads its XML parameter file. The cases cover exact output
 * against a stored reference file, escaping and CP1251 round trips, which elements and attributes
 * the reader accepts, its size and depth limits, and quick refusal of unreadable or hostile files.
 * Saves that a read-only folder or a file-size limit blocks are checked too. Each test gets a
 * fresh MainWindow, the global paramTable values cleared and its own temporary folder. editCells
 * puts the table in a state that no load produces, so a failed load, which changes nothing, can be
 * told from a successful one, which resets the table.
 */
#include <QtTest>

#include <QTableWidget>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mainwindow.h"
#include "testsupport.h"

// Writing and reading the XML data file.
class TestDataFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writesDefaultsExactly();
    void loadsDefaults();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void readerRules_data();
    void readerRules();
    void unreadableFiles_data();
    void unreadableFiles();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void failedWriteKeepsOldFile();
    void cyrillicFileName();

private:
    // Reads column 1 of each of the ParamCount rows in order.
    QStringList cellValues() const
    {
        QStringList values;
        for (int row = 0; row < ParamCount; ++row)
            values << table->item(row, 1)->text();
        return values;
    }
    // The column 1 values that a successful load produces: paramDefaults, row by row.
    static QStringList defaults()
    {
        QStringList values;
        for (int row = 0; row < ParamCount; ++row)
            values << paramDefaults[row];
        return values;
    }
    // Leaves the table in a state that no load would produce.
    void editCells()
    {
        table->item(0, 1)->setText("fw 1.0");
        table->item(4, 1)->setText("before");
        table->item(29, 1)->setText("Debug");
        // Column 2 and paramTable[5].value lie outside column 1; the tests check whether a load
        // cleared them.
        table->item(7, 2)->setText(" OK");
        paramTable[5].value = "stored";
    }
    QString path(const QString &name) const { return dir->filePath(name); }
    static QByteArray readAll(const QString &fileName)
    {
        QFile file(fileName);
        // A failed open yields a marker that no real content matches, so comparisons fail visibly.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    static void writeFile(const QString &fileName, const QByteArray &bytes)
    {
        QFile file(fileName);
        // A QVERIFY here returns only from this helper; the test is marked failed, but its caller
        // goes on running.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    MainWindow *window = nullptr;
    QTableWidget *table = nullptr;
    QTemporaryDir *dir = nullptr;
    // The reference file, read once; a save of the defaults must match it byte for byte.
    QByteArray golden;
};

void TestDataFile::initTestCase()
{
    usePrivateSettings();
    golden = readAll(QFINDTESTDATA("data/defaults.xml"));
    // 33 line breaks; each saved file is checked for the same count.
    QCOMPARE(golden.count('\n'), 33);
}

void TestDataFile::init()
{
    // paramTable is global and outlives each window, so its values are cleared before the window
    // is made.
    for (ParamDef &entry : paramTable)
        entry.value.clear();
    window = new MainWindow;
    table = window->findChild<QTableWidget *>("table");
    QVERIFY(table);
    // A new folder for each test, so folder listings see only that test's files.
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
}

void TestDataFile::cleanup()
{
    delete window;
    window = nullptr;
    delete dir;
    dir = nullptr;
}

void TestDataFile::writesDefaultsExactly()
{
    // Over an older, longer file, and with text in the two rows that are never saved.
    const QString fileName = path("params.xml");
    // 10000 bytes, longer than the reference, so leftover bytes would show if the old file were
    // not fully replaced.
    writeFile(fileName, QByteArray(10000, 'x'));
    table->item(0, 1)->setText("fw 1.0");
    table->item(1, 1)->setText("01.01.2026 10:00");

    QVERIFY(window->saveXml(fileName));
    QCOMPARE(readAll(fileName), golden);
    // No temporary or backup file is left beside the saved one.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList("params.xml"));
}

void TestDataFile::loadsDefaults()
{
    editCells();
    // A successful load also clears column 2 and paramTable[5], not only column 1.
    QVERIFY(window->loadXml(QFINDTESTDATA("data/defaults.xml")));
    QCOMPARE(cellValues(), defaults());
    QVERIFY(table->item(7, 2)->text().isEmpty());
    QVERIFY(paramTable[5].value.isEmpty());
}

// Each row gives the cell text, the bytes expected between the Value quotes and the text read
// back.
void TestDataFile::valueRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("ampersand") << "a&b" << QByteArray("a&amp;b") << "a&b";
    // Only < is escaped; > stays as it is.
    QTest::newRow("angle brackets") << "<a>" << QByteArray("&lt;a>") << "<a>";
    QTest::newRow("double quote") << "say \"hi\"" << QByteArray("say &quot;hi&quot;") << "say \"hi\"";
    QTest::newRow("apostrophe") << "it's" << QByteArray("it's") << "it's";
    // Only a whole ]]> is escaped, with its > becoming &gt;, while a lone ]> is kept.
    QTest::newRow("end of CDATA") << "x]]>y]>z" << QByteArray("x]]&gt;y]>z") << "x]]>y]>z";
    // Tab, CR and LF are written as character references, since XML attribute normalisation would
    // otherwise read them back as spaces.
    QTest::newRow("tab") << "a\tb" << QByteArray("a&#x9;b") << "a\tb";
    QTest::newRow("line break") << "a\r\nb" << QByteArray("a&#xd;&#xa;b") << "a\r\nb";
    // Written in the file's CP1251 encoding, one byte per character.
    QTest::newRow("Cyrillic") << QString::fromUtf8("Сервер №1")
                              << QByteArray("\xd1\xe5\xf0\xe2\xe5\xf0 \xb9" "1")
                              << QString::fromUtf8("Сервер №1");
    // Characters that CP1251 lacks, including one beyond 16 bits, are written and read back as ?.
    QTest::newRow("outside CP1251") << QString::fromUtf8("a\u4e2db\U0001F600c") << QByteArray("a?b?c")
                                    << "a?b?c";
    // Text that looks like a reference is escaped again, not passed through.
    QTest::newRow("reference text") << "&amp; %1" << QByteArray("&amp;amp; %1") << "&amp; %1";
}

void TestDataFile::valueRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, written);
    QFETCH(QString, readBack);

    table->item(4, 1)->setText(value);
    const QString fileName = path("values.xml");
    QVERIFY(window->saveXml(fileName));
    const QByteArray bytes = readAll(fileName);
    // The row must sit on a line of its own in exactly this layout; on failure the message prints
    // the whole file.
    QVERIFY2(bytes.contains("\n <PARAM Number=\"4\" Name=\"FTP User Name\" Value=\"" + written
                            + "\" />\n"),
             bytes.constData());
    // The same line count as the reference, so escaped line breaks added no lines.
    QCOMPARE(bytes.count('\n'), 33);

    // Changed first, so a load that left the cell alone could not pass.
    table->item(4, 1)->setText("changed");
    QVERIFY(window->loadXml(fileName));
    QCOMPARE(table->item(4, 1)->text(), readBack);
}

// Each row gives the file bytes, whether loadXml succeeds and the one row expected to differ from
// its default (-1 means none).
void TestDataFile::readerRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");

    const QByteArray head = "<?xml version=\"1.0\" encoding=\"CP1251\"?>\n<Param_Elements>\n";
    const QByteArray tail = "</Param_Elements>\n";
    auto file = [&](const QByteArray &body) { return head + body + tail; };

    QByteArray attributes;
    // 61 extra attributes plus Number, Name and Value make 64, which is accepted; 65 is refused in
    // unreadableFiles.
    for (int i = 0; i < 61; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    QTest::newRow("64 attributes") << file("<PARAM Number=\"7\" Name=\"n\" Value=\"v\"" + attributes + "/>")
                                   << true << 7 << "v";
    // The root, PARAM and 62 nested a elements make 64 levels, which is accepted; 65 is refused in
    // unreadableFiles.
    QTest::newRow("64 deep") << file("<PARAM Number=\"7\" Value=\"v\">" + QByteArray("<a>").repeated(62)
                                     + QByteArray("</a>").repeated(62) + "</PARAM>")
                             << true << 7 << "v";
    QTest::newRow("one row") << file("<PARAM Number=\"7\" Name=\"GPRS APN\" Value=\"internet\"/>")
                             << true << 7 << "internet";
    QTest::newRow("attributes in any order, no declaration")
        << QByteArray("<Param_Elements><PARAM Value=\"apn\"\n   Number=\"7\"></PARAM></Param_Elements>")
        << true << 7 << "apn";
    // A missing, hexadecimal or text Number, or one beyond 16 bits, is read as 0, so the value
    // lands in row 0.
    QTest::newRow("no Number fills row 0") << file("<PARAM Value=\"x\"/>") << true << 0 << "x";
    QTest::newRow("hexadecimal Number fills row 0") << file("<PARAM Number=\"0x4\" Value=\"x\"/>")
                                                    << true << 0 << "x";
    QTest::newRow("text Number fills row 0") << file("<PARAM Number=\"four\" Value=\"x\"/>")
                                             << true << 0 << "x";
    QTest::newRow("Number beyond 16 bits fills row 0") << file("<PARAM Number=\"65540\" Value=\"x\"/>")
                                                       << true << 0 << "x";
    QTest::newRow("Number 29") << file("<PARAM Number=\"29\" Value=\"Demo\"/>") << true << 29 << "Demo";
    // Only numbers 0 to 29 name rows; 30 and -1 parse but are skipped.
    QTest::newRow("Number 30 ignored") << file("<PARAM Number=\"30\" Value=\"x\"/>") << true << -1 << "";
    QTest::newRow("Number -1 ignored") << file("<PARAM Number=\"-1\" Value=\"x\"/>") << true << -1 << "";
    QTest::newRow("value taken as it stands")
        << file("<PARAM Number=\"16\" Value=\"12345\"/>") << true << 16 << "12345";
    // A PARAM without Value still sets its row, to empty text.
    QTest::newRow("no Value empties the row") << file("<PARAM Number=\"6\"/>") << true << 6 << "";
    // Duplicates are not rejected; each element overwrites the row in turn.
    QTest::newRow("later element wins")
        << file("<PARAM Number=\"7\" Value=\"a\"/><PARAM Number=\"7\" Value=\"b\"/>") << true << 7 << "b";
    // Only direct children of the root are read.
    QTest::newRow("nested elements not read")
        << file("<group><PARAM Number=\"7\" Value=\"x\"/></group>") << true << -1 << "";
    // Element names are case-sensitive, so ITEM and param are both skipped.
    QTest::newRow("foreign elements skipped")
        << file("<ITEM Number=\"7\" Value=\"x\"/><param Number=\"7\" Value=\"y\"/>") << true << -1 << "";
    QTest::newRow("comments and instructions skipped")
        << file("<!-- <PARAM Number=\"7\" Value=\"x\"/> --><?note?><PARAM Number=\"8\" Value=\"1.2.3.4\"/>")
        << true << 8 << "1.2.3.4";
    QTest::newRow("Name is not used")
        << file("<PARAM Number=\"7\" Name=\"FTP IP\" Value=\"apn\"/>") << true << 7 << "apn";
    // An empty root is valid and leaves every row at its default.
    QTest::newRow("empty root") << QByteArray("<Param_Elements/>") << true << -1 << "";
    // The declared encoding decides how the Value bytes are read; these three rows expect the same
    // text from three different byte forms.
    QTest::newRow("declared ISO-8859-5")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><Param_Elements>"
                      "<PARAM Number=\"7\" Value=\"\xbf\xe0\xd8\xd2\xd5\xe2\"/></Param_Elements>")
        << true << 7 << QString::fromUtf8("Привет");
    QTest::newRow("declared UTF-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Param_Elements>"
                      "<PARAM Number=\"7\" Value=\"") + QString::fromUtf8("Привет").toUtf8()
               + "\"/></Param_Elements>"
        << true << 7 << QString::fromUtf8("Привет");
    QTest::newRow("declared CP1251")
        << file("<PARAM Number=\"7\" Value=\"\xcf\xf0\xe8\xe2\xe5\xf2\"/>") << true << 7
        << QString::fromUtf8("Привет");

    // The limits: a file of at most 1 MiB, a Value of at most 1000 characters.
    const int maxFile = 1 << 20, maxValue = 1000;
    // Pads a comment with spaces so that the file is exactly size bytes; sized(1 << 20) gives
    // 1048576 bytes holding one PARAM.
    auto sized = [&](int size) {
        const QByteArray start = head + "<PARAM Number=\"7\" Value=\"x\"/><!--";
        const QByteArray end = "-->" + tail;
        return start + QByteArray(size - start.size() - end.size(), ' ') + end;
    };
    auto value = [&](const QByteArray &text) {
        return file("<PARAM Number=\"7\" Value=\"" + text + "\"/>");
    };
    QTest::newRow("file of 1 MiB") << sized(maxFile) << true << 7 << "x";
    QTest::newRow("value of 1000 characters") << value(QByteArray(maxValue, 'v')) << true << 7
                                              << QString(maxValue, 'v');
    // Counted in characters, not in the bytes that hold them.
    QTest::newRow("value of 1000 references") << value(QByteArray("&amp;").repeated(maxValue)) << true << 7
                                              << QString(maxValue, '&');
    // 2000 bytes in UTF-8 but 1000 characters, so it is accepted.
    QTest::newRow("value of 1000 Cyrillic letters")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Param_Elements>"
                      "<PARAM Number=\"7\" Value=\"")
               + QString(maxValue, QChar(0x0416)).toUtf8() + "\"/></Param_Elements>"
        << true << 7 << QString(maxValue, QChar(0x0416));
    // One byte or one character over a limit fails the whole load.
    QTest::newRow("file of 1 MiB and one byte") << sized(maxFile + 1) << false << -1 << "";
    QTest::newRow("value of 1001 characters") << value(QByteArray(maxValue + 1, 'v')) << false << -1 << "";
    QTest::newRow("value of 1001 references") << value(QByteArray("&amp;").repeated(maxValue + 1)) << false
                                              << -1 << "";
    // A limit reached late still fails the whole file, and the good row 4 before it is not kept
    // either.
    QTest::newRow("long value after a good row")
        << file("<PARAM Number=\"4\" Value=\"ok\"/><PARAM Number=\"9\" Value=\""
                + QByteArray(maxValue + 1, 'v') + "\"/>")
        << false << -1 << "";

    // The root name is case-sensitive.
    QTest::newRow("root in lower case")
        << QByteArray("<param_elements><PARAM Number=\"7\" Value=\"x\"/></param_elements>") << false << -1
        << "";
    QTest::newRow("other root") << QByteArray("<PARAM Number=\"7\" Value=\"x\"/>") << false << -1 << "";
    QTest::newRow("unclosed element") << file("<PARAM Number=\"7\" Value=\"x\">") << false << -1 << "";
    QTest::newRow("unquoted attribute") << file("<PARAM Number=7 Value=\"x\"/>") << false << -1 << "";
    // The first 70 bytes end inside the PARAM element.
    QTest::newRow("cut short") << file("<PARAM Number=\"7\" Value=\"x\"/>").left(70) << false << -1 << "";
    QTest::newRow("two roots") << QByteArray("<Param_Elements/><Param_Elements/>") << false << -1 << "";
    QTest::newRow("empty file") << QByteArray() << false << -1 << "";
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe<\x00P\x00", 8) << false << -1 << "";
}

// On success the table returns to its defaults apart from the listed row; on failure nothing
// changes, not even column 2 or paramTable[5].
void TestDataFile::readerRules()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(int, row);
    QFETCH(QString, value);

    const QString fileName = path("rules.xml");
    writeFile(fileName, content);
    editCells();
    const QStringList before = cellValues();

    QCOMPARE(window->loadXml(fileName), ok);

    QStringList expected = ok ? defaults() : before;
    if (row >= 0)
        expected[row] = value;
    QCOMPARE(cellValues(), expected);
    QCOMPARE(table->item(7, 2)->text().isEmpty(), ok);
    QCOMPARE(paramTable[5].value.isEmpty(), ok);
    // Column 0 names never come from the file, whatever its Name attributes say.
    QCOMPARE(table->item(7, 0)->text(), QString("GPRS APN"));
}

void TestDataFile::unreadableFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
    QTest::newRow("pipe without writer") << "pipe";
    QTest::newRow("device") << "device";
    QTest::newRow("large binary") << "binary";
    QTest::newRow("nested 100000 deep") << "nested";
    QTest::newRow("over 16 MiB") << "huge";
    // Hostile files: each would crash, freeze or exhaust the DOM reader.
    QTest::newRow("deep behind control byte") << "deep:\x01";
    QTest::newRow("deep behind char reference") << "deep:&#1;";
    QTest::newRow("deep behind undeclared prefix") << "deep:<x:a>";
    // Built with QChar(0), since a NUL inside a string literal would end it.
    QTest::newRow("deep behind NUL") << QString("deep:") + QChar(0);
    QTest::newRow("deep behind duplicate attribute") << "deep:<b c=\"1\" c=\"2\">";
    QTest::newRow("entity expansion") << "entities";
    QTest::newRow("40000 attributes") << "attributes:40000";
    QTest::newRow("200000 attributes") << "attributes:200000";
    QTest::newRow("65 attributes") << "attributes:65";
    QTest::newRow("65 deep") << "nested:65";
    // Reports the size 0 and yields gigabytes.
    QTest::newRow("link to /proc/self/pagemap") << "pagemap";
}

void TestDataFile::unreadableFiles()
{
    QFETCH(QString, kind);

    // Each kind prepares file.xml, except device, which points the path at /dev/zero.
    QString fileName = path("file.xml");
    if (kind == "folder") {
        QVERIFY(QDir(dir->path()).mkdir("file.xml"));
    } else if (kind == "pipe") {
        // A blocking open of a FIFO for reading waits for a writer, so a loader that opens it that
        // way fails the time check below.
        QCOMPARE(mkfifo(QFile::encodeName(fileName).constData(), 0600), 0);
    } else if (kind == "device") {
        fileName = "/dev/zero";
    } else if (kind == "binary") {
        // 8 MiB of random bytes from a fixed seed, so every run writes the same file.
        QByteArray bytes(8 << 20, '\0');
        QRandomGenerator generator(5);
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        writeFile(fileName, bytes);
    } else if (kind == "nested") {
        // Deep enough to exhaust the stack of a recursive reader.
        writeFile(fileName, "<Param_Elements>" + QByteArray("<a>").repeated(100000));
    } else if (kind.startsWith("deep:")) {
        // Each prefix is an error placed before 30000 nested elements.
        writeFile(fileName, "<?xml version=\"1.0\" encoding=\"CP1251\"?>\n<Param_Elements>"
                                + kind.mid(5).toUtf8() + QByteArray("<a>").repeated(30000));
    } else if (kind == "entities") {
        // e1 holds 100 references to the 4000-byte e0, and Value holds 3000 references to e1: 3000
        // × 100 × 4000 = 1.2 billion bytes if expanded.
        writeFile(fileName, "<?xml version=\"1.0\"?>\n<!DOCTYPE PARAMS_ML [\n<!ENTITY e0 \""
                                + QByteArray(4000, 'x') + "\">\n<!ENTITY e1 \""
                                + QByteArray("&e0;").repeated(100) + "\">\n]>\n<Param_Elements>"
                                + "<PARAM Number=\"4\" Name=\"x\" Value=\""
                                + QByteArray("&e1;").repeated(3000) + "\" />\n</Param_Elements>\n");
    } else if (kind.startsWith("attributes:")) {
        // mid(11) skips the "attributes:" prefix.
        const int n = kind.mid(11).toInt();
        QByteArray attributes;
        for (int i = 0; i < n; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"\"";
        writeFile(fileName, "<Param_Elements>\n<PARAM Number=\"4\" Name=\"x\" Value=\"1\"" + attributes
                                + " />\n</Param_Elements>\n");
    } else if (kind.startsWith("nested:")) {
        const int n = kind.mid(7).toInt();
        // n - 1 elements inside the root make n levels; nested:65 is one level more than
        // readerRules accepts.
        writeFile(fileName, "<Param_Elements>" + QByteArray("<a>").repeated(n - 1)
                                + QByteArray("</a>").repeated(n - 1) + "</Param_Elements>\n");
    } else if (kind == "pagemap") {
        if (!QFileInfo("/proc/self/pagemap").isReadable())
            QSKIP("/proc/self/pagemap cannot be read here");
        QVERIFY(QFile::link("/proc/self/pagemap", fileName));
        // Confirms that the link reports size 0, so a check of the reported size alone would let
        // it through.
        QCOMPARE(QFileInfo(fileName).size(), qint64(0));
    } else if (kind == "huge") {
        const QByteArray line = "<PARAM Number=\"4\" Name=\"x\" Value=\"1\"/>\n";
        // (17 << 20) / line.size() copies of the line make a file of about 17 MiB, past the 16 MiB
        // named by the row.
        writeFile(fileName, "<Param_Elements>\n" + line.repeated((17 << 20) / line.size())
                                + "</Param_Elements>\n");
    }
    editCells();
    const QStringList before = cellValues();

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!window->loadXml(fileName));
    // Refused at once, not after a long struggle.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    // A refused file leaves the cells and paramTable untouched.
    QCOMPARE(cellValues(), before);
    QCOMPARE(paramTable[5].value, QString("stored"));
}

// Makes a folder unwritable, for root as well: root acts as "nobody" meanwhile.
class Unwritable
{
public:
    // Mode 0555 takes write permission from everyone; when running as root, seteuid drops to
    // another user so the permission bits apply, and dropped records whether that worked.
    explicit Unwritable(const QString &folder)
        : folder(QFile::encodeName(folder))
    {
        chmod(this->folder.constData(), 0555);
        if (geteuid() == 0)
            dropped = seteuid(65534) == 0;
    }
    // Still root means the permission bits do not bind, and the caller skips the test.
    bool holds() const { return geteuid() != 0; }
    ~Unwritable()
    {
        // Root is regained before the chmod back, and qFatal stops the run rather than let it go
        // on without root.
        if (dropped && seteuid(0) != 0)
            qFatal("cannot regain root");
        // Mode 0755 lets QTemporaryDir delete the folder afterwards.
        chmod(folder.constData(), 0755);
    }

private:
    QByteArray folder;
    bool dropped = false;
};

void TestDataFile::readOnlyFolder_data()
{
    QTest::addColumn<bool>("fileWritable");
    QTest::newRow("writable file is written in place") << true;
    QTest::newRow("read-only file is kept") << false;
}

// While the folder is read-only, no new file can be made beside params.xml, so a save can succeed
// only by writing the existing file in place, which needs write permission for the acting user.
void TestDataFile::readOnlyFolder()
{
    QFETCH(bool, fileWritable);
    const QString fileName = path("params.xml");
    const QByteArray old = "<old contents/>\n";
    writeFile(fileName, old);
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                     | QFile::ReadOther;
    if (fileWritable)
        permissions |= QFile::WriteGroup | QFile::WriteOther;
    QFile(fileName).setPermissions(permissions);
    table->item(4, 1)->setText("new");
    bool saved;
    {
        // Scoped, so the folder is writable again and root is back before the checks run.
        Unwritable guard(dir->path());
        if (!guard.holds())
            QSKIP("root cannot act as another user here");
        saved = window->saveXml(fileName);
    }
    QCOMPARE(saved, fileWritable);
    if (fileWritable)
        QVERIFY(readAll(fileName).contains("<PARAM Number=\"4\" Name=\"FTP User Name\" Value=\"new\" />"));
    else
        QCOMPARE(readAll(fileName), old);
    // No stray file is left in either case.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList("params.xml"));
}

void TestDataFile::failedWriteKeepsOldFile()
{
    // A file size limit below the file's size makes the write fail part way.
    const QString fileName = path("params.xml");
    writeFile(fileName, golden);
    table->item(4, 1)->setText("new");

    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // 500 bytes is below the reference file's size, so the save fails part way.
    small.rlim_cur = 500;
    // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = window->saveXml(fileName);
    // Restored before any check, so that a failing check does not leave the limit in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);

    QVERIFY(!written);
    QCOMPARE(readAll(fileName), golden);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList("params.xml"));

    // With the limit lifted the same save succeeds, so the failed attempt left nothing in the way.
    QVERIFY(window->saveXml(fileName));
    QVERIFY(readAll(fileName).contains("Value=\"new\""));
}

void TestDataFile::cyrillicFileName()
{
    // File names keep the system's encoding (UTF-8), whatever the file holds.
    const QByteArray folder = QFile::encodeName(dir->path()) + "/\xd0\xbf\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0";
    // mkdir with raw bytes, so the folder name on disk is exactly those bytes.
    QCOMPARE(mkdir(folder.constData(), 0700), 0);
    const QString fileName = QString::fromUtf8(folder) + QString::fromUtf8("/параметры.xml");
    table->item(7, 1)->setText(QString::fromUtf8("интернет"));
    QVERIFY(window->saveXml(fileName));

    const QByteArray onDisk = folder + "/\xd0\xbf\xd0\xb0\xd1\x80\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x82"
                                       "\xd1\x80\xd1\x8b.xml";
    struct stat info;
    // stat finds the file only if the QString name reached the disk as these UTF-8 bytes.
    QCOMPARE(stat(onDisk.constData(), &info), 0);
    // The content is CP1251, unlike the name.
    QVERIFY(readAll(fileName).contains("Value=\"\xe8\xed\xf2\xe5\xf0\xed\xe5\xf2\""));

    editCells();
    // Loading through the same Cyrillic path must find the file and restore the cell.
    QVERIFY(window->loadXml(fileName));
    QCOMPARE(table->item(7, 1)->text(), QString::fromUtf8("интернет"));
}

QTEST_MAIN(TestDataFile)
#include "tst_datafile.moc"
