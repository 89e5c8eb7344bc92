#pragma once
// SQL helpers shared by the dataset's reading and writing halves.
#include <QSqlQuery>
#include <QString>
#include <QVariant>

class Connection;

namespace dataset_sql {

QString quotedIdentifier(const QString& name);
bool isPlainTableName(const QString& t);
// NULL of any type as an invalid QVariant.
QVariant dbValue(const QVariant& v);
// Runs a query on the connection (opening it on demand); throws RuntimeError with the
// server's message and drops a broken link.
QSqlQuery runQuery(Connection* con, const QString& sql, const QVariantList& params, const QString& who);

} // namespace dataset_sql
