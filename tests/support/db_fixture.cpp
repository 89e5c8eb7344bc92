/*
 * Brings a test up against a freshly built program database: start creates it, then a services
 * object with loaded settings and a scripted screen, and connects. stop closes and releases both.
 * exec uses the services connection, so it needs a successful start.
 */
#include "tests/support/db_fixture.h"

#include "foundation/core/errors.h"
#include "tests/support/test_env.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

QString DbFixture::start(const QString& name)
{
    database = name;
    const QString err = test_env::createProgramDatabase(name);
    if (!err.isEmpty())
        return err;
    services = std::make_unique<Tpatern>();
    services->loadSettings();
    ui = ScriptedUi::install(*services);
    try {
        test_env::connectTo(*services, name);
    } catch (const SilentAbort& e) {
        return e.message();
    }
    return {};
}

void DbFixture::stop()
{
    if (services)
        services->con.close();
    services.reset();
    ui = nullptr;
}

void DbFixture::exec(const QString& sql)
{
    QSqlQuery q(services->con.db());
    if (!q.exec(sql))
        throw RuntimeError(q.lastError().text());
}
