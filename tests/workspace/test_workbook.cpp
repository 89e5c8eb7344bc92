// The invoice workbook on real windows over the test database: the two formats' sheets and
// columns, a round trip into new invoices, keys that repeat or are empty, imports that stop,
// a workbook written by another program (openpyxl), hostile workbooks refused before anything
// is stored, and the plain export of the list.
#include "foundation/core/xlsx_reader.h"
#include "foundation/core/xlsx_writer.h"
#include "tests/database/invoice_fixture.h"
#include "tests/workspace/main_window_fixture.h"

#include <QProcess>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using main_fixture::Program;

namespace {

// The workbook's columns in order; "+" marks a field of the full format only.
const QString kHeaderColumns =
    u"id sand_box ir_taxid tax_id ins_id inp_id inty_id tob_id tinb bid bpc tarikh inf_shomare inf_sharh +inno "
    "inf_coname tprdis tdis tadis tvam +todam tbill setm_id cap insp +sbc +bbc +bpn +scln +cdcn +cdcd +scc +tonw "
    "+tocv +torv +crn +billid +tvop +Tax17 +pey_iinn +pey_acn +pey_trmn +pey_trn +pey_pcn +pey_pid +pey_pdt +pey_pv"_s;
const QString kLineColumns = u"header_id inf_item sstid sstt am mu_id fee prdis dis vra adis vam tsstam +cfee +cut_id "
                             "+exr +odt +odr +odam +olt +olam +consfee +spro +bros +tcpbs +cop +vop +bsrn +nw +ssrv "
                             "+sscv"_s;
const QStringList kSheetNames{u"header اطلاعات صورت"_s, u"body اقلام صورت"_s, u"ins نوع"_s,
                              u"status وضعیت"_s, u"الگو inp"_s, u"setm روش تسویه"_s,
                              u"inty نوع استعلام"_s, u"tob  نوع شخص"_s, u"cut  ارزها"_s,
                              u"واحد ها mu"_s};

QStringList columns(const QString& fieldList, bool full)
{
    QStringList out;
    for (const QString& c : fieldList.split(u' ')) {
        if (!c.startsWith(u'+'))
            out << c;
        else if (full)
            out << c.mid(1);
    }
    return out;
}

QString python()
{
    // Debian's own interpreter, where python3-openpyxl is installed.
    return QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
}

} // namespace

class TestWorkbook : public QObject {
    Q_OBJECT

    QString db;
    std::unique_ptr<PgSession> s;
    QTemporaryDir files;
    QList<QUrl> urls;
    int co = 0;

    // An invoice of two lines with every workbook field of the header and its lines set to a
    // value of its own; `n` tells invoices apart.
    int richInvoice(int n)
    {
        const int id = fixture::addInvoice(*s, co);
        QStringList sets;
        for (const QString& c : columns(kHeaderColumns, true))
            if (!QStringList{u"id"_s, u"sand_box"_s, u"ins_id"_s, u"inp_id"_s, u"inty_id"_s, u"tob_id"_s,
                             u"setm_id"_s, u"tarikh"_s, u"inf_sharh"_s}
                     .contains(c))
                sets << u"%1 = '%1-'||id"_s.arg(c);
        s->run(u"update tbl_page_header set sand_box = true, ins_id = ?, inp_id = ?, inty_id = ?, tob_id = ?, "
               "setm_id = ?, tarikh = ?, inf_sharh = ?, "_s +
                   sets.join(u", "_s) + u" where id = ?"_s,
               {2, 3, 2, 1, 2 + n, u"1403/0%1/1%1"_s.arg(n), u"شرح «%1» 'ويژه'; drop table tbl_page_body; --"_s.arg(n),
                id});
        sets.clear();
        for (const QString& c : columns(kLineColumns, true))
            if (c != u"header_id"_s && c != u"cut_id"_s)
                sets << u"%1 = '%1-'||id"_s.arg(c);
        s->run(u"update tbl_page_body set cut_id = ?, "_s + sets.join(u", "_s) + u" where header_id = ?"_s, {n, id});
        return id;
    }
    // The invoice's values of these columns, as text.
    QVariantList headerValues(int id, const QStringList& cols)
    {
        QStringList sel;
        for (const QString& c : cols)
            sel << c + u"::text"_s;
        return s->rows(u"select "_s + sel.join(u", "_s) + u" from tbl_page_header where id = ?"_s, {id}).value(0);
    }
    QList<QVariantList> lineValues(int header, const QStringList& cols)
    {
        QStringList sel;
        for (const QString& c : cols)
            sel << c + u"::text"_s;
        return s->rows(u"select "_s + sel.join(u", "_s) + u" from tbl_page_body where header_id = ? order by id"_s,
                       {header});
    }
    QList<int> headerIds()
    {
        QList<int> ids;
        for (const auto& r : s->rows(u"select id from tbl_page_header order by id"_s))
            ids << r[0].toInt();
        return ids;
    }
    int headerCount() { return s->count(u"select count(*) from tbl_page_header"_s); }
    int lineCount() { return s->count(u"select count(*) from tbl_page_body"_s); }

