/*
 * Shows the token column's display, edit and tool-tip text as the mask when the cell holds any
 * text, and as an empty string when it holds none.
 */
#include "tax_exchange/token_mask_model.h"

#include "tax_exchange/request_transport.h"

QVariant TokenMaskModel::data(const QModelIndex& index, int role) const
{
    if (index.column() != tokenColumn_ || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return QIdentityProxyModel::data(index, role);
    const QVariant v = QIdentityProxyModel::data(index, Qt::DisplayRole);
    return v.toString().isEmpty() ? QVariant(QString()) : QVariant(secretMask());
}
