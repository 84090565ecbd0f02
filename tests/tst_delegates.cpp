/*
 * Checks the editors that the main window's table opens in its Value column (column 1), row by
 * row, by driving a real MainWindow through its QTableWidget. Each test gets a fresh window from
 * init and loses it in cleanup, so cell text set by one test never reaches the next. initTestCase
 * calls usePrivateSettings once, before any window is built. openEditor and commitText open and
 * fill a cell's editor the way a user would, while the data functions list the expected editor
 * kind, combo items, accepted values and IP text for each row. The last test grabs the viewport
 * and checks pixels to compare a delegate row with a row that uses the standard delegate.
 */
#include <QtTest>

#include <QComboBox>
#include <QTableWidget>

#include "delegates.h"
#include "mainwindow.h"
#include "testsupport.h"

// The editors of the Value column, used through the main window's table.
class TestDelegates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editorPerRow_data();
    void editorPerRow();
    void comboOpensOn_data();
    void comboOpensOn();
    void comboStoresChoice();
    void valueRange_data();
    void valueRange();
    void ipAddress_data();
    void ipAddress();
    void otherColumnsPaintedAsUsual();

private:
    // Makes the cell current before edit() so the view opens its editor on that index, then
    // returns whatever widget the view now holds there, or null if no editor opened.
    QWidget *openEditor(int row)
    {
        const QModelIndex index = table->model()->index(row, 1);
        table->setCurrentIndex(index);
        table->edit(index);
        return table->indexWidget(index);
    }
    // Types text into the cell's editor and presses Return.
    QString commitText(int row, const QString &text)
    {
        // Return commits and closes the editor, so the text read back is what the delegate wrote
        // into the item, not what was typed; a non-LineEdit editor yields a marker string that
        // matches no expected value.
        QWidget *editor = openEditor(row);
        LineEdit *edit = qobject_cast<LineEdit *>(editor);
        if (!edit)
            return "<no LineEdit>";
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
        return table->item(row, 1)->text();
    }

    // Created in init and deleted in cleanup; table is a child found by object name, so deleting
    // the window also frees it.
    MainWindow *window = nullptr;
    QTableWidget *table = nullptr;
};

void TestDelegates::initTestCase()
{
    usePrivateSettings();
}

void TestDelegates::init()
{
    window = new MainWindow;
    table = window->findChild<QTableWidget *>("table");
    QVERIFY(table);
    // Waits until the window is shown, so editors and the viewport grab have real geometry.
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestDelegates::cleanup()
{
    delete window;
    // Deleting the window also deletes the table and any open editor; table dangles until the next
    // init replaces it.
    window = nullptr;
}

void TestDelegates::editorPerRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("items");

    const QStringList enable({"Disabled", "Enabled"});
    const QStringList baud({"1200", "2400", "4800", "9600", "14400", "19200", "28800", "38400",
                            "57600", "115200"});
    const QStringList debug({"Critical", "Error", "Notice", "Warning", "Information", "Detailed",
                             "Debug", "Demo", "None"});
    // Rows listed here get a LineEdit with an IP mask or a plain-number LineEdit; combo maps a row
    // to its exact item list in order.
    const QList<int> ip({2, 8, 20}), value({3, 21, 23});
    const QMap<int, QStringList> combo({{13, enable}, {14, enable}, {16, baud}, {17, baud},
                                        {22, enable}, {29, debug}});
    // Covers rows 2 to 29 and classifies each one with ip first, then value, then combo.
    // combo.value() gives an empty list for unmapped rows, so row 16 becomes "combo" with the baud
    // list, while row 4 becomes "standard" with no items.
    for (int row = 2; row < 30; ++row) {
        QString kind = "standard";
        if (ip.contains(row))
            kind = "ip";
        else if (value.contains(row))
            kind = "value";
        else if (combo.contains(row))
            kind = "combo";
        QTest::addRow("row %d", row) << row << kind << combo.value(row);
    }
}