    bool start(Program& prog)
    {
        prog.start();
        if (!prog.ui->errors.isEmpty() || !prog.p->con.connected())
            return false;
        prog.p->setLauncher(std::make_unique<RecordingLauncher>(&urls));
        prog.ui->clear();
        return true;
    }
    // Writes the ticked invoices through the command; the file it wrote.
    QString writeBook(Program& prog, const QList<int>& ids, bool full, const QString& name)
    {
        prog.select(ids);
        prog.ui->clear();
        prog.ui->answers = {true, full};
        prog.ui->fileAnswers = {files.filePath(name)};
        prog.trigger(u"dxBarButton3"_s);
        return files.filePath(name) + u".xlsx"_s;
    }
    void readBook(Program& prog, const QString& file)
    {
        prog.ui->clear();
        prog.ui->answers = {true};
        prog.ui->fileAnswers = {file};
        prog.trigger(u"dxBarButton4"_s);
    }
    // Every notice and error box the last command showed.
    static QString shown(const Program& prog)
    {
        QStringList all = prog.ui->errors;
        for (const auto& n : prog.ui->notices)
            all << n.msg;
        return all.join(u'\n');
    }
    // A workbook in the invoice layout: the first row of each sheet names its columns; the
    // labels row repeats the names.
    QString book(const QString& name, const QList<QStringList>& headerRows, const QList<QStringList>& lineRows)
    {
        const QString file = files.filePath(name);
        XlsxWriter w(file, files.path());
        for (int sheet = 0; sheet < 2; ++sheet) {
            const QList<QStringList>* rows = sheet == 0 ? &headerRows : &lineRows;
            lxw_worksheet* ws = w.addSheet(kSheetNames[sheet]);
            for (int r = 0; r < rows->size(); ++r)
                for (int c = 0; c < (*rows)[r].size(); ++c) {
                    XlsxWriter::writeText(ws, r == 0 ? 0 : r + 1, c, (*rows)[r][c]);
                    if (r == 0)
                        XlsxWriter::writeText(ws, 1, c, (*rows)[r][c]);
                }
        }
        w.commit();
        return file;
    }
    static xlsx::Workbook load(const QString& file)
    {
        xlsx::Workbook wb;
        QString err;
        if (!wb.load(file, &err))
            qWarning("%s", qPrintable(err));
        return wb;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(files.isValid());
        QString err;
        s = PgSession::onNewDatabase(u"workbook"_s, &err, &db);
        QVERIFY2(s, qPrintable(err));
        QDir().mkpath(app_paths::dataDir());
    }
    void init()
    {
        urls.clear();
        s->run(u"delete from tbl_page_body"_s);
        s->run(u"delete from tbl_page_header"_s);
        s->run(u"delete from tbl_sherkat"_s);
        co = fixture::addCompany(*s);
        main_fixture::storeLogin(db);
    }

