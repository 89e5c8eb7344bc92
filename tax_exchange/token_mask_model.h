#pragma once
// The token grid's view of the cache: the token column shows only whether a token is held.
#include <QIdentityProxyModel>

class TokenMaskModel final : public QIdentityProxyModel {
    Q_OBJECT
public:
    TokenMaskModel(int tokenColumn, QObject* parent) : QIdentityProxyModel(parent), tokenColumn_(tokenColumn) {}
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int tokenColumn_;
};