void TestDelegates::editorPerRow()
{
    QFETCH(int, row);
    QFETCH(QString, kind);
    QFETCH(QStringList, items);

    QWidget *editor = openEditor(row);
    QVERIFY(editor);
    LineEdit *edit = qobject_cast<LineEdit *>(editor);
    QComboBox *combo = qobject_cast<QComboBox *>(editor);
    if (kind == "ip") {
        QVERIFY(edit);
        // The toolkit reports the mask without its default blank character.
        QCOMPARE(edit->inputMask(), QString("000.000.000.000"));
    } else if (kind == "value") {
        QVERIFY(edit);
        // The value editor has neither mask nor validator, so out-of-range text is only rejected
        // on commit, as valueRange shows.
        QVERIFY(edit->inputMask().isEmpty());
        QVERIFY(!edit->validator());
    } else if (kind == "combo") {
        QVERIFY(combo);
        QVERIFY(!combo->isEditable());
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        QCOMPARE(shown, items);
    } else {
        // Standard rows get a plain QLineEdit rather than the LineEdit subclass.
        QVERIFY(!edit && !combo);
        QVERIFY(qobject_cast<QLineEdit *>(editor));
    }
    // Every editor, custom or standard, must sit on the viewport.
    QCOMPARE(editor->parentWidget(), table->viewport());
}

void TestDelegates::comboOpensOn_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("current");

    // The cell text selects the item with exactly the same text; any other text, including a
    // different case, opens on index 0. So "enabled" opens on Disabled, "Enabled" on index 1, and
    // an empty debug level on Critical.
    QTest::newRow("empty debug level") << 29 << "" << 0;
    QTest::newRow("115200") << 16 << "115200" << 9;
    QTest::newRow("lower-case enabled") << 13 << "enabled" << 0;
    QTest::newRow("Enabled") << 13 << "Enabled" << 1;
    QTest::newRow("None") << 29 << "None" << 8;
}

void TestDelegates::comboOpensOn()
{
    QFETCH(int, row);
    QFETCH(QString, cell);
    QFETCH(int, current);

    table->item(row, 1)->setText(cell);
    QComboBox *combo = qobject_cast<QComboBox *>(openEditor(row));
    QVERIFY(combo);
    QCOMPARE(combo->currentIndex(), current);

    // Committing without a change stores the item shown.
    const QString shown = combo->currentText();
    QTest::keyClick(combo, Qt::Key_Return);
    QTRY_VERIFY(!table->indexWidget(table->model()->index(row, 1)));
    QCOMPARE(table->item(row, 1)->text(), shown);
}

void TestDelegates::comboStoresChoice()
{
    // A fresh window starts unmodified, so the later check shows that the combo choice itself
    // marked the document modified.
    QVERIFY(!window->isModified());
    QComboBox *combo = qobject_cast<QComboBox *>(openEditor(22));
    QVERIFY(combo);
    combo->setCurrentIndex(1);
    QTest::keyClick(combo, Qt::Key_Return);
    QTRY_COMPARE(table->item(22, 1)->text(), QString("Enabled"));
    QVERIFY(window->isModified());
}

void TestDelegates::valueRange_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    // The cases bracket each row's limits: row 3 takes 0 to 65535, and row 23 takes -12 to 13 with
    // a leading plus kept as typed. Any rejected or non-integer text, such as "1,000", "1.5" or a
    // bare sign, stores an empty cell.
    QTest::newRow("65535") << 3 << "65535" << "65535";
    QTest::newRow("0") << 3 << "0" << "0";
    QTest::newRow("65536") << 3 << "65536" << "";
    QTest::newRow("-1") << 3 << "-1" << "";
    QTest::newRow("1.5") << 3 << "1.5" << "";
    QTest::newRow("abc") << 3 << "abc" << "";
    QTest::newRow("empty") << 3 << "" << "";
    QTest::newRow("group separator") << 21 << "1,000" << "";
    QTest::newRow("NTP port 123") << 21 << "123" << "123";
    QTest::newRow("-12") << 23 << "-12" << "-12";
    QTest::newRow("13") << 23 << "13" << "13";
    QTest::newRow("+5") << 23 << "+5" << "+5";
    QTest::newRow("-13") << 23 << "-13" << "";
    QTest::newRow("14") << 23 << "14" << "";
    QTest::newRow("sign alone") << 23 << "-" << "";
}

void TestDelegates::valueRange()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    // Presets "7" so that an empty result proves rejected text cleared the cell rather than
    // leaving the old value.
    table->item(row, 1)->setText("7");
    QCOMPARE(commitText(row, typed), stored);
}

