// The reference-lists window on real windows over the test database: opening it from the main
// window, the identifier search, the rate change over ticked rows, the workbook export and
// import, the download of the general list from a local HTTP server, copying an identifier
// into the current line, the clear and reference-row commands and the links.
#include "foundation/core/xlsx_reader.h"
#include "foundation/core/xlsx_writer.h"
#include "foundation/data_grid.h"
#include "foundation/guard.h"
#include "tests/support/recording_launcher.h"
#include "tests/database/invoice_fixture.h"
#include "tests/workspace/main_window_fixture.h"
#include "workspace/u_ref.h"
#include "workspace/u_ref_open.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

using namespace Qt::StringLiterals;
using main_fixture::Program;

namespace {

// A one-route HTTP server on loopback: every request gets the answer the test set.
class HttpServer final : public QObject {
public:
    // Each answer decides the reply to every request: File sends 200 with the body and its exact
    // Content-Length, NotFound sends 404 with a nine-byte body, and CutShort announces four times
    // the body's length but sends the body once and closes, so the client sees the connection end
    // early.
    enum class Answer { File,
                        NotFound,
                        CutShort };
    // Read when a request's headers are complete, so a test sets it before triggering the
    // download.
    Answer answer = Answer::File;
    // Used only by the File and CutShort answers; the 404 answer has its own fixed text.
    QByteArray body;
    // The request target of each answered request, in arrival order, so a test can check which
    // path was asked for and how many times.
    QStringList paths;

    HttpServer()
    {
        // No port is given, so the system picks a free loopback port; base() reads it back
        // afterwards.
        server.listen(QHostAddress::LocalHost);
        // One newConnection signal may stand for several queued connections, so the loop drains
        // them all.
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // The socket is the context of both connections, so the handlers go away with it,
                // and deleteLater frees it once the client hangs up.
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return u"http://127.0.0.1:%1/"_s.arg(server.serverPort()); }

private:
    // Bytes are gathered per socket until the blank line that ends the headers arrives, so a
    // request split over several reads gets one answer; any request body is ignored.
    void serve(QTcpSocket* s)
    {
        buffers[s] += s->readAll();
        if (!buffers[s].contains("\r\n\r\n"))
            return;
        // A request line such as "GET /a/b.xlsx HTTP/1.1" split on spaces has the path at index 1;
        // value() gives an empty array if the line has fewer parts.
        paths << QString::fromLatin1(buffers[s].split(' ').value(1));
        // The buffer is dropped once the headers are read, so no entry outlives the answered
        // request.
        buffers.remove(s);
        switch (answer) {
        case Answer::File:
            // With the 20000-byte body the tests use, the header reads Content-Length: 20000 and
            // the whole body follows.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
                     "Content-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
            break;
        case Answer::NotFound:
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            s->disconnectFromHost();
            break;
        case Answer::CutShort:
            // With a 20000-byte body this announces 80000 bytes, so the reply ends 60000 bytes
            // short.
            s->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                     QByteArray::number(body.size() * 4) + "\r\n\r\n" + body);
            // Pushes the partial reply out before the close, so the client receives the truncated
            // body rather than nothing.
            s->flush();
            s->disconnectFromHost();
            break;
        }
    }

    QTcpServer server;
    // Keyed by socket; an entry lives only until that socket's headers are complete.
    QHash<QTcpSocket*, QByteArray> buffers;
};

} // namespace

// One database is created for the whole run in initTestCase, and init resets its tables before
// every test, so each test starts from the same five identifiers.
class TestRef : public QObject {
    Q_OBJECT

    QString db;
    // The direct session on the test database, used to seed rows and to check what the program
    // stored.
    std::unique_ptr<PgSession> s;
    // Holds the workbooks the tests write and export; it is removed with the test object.
    QTemporaryDir files;
    // Filled by the recording launcher that open() installs, so links and files the program opens
    // are recorded instead of launched; init clears it.
    QList<QUrl> urls;

    // Five identifiers: Persian and Arabic letters, general and special types.
    void addIdentifiers()
    {
        // Four rows are goods and the service row is not; the first cake uses Persian letters and
        // the second Arabic ones; the three types containing "عمومی" (both cakes' first, the shirt
        // and the cheese) are the general ones the general-only search keeps; rates are 10, 10, 9,
        // 0 and 9.5.
        s->run(u"insert into tbl_sstt (sstid, mal, sstt, noe, vra) values "
               "('2720000000011', true, 'کیک شکلاتی', 'شناسه عمومی تولید داخل', 10), "
               "('2720000000028', true, 'كيك ساده', 'شناسه اختصاصی', 10), "
               "('2330000000035', true, 'پیراهن مردانه', 'عمومی وارداتی', 9), "
               "('2330000000042', false, 'خدمات 50% تخفیف', 'اختصاصی', 0), "
               "('2720000000059', true, 'پنیر', 'شناسه عمومی', 9.5)"_s);
    }
    // Looks up the database key of an identifier; toInt gives 0 when no row matches.
    int idOf(const QString& sstid) { return s->value(u"select id from tbl_sstt where sstid = ?"_s, {sstid}).toInt(); }

