#include "foundation/sql_transaction.h"

#include "foundation/connection.h"
#include "foundation/core/errors.h"
#include "foundation/sql_counter.h"

#include <QSqlError>

SqlTransaction::SqlTransaction(Connection& con) : con_(con)
{
    con_.ensureOpen();
    ++sql_counter::statements;
    if (!con_.db().transaction())
        throw RuntimeError(serverMessage(con_.db().lastError()));
}

SqlTransaction::~SqlTransaction()
{
    if (open_)
        con_.db().rollback();
}

void SqlTransaction::commit()
{
    ++sql_counter::statements;
    if (!con_.db().commit()) {
        const QString error = serverMessage(con_.db().lastError());
        con_.db().rollback();
        open_ = false;
        throw RuntimeError(error);
    }
    open_ = false;
}

void inOneTransaction(Connection& con, const std::function<void()>& work)
{
    SqlTransaction tx(con);
    work();
    tx.commit();
}
