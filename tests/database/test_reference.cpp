// Reference rows, goods-and-services identifiers, the identifier search text and the log stamp.
#include "foundation/core/solar_hijri.h"
#include "tests/database/invoice_fixture.h"

#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Most slots add rows to one shared database. logStamp creates its own company, since initTestCase
// makes none here.
class TestReference : public QObject {
    Q_OBJECT
    std::unique_ptr<PgSession> s;

    QVariantList identifier(const QString& sstid)
    {
        // vra is read as text so its scale shows; 9 reads back as 9.0000.
        const auto r = s->rows(u"select sstt, noe, vra::text, mal from tbl_sstt where sstid = ?"_s, {sstid});
        return r.isEmpty() ? QVariantList() : r.first();
    }

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"reference"_s, &err);
        QVERIFY2(s, qPrintable(err));
    }
    void cleanupTestCase() { s.reset(); }

    void referenceRowsOfTheVersion()
    {
        // clang-format off
        QCOMPARE(s->rows(u"select id, status from tbl_status order by id"_s),
                 (QList<QVariantList>{{0, u"ارسال نشده"_s}, {1, u"تایید شده"_s}, {2, u"آماده ارسال مجدد"_s},
                                      {3, u"رد شده"_s}, {4, u"یافت نشد"_s}, {5, u"در صف"_s}, {6, u"در انتظار"_s}}));
        // clang-format on
        // Every id that a new invoice or line gets.
        for (const QString& sql : {u"select count(*) from tbl_ins where id = 1"_s, u"select count(*) from tbl_inp where id = 1"_s,
                                   u"select count(*) from tbl_inty where id = 1"_s, u"select count(*) from tbl_tob where id = 2"_s,
                                   u"select count(*) from tbl_setm where id = 1"_s, u"select count(*) from tbl_vahed where id = 1627"_s})
            QVERIFY2(s->count(sql) == 1, qPrintable(sql));
        // The derivation subjects.
        QCOMPARE(s->count(u"select count(*) from tbl_ins where id in (2, 3, 4)"_s), 3);

        // Run again (the reference-lists window's command): the program's status names come
        // back, the user's own edits and rows stay, nothing is doubled.
        s->run(u"update tbl_status set status = 'x' where id = 5"_s);
        // A user's edit of a seeded tbl_ins row; the check after sp_set_def shows it survives.
        s->run(u"update tbl_ins set noe_work = 'اصلی (فروش)' where id = 1"_s);
        // A seeded tbl_pmt_pay row is deleted; sp_set_def puts it back.
        s->run(u"delete from tbl_pmt_pay where id = 8"_s);
        // A unit of the user's own, added beside the seeded 1627.
        s->run(u"insert into tbl_vahed (id, vahed) values (164, 'کیلوگرم')"_s);
        const int currencies = s->count(u"select count(*) from tbl_arz_codes"_s);
        s->run(u"select sp_set_def()"_s);
        QCOMPARE(s->value(u"select status from tbl_status where id = 5"_s).toString(), u"در صف"_s);
        QCOMPARE(s->value(u"select noe_work from tbl_ins where id = 1"_s).toString(), u"اصلی (فروش)"_s);
        QCOMPARE(s->count(u"select count(*) from tbl_pmt_pay where id = 8"_s), 1);
        // Two units: the seeded 1627 and the user's 164.
        QCOMPARE(s->count(u"select count(*) from tbl_vahed"_s), 2);
        // Running sp_set_def again adds no currency rows.
        QCOMPARE(s->count(u"select count(*) from tbl_arz_codes"_s), currencies);
        // A currency added by hand takes the next free id.
        const int added = s->value(u"insert into tbl_arz_codes (cod, yeka, namer, keshvar) values ('999', 'XXX', 'x', 'y') returning id"_s).toInt();
        QCOMPARE(added, currencies + 1);
        // The currency sheet's texts.
        QCOMPARE(s->value(u"select namer || '=' || keshvar from tbl_arz_codes where yeka = 'USD'"_s).toString(), u"دلار=ایالات متحده آمریکا"_s);
    }

    void identifiersFromTheWorkbook()
    {
        // The arguments are sstid, sstt, noe, vra and a flag. With flag 1 an identifier already
        // listed is overwritten; with 0 it is left as it is.
        const QString call = u"select sp_mal_check_shenase(?, ?, ?, ?, ?)"_s;
        // The spaces around the sstid are trimmed, so the row is found under the bare digits.
        s->run(call, {u" 2710000138624 "_s, u"شیر پاستوریزه"_s, u"عمومی"_s, 9.0, 0});
        s->run(call, {u"2710000138625"_s, u"نان"_s, u"عمومی"_s, 0.0, 0});
        // mal follows vra: 9 gives true and 0 gives false.
        QCOMPARE(identifier(u"2710000138624"_s), (QVariantList{u"شیر پاستوریزه"_s, u"عمومی"_s, u"9.0000"_s, true}));
        QCOMPARE(identifier(u"2710000138625"_s), (QVariantList{u"نان"_s, u"عمومی"_s, u"0.0000"_s, false}));
        // Without the check an identifier already listed stays as it is; with it, it is updated.
        s->run(call, {u"2710000138624"_s, u"شیر"_s, u"اختصاصی"_s, 10.0, 0});
        QCOMPARE(identifier(u"2710000138624"_s), (QVariantList{u"شیر پاستوریزه"_s, u"عمومی"_s, u"9.0000"_s, true}));
        s->run(call, {u"2710000138624"_s, u"شیر"_s, u"اختصاصی"_s, 10.0, 1});
        QCOMPARE(identifier(u"2710000138624"_s), (QVariantList{u"شیر"_s, u"اختصاصی"_s, u"10.0000"_s, true}));
        // The update kept a single row for this sstid.
        QCOMPARE(s->count(u"select count(*) from tbl_sstt where sstid = '2710000138624'"_s), 1);

        // Each of these is refused with 22023: a blank sstid, a null vra, a vra of 150, and a flag
        // other than 0 or 1.
        for (const QVariantList& bad : QList<QVariantList>{{u" "_s, u"x"_s, u"y"_s, 9.0, 0},
                                                           {u"1"_s, u"x"_s, u"y"_s, QVariant(), 0},
                                                           {u"1"_s, u"x"_s, u"y"_s, 150.0, 0},
                                                           {u"1"_s, u"x"_s, u"y"_s, 9.0, 2}})
            QCOMPARE(s->failure(call, bad).state, u"22023"_s);
        // sstid 1 was never stored, so none of the refused calls inserted a row.
        QCOMPARE(s->count(u"select count(*) from tbl_sstt where sstid = '1'"_s), 0);

        // The search of the reference-lists window, as it builds its text.
        QCOMPARE(s->count(u"select count(*) from (select * from tbl_sstt where (sstt like '%شیر%' or sstid like '%شیر%')"
                          "and  noe like'%عموم%'order by noe) as q"_s),
                 0);
        // The first search finds nothing because the updated identifier's noe no longer matches.
        // This one finds the other identifier, even though the text has no space before "and" or
        // "order", as the window builds it.
        QCOMPARE(s->count(u"select count(*) from (select * from tbl_sstt where (sstt like '%نان%' or sstid like '%نان%')"
                          "and  noe like'%عموم%'order by noe) as q"_s),
                 1);
    }

    void identifierRate()
    {
        const int id = s->value(u"insert into tbl_sstt (sstid, sstt, noe, vra, mal) values ('2710000000001', 'a', 'b', 9, true) returning id"_s).toInt();
        // sp_change_sheanse_vra sets vra and recomputes mal: 0 gives false and 10.5 gives true.
        s->run(u"select sp_change_sheanse_vra(?, ?)"_s, {id, 0});
        QCOMPARE(s->rows(u"select vra::text, mal from tbl_sstt where id = ?"_s, {id})[0], (QVariantList{u"0.0000"_s, false}));
        s->run(u"select sp_change_sheanse_vra(?, ?)"_s, {id, 10.5});
        QCOMPARE(s->rows(u"select vra::text, mal from tbl_sstt where id = ?"_s, {id})[0], (QVariantList{u"10.5000"_s, true}));
        // A missing id gives P0002 and a negative rate gives 22023.
        QCOMPARE(s->failure(u"select sp_change_sheanse_vra(?, ?)"_s, {999999, 9}).state, u"P0002"_s);
        QCOMPARE(s->failure(u"select sp_change_sheanse_vra(?, ?)"_s, {id, -1}).state, u"22023"_s);
    }

    void searchTextOfAGoodsId_data()
    {
        // typed is a QVariant so that the null row can pass an invalid value.
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<QString>("searched");
        QTest::newRow("Latin digits") << QVariant(u"2710000138624"_s) << u"2710000138624"_s;
        // Persian and Arabic-Indic digits become Latin digits, and spaces and hyphens are dropped.
        QTest::newRow("Persian digits") << QVariant(u"۲۷۱۰۰۰۰۱۳۸۶۲۴"_s) << u"2710000138624"_s;
        QTest::newRow("Arabic-Indic digits") << QVariant(u"٢٧١٠"_s) << u"2710"_s;
        QTest::newRow("with separators") << QVariant(u" 2710-000 138624 "_s) << u"2710000138624"_s;
        // Input without digits, or null input, gives no digits. The result compares equal to
        // QString() whether it comes back null or empty.
        QTest::newRow("no digits") << QVariant(u"شیر"_s) << QString();
        QTest::newRow("null") << QVariant() << QString();
    }
    void searchTextOfAGoodsId()
    {
        QFETCH(QVariant, typed);
        QFETCH(QString, searched);
        // An invalid QVariant is bound as a typed null text.
        QCOMPARE(s->value(u"select dbo.f_fix_adad(?) as str"_s, {typed.isValid() ? typed : QVariant(QMetaType(QMetaType::QString))}).toString(),
                 searched);
    }

    void logStamp()
    {
        const int id = fixture::addInvoice(*s, fixture::addCompany(*s));
        // sp_log stamps the invoice with the current date and time.
        s->run(u"select sp_log(%1)"_s.arg(id));
        const auto row = s->rows(u"select tar_log, zaman_log, current_date from tbl_page_header where id = ?"_s, {id})[0];
        // current_date is read in the same row as the stamp, and tar_log must equal its solar
        // Hijri form.
        QCOMPARE(row[0].toString(), solar_hijri::format(row[2].toDate()));
        // zaman_log is eight characters long.
        QCOMPARE(row[1].toString().size(), qsizetype(8));
        // An id without an invoice fails with P0002.
        QCOMPARE(s->failure(u"select sp_log(?)"_s, {999999}).state, u"P0002"_s);
    }
};

QTEST_GUILESS_MAIN(TestReference)
#include "test_reference.moc"