    // The commands are in the submenu and enabled.
    void commandsEnabled()
    {
        Program prog;
        QVERIFY(start(prog));
        const QList<QAction*> menu = prog.w->findChild<QMenu*>(u"m_amaliat"_s)->actions();
        for (const QString& name : {u"dxBarButton3"_s, u"dxBarButton4"_s, u"b_g_excell"_s}) {
            QVERIFY2(prog.action(name)->isEnabled(), qPrintable(name));
            QVERIFY(menu.contains(prog.action(name)));
        }
    }

    // Ten sheets; the header and line sheets hold the fields of the chosen format in field
    // order, names in row 0 and labels in row 1; the reference sheets list the code tables.
    void sheetsAndColumns_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("headerColumns");
        QTest::addColumn<int>("lineColumns");
        QTest::newRow("basic") << false << 23 << 13;
        QTest::newRow("full") << true << 47 << 31;
    }
    void sheetsAndColumns()
    {
        QFETCH(bool, full);
        QFETCH(int, headerColumns);
        QFETCH(int, lineColumns);
        const int a = richInvoice(1);
        Program prog;
        QVERIFY(start(prog));
        const QString file = writeBook(prog, {a}, full, u"cols"_s);
        QVERIFY2(prog.ui->errors.isEmpty() && prog.ui->notices.isEmpty(), qPrintable(shown(prog)));
        QCOMPARE(prog.ui->questions,
                 (QStringList{u"آیا دیتا به اکسل ارسال شود؟\r تعداد رکورد  1"_s, u"آیا فرمت کامل ساخته شود ؟"_s}));
        QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(file)});

        const xlsx::Workbook wb = load(file);
        QStringList names;
        for (const auto& sh : wb.sheets())
            names << sh.name;
        QCOMPARE(names, kSheetNames);

        const xlsx::Sheet& h = wb.sheets()[0];
        const xlsx::Sheet& b = wb.sheets()[1];
        QCOMPARE(h.lastCol() + 1, headerColumns);
        QCOMPARE(b.lastCol() + 1, lineColumns);
        QStringList got;
        for (int c = 0; c <= h.lastCol(); ++c)
            got << h.text(0, c);
        QCOMPARE(got, columns(kHeaderColumns, full));
        got.clear();
        for (int c = 0; c <= b.lastCol(); ++c)
            got << b.text(0, c);
        QCOMPARE(got, columns(kLineColumns, full));
        QCOMPARE(h.text(1, 0), u"شاخص فاکتور"_s);
        QCOMPARE(h.text(1, 7), u"tob_id  نوع شخص خریدار"_s);
        QCOMPARE(b.text(1, 5), u"mu_id واحد "_s);
        QCOMPARE(h.text(2, 0), QString::number(a));
        QCOMPARE(h.text(2, 1), u"True"_s);
        QCOMPARE(h.lastRow(), 2);
        QCOMPARE(b.lastRow(), 3);
        QCOMPARE(b.text(2, 0), QString::number(a));

        // Code in column 0, text in column 1; the currencies by their unit text.
        const xlsx::Sheet& cut = wb.sheets()[8];
        QCOMPARE(cut.text(0, 0), u" cut "_s);
        QCOMPARE(cut.text(0, 1), u" نام ارز"_s);
        const auto arz = s->rows(u"select yeka, namer || '=' || keshvar from tbl_arz_codes"_s);
        QCOMPARE(cut.lastRow(), arz.size());
        QCOMPARE(cut.text(1, 0), arz[0][0].toString());
        QCOMPARE(cut.text(1, 1), arz[0][1].toString());
        const xlsx::Sheet& ins = wb.sheets()[2];
        QCOMPARE(ins.text(0, 0), u" ins "_s);
        QCOMPARE(ins.lastRow(), s->count(u"select count(*) from tbl_ins"_s));
        QCOMPARE(wb.sheets()[9].text(0, 1), u" واحد"_s);
    }

    // Written and read back: new invoices with new ids, the included fields' values, the lines
    // under the right invoice, the list's company; an invoice without lines adds no line row,
    // and the line rows run on without a gap. Fields left out of the basic format keep the
    // new-record defaults.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("basic") << false;
        QTest::newRow("full") << true;
    }
    void roundTrip()
    {
        QFETCH(bool, full);
        const int a = richInvoice(1), b = richInvoice(2), c = richInvoice(3);
        s->run(u"delete from tbl_page_body where header_id = ?"_s, {c});
        Program prog;
        QVERIFY(start(prog));
        const QString file = writeBook(prog, {a, c, b}, full, u"trip"_s);
        QVERIFY2(prog.ui->errors.isEmpty() && prog.ui->notices.isEmpty(), qPrintable(shown(prog)));
        {
            const xlsx::Workbook wb = load(file);
            const xlsx::Sheet& lines = wb.sheets()[1];
            QCOMPARE(lines.lastRow(), 5);
            QStringList keys;
            for (int r = 2; r <= 5; ++r)
                keys << lines.text(r, 0);
            const QString sa = QString::number(a), sb = QString::number(b);
            QCOMPARE(keys, (QStringList{sa, sa, sb, sb}));
        }

        readBook(prog, file);
        QVERIFY2(prog.ui->errors.isEmpty() && prog.ui->notices.isEmpty(), qPrintable(shown(prog)));
        QCOMPARE(prog.ui->questions, QStringList{u"آيا عمليات انجام شود؟"_s});
        const QList<int> ids = headerIds();
        QCOMPARE(ids.size(), 6);
        const QList<int> made = ids.mid(3);
        QVERIFY(made[0] > qMax(a, qMax(b, c)));

        QStringList hcols = columns(kHeaderColumns, full);
        hcols.removeOne(u"id"_s);
        QStringList lcols = columns(kLineColumns, full);
        lcols.removeOne(u"header_id"_s);
        // The invoices go in the list's order, whatever order they were ticked in.
        const QList<int> sources{a, b, c};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(headerValues(made[i], hcols), headerValues(sources[i], hcols));
            QCOMPARE(lineValues(made[i], lcols), lineValues(sources[i], lcols));
            QCOMPARE(headerValues(made[i], {u"sherkat_id"_s, u"status_id"_s, u"tree_id"_s}),
                     (QVariantList{QString::number(co), u"0"_s, QString::number(made[i])}));
        }
        QCOMPARE(lineValues(made[2], lcols).size(), 0);
        const QVariantList defaults = headerValues(made[0], {u"todam"_s, u"sbc"_s, u"tax17"_s});
        if (full)
            QCOMPARE(defaults, headerValues(a, {u"todam"_s, u"sbc"_s, u"tax17"_s}));
        else
            QCOMPARE(defaults, (QVariantList{u"0"_s, QVariant(), QVariant()}));

        // The new invoices join the list as they were added; it is not queried again.
        QCOMPARE(prog.table()->shownRowCount(), 6);
        QCOMPARE(prog.header()->state(), Dataset::State::Browse);
    }

    // A workbook written from sent invoices carries their tax ids: read back, the import says
    // how many of the new invoices carry a tax id that has already gone out (the send refuses them).
    void taxIdsAlreadySent()
    {
        const int enqueued = richInvoice(1), accepted = richInvoice(2), fresh = richInvoice(3);
        s->run(u"update tbl_page_header set status_id = 5 where id = ?"_s, {enqueued});
        s->run(u"update tbl_page_header set status_id = 1 where id = ?"_s, {accepted});
        Program prog;
        QVERIFY(start(prog));
        const QString file = writeBook(prog, {enqueued, accepted, fresh}, false, u"sent"_s);
        readBook(prog, file);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(shown(prog)));
        QCOMPARE(headerIds().size(), 6);
        QCOMPARE(prog.ui->notices.size(), 1);
        QVERIFY2(prog.ui->notices.first().msg.startsWith(u"2 برگه از برگه های فراخوانی شده شناسه مالیاتی"_s),
                 qPrintable(shown(prog)));
    }

    // Rows with the same key each get the lines of that key; an empty key skips its row and
    // the lines that name it; a line whose key has no header goes nowhere. Columns are matched
    // to fields whatever their letter case; fields the workbook never carries (status,
    // company) are passed over; empty cells keep the new-record defaults; a value that reads
    // like SQL is stored as it stands.
    void keysAndDefaults()
    {
        const QString sqlText = u"x'); delete from tbl_page_header; --"_s;
        const QString file =
            book(u"keys.xlsx"_s,
                 {{u"id"_s, u"INF_SHOMARE"_s, u"inf_sharh"_s, u"status_id"_s, u"sherkat_id"_s, u"inp_id"_s, u"tax17"_s},
                  {u"7"_s, u"A"_s, sqlText, u"4"_s, u"999"_s, QString(), u"17"_s},
                  {QString(), u"B"_s},
                  {u"7"_s, u"C"_s, QString(), QString(), QString(), u"2"_s},
                  {u"9"_s, u"D"_s}},
                 {{u"header_id"_s, u"inf_item"_s, u"AM"_s, u"fee"_s},
                  {u"7"_s, u"L1"_s, QString(), u"10"_s},
                  {QString(), u"Lx"_s, u"1"_s},
                  {u"7"_s, u"L2"_s, u"5"_s},
                  {u"8"_s, u"L3"_s},
                  {u"9"_s, u"L4"_s}});
        Program prog;
        QVERIFY(start(prog));
        readBook(prog, file);
        QVERIFY2(prog.ui->errors.isEmpty() && prog.ui->notices.isEmpty(), qPrintable(shown(prog)));
        const QList<int> ids = headerIds();
        QCOMPARE(ids.size(), 3);
        const QStringList h{u"inf_shomare"_s, u"inf_sharh"_s, u"status_id"_s, u"sherkat_id"_s, u"inp_id"_s, u"tax17"_s};
        const QString company = QString::number(co);
        QCOMPARE(headerValues(ids[0], h),
                 (QVariantList{u"A"_s, sqlText, u"0"_s, company, u"1"_s, u"17"_s}));
        QCOMPARE(headerValues(ids[1], h), (QVariantList{u"C"_s, QVariant(), u"0"_s, company, u"2"_s, QVariant()}));
        QCOMPARE(headerValues(ids[2], h), (QVariantList{u"D"_s, QVariant(), u"0"_s, company, u"1"_s, QVariant()}));
        const QStringList l{u"inf_item"_s, u"am"_s, u"fee"_s, u"mu_id"_s};
        const QList<QVariantList> seven{{u"L1"_s, u"1"_s, u"10"_s, u"1627"_s}, {u"L2"_s, u"5"_s, u"1"_s, u"1627"_s}};
        QCOMPARE(lineValues(ids[0], l), seven);
        QCOMPARE(lineValues(ids[1], l), seven);
        QCOMPARE(lineValues(ids[2], l), (QList<QVariantList>{{u"L4"_s, u"1"_s, u"1"_s, u"1627"_s}}));
        QCOMPARE(lineCount(), 5);
    }

    // A column that names no field, a value its field cannot take, or a line the database
    // refuses stops the import with a message that says where; the invoices stored before it
    // stay with their lines, and nothing of the failing invoice (its header included) or after
    // it is stored.
    void importStops_data()
    {
        QTest::addColumn<QList<QStringList>>("headers");
        QTest::addColumn<QList<QStringList>>("lines");
        QTest::addColumn<QString>("refusal"); // a check the line table gets for the case
        QTest::addColumn<int>("headersKept");
        QTest::addColumn<int>("linesKept");
        QTest::addColumn<QStringList>("message");
        const QList<QStringList> lines{{u"header_id"_s, u"inf_item"_s}, {u"1"_s, u"L1"_s}, {u"2"_s, u"L2"_s}};
        const QList<QStringList> three{{u"id"_s, u"inf_shomare"_s}, {u"1"_s, u"A"_s}, {u"2"_s, u"B"_s}, {u"3"_s, u"C"_s}};
        QTest::newRow("unknown header column")
            << QList<QStringList>{{u"id"_s, u"inf_shomare"_s, u"no_such_field"_s}, {u"1"_s, u"A"_s}, {u"2"_s, u"B"_s}}
            << lines << QString() << 0 << 0 << QStringList{u"C"_s, u"no_such_field"_s, u"header اطلاعات صورت"_s};
        QTest::newRow("unknown line column")
            << QList<QStringList>{{u"id"_s, u"inf_shomare"_s}, {u"1"_s, u"A"_s}, {u"2"_s, u"B"_s}}
            << QList<QStringList>{{u"header_id"_s, u"inf_item"_s, u"colour"_s}, {u"1"_s, u"L1"_s}} << QString()
            << 0 << 0 << QStringList{u"colour"_s, u"body اقلام صورت"_s};
        QTest::newRow("value the field cannot take")
            << QList<QStringList>{{u"id"_s, u"inp_id"_s}, {u"1"_s, u"2"_s}, {u"2"_s, u"دو"_s}, {u"3"_s, u"1"_s}}
            << lines << QString() << 1 << 1 << QStringList{u"ردیف 4 ستون B"_s, u"inp_id"_s, u"دو"_s};
        QTest::newRow("text too long for its field")
            << QList<QStringList>{{u"id"_s, u"tarikh"_s}, {u"1"_s, u"1403/01/01"_s}, {u"2"_s, u"1403/01/01/02"_s}}
            << lines << QString() << 1 << 1 << QStringList{u"ردیف 4 ستون B"_s, u"tarikh"_s};
        QTest::newRow("line value the field cannot take")
            << three
            << QList<QStringList>{{u"header_id"_s, u"inf_item"_s, u"cut_id"_s},
                                  {u"1"_s, u"L1"_s, u"1"_s},
                                  {u"1"_s, u"L2"_s},
                                  {u"2"_s, u"L3"_s},
                                  {u"2"_s, u"L4"_s, u"دو"_s},
                                  {u"3"_s, u"L5"_s}}
            << QString() << 1 << 2 << QStringList{u"ردیف 6 ستون C"_s, u"cut_id"_s, u"body اقلام صورت"_s};
        QTest::newRow("line the database refuses")
            << three
            << QList<QStringList>{{u"header_id"_s, u"inf_item"_s},
                                  {u"1"_s, u"L1"_s},
                                  {u"2"_s, u"L2"_s},
                                  {u"2"_s, u"refused"_s},
                                  {u"3"_s, u"L3"_s}}
            << u"inf_item <> 'refused'"_s << 1 << 1 << QStringList{u"import_refusal"_s};
    }
    void importStops()
    {
        QFETCH(QList<QStringList>, headers);
        QFETCH(QList<QStringList>, lines);
        QFETCH(QString, refusal);
        QFETCH(int, headersKept);
        QFETCH(int, linesKept);
        QFETCH(QStringList, message);
        const QString file = book(u"stops.xlsx"_s, headers, lines);
        if (!refusal.isEmpty())
            s->run(u"alter table tbl_page_body add constraint import_refusal check ("_s + refusal + u')');
        const auto dropRefusal = qScopeGuard(
            [&] { s->run(u"alter table tbl_page_body drop constraint if exists import_refusal"_s); });
        Program prog;
        QVERIFY(start(prog));
        readBook(prog, file);
        QCOMPARE(headerCount(), headersKept);
        QCOMPARE(lineCount(), linesKept);
        const QString msg = shown(prog);
        for (const QString& part : message)
            QVERIFY2(msg.contains(part), qPrintable(msg));
        // Nothing half-made is left in the list or the lines.
        QCOMPARE(prog.header()->state(), Dataset::State::Browse);
        QCOMPARE(prog.d->tbl_page_body->state(), Dataset::State::Browse);
        QCOMPARE(prog.table()->shownRowCount(), headersKept);
    }

    // A workbook written by openpyxl: numbers and Booleans in cells of their own types, shared
    // strings, fewer sheets than ten, keys as numbers.
    void readsOpenpyxlWorkbook()
    {
        const QString file = files.filePath(u"openpyxl.xlsx"_s);
        QProcess py;
        py.start(python(), {qEnvironmentVariable("TAVRIX_SOURCE_DIR") + u"/tests/workspace/workbook_samples.py"_s,
                            u"openpyxl"_s, file});
        QVERIFY2(py.waitForFinished(120000) && py.exitCode() == 0,
                 qPrintable(u"python3-openpyxl is needed: "_s + QString::fromUtf8(py.readAllStandardError())));
        Program prog;
        QVERIFY(start(prog));
        readBook(prog, file);
        QVERIFY2(prog.ui->errors.isEmpty() && prog.ui->notices.isEmpty(), qPrintable(shown(prog)));
        const QList<int> ids = headerIds();
        QCOMPARE(ids.size(), 2);
        const QStringList h{u"sand_box"_s, u"tarikh"_s, u"inf_shomare"_s, u"tinb"_s,
                            u"tprdis"_s, u"inp_id"_s, u"tax17"_s, u"inf_sharh"_s};
        QCOMPARE(headerValues(ids[0], h), (QVariantList{u"true"_s, u"1403/02/01"_s, u"X-1"_s, u"14000000001"_s,
                                                        u"2500.5"_s, u"2"_s, u"0.25"_s, u"یک ويژه"_s}));
        QCOMPARE(headerValues(ids[1], h), (QVariantList{u"false"_s, u"1403/02/02"_s, u"7"_s, QVariant(), u"12"_s,
                                                        u"1"_s, QVariant(), QVariant()}));
        const QStringList l{u"inf_item"_s, u"am"_s, u"fee"_s, u"vra"_s, u"mu_id"_s};
        QCOMPARE(lineValues(ids[0], l), (QList<QVariantList>{{u"کالا"_s, u"3"_s, u"1000"_s, u"10"_s, u"1627"_s},
                                                             {u"خدمت"_s, u"1.5"_s, u"250.75"_s, u"9"_s, u"1628"_s}}));
        QCOMPARE(lineValues(ids[1], l), (QList<QVariantList>{{u"دیگر"_s, u"2"_s, u"5"_s, u"0"_s, u"1627"_s}}));
    }

    // Spoilt workbooks are refused with a message before anything is stored.
    void hostileWorkbooks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("entry expanding past the bound") << u"bomb"_s << u"از اندازه مجاز بزرگتر است"_s;
        QTest::newRow("broken XML part") << u"broken"_s << u"آسیب دیده است"_s;
        QTest::newRow("external entity") << u"entity"_s << u"آسیب دیده است"_s;
        QTest::newRow("path climbing out of the archive") << u"climb"_s << u"بیرون از خود"_s;
        QTest::newRow("row past the sheet's last") << u"lastrow"_s << u"از آخرین ردیف کاربرگ"_s;
        QTest::newRow("cell text past a cell's length") << u"longtext"_s << u"32767"_s;
    }
    void hostileWorkbooks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString good = book(u"good.xlsx"_s, {{u"id"_s, u"inf_shomare"_s}, {u"1"_s, u"A"_s}, {u"2"_s, u"B"_s}},
                                  {{u"header_id"_s, u"inf_item"_s}, {u"1"_s, u"L1"_s}});
        const QString file = files.filePath(kind + u".xlsx"_s);
        QProcess py;
        py.start(python(), {qEnvironmentVariable("TAVRIX_SOURCE_DIR") + u"/tests/workspace/workbook_samples.py"_s,
                            kind, good, file});
        QVERIFY2(py.waitForFinished(300000) && py.exitCode() == 0, py.readAllStandardError().constData());
        Program prog;
        QVERIFY(start(prog));
        readBook(prog, file);
        QVERIFY2(prog.ui->lastNotice().contains(message) && prog.ui->lastNotice().contains(file),
                 qPrintable(shown(prog)));
        QCOMPARE(headerCount(), 0);
        QCOMPARE(lineCount(), 0);
        QCOMPARE(prog.table()->shownRowCount(), 0);
        // The sound workbook it was made from is read.
        readBook(prog, good);
        QCOMPARE(headerCount(), 2);
    }

    // No selection, No, or no file name end the writing before anything is written.
    void writeEndsEarly()
    {
        const int a = fixture::addInvoice(*s, co);
        Program prog;
        QVERIFY(start(prog));
        prog.table()->clearSelection();
        prog.ui->clear();
        prog.trigger(u"dxBarButton3"_s);
        QVERIFY(prog.noticed(u"حداقل يک رکورد براي درخواست انتخاب کنيد"_s));

        prog.select({a});
        prog.ui->clear();
        prog.ui->answers = {false};
        prog.ui->fileAnswers = {files.filePath(u"no"_s)};
        prog.trigger(u"dxBarButton3"_s);
        QCOMPARE(prog.ui->questions.size(), 1);
        QVERIFY(!QFile::exists(files.filePath(u"no.xlsx"_s)));

        prog.ui->clear();
        prog.ui->answers = {true, true};
        prog.ui->fileAnswers.clear();
        prog.trigger(u"dxBarButton3"_s);
        QVERIFY(prog.noticed(u"فایل انتخاب نشده است"_s));
        QCOMPARE(prog.ui->questions.size(), 1);
        QVERIFY(urls.isEmpty());

        // An invoice without lines leaves the line sheet empty, its headings too.
        s->run(u"delete from tbl_page_body"_s);
        prog.trigger(u"b_refresh"_s);
        const xlsx::Workbook wb = load(writeBook(prog, {a}, false, u"nolines"_s));
        QCOMPARE(wb.sheets().size(), 10);
        QCOMPARE(wb.sheets()[1].lastRow(), -1);
        QCOMPARE(wb.sheets()[0].lastRow(), 2);
    }

    // The list as the grid shows it goes to temp/grep.xlsx, replaced at each export, and is
    // opened.
    void exportsList()
    {
        const int a = fixture::addInvoice(*s, co), b = fixture::addInvoice(*s, co);
        Program prog;
        QVERIFY(start(prog));
        const QString file = Tpatern::tempdir() + u"grep.xlsx"_s;
        QFile::remove(file);
        prog.trigger(u"b_g_excell"_s);
        QVERIFY2(prog.ui->errors.isEmpty() && prog.ui->notices.isEmpty(), qPrintable(shown(prog)));
        QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(file)});
        QCOMPARE(load(file).sheets().value(0).lastRow(), 2);

        s->run(u"delete from tbl_page_header where id = ?"_s, {b});
        prog.trigger(u"b_refresh"_s);
        prog.trigger(u"b_g_excell"_s);
        QCOMPARE(load(file).sheets().value(0).lastRow(), 1);
        QCOMPARE(prog.listed(), QList<int>{a});
    }
};

TAVRIX_TEST_MAIN(TestWorkbook)
#include "test_workbook.moc"
