#pragma once
// The end-to-end set-up of the send and inquiry tests and of the send benchmark: a program
// database, the data module, the substitute authority over TLS, a company whose generated
// keys the substitute trusts, and invoices with lines.
#include "foundation/core/errors.h"
#include "foundation/dataset.h"
#include "foundation/u_dm.h"
#include "tax_exchange/core/rsa_keys.h"
#include "tax_exchange/u_sys.h"
#include "tests/support/db_fixture.h"
#include "tests/support/fake_authority_process.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

#include <QJsonObject>
#include <functional>
#include <memory>

struct SendFixture {
    DbFixture db;
    Tpatern* p = nullptr;
    std::unique_ptr<Tdm> d;
    FakeAuthorityProcess authority;
    exchange::RsaKeyPair keys;
    int companyId = 0;

    static inline const QString kFiscal = QStringLiteral("A1B2C3");
    static inline const QString kSandboxFiscal = QStringLiteral("S9Y8X7");
    static inline const QString kNationalId = QStringLiteral("10101010101");

    // Returns an error text, empty on success.
    QString start(const QString& databaseSuffix)
    {
        using namespace Qt::StringLiterals;
        QString err = db.start(test_env::uniqueDatabaseName(databaseSuffix));
        if (!err.isEmpty())
            return err;
        p = db.services.get();
        p->USER_ID = u"0"_s;
        d = std::make_unique<Tdm>();
        err = authority.start();
        if (!err.isEmpty())
            return err;
        authority.pointAt(p->settings);
        auto pair = exchange::generateRsaKeyPair(2048);
        if (!pair)
            return pair.error();
        keys = std::move(pair).value();
        authority.trust(kFiscal, keys.publicPem);
        authority.trust(kSandboxFiscal, keys.publicPem);
        const QString pem = QString::fromUtf8(keys.privatePem.view());
        companyId = addCompany(kFiscal, Tdm::protectKey(pem), kSandboxFiscal, Tdm::protectKey(pem));
        try {
            p->activedataset(d->tbl_arz_codes, QString());
        } catch (const SilentAbort& e) {
            return e.message();
        }
        return {};
    }

    void stop()
    {
        authority.stop();
        d.reset();
        db.stop();
    }

    int addCompany(const QString& fiscal, const QString& key, const QString& sandboxFiscal, const QString& sandboxKey)
    {
        using namespace Qt::StringLiterals;
        return p->datasetretunstr(
                    u"insert into tbl_sherkat (co_name, co_sehnase_meli, co_shenase_yekta, co_privatekey, "
                    u"sandbox_shenase_yekta, sandbox_privatekey, read_timer, set_inno, set_opt_jason, set_opt_vals, "
                    u"token_ver) values (?, ?, ?, ?, ?, ?, 5, true, true, true, 1) returning id::text as str"_s,
                    {u"شرکت آزمایشی"_s, kNationalId, nullIfEmpty(fiscal), nullIfEmpty(key), nullIfEmpty(sandboxFiscal),
                     nullIfEmpty(sandboxKey)})
            .toInt();
    }

    // A sale of subject `ins` dated 1403/01/15 with `lines` lines of 2 x 1000 at 10% VAT.
    int addInvoice(int lines, int ins = 1, int company = 0)
    {
        using namespace Qt::StringLiterals;
        const int id =
            p->datasetretunstr(
                 u"insert into tbl_page_header (sherkat_id, sand_box, tarikh, ins_id, inp_id, inty_id, tob_id, "
                 u"setm_id, tinb, inf_shomare, inf_coname, tprdis, tdis, tadis, tvam, todam, tbill, status_id) "
                 u"values (?, false, '1403/01/15', ?, 1, 1, 2, 1, '14000000001', 'F-1', 'خریدار', ?, '0', ?, ?, "
                 u"'0', ?, 0) returning id::text as str"_s,
                 {company ? company : companyId, ins, 2000 * lines, 2000 * lines, 200 * lines, 2200 * lines})
                .toInt();
        p->execsql(u"insert into tbl_page_body (header_id, inf_item, sstid, sstt, am, mu_id, fee, prdis, dis, adis, "
                   u"vra, vam, tsstam) select ?, 'کالای ' || g, '2710000138624', 'کالای مالیاتی ' || g, '2', '1627', "
                   u"'1000', '2000', '0', '2000', '10', '200', '2200' from generate_series(1, ?) g"_s,
                   {id, lines});
        p->execsql(u"select sp_set_tree(?)"_s, {id});
        return id;
    }

    // Makes the invoice the data module's current one, as the main window's list does.
    void focus(int id, bool reopen = true)
    {
        using namespace Qt::StringLiterals;
        if (reopen) {
            p->activedataset(d->tbl_sherkat, QString());
            p->activedataset(d->tbl_page_header, QString());
        }
        if (!d->tbl_page_header->locate(u"id"_s, id))
            throw RuntimeError(u"invoice %1 is not in the list"_s.arg(id));
    }

    // Loads the invoice's send records into the data module, as the main window does.
    void loadSends(int id)
    {
        using namespace Qt::StringLiterals;
        p->activedataset(d->tbl_header_sendes, u"select * from tbl_header_sendes where header_id=?"_s, false, {id});
    }

    // A new invoice sent `times` times, current, with its send records loaded.
    int sentInvoice(int times)
    {
        using namespace Qt::StringLiterals;
        const int id = addInvoice(2);
        focus(id);
        for (int i = 0; i < times; ++i) {
            // An enqueued invoice is not sent again; a rejected one is.
            if (i > 0) {
                p->execsql(u"update tbl_page_header set status_id = 3 where id = ?"_s, {id});
                focus(id);
            }
            auto w = window(false);
            w->senderClick();
            focus(id, false);
        }
        loadSends(id);
        return id;
    }

    void clearTokens()
    {
        while (!d->token->isEmpty()) {
            d->token->first();
            d->token->remove();
        }
    }

    std::unique_ptr<Tfm_sys> window(bool sand = false)
    {
        auto w = std::make_unique<Tfm_sys>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->set_params_api(sand);
        return w;
    }

    QString value(const QString& sql, const QVariantList& params = {})
    {
        return p->datasetretunstr(sql, params);
    }
    QString header(int id, const QString& column)
    {
        return value(QStringLiteral("select ") + column + QStringLiteral("::text as str from tbl_page_header where id=?"),
                     {id});
    }
    int sends(int id)
    {
        return value(QStringLiteral("select count(*)::text as str from tbl_header_sendes where header_id=?"), {id})
            .toInt();
    }

    static QVariant nullIfEmpty(const QString& s)
    {
        return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
    }
};
