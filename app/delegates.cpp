/*
 * Supplies the table's three kinds of Value-cell editor: a combo box of fixed choices, a masked
 * line edit for an IPv4 address, and a line edit checked against a whole-number range. Each
 * delegate is built with the one column it handles and falls back to QItemDelegate's behaviour for
 * every other column in its row. All three paint that column the same way through valueOption,
 * fill their editor from the cell's display text, and write back in setModelData. The two
 * line-edit delegates also commit and close their editor as soon as editing finishes, and find
 * that editor again by its LineEdit class.
 */
#include "delegates.h"

#include <QComboBox>
#include <QIntValidator>

#include "parameters.h"

LineEdit::LineEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

// The Value cell is drawn as plain text, left-aligned and vertically centred.
static QStyleOptionViewItem valueOption(const QStyleOptionViewItem &option)
{
    // The option arrives by const reference, so a copy is changed and returned; the view's own
    // option keeps its alignment for other cells.
    QStyleOptionViewItem copy = option;
    copy.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    return copy;
}

static void setLineEditText(QWidget *editor, const QModelIndex &index)
{
    // Only a LineEdit receives the text; any other widget passed in is left untouched rather than
    // cast to the wrong type.
    if (LineEdit *edit = qobject_cast<LineEdit *>(editor))
        edit->setText(index.data(Qt::DisplayRole).toString());
}

// column is the model column this delegate edits; kind is one of the ComboKind values and picks
// the list the editor offers.
ComboDelegate::ComboDelegate(int column, int kind, QObject *parent)
    : QItemDelegate(parent), column(column), kind(kind)
{
}

void ComboDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    // Delegates are set per row, so the label and Status cells of that row also come here and keep
    // the default painting.
    if (index.column() != column) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyleOptionViewItem opt = valueOption(option);
    // Only the text and the focus frame are drawn; the base paint's decoration and check mark are
    // left out.
    drawDisplay(painter, opt, opt.rect, index.data(Qt::DisplayRole).toString());
    drawFocus(painter, opt, opt.rect);
}

QWidget *ComboDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    if (index.column() != column)
        return QItemDelegate::createEditor(parent, option, index);

    QComboBox *combo = new QComboBox(parent);
    // Any kind other than ComboBaudRate or ComboDebugLevel, ComboEnable included, gets enableList.
    switch (kind) {
    case ComboBaudRate:
        for (const QString &item : baudRateList)
            combo->addItem(item);
        break;
    case ComboDebugLevel:
        for (const QString &item : debugLevelList)
            combo->addItem(item);
        break;
    default:
        for (const QString &item : enableList)
            combo->addItem(item);
        break;
    }
    return combo;
}

void ComboDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QComboBox *combo = qobject_cast<QComboBox *>(editor);
    if (index.column() != column || !combo) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    // The match is exact and case-sensitive; a cell whose text is not in the list, an empty one
    // included, shows the first item, and committing the editor unchanged then writes that first
    // item into the cell.
    const int found = combo->findText(index.data(Qt::DisplayRole).toString(),
                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(found < 0 ? 0 : found);
}

void ComboDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                 const QModelIndex &index) const
{
    QComboBox *combo = qobject_cast<QComboBox *>(editor);
    if (index.column() != column || !combo) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    // The visible text is stored, so the cell holds the list entry itself rather than its index.
    model->setData(index, combo->currentText(), Qt::EditRole);
}

IPDelegate::IPDelegate(int column, QObject *parent)
    : QItemDelegate(parent), column(column)
{
}

void IPDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const
{
    if (index.column() != column) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyleOptionViewItem opt = valueOption(option);
    drawDisplay(painter, opt, opt.rect, index.data(Qt::DisplayRole).toString());
    drawFocus(painter, opt, opt.rect);
}

QWidget *IPDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    if (index.column() != column)
        return QItemDelegate::createEditor(parent, option, index);

    LineEdit *edit = new LineEdit(parent);
    // Four groups of up to three digits; the space after the semicolon is the blank character, so
    // unfilled positions show as spaces, and text() returns the field without them.
    edit->setInputMask("000.000.000.000; ");
    // Enter or leaving the field commits and closes the editor at once instead of waiting for the
    // view.
    connect(edit, &QLineEdit::editingFinished, this, &IPDelegate::commitAndCloseEditor);
    return edit;
}

void IPDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (index.column() != column)
        QItemDelegate::setEditorData(editor, index);
    else
        setLineEditText(editor, index);
}

void IPDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                              const QModelIndex &index) const
{
    LineEdit *edit = qobject_cast<LineEdit *>(editor);
    if (index.column() != column || !edit) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    QString text = edit->text();
    // What the mask leaves when no digit is in it.
    if (text == "...")
        text.clear();
    // A partly filled address is stored as typed, dots included; only the all-empty form becomes
    // an empty cell.
    model->setData(index, text, Qt::EditRole);
}

void IPDelegate::commitAndCloseEditor()
{
    // sender() is the LineEdit made in createEditor; commitData must come first so setModelData
    // copies the text before closeEditor removes the editor.
    LineEdit *editor = qobject_cast<LineEdit *>(sender());
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

ValueDelegate::ValueDelegate(int column, int bottom, int top, QObject *parent)
    : QItemDelegate(parent), column(column), bottom(bottom), top(top)
{
    // The validator is a child of the delegate and is never attached to the editor, so typing is
    // not restricted and the range is checked only when the text is committed.
    validator = new QIntValidator(this);
    validator->setRange(bottom, top);
    // Plain decimal digits only, whatever the user's locale: no group separators.
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(plain);
}

void ValueDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    if (index.column() != column) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyleOptionViewItem opt = valueOption(option);
    drawDisplay(painter, opt, opt.rect, index.data(Qt::DisplayRole).toString());
    drawFocus(painter, opt, opt.rect);
}

QWidget *ValueDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    if (index.column() != column)
        return QItemDelegate::createEditor(parent, option, index);

    LineEdit *edit = new LineEdit(parent);
    connect(edit, &QLineEdit::editingFinished, this, &ValueDelegate::commitAndCloseEditor);
    return edit;
}

void ValueDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (index.column() != column)
        QItemDelegate::setEditorData(editor, index);
    else
        setLineEditText(editor, index);
}

void ValueDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                 const QModelIndex &index) const
{
    LineEdit *edit = qobject_cast<LineEdit *>(editor);
    if (index.column() != column || !edit) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    QString text = edit->text();
    QString probe = text;
    int pos = 0;
    // validate may change the string and position it is given, so it works on a copy and a
    // throwaway position. Only Acceptable text is kept: with 0..65535, '8080' is stored as typed,
    // while '70000', '-5' or an empty field is stored as an empty cell.
    if (validator->validate(probe, pos) != QValidator::Acceptable)
        text.clear();
    model->setData(index, text, Qt::EditRole);
}

void ValueDelegate::commitAndCloseEditor()
{
    // Same order as in IPDelegate: commit the text first, then close the editor.
    LineEdit *editor = qobject_cast<LineEdit *>(sender());
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}
