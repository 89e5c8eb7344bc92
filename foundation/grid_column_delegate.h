#pragma once
// The cells' editors and texts of a grid view, as its columns declare them: a drop-down list
// for a lookup column, a text editor with an ellipsis button, a masked editor, and numbers
// shown in the column's display format. Undeclared columns edit as the dataset's fields do.
// What is typed into a cell goes into its row as it is typed, so that the row holds it
// before anything moves the dataset's cursor away; an editor left on a row that is no
// longer the current one writes nothing more.
#include <QHash>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class GridTableView;

class GridColumnDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridColumnDelegate(GridTableView* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private slots:
    void onEditorChanged();

private:
    // Where an editor writes and what its cell held when it opened.
    struct Typing {
        QPersistentModelIndex index;
        QVariant original;
        bool wrote = false;
        bool startedEdit = false; // the row went into edit for this editor
    };
    QWidget* plainEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void watchTyping(QWidget* editor, const QModelIndex& index) const;
    void writeAsTyped(QWidget* editor) const;
    void revertTyping(QWidget* editor) const;
    bool onCurrentRow(const QModelIndex& index) const;

    GridTableView* grid_;
    mutable QHash<QWidget*, Typing> typing_;
    mutable QWidget* writing_ = nullptr; // the editor whose text is going into its row
};
