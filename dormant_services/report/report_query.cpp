#include "dormant_services/report/report_query.h"

#include "foundation/connection.h"
#include "foundation/core/errors.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

void ReportQueryDataset::open(Connection& c, const QString& sql)
{
    c.ensureOpen();
    // Read only is set as a transaction starts; inside the program's own one it cannot be.
    if (c.transaction() != Connection::Transaction::None)
        throw RuntimeError(u"The report's query %1 cannot run inside an open transaction"_s.arg(userName));
    const QSqlDatabase db = c.db();
    QSqlQuery q(db); // freed after the rollback, where the server takes its statement back
    QSqlQuery begin(db);
    if (!begin.exec(u"start transaction read only"_s))
        throw RuntimeError(u"The report's query %1: %2"_s.arg(userName, begin.lastError().text()));
    const auto end = qScopeGuard([&] { QSqlQuery(db).exec(u"rollback"_s); });
    q.setForwardOnly(true);
    if (!q.prepare(sql) || !q.exec())
        throw RuntimeError(u"The report's query %1: %2"_s.arg(userName, q.lastError().text()));
    fields.clear();
    rows.clear();
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        fields << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < rec.count(); ++i)
            row << q.value(i);
        rows.push_back(std::move(row));
    }
}