    // The program logged in, with the reference-lists window opened from the main window.
    Tfm_ref* open(Program& prog)
    {
        // A failed login or a missing connection returns null, as does a disabled menu command, so
        // callers fail on QVERIFY(f) instead of crashing.
        prog.start();
        if (!prog.ui->errors.isEmpty() || !prog.p->con.connected())
            return nullptr;
        // Installed before the window opens, so every link or file the window opens lands in urls.
        prog.p->setLauncher(std::make_unique<RecordingLauncher>(&urls));
        QAction* a = prog.action(u"dxBarButton2"_s);
        if (!a->isEnabled())
            return nullptr;
        a->trigger();
        // The triggered action sets the global window pointer, which is what the test gets back.
        return fm_ref;
    }
    // Reads the identifier of every shown row and sorts them, so comparisons do not depend on the
    // grid's order.
    static QStringList shown(Tfm_ref* f)
    {
        QStringList out;
        for (int r = 0; r < f->tssstt()->shownRowCount(); ++r)
            out << f->tssstt()->shownValue(r, u"sstid"_s).toString();
        out.sort();
        return out;
    }
    // Clears earlier ticks first, so afterwards exactly the given keys are selected; each key is
    // focused and then its row selected.
    static void tick(Tfm_ref* f, const QList<int>& ids)
    {
        f->tssstt()->clearSelection();
        for (int id : ids) {
            QVERIFY(f->tssstt()->focusKey(id));
            f->tssstt()->selectFocusedRow();
        }
    }
    // An empty search with general-only off, which lists all five identifiers.
    static void searchAll(Tfm_ref* f)
    {
        f->findChild<QLineEdit*>(u"e_ser"_s)->clear();
        f->findChild<QCheckBox*>(u"ch_amomomi"_s)->setChecked(false);
        QTest::mouseClick(f->findChild<QPushButton*>(u"b_search"_s), Qt::LeftButton);
    }
    // A workbook in the identifier layout with these rows after the headings.
    QString workbook(const QString& name, const QList<QStringList>& rows)
    {
        const QString file = files.filePath(name);
        XlsxWriter w(file, files.path());
        lxw_worksheet* ws = w.addSheet();
        const QStringList heads{u"id"_s, u"type"_s, u"Date"_s, u"RunDate"_s, u"ExpirationDate"_s,
                                u"SpecialOrGeneral"_s, u"TaxableOrFree"_s, u"Vat"_s, u"VatCustomPurposes"_s,
                                u"DescriptionOfID"_s};
        for (int c = 0; c < heads.size(); ++c)
            XlsxWriter::writeText(ws, 0, c, heads[c]);
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList& v = rows[r]; // id, type, vat, name
            XlsxWriter::writeText(ws, r + 1, 0, v[0]);
            XlsxWriter::writeText(ws, r + 1, 1, v[1]);
            bool num = false;
            // A rate that parses, such as "0.5", is stored as a number; "ده" or an empty string
            // fails to parse and is stored as text.
            const double d = v[2].toDouble(&num);
            if (num)
                XlsxWriter::writeNumber(ws, r + 1, 7, d);
            else
                XlsxWriter::writeText(ws, r + 1, 7, v[2]);
            XlsxWriter::writeText(ws, r + 1, 9, v[3]);
        }
        // The file only exists once committed; the path is returned for the picker answer.
        w.commit();
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(files.isValid());
        QString err;
        // Creates a fresh database named from "ref" and passes its actual name back in db, which
        // later messages include.
        s = PgSession::onNewDatabase(u"ref"_s, &err, &db);
        QVERIFY2(s, qPrintable(err));
        // Makes sure the program's data directory exists before any window is opened.
        QDir().mkpath(app_paths::dataDir());
    }
    void init()
    {
        // Each test starts with no recorded URLs, no invoices or companies, the five identifiers
        // and a stored login for the test database.
        urls.clear();
        s->run(u"delete from tbl_sstt"_s);
        s->run(u"delete from tbl_page_body"_s);
        s->run(u"delete from tbl_page_header"_s);
        s->run(u"delete from tbl_sherkat"_s);
        addIdentifiers();
        main_fixture::storeLogin(db);
    }

    // The main window's command opens the window on its lists: the code tables of the data
    // module and the first hundred identifiers.
    void opensFromMainWindow()
    {
        // Adds 120 more identifiers, X1 to X120, for 125 in all, so the grid's limit of 100 rows
        // shows.
        s->run(u"insert into tbl_sstt (sstid, sstt, noe, vra) select 'X' || g, 'n', 't', 0 "
               "from generate_series(1, 120) g"_s);
        Program prog;
        Tfm_ref* f = open(prog);
        QVERIFY(f);
        QVERIFY(f->isVisible());
        QCOMPARE(f->objectName(), u"Tfm_ref"_s);
        QCOMPARE(f->windowTitle(), u"رفرنسای سامانه"_s);
        const QStringList captions{u"موضوع ins"_s, u"cut_id ارز"_s, u"الگو inp"_s,
                                   u"نوع inty"_s, u"نوع طرف حساب tob"_s, u"واحد mu"_s,
                                   u"status وضعیت"_s, u"روش پرداخت setm"_s, u"کالا خدمات sstt ssttid"_s,
                                   u"نوع پرواز"_s, u"روش پرداخت pmt"_s};
        QTabWidget* pages = f->findChild<QTabWidget*>(u"page_ref"_s);
        QCOMPARE(pages->count(), captions.size());
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(pages->tabText(i), captions[i]);
        // 100 of the 125 rows are read.
        QCOMPARE(f->tssstt()->shownRowCount(), 100);
        QCOMPARE(f->tssstt()->visibleFields(), (QStringList{u"sstid"_s, u"noe"_s, u"mal"_s, u"sstt"_s, u"vra"_s}));
        QVERIFY(f->tssstt()->gridMode()); // the light mode until the full grid is ticked
        QVERIFY(prog.d->tbl_vahed->active());
        // The code tables are read in full; unit 1627 is among the reference rows, and
        // clearRowsAndLinks deletes and restores it.
        QVERIFY(prog.d->tbl_vahed->locate(u"id"_s, 1627));
        QCOMPARE(f->findChild<GridTableView*>(u"grid_vahed"_s)->shownRowCount(), prog.d->tbl_vahed->recordCount());
        QCOMPARE(f->findChild<GridTableView*>(u"grid_arz"_s)->visibleFields(),
                 (QStringList{u"id"_s, u"cod"_s, u"yeka"_s, u"namer"_s, u"keshvar"_s}));
        // Ticking the full-grid box only takes effect on refresh, which switches both the
        // identifier grid and the code-table grids out of the light mode.
        f->findChild<QCheckBox*>(u"ch_full"_s)->setChecked(true);
        f->findChild<QAction*>(u"b_refresh"_s)->trigger();
        QVERIFY(!f->tssstt()->gridMode());
        QVERIFY(!f->findChild<GridTableView*>(u"grid_vahed"_s)->gridMode());
        f->close();
        // The window is deleted through the event loop after closing, so the guarded pointer
        // clears only later; QTRY_VERIFY waits for it.
        QTRY_VERIFY(fm_ref.isNull());
    }

    // Persian and Arabic letters find both cake spellings; Persian digits match Latin ones; "_"
    // stands for one letter, so "پ_ر" matches "پیراهن" but not "پنیر", while "%" matches any run
    // and finds both; the quote text finds nothing and must raise no error.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("generalOnly");
        QTest::addColumn<QStringList>("expected");
        const QString cake1 = u"2720000000011"_s, cake2 = u"2720000000028"_s, shirt = u"2330000000035"_s,
                      service = u"2330000000042"_s, cheese = u"2720000000059"_s;
        QTest::newRow("empty lists all") << QString() << false << QStringList{shirt, service, cake1, cake2, cheese};
        QTest::newRow("empty, general only") << QString() << true << QStringList{shirt, cake1, cheese};
        QTest::newRow("Persian letters") << u"کیک"_s << false << QStringList{cake1, cake2};
        QTest::newRow("Arabic letters") << u"كيك"_s << false << QStringList{cake1, cake2};
        QTest::newRow("general only") << u"کیک"_s << true << QStringList{cake1};
        QTest::newRow("by identifier") << u"27200000000"_s << false << QStringList{cake1, cake2, cheese};
        QTest::newRow("Persian digits") << u"۲۷۲۰۰۰۰۰۰۰۰۱۱"_s << false << QStringList{cake1};
        QTest::newRow("underscore wildcard") << u"پ_ر"_s << false << QStringList{shirt};
        QTest::newRow("percent wildcard") << u"پ%ر"_s << false << QStringList{shirt, cheese};
        QTest::newRow("quote is text") << u"' or ''='"_s << false << QStringList{};
        QTest::newRow("nothing found") << u"ماشین"_s << false << QStringList{};
    }
    // Any error reported by the program fails the row, so a search text that broke the statement
    // would show up here, not just as an empty grid.
    void search()
    {
        QFETCH(QString, text);
        QFETCH(bool, generalOnly);
        QFETCH(QStringList, expected);
        Program prog;
        Tfm_ref* f = open(prog);
        QVERIFY(f);
        f->findChild<QLineEdit*>(u"e_ser"_s)->setText(text);
        f->findChild<QCheckBox*>(u"ch_amomomi"_s)->setChecked(generalOnly);
        QTest::mouseClick(f->findChild<QPushButton*>(u"b_search"_s), Qt::LeftButton);
        // Errors are joined into the failure message so a broken search reports the program's own
        // text.
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        expected.sort();
        QCOMPARE(shown(f), expected);
    }

    // The line-items window's way in: the identifier page, the text searched, general only off.
    void openForGoodsSearch()
    {
        Program prog;
        prog.start();
        QVERIFY(prog.p->con.connected());
        open_ref_goods_search(u"كيك"_s);
        Tfm_ref* f = fm_ref;
        QVERIFY(f);
        QVERIFY(f->isVisible());
        QCOMPARE(f->findChild<QTabWidget*>(u"page_ref"_s)->currentWidget(), f->findChild<QWidget*>(u"page_item"_s));
        // The Arabic spelling is kept as given and still finds both cakes.
        QCOMPARE(f->findChild<QLineEdit*>(u"e_ser"_s)->text(), u"كيك"_s);
        QVERIFY(!f->findChild<QCheckBox*>(u"ch_amomomi"_s)->isChecked());
        QCOMPARE(shown(f), (QStringList{u"2720000000011"_s, u"2720000000028"_s}));
        f->close();
    }

    // The rate goes to the ticked identifiers only; with none ticked and select-all refused
    // nothing changes.
    void rateChangeOnTickedRows()
    {
        // The answer queue is consumed in question order; one yes confirms the change.
        Program prog;
        Tfm_ref* f = open(prog);
        QVERIFY(f);
        searchAll(f);
        const int a = idOf(u"2720000000028"_s), b = idOf(u"2330000000042"_s);
        tick(f, {a, b});
        f->findChild<QDoubleSpinBox*>(u"e_change"_s)->setValue(7.5);
        prog.ui->answers = {true};
        QTest::mouseClick(f->findChild<QPushButton*>(u"cxButton2"_s), Qt::LeftButton);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(prog.ui->questions.size(), 1);
        // The question carries the new rate after a line break and ends with the number of ticked
        // rows, here 2.
        QVERIFY(prog.ui->questions[0].startsWith(u"شناسه های انتخاب شده با درصد جاری جایگذاری شود \r7.5"_s));
        QVERIFY(prog.ui->questions[0].endsWith(u"2"_s));
        QVERIFY(prog.noticed(u"انجام شد"_s));
        const auto rows = s->rows(u"select sstid, vra::text, mal from tbl_sstt order by sstid"_s);
        QHash<QString, QString> rates;
        for (const auto& r : rows)
            rates[r[0].toString()] = r[1].toString() + u' ' + (r[2].toBool() ? u"mal"_s : u"-"_s);
        QCOMPARE(rates[u"2720000000028"_s], u"7.5000 mal"_s);
        // The service row was stored with mal false and now reads mal, so the change also marks
        // the ticked rows as goods.
        QCOMPARE(rates[u"2330000000042"_s], u"7.5000 mal"_s);
        QCOMPARE(rates[u"2720000000011"_s], u"10.0000 mal"_s);
        QCOMPARE(rates[u"2720000000059"_s], u"9.5000 mal"_s);
        // The grid was read again.
        QVERIFY(f->tssstt()->focusKey(a));
        QCOMPARE(f->tbl_sstt->field(u"vra"_s).asString(), u"7.5"_s);

        // With nothing ticked the button offers to select all; answering no ends with a notice,
        // and the count of rows at 7.5 stays at the two changed before.
        f->tssstt()->clearSelection();
        prog.ui->questions.clear();
        prog.ui->answers = {false};
        QTest::mouseClick(f->findChild<QPushButton*>(u"cxButton2"_s), Qt::LeftButton);
        QCOMPARE(prog.ui->questions, QStringList{u"آیا همه رکورد ها انتخاب شود ؟"_s});
        QVERIFY(prog.noticed(u"حداقل يک رکورد براي درخواست انتخاب کنيد"_s));
        QCOMPARE(s->count(u"select count(*) from tbl_sstt where vra = 7.5"_s), 2);
    }

    // Two ticked identifiers that are not the first rows go out, and the workbook read back
    // stores the same identifiers, names, types and rates.
    void exportThenImport()
    {
        // The shirt and cheese are not the first rows shown, so the export must follow the ticks
        // and not simply take the top rows.
        Program prog;
        Tfm_ref* f = open(prog);
        QVERIFY(f);
        searchAll(f);
        const QString shirt = u"2330000000035"_s, cheese = u"2720000000059"_s;
        tick(f, {idOf(shirt), idOf(cheese)});
        // Taken before the export so the round trip can be compared field by field.
        const auto before = s->rows(u"select sstid, sstt, noe, vra::text from tbl_sstt where sstid in (?, ?) "
                                    "order by sstid"_s,
                                    {shirt, cheese});
        // The picker answer has no extension; the export appends ".xlsx", which is the file the
        // launcher is expected to open.
        const QString file = files.filePath(u"ids"_s);
        prog.ui->answers = {true};
        prog.ui->fileAnswers = {file};
        f->findChild<QAction*>(u"dxBarButton10"_s)->trigger();
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(prog.ui->questions, QStringList{u"آیا دیتا به اکسل ارسال شود؟\r تعداد رکورد  2"_s});
        const QString written = file + u".xlsx"_s;
        QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(written)});

        xlsx::Workbook wb;
        QString err;
        QVERIFY2(wb.load(written, &err), qPrintable(err));
        // The workbook holds ten sheets; only the first, the identifier sheet, is checked.
        QCOMPARE(wb.sheets().size(), 10);
        const xlsx::Sheet& sh = wb.sheets()[0];
        QCOMPARE(sh.text(0, 0), u"id"_s);
        QCOMPARE(sh.text(0, 9), u"DescriptionOfID"_s);
        // lastRow is zero-based, so 2 means the headings plus two data rows.
        QCOMPARE(sh.lastRow(), 2);
        QStringList out{sh.text(1, 0), sh.text(2, 0)};
        out.sort();
        QCOMPARE(out, (QStringList{shirt, cheese}));
        // The date, type-flag and customs-rate columns are written empty for the exported rows.
        for (int c : {2, 3, 4, 5, 6, 8})
            QCOMPARE(sh.text(1, c), QString());

        // The two rows are deleted so the import has to bring them back.
        s->run(u"delete from tbl_sstt where sstid in (?, ?)"_s, {shirt, cheese});
        prog.ui->clear();
        prog.ui->fileAnswers = {written};
        // The two answers are consumed in the order the import asks: whether to check current
        // rows, then whether to store only general identifiers.
        prog.ui->answers = {false, false}; // no check of current rows, not only general ones
        f->findChild<QAction*>(u"dxBarButton4"_s)->trigger();
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(prog.ui->questions,
                 (QStringList{u"دیتای جاری چگ شود؟"_s, u"آیا فقط شناسه های عمومی درج شوند ؟"_s}));
        const auto after = s->rows(u"select sstid, sstt, noe, vra::text from tbl_sstt where sstid in (?, ?) "
                                   "order by sstid"_s,
                                   {shirt, cheese});
        // Same identifiers, names, types and rates as before the export.
        QCOMPARE(after, before);
        QVERIFY(prog.noticed(u"انجام شد"_s));
        QVERIFY(prog.ui->notices.size() >= 2);
        // Before the final "done" notice, the import reports the database's log figure, naming the
        // test database between line breaks.
        QVERIFY(prog.ui->notices[prog.ui->notices.size() - 2].msg.startsWith(u"حجم لاک \r"_s + db + u"\r"_s));
        // The window's dataset was read again and shows all five rows.
        QCOMPARE(f->tbl_sstt->recordCount(), 5);

        // A cancelled picker ends the import quietly; a name left empty ends the export with
        // its message.
        prog.ui->clear();
        // With no file answer queued the picker counts as cancelled, and the import ends without
        // asking or noticing anything.
        f->findChild<QAction*>(u"dxBarButton4"_s)->trigger();
        QVERIFY(prog.ui->questions.isEmpty() && prog.ui->notices.isEmpty());
        prog.ui->answers = {true, true};
        // With no file answer queued the export's file name is empty, and it ends with its "file
        // not selected" message.
        f->findChild<QAction*>(u"dxBarButton10"_s)->trigger();
        QVERIFY(prog.noticed(u"فایل انتخاب نشده است"_s));
    }

    // Rows with an empty identifier are passed over; a rate that is empty or no number stops
    // the import at its row, keeping the rows before it; general-only skips the others.
    void importRows_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("generalOnly");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("stops");
        QTest::newRow("empty rate") << QString() << false << QStringList{u"N1"_s} << true;
        QTest::newRow("text rate") << u"ده"_s << false << QStringList{u"N1"_s} << true;
        QTest::newRow("all rates") << u"10"_s << false << QStringList{u"N1"_s, u"N3"_s, u"N4"_s} << false;
        QTest::newRow("general only") << u"ده"_s << true << QStringList{u"N1"_s, u"N4"_s} << false;
    }
    // Each run writes the same file name afresh, so rows of one data row never leak into another.
    void importRows()
    {
        QFETCH(QString, rate);
        QFETCH(bool, generalOnly);
        QFETCH(QStringList, stored);
        QFETCH(bool, stops);
        const QString file = workbook(u"rows.xlsx"_s, {
                                                          {u"N1"_s, u"شناسه عمومی"_s, u"9"_s, u"نام یک"_s},
                                                          {QString(), u"عمومی"_s, u"x"_s, u"بی شناسه"_s},
                                                          {u"N3"_s, u"اختصاصی"_s, rate, u"نام سه"_s},
                                                          {u"N4"_s, u"عمومی"_s, u"0.5"_s, u"نام چهار"_s},
                                                      });
        Program prog;
        Tfm_ref* f = open(prog);
        QVERIFY(f);
        prog.ui->fileAnswers = {file};
        // The first answer agrees to check current rows; the second is the general-only choice of
        // the row.
        prog.ui->answers = {true, generalOnly};
        f->findChild<QAction*>(u"dxBarButton4"_s)->trigger();
        // Comparing the count first gives a clearer failure than comparing the lists alone.
        QCOMPARE(s->rows(u"select sstid from tbl_sstt where sstid like 'N%' order by sstid"_s).size(), stored.size());
        QStringList got;
        for (const auto& r : s->rows(u"select sstid from tbl_sstt where sstid like 'N%' order by sstid"_s))
            got << r[0].toString();
        QCOMPARE(got, stored);
        // For rate "ده" the expected notice ends «ده»; for the empty rate it ends «».
        const QString msg = u"درصد مالیات ردیف 4 (شناسه N3) عدد نیست: «%1»"_s.arg(rate);
        QCOMPARE(prog.noticed(msg), stops);
        QCOMPARE(prog.noticed(u"انجام شد"_s), !stops);
        // N4's 0.5 is stored as "0.5000" in the four-decimal column.
        if (!stops)
            QCOMPARE(s->value(u"select vra::text from tbl_sstt where sstid = 'N4'"_s).toString(), u"0.5000"_s);
    }

    // A file that is not a workbook is refused with its message; nothing is stored.
    void importRefusesNonWorkbook()
    {
        // Plain comma-separated text under an .xlsx name, so only the content can reveal it is no
        // workbook.
        const QString file = files.filePath(u"fake.xlsx"_s);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("sstid,name\nN9,x\n");
        out.close();
        Program prog;
        Tfm_ref* f = open(prog);
        QVERIFY(f);
        prog.ui->fileAnswers = {file};
        prog.ui->answers = {true, false};
        f->findChild<QAction*>(u"dxBarButton4"_s)->trigger();
        // The refusal names the file, and the table still holds only the five seeded rows.
        QVERIFY(prog.ui->lastNotice().contains(file));
        QCOMPARE(s->count(u"select count(*) from tbl_sstt"_s), 5);
    }

    // The answer is carried as an int and cast back in the test, so the data column uses a plain
    // int type.
    void downloadGeneralList_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("fileLeft");
        QTest::newRow("200 with the file") << int(HttpServer::Answer::File) << true;
        QTest::newRow("404") << int(HttpServer::Answer::NotFound) << false;
        QTest::newRow("body cut short") << int(HttpServer::Answer::CutShort) << false;
    }
    // The old list is written first, so a failed download shows it as removed rather than left
    // behind.
    void downloadGeneralList()
    {
        QFETCH(int, answer);
        QFETCH(bool, fileLeft);
        HttpServer http;
        http.answer = HttpServer::Answer(answer);
        // 20000 bytes of 'g' is the body the successful case must find on disk unchanged.
        http.body = QByteArray(20000, 'g');
        Program prog;
        Tfm_ref* f = open(prog);
        QVERIFY(f);
        prog.p->settings.downloadServer = http.base();
        const QString target = Tpatern::appdir() + u"shenase_sstt.xlsx"_s;
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old list");
        }
        prog.ui->answers = {true, true};
        f->findChild<QAction*>(u"b_amomi"_s)->trigger();
        // Exactly one request, for the general list's path under the server address.
        QCOMPARE(http.paths, QStringList{u"/downlod/tavrix/general.xlsx"_s});
        QCOMPARE(prog.ui->questions,
                 (QStringList{u"آیا آخرین بروز رسانی شناسه های عمومی کالا و خدمات از شرکت دانلود شود ؟"_s,
                              u"آیا فایل  نمایش داده شود ؟"_s}));
        QCOMPARE(QFile::exists(target), fileLeft);
        QVERIFY(!urls.isEmpty());
        // The application folder is opened in every case; canonical paths are compared so a
        // trailing slash or link does not matter.
        QCOMPARE(QDir(urls.first().toLocalFile()).canonicalPath(), QDir(Tpatern::appdir()).canonicalPath());
        if (fileLeft) {
            QFile got(target);
            QVERIFY(got.open(QIODevice::ReadOnly));
            QCOMPARE(got.readAll(), http.body);
            // On success the downloaded file is opened last.
            QCOMPARE(urls.last(), QUrl::fromLocalFile(target));
        } else {
            // A 404 or a cut-short body leaves no file, and the notice names the missing path
            // after a line break.
            QVERIFY(prog.noticed(u"فايل موجود نيست\r"_s + target));
        }
        // Removed so the next data row starts with only its own old file.
        QFile::remove(target);
    }

    // Refusing the download still removes the old list and fetches nothing.
    void downloadRefused()
    {
        HttpServer http;
        Program prog;
        Tfm_ref* f = open(prog);
        QVERIFY(f);
        prog.p->settings.downloadServer = http.base();
        const QString target = Tpatern::appdir() + u"shenase_sstt.xlsx"_s;
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        prog.ui->answers = {false};
        f->findChild<QAction*>(u"b_amomi"_s)->trigger();
        QVERIFY(!QFile::exists(target));
        QVERIFY(http.paths.isEmpty());
        QVERIFY(urls.isEmpty());
    }

    // The focused identifier goes into the current line after the question; a line without
    // its internal name stops before the question.
    void copyIntoLine()
    {
        const int co = fixture::addCompany(*s);
        fixture::addInvoice(*s, co);
        Program prog;
        Tfm_ref* f = open(prog);
        QVERIFY(f);
        Dataset* line = prog.d->tbl_page_body;
        QVERIFY(line->active() && line->recordCount() == 2);
        const int lineId = line->field(u"id"_s).asInteger();
        searchAll(f);
        QVERIFY(f->tssstt()->focusKey(idOf(u"2720000000028"_s)));
        prog.ui->answers = {true};
        QTest::mouseClick(f->findChild<QPushButton*>(u"cxButton1"_s), Qt::LeftButton);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        // The question ends with the current line's internal name after a line break.
        QCOMPARE(prog.ui->questions, QStringList{u"آیا ویرایس انجام شود ؟\r"_s + line->field(u"inf_item"_s).asString()});
        // The line receives the identifier and its name as stored, Arabic letters included.
        QCOMPARE(s->rows(u"select sstid, sstt from tbl_page_body where id = ?"_s, {lineId}),
                 (QList<QVariantList>{{u"2720000000028"_s, u"كيك ساده"_s}}));
        // After a successful copy the window closes itself.
        QTRY_VERIFY(fm_ref.isNull());

        // With the internal name emptied and the lines read again, the copy stops at its field
        // check: no question, a notice about the field, and the window stays open.
        s->run(u"update tbl_page_body set inf_item = null"_s);
        prog.d->det_refresh();
        prog.trigger(u"dxBarButton2"_s);
        f = fm_ref;
        QVERIFY(f);
        prog.ui->clear();
        QTest::mouseClick(f->findChild<QPushButton*>(u"cxButton1"_s), Qt::LeftButton);
        QVERIFY(prog.ui->questions.isEmpty());
        QVERIFY(prog.ui->lastNotice().startsWith(u" فيلد "_s));
        QVERIFY(f->isVisible());
        f->close();
    }

    // Deleting every identifier asks first, then reports the database's log figure; the
    // reference rows come back with their command; the links open the installation's
    // addresses.
    void clearRowsAndLinks()
    {
        Program prog;
        Tfm_ref* f = open(prog);
        QVERIFY(f);
        prog.ui->answers = {false};
        f->findChild<QAction*>(u"dxBarButton5"_s)->trigger();
        QCOMPARE(prog.ui->questions, QStringList{u"آیاهمه رکورد ها حذف شود ؟"_s});
        QCOMPARE(s->count(u"select count(*) from tbl_sstt"_s), 5);
        prog.ui->clear();
        prog.ui->answers = {true};
        f->findChild<QAction*>(u"dxBarButton5"_s)->trigger();
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(s->count(u"select count(*) from tbl_sstt"_s), 0);
        QCOMPARE(f->tssstt()->shownRowCount(), 0);
        QVERIFY(prog.ui->lastNotice().startsWith(u"حجم لاک \r"_s + db + u"\r"_s));
        QVERIFY(prog.ui->lastNotice().endsWith(u"MB"_s));

        // Unit 1627 is deleted so the reference-row command has something to restore.
        s->run(u"delete from tbl_vahed where id = 1627"_s);
        prog.ui->clear();
        prog.ui->answers = {true};
        f->findChild<QAction*>(u"dxBarButton1"_s)->trigger();
        QCOMPARE(prog.ui->questions, QStringList{u"آیا آخرین رفرنس های ورژن درج شود ؟"_s});
        QCOMPARE(s->count(u"select count(*) from tbl_vahed where id = 1627"_s), 1);
        QVERIFY(prog.noticed(u"بروز شد"_s));

        prog.ui->clear();
        const InstallSettings& set = prog.p->settings;
        QVERIFY(!set.goodsServices.isEmpty() && !set.makerIdentifiers.isEmpty() && !set.lawPage.isEmpty() &&
                !set.makerDocuments.isEmpty());
        // These actions are the window's own; the dxBarButton2 here is found under the window, not
        // the main window's command of the same name. Each opens one installation address,
        // recorded in this order.
        for (const QString& name : {u"dxBarButton3"_s, u"dxBarButton2"_s, u"dxBarButton6"_s, u"dxBarButton8"_s})
            f->findChild<QAction*>(name)->trigger();
        QCOMPARE(urls, (QList<QUrl>{QUrl(set.goodsServices), QUrl(set.makerIdentifiers), QUrl(set.lawPage),
                                    QUrl(set.makerDocuments)}));
        // The last link ends with a notice about the documents folder.
        QCOMPARE(prog.ui->lastNotice(), u"اسناد و رفرنس های مالیاتی در صحفه اصلی ورود به کار پوشه موجود میباشد"_s);
        f->close();
    }

    // The log figure asks its question with the size when asked to; names that are no safe
    // database name are refused before any statement.
    void logFigures()
    {
        Program prog;
        prog.start();
        QVERIFY(prog.p->con.connected());
        prog.ui->clear();
        prog.ui->answers = {false};
        guard([&] { prog.p->free_log_sql(true, 0, db); });
        QCOMPARE(prog.ui->questions.size(), 1);
        QVERIFY(prog.ui->questions[0].startsWith(
            u"آیا بهینه سازی اس کیو ال سرور انجام شود؟\r sql server shirink single \rحجم لاک "_s));
        QVERIFY(prog.ui->questions[0].endsWith(
            u" MB \rقبل از اینکار مطمئن باشید سیستم در حالت کار نباشد یا کاربر دیگری در حال انجام این کار نباشد"_s));
        QVERIFY(prog.ui->notices.isEmpty());

        // A limit above the figure does nothing.
        prog.ui->clear();
        // A limit of 1 << 30, that is 1073741824, is above the figure, so nothing is asked or
        // shown.
        guard([&] { prog.p->free_log_sql(true, 1 << 30, db); });
        QVERIFY(prog.ui->questions.isEmpty() && prog.ui->notices.isEmpty());

        // A path step, an empty name, 64 characters (more than the 63 bytes PostgreSQL keeps of an
        // identifier) and a slash are each refused with a notice.
        for (const QString& bad : {u"../x"_s, QString(), QString(64, u'd'), u"a/b"_s}) {
            prog.ui->clear();
            const QString before = prog.p->last_cmd_sql;
            guard([&] { prog.p->free_log_sql(false, 0, bad); });
            QVERIFY2(prog.ui->lastNotice().startsWith(u"نام بانک اطلاعاتی معتبر نیست"_s), qPrintable(bad));
            // The last statement text is unchanged, so the refusal came before any statement was
            // sent.
            QCOMPARE(prog.p->last_cmd_sql, before);
        }
    }
};

TAVRIX_TEST_MAIN(TestRef)
#include "test_ref.moc"