void TestDelegates::ipAddress_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");

    QTest::newRow("unchanged") << 2 << "192.168.1.1" << "192.168.1.1" << "192.168.1.1"
                               << "192.168.1.1";
    QTest::newRow("no digit left") << 8 << "10.0.0.1" << "10.0.0.1" << "" << "";
    QTest::newRow("above 255") << 20 << "" << "..." << "300.1.1.1" << "300.1.1.1";
    QTest::newRow("empty group") << 2 << "" << "..." << "1..2.3" << "1..2.3";
}

void TestDelegates::ipAddress()
{
    QFETCH(int, row);
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    table->item(row, 1)->setText(cell);
    LineEdit *edit = qobject_cast<LineEdit *>(openEditor(row));
    QVERIFY(edit);
    QCOMPARE(edit->text(), shown);
    // Closes the editor opened for the shown check, so commitText opens a new one on the same
    // cell.
    table->closePersistentEditor(table->item(row, 1));
    QCOMPARE(commitText(row, typed), stored);
}

// Rows 3 and 4 get identical text, alignment, background and foreground, so any pixel difference
// between them comes from the delegate that paints them.
void TestDelegates::otherColumnsPaintedAsUsual()
{
    // Row 3 has a delegate of its own, row 4 the table's standard one.
    for (int row : {3, 4}) {
        QTableWidgetItem *value = table->item(row, 1);
        value->setText("88888");
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setBackground(QColor(255, 200, 200));
        table->item(row, 2)->setText(" OK");
        table->item(row, 2)->setForeground(QColor(0, 180, 0));
    }
    const QImage image = table->viewport()->grab().toImage();
    auto colours = [&](int row, int column) {
        QSet<QRgb> found;
        // Shrinks the rectangle by 2 pixels on each side to leave out grid lines, and masks off
        // alpha so colours compare as plain RGB.
        const QRect rect = table->visualItemRect(table->item(row, column)).adjusted(2, 2, -2, -2);
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                found.insert(image.pixel(x, y) & 0xffffff);
        }
        return found;
    };
    // Text is smoothed as the font and its settings say, so its colour is
    // found by hue: mostly green, not just the green it was drawn in.
    auto greenInk = [&](int row, int column) {
        for (QRgb rgb : colours(row, column)) {
            // For example, (40,160,40) gives 160-40=120 and counts as green, while grey smoothing
            // such as (128,128,128) gives 0 and does not.
            if (qGreen(rgb) - qMax(qRed(rgb), qBlue(rgb)) >= 64)
                return true;
        }
        return false;
    };
    // Scans the value cell column by column from the left, inside a 2-pixel top and bottom margin,
    // and returns the offset of the first dark pixel (gray below 100), or -1 if the cell has no
    // dark ink.
    auto leftmostInk = [&](int row) {
        const QRect rect = table->visualItemRect(table->item(row, 1));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            for (int y = rect.top() + 2; y < rect.bottom() - 2; ++y) {
                if (qGray(image.pixel(x, y)) < 100)
                    return x - rect.left();
            }
        }
        return -1;
    };
    // Alpha is dropped so these keys match the values colours() collects.
    const QRgb grey = qRgb(245, 245, 245) & 0xffffff;
    const QRgb pink = qRgb(255, 200, 200) & 0xffffff;

    QVERIFY(colours(3, 0).contains(grey));
    QVERIFY(greenInk(3, 2));
    QVERIFY(colours(4, 1).contains(pink));
    // Row 4's standard delegate paints the item's pink background, while row 3's delegate does
    // not.
    QVERIFY(!colours(3, 1).contains(pink));

    // Right-aligned text starts in the right half of the room it leaves,
    // left-aligned text in the left half.
    const int room = table->columnWidth(1) - table->fontMetrics().horizontalAdvance("88888");
    QVERIFY2(room > 0, "the text fits its cell");
    QVERIFY(leftmostInk(4) > room / 2);
    const int left = leftmostInk(3);
    QVERIFY(left >= 0 && left < room / 2);
}

QTEST_MAIN(TestDelegates)
#include "tst_delegates.moc"
