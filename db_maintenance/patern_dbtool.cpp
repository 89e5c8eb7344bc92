// Tpatern: the database tool's opening, the SQL services on its own connections, the script
// runner and the osql road (the runner with a report), and the text replacement in files that fills script templates.
#include "db_maintenance/client_tool.h"
#include "db_maintenance/db_files.h"
#include "db_maintenance/dbtool_texts.h"
#include "db_maintenance/sql_names.h"
#include "db_maintenance/script_runner.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_decode.h"
#include "foundation/dataset_sql.h"
#include "foundation/main_window_link.h"
#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"
#include "foundation/upatern.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace patern_texts;

// Opens the database tool window and serves it: statements run on a given connection with each
// failure recorded in last_cmd_sql, last_eror_sql or LAST_EROR, single values read back from a
// column named str or adad, and scripts run through script_runner. runsql runs a file on a
// connection that must already be open, while runsql_ref opens its own connection and writes every
// batch's output and failure into a report file. replace_text_in_file rewrites a file line by line
// in the encoding it was read in.
void Tpatern::sql_ui(bool updater)
{
    auto* w = new Tfm_database_tool();
    open_windows::fm_database_tool = w;
    w->show();
    w->openLogin(updater);
}

// last_cmd_sql is set before the run, so it names the statement last tried even when that
// statement failed; success returns quietly and an error goes to sqlFailure with the statement
// kept in last_eror_sql.
void Tpatern::execsqlcon(Connection& cone, const QString& cmt, const QVariantList& params)
{
    last_cmd_sql = cmt;
    QString error;
    try {
        dataset_sql::runQuery(&cone, cmt, params, u"execsqlcon"_s);
    } catch (const RuntimeError& e) {
        error = e.message();
    }
    if (error.isEmpty())
        return;
    last_eror_sql = kSqlExec + kCR + cmt + kCR;
    sqlFailure(is_debuger() ? error : error + kCR, last_eror_sql);
}

QString Tpatern::datasetretunstr_ex(Connection& cone, const QString& cmt, const QVariantList& params)
{
    Dataset q(QString{});
    q.setConnection(&cone);
    activedataset(&q, cmt, false, params);
    const Field f = q.field(u"str"_s);
    // An empty result and a null value both give an empty string, so a caller cannot tell them
    // apart.
    return q.isEmpty() || f.isNull() ? QString() : f.asString();
}

qint64 Tpatern::datasetretunadad_ex(Connection& cone, const QString& cmt, const QVariantList& params)
{
    Dataset q(QString{});
    q.setConnection(&cone);
    activedataset(&q, cmt, false, params);
    const Field f = q.field(u"adad"_s);
    const QVariant v = q.isEmpty() ? QVariant() : f.value();
    bool ok = false;
    // For example, a value of 3 gives 3, while 2.5 fails the whole-number reading and throws.
    const qint64 n = v.isValid() && !v.isNull() ? v.toString().toLongLong(&ok) : 0;
    // A missing row or a null value also ends here, because ok stays false, so the 0 above is
    // never returned.
    if (!ok)
        throw RuntimeError(dbtool_texts::kNotWholeNumber.arg(v.toString()));
    return n;
}

void Tpatern::runner(Connection& acon, const QString& script)
{
    script_runner::run(acon, script, [this](const QString& e, const QString& sql) { runnerError(e, sql); });
}

void Tpatern::runnerError(const QString& e, const QString& sql)
{
    last_eror_sql = kSqlExec + kCR + sql + kCR;
    LAST_EROR = e;
    traybaloon(e, kAttention);
    // In debug mode the failing statement is shown along with the message.
    ui().showError(is_debuger() ? e + kCR + last_eror_sql : e);
}

void Tpatern::runsql(Connection& acon, const QString& afile)
{
    if (!acon.connected())
        raiser(dbtool_texts::kRunnerNotConnected);
    QFile f(afile);
    // A missing file is skipped without a word, but one that exists and cannot be opened throws.
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw RuntimeError(service_texts::kFileNotRead + afile + kCR + f.errorString());
    runner(acon, text_decode::decode(f.readAll()));
}

void Tpatern::runsql_ref(const QString& aase, int port, const QString& aadb, const QString& aau, const QString& aap,
                         const QString& aafile, const QString& aarep, bool asOwner)
{
    QFile in(aafile);
    if (!in.exists())
        return;
    // The old report is removed only once the script is known to exist; a missing script leaves an
    // earlier report untouched.
    QFile::remove(aarep);
    if (!in.open(QIODevice::ReadOnly))
        throw RuntimeError(service_texts::kFileNotRead + aafile + kCR + in.errorString());
    const QString script = text_decode::decode(in.readAll());
    in.close();
    // The report is the run's own account: what each batch gave back, and each failure with
    // its batch; a failure is also reported as the runner reports one.
    QString report;
    const auto failed = [&](const QString& e, const QString& batch) {
        report += service_texts::kError + e + u'\n' + batch + u'\n';
        runnerError(e, batch);
    };
    // A connection of its own, named anew on each call, so the script never runs in the program's
    // session.
    Connection c(u"runsql_ref_"_s + QUuid::createUuid().toString(QUuid::Id128));
    c.setServer(aase, port);
    c.setDatabase(aadb);
    c.setLogin(aau, aap);
    try {
        c.open();
        if (asOwner)
            db_files::actAsOwner(*this, c);
        script_runner::run(c, script, failed, [&](const QString& output) { report += output; });
    } catch (const RuntimeError& e) {
        // A failure to open or to switch owner becomes a single entry with an empty batch, and the
        // report is still written.
        failed(e.message(), QString());
    }
    c.close();
    QSaveFile out(aarep);
    if (!out.open(QIODevice::WriteOnly) || out.write(report.toUtf8()) < 0 || !out.commit())
        throw RuntimeError(service_texts::kFileNotWritten + aarep + kCR + out.errorString());
}

void Tpatern::replace_text_in_file(const QString& afile, const QString& atext, const QString& areplace)
{
    QFile in(afile);
    if (!in.open(QIODevice::ReadOnly))
        throw RuntimeError(service_texts::kFileNotRead + afile + kCR + in.errorString());
    const text_decode::Decoded read = text_decode::read(in.readAll());
    in.close();
    const QString& content = read.text;
    static const QRegularExpression lineBreak(u"\r\n|\n|\r"_s);
    // For example, "a\nb\n" splits into "a", "b" and "", and the empty last item is dropped below.
    QStringList lines = content.split(lineBreak);
    // The last line break ends a line; it does not begin one more.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        // An empty search text leaves the line as it is.
        if (!atext.isEmpty())
            line.replace(atext, areplace, Qt::CaseSensitive);
        QCoreApplication::processEvents();
    }
    QString out;
    for (const QString& line : lines)
        out += line + u"\r\n"_s;
    const QByteArray encoded = text_decode::encodeAs(out, read);
    // QSaveFile replaces the file only on commit, so a failed write leaves the old content in
    // place.
    QSaveFile f(afile);
    if (!f.open(QIODevice::WriteOnly) || f.write(encoded) < 0 || !f.commit())
        throw RuntimeError(service_texts::kFileNotWritten + afile + kCR + f.errorString());
}

QStringList Tpatern::ListFileDir(const QString& Path)
{
    // Returns names only, without folders, sorted regardless of case.
    return QDir(Path).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}
