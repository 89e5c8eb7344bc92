#pragma once
// The cells' editors and texts of a grid view, as its columns declare them: a drop-down list
// for a lookup column, a text editor with an ellipsis button, a masked editor, and numbers
// shown in the column's display format. Undeclared columns edit as the dataset's fields do.
#include <QStyledItemDelegate>

class GridTableView;

class GridColumnDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridColumnDelegate(GridTableView* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    GridTableView* grid_;
};
