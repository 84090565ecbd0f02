/*
 * Declares the table's cell-editor delegates and the enum that selects a ComboDelegate's list.
 * Each delegate keeps the one column it edits and hands every other column to QItemDelegate.
 */
#ifndef DELEGATES_H
#define DELEGATES_H

#include <QItemDelegate>
#include <QLineEdit>

class QIntValidator;

// Which list a ComboDelegate offers.
enum ComboKind {
    // The values start at 1, and ComboDelegate treats any kind it does not recognise like
    // ComboEnable.
    ComboEnable = 1,
    ComboBaudRate = 2,
    ComboDebugLevel = 3
};

// The line edit the delegates make; they recognise it by its class.
class LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEdit(QWidget *parent);
};

// A drop-down list of fixed values.
class ComboDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    ComboDelegate(int column, int kind, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private:
    // Model column the delegate edits; cells in other columns get the base class's editor and
    // painting.
    int column;
    // A ComboKind value held as an int, read only when an editor is created.
    int kind;
};

// A masked line edit for an IPv4 address.
class IPDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    IPDelegate(int column, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private slots:
    // Connected to the editor's editingFinished; it commits the editor's text, then closes the
    // editor.
    void commitAndCloseEditor();

private:
    int column;
};

// A line edit for a whole number in bottom..top; anything else is stored empty.
class ValueDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    ValueDelegate(int column, int bottom, int top, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private slots:
    void commitAndCloseEditor();

private:
    int column;
    // bottom and top are inclusive limits handed to the validator; mainwindow.cpp passes 0 and
    // 65535, or -12 and 13.
    int bottom;
    int top;
    // Owned by the delegate through QObject parenting; it is consulted only in setModelData, never
    // while typing.
    QIntValidator *validator;
};

#endif
