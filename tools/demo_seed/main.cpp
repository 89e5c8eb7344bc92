// Seeds a demo company with a key pair made here, and one invoice with two lines, so that a
// newcomer can send an invoice end to end against the substitute authority.
//   demo_seed DATABASE TAXPAYER_KEYS_DIR
// The server is the one PGHOST, PGPORT, PGUSER and PGPASSWORD name; TAVRIX_HOME must be the
// program's home, whose installation key protects the company's private key.
#include "foundation/core/process_setup.h"
#include "foundation/core/solar_hijri.h"
#include "foundation/u_dm.h"
#include "tax_exchange/core/rsa_keys.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

const QString kFiscalId = u"A11T1A"_s;
// The sandbox is another service: the company has another fiscal id there.
const QString kSandboxFiscalId = u"A11T1S"_s;
const QString kCompany = u"شرکت نمونه"_s;

int fail(const QString& msg)
{
    QTextStream(stderr) << "demo_seed: " << msg << '\n';
    return 1;
}

bool exec(QSqlQuery& q, const QString& sql, const QVariantList& values)
{
    q.prepare(sql);
    for (const auto& v : values)
        q.addBindValue(v);
    return q.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    process_setup::harden(); // it holds the new private key
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return fail(u"usage: demo_seed DATABASE TAXPAYER_KEYS_DIR"_s);

    QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s);
    db.setHostName(qEnvironmentVariable("PGHOST"));
    db.setPort(qEnvironmentVariable("PGPORT").toInt());
    db.setUserName(qEnvironmentVariable("PGUSER"));
    db.setPassword(qEnvironmentVariable("PGPASSWORD"));
    db.setDatabaseName(args[1]);
    if (!db.open())
        return fail(db.lastError().text());
    QSqlQuery q(db);
    q.exec(u"set search_path to dbo, public"_s);

    const QString keyFile = QDir(args[2]).filePath(kFiscalId + u".pem"_s);
    const QString sandboxKeyFile = QDir(args[2]).filePath(kSandboxFiscalId + u".pem"_s);
    exec(q, u"select id from tbl_sherkat where co_shenase_yekta = ? and sandbox_shenase_yekta = ?"_s,
         {kFiscalId, kSandboxFiscalId});
    if (q.next() && QFile::exists(keyFile) && QFile::exists(sandboxKeyFile)) {
        QTextStream(stdout) << "demo_seed: the demo company is there already\n";
        return 0;
    }

    auto pair = exchange::generateRsaKeyPair(2048);
    if (!pair.isOk())
        return fail(pair.error());
    QDir().mkpath(args[2]);
    // One key pair serves both fiscal ids; the substitute trusts each by its own file.
    for (const QString& file : {keyFile, sandboxKeyFile}) {
        QSaveFile pub(file);
        if (!pub.open(QIODevice::WriteOnly) || pub.write(pair.value().publicPem) < 0 || !pub.commit())
            return fail(u"cannot write "_s + file);
    }

    const QString protectedKey =
        Tdm::protectKey(QString::fromUtf8(pair.value().privatePem.data(), pair.value().privatePem.size()));
    db.transaction();
    exec(q, u"delete from tbl_sherkat where co_shenase_yekta = ?"_s, {kFiscalId});
    bool ok = exec(q,
                   u"insert into tbl_sherkat (co_sehnase_meli, co_shenase_yekta, co_name, co_privatekey,"
                   " sandbox_shenase_yekta, sandbox_privatekey, read_timer, set_inno, set_opt_jason, token_ver,"
                   " set_opt_vals) values (?, ?, ?, ?, ?, ?, 30, true, true, 1, true) returning id"_s,
                   {u"10100000001"_s, kFiscalId, kCompany, protectedKey, kSandboxFiscalId, protectedKey}) &&
              q.next();
    const QVariant company = ok ? q.value(0) : QVariant();
    const QString today = solar_hijri::format(QDate::currentDate());
    ok = ok && exec(q, u"insert into tbl_page_header (sand_box, sherkat_id, tarikh, status_id, ins_id, inp_id, inty_id,"
                       " tob_id, setm_id, tinb, inf_shomare, tprdis, tdis, tadis, tvam, todam, tbill, cap, insp)"
                       " values (true, ?, ?, 0, 1, 1, 1, 2, 1, '14003778990', 'demo-1', '3000000', '0', '3000000',"
                       " '300000', '0', '3300000', '3300000', '0') returning id"_s,
                    {company, today}) &&
         q.next();
    const QVariant header = ok ? q.value(0) : QVariant();
    ok = ok && exec(q, u"select sp_set_tree(?)"_s, {header});
    for (int i = 1; ok && i <= 2; ++i) {
        ok = exec(q,
                  u"insert into tbl_page_body (header_id, inf_item, sstid, sstt, am, mu_id, fee, prdis, dis, adis,"
                  " vra, vam, tsstam) values (?, ?, '2330001234567', ?, '1', '1627', '1500000', '1500000', '0',"
                  " '1500000', '10', '150000', '1650000')"_s,
                  {header, u"کالای نمونه %1"_s.arg(i), u"کالای نمونه %1"_s.arg(i)});
    }
    if (!ok) {
        const QString err = q.lastError().text();
        db.rollback();
        return fail(err);
    }
    db.commit();
    QTextStream(stdout) << "demo_seed: demo company " << kFiscalId << " with one invoice\n";
    return 0;
}
