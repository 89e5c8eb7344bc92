#pragma once
// What every test program sets up before its first test: a private home, settings folder and
// program folder, the offscreen platform, and access to the run's throwaway database server.
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

class Tpatern;

namespace test_env {

struct PgServer {
    QString host, user, password;
    int port = 0;
};

// Private XDG_CONFIG_HOME, HOME-relative folders and TAVRIX_HOME for this test program, with
// the shipped installation settings copied into its data folder. Call before QApplication.
void prepare();

// The throwaway server of this test run (read from the file named by TAVRIX_TEST_PG_ENV).
PgServer pgServer();

// Creates the program's database NAME on the test server with scripts/db-init (dropping an
// older one of that name first). Returns an empty text on success, else the script's output.
QString createProgramDatabase(const QString& name);

// Drops database `name` of the test server, if it exists, ending the sessions on it. Returns an
// empty text on success, else the server's message.
QString dropDatabase(const QSqlDatabase& admin, const QString& name);

// Connects the services object's connection to a database of the test server.
void connectTo(Tpatern& p, const QString& database);

// A database name unique to this test program and `suffix`.
QString uniqueDatabaseName(const QString& suffix);

// The source tree (for shipped files such as app/data/settings.ini).
QString sourceDir();

} // namespace test_env

// A QtTest main with the environment prepared and a QApplication (widgets on offscreen).
#define TAVRIX_TEST_MAIN(TestClass)              \
    int main(int argc, char** argv)              \
    {                                            \
        test_env::prepare();                     \
        QApplication app(argc, argv);            \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestClass tc;                            \
        QTEST_SET_MAIN_SOURCE_PATH               \
        return QTest::qExec(&tc, argc, argv);    \
    }
