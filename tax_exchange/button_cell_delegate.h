#pragma once
// A text cell whose editor carries an ellipsis button that runs a command of the window.
#include <QStyledItemDelegate>
#include <functional>

class ButtonCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    ButtonCellDelegate(std::function<void()> command, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    std::function<void()> command_;
};
