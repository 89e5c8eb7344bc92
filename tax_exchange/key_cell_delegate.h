#pragma once
// The private-key cells of the company grid: they show only whether a key is held and edit
// through a KeyEntryEditor, which never receives the stored key.
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <functional>

class KeyCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `store` takes the cell being edited and the entered PEM text.
    using Store = std::function<void(const QPersistentModelIndex& cell, const QString& pem)>;
    KeyCellDelegate(Store store, QObject* parent);

    // What the cell shows for its stored value.

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    Store store_;
};
