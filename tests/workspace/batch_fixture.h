#pragma once
// The world of the send, inquiry and engine tests of the main window: a program database, the
// substitute authority over TLS on loopback, and two companies, each with its own fiscal id
// and its own generated key pair that the substitute trusts. Each test starts the program on
// real windows, logged in to that database and pointed at the substitute.
#include "foundation/u_dm.h"
#include "tax_exchange/core/rsa_keys.h"
#include "tests/database/invoice_fixture.h"
#include "tests/support/fake_authority_process.h"
#include "tests/workspace/main_window_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace batch_fixture {

using namespace Qt::StringLiterals;

struct Company {
    int id = 0;
    QString fiscal;
};

struct World {
    QString db;
    std::unique_ptr<PgSession> s;
    FakeAuthorityProcess authority;
    Company a, b;
    int journalMark = 0; // journal lines of the tests before this one

    // Returns an error text, empty on success.
    QString start(const QString& suffix)
    {
        QString err;
        s = PgSession::onNewDatabase(suffix, &err, &db);
        if (!s)
            return err;
        QDir().mkpath(app_paths::dataDir());
        err = authority.start();
        if (!err.isEmpty())
            return err;
        a.fiscal = u"A1B2C3"_s;
        b.fiscal = u"B7C8D9"_s;
        for (Company* c : {&a, &b}) {
            auto pair = exchange::generateRsaKeyPair(2048);
            if (!pair)
                return pair.error();
            authority.trust(c->fiscal, pair.value().publicPem);
            const QString key = Tdm::protectKey(QString::fromUtf8(pair.value().privatePem.view()));
            c->id = s->value(u"insert into tbl_sherkat (co_name, co_sehnase_meli, co_shenase_yekta, co_privatekey, "
                             u"read_timer, set_inno, set_opt_jason, set_opt_vals, token_ver) "
                             u"values (?, '10101010101', ?, ?, 5, true, true, true, 1) returning id"_s,
                             {QString(u"شرکت "_s + c->fiscal), c->fiscal, key})
                        .toInt();
        }
        return {};
    }
    void stop() { authority.stop(); }

    // Empties the invoices and their sends, and the substitute's faults and journal marks.
    void reset()
    {
        s->run(u"delete from tbl_ersal_payams"_s);
        s->run(u"delete from tbl_header_sendes"_s);
        s->run(u"delete from tbl_page_body"_s);
        s->run(u"delete from tbl_page_header"_s);
        authority.clearFaults();
        journalMark = int(authority.journal().size());
        authority.command({{u"cmd"_s, u"outcome"_s}, {u"status"_s, u"SUCCESS"_s}});
        main_fixture::storeLogin(db);
    }

    // A correct invoice of `company` in `status`, dated 1403/01/15 unless `tarikh` says otherwise.
    int invoice(const Company& company, int status = 0, const QVariant& tarikh = u"1403/01/15"_s)
    {
        const int id = fixture::addInvoice(*s, company.id);
        s->run(u"update tbl_page_header set status_id = ?, tarikh = ? where id = ?"_s,
               {status, tarikh.isValid() ? tarikh : QVariant(QMetaType(QMetaType::QString)), id});
        return id;
    }
    QString header(int id, const QString& column)
    {
        return s->value(u"select "_s + column + u"::text from tbl_page_header where id = ?"_s, {id}).toString();
    }
    int status(int id) { return header(id, u"status_id"_s).toInt(); }
    int sends(int id) { return s->count(u"select count(*) from tbl_header_sendes where header_id = ?"_s, {id}); }
    // Ends the program's other sessions of this database, as a lost server would. Only the
    // test login's own client sessions: an autovacuum worker or another test's superuser
    // session on the same database may not be ended by this login.
    int endOtherSessions()
    {
        return s->value(u"select count(pg_terminate_backend(pid)) from pg_stat_activity "
                        u"where datname = current_database() and pid <> pg_backend_pid() "
                        u"and usename = current_user and backend_type = 'client backend'"_s)
            .toInt();
    }

    // The accepted enqueues of the journal: the fiscal id the substitute verified, by invoice.
    QHash<int, QString> acceptedFiscalIds()
    {
        QHash<int, QString> out;
        for (const QJsonObject& line : authority.journal()) {
            const QString ref = line.value(u"referenceNumber"_s).toString();
            if (ref.isEmpty())
                continue;
            const int id = s->value(u"select header_id from tbl_header_sendes where ref_id = ?"_s, {ref}).toInt();
            out.insert(id, line.value(u"fiscalId"_s).toString());
        }
        return out;
    }
    // Requests of this test to an endpoint.
    int requests(const QString& endpoint) const
    {
        return int(authority.endpoints().mid(journalMark).count(endpoint));
    }
};

// The program started, pointed at the substitute and shown on its invoice list.
struct Started {
    main_fixture::Program prog;
    QList<int> pauses; // the batches' pauses, in tenths of a second, in order
    QList<int> journalAtPause;

    explicit Started(World& w)
    {
        w.authority.pointAt(prog.p->settings);
        prog.start();
        // The list shows company A, as after choosing it.
        prog.d->sherkat_id = QString::number(w.a.id);
        prog.d->tbl_sherkat->locate(u"id"_s, w.a.id);
        prog.trigger(u"b_refresh"_s);
        prog.w->pause = [this, &w](int tenths) {
            pauses << tenths;
            journalAtPause << int(w.authority.journal().size());
            patern->sys_sleep(tenths, true);
        };
    }
    // A new invoice of company A sent by the send batch, its outcome at the authority left
    // pending (6).
    int pendingInvoice(World& w)
    {
        const int id = w.invoice(w.a);
        w.authority.command({{u"cmd"_s, u"outcome"_s}, {u"status"_s, u"PENDING"_s}});
        prog.ui->answers = {true};
        listAll();
        prog.trigger(u"b_ersal"_s);
        return id;
    }
    // Lists every invoice of every company, in id order, all ticked.
    void listAll()
    {
        prog.p->activedataset(prog.header(), u"select * from tbl_page_header order by id"_s);
        prog.table()->selectAllRows();
    }
    QTabWidget* pages() const { return prog.find<QTabWidget>(u"page_main"_s); }
    void showPage(const QString& name) const { pages()->setCurrentWidget(prog.find<QWidget>(name)); }
    QStringList noticeTexts() const
    {
        QStringList out;
        for (const auto& n : prog.ui->notices)
            out << n.msg;
        return out;
    }
};

} // namespace batch_fixture
