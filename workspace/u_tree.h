#pragma once
// The derivation-tree window `fm_tree`: the invoices of one derivation tree (an invoice and
// the copies, corrections, returns and cancellations derived from it) as a tree over the
// header dataset, which its opener has loaded with that tree. Choosing a node makes its
// invoice current. Frees itself when closed, saving the tree's layout.
#include <QWidget>
#include <memory>

namespace Ui {
class Tfm_tree;
}
class DatasetTreeModel;
class QSortFilterProxyModel;
class QTimer;
class QTreeView;

class Tfm_tree final : public QWidget {
    Q_OBJECT
public:
    explicit Tfm_tree(QWidget* parent = nullptr);
    ~Tfm_tree() override;

    QTreeView* tr() const;
    DatasetTreeModel* model() const { return model_; }
    QSortFilterProxyModel* proxy() const { return proxy_; }

    void FormShow();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyFind();
    void followDataset(int row);
    void nodeChosen();
    // Widens the id and amount columns to the values of the open nodes.
    void fitValueColumns();

    std::unique_ptr<Ui::Tfm_tree> ui;
    DatasetTreeModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    QTimer* findDelay_ = nullptr;
    bool shownOnce_ = false;
    bool syncing_ = false;
};
