// The report services of the shared services object: a template bound to a query, the script
// functions answered by the database, field aliases, the page stamp, export, print, the
// preview and designer windows, and the templates kept as files and blobs.
#include "dormant_services/report/report_designer.h"
#include "dormant_services/report/report_preview.h"
#include "dormant_services/report/report_services.h"
#include "dormant_services/report/report_xml.h"
#include "dormant_services/tiff_file.h"
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "tests/support/db_fixture.h"
#include "tests/support/recording_launcher.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace report;

namespace {

// One master-data band over the "goods" dataset with two memos per row: m_name shows the field
// aliased as the name label, right-aligned at left 418, and m_words sends the amount alias through
// NUMSTR. With three rows and a band height of 40, the prepared page holds six objects, and row
// k's memos sit at top 40·k. For example, the second row's name memo is at (418, 40).
const QByteArray kTemplate = R"(<report>
  <band kind="MasterData" name="rows" height="40" dataset="goods">
    <object kind="Memo" name="m_name" left="418" top="0" width="300" height="20" halign="right"><text>[&lt;goods."نام کالا"&gt;]</text></object>
    <object kind="Memo" name="m_words" left="0" top="0" width="400" height="20"><text>[NUMSTR(&lt;goods."مبلغ"&gt;)]</text></object>
  </band>
</report>)";

// Runs `fn` on the modal window once it is up (the window's exec runs the event loop).
void onModal(const std::function<void(QWidget*)>& fn)
{
    // The timer has no parent and is created on the heap, so it keeps polling after this function
    // returns. Polling every 20 ms is needed because the window's exec() blocks the caller, and
    // only the running event loop can reach the window.
    auto* t = new QTimer;
    QObject::connect(t, &QTimer::timeout, [t, fn] {
        // The timer stops before fn runs. fn may start nested event loops (file dialogs, closing
        // the window), and stopping first keeps a later tick from entering fn a second time.
        if (QWidget* w = QApplication::activeModalWidget()) {
            t->stop();
            t->deleteLater();
            fn(w);
        }
    });
    t->start(20);
}

} // namespace

// All slots share the fixture, the services object, one temporary folder and the goods dataset.
// Slots run in declaration order, and later ones depend on state left by earlier ones: the link
// switched on in initTestCase, and the template and prepared pages held by rep().
class TestReports : public QObject {
    Q_OBJECT
    DbFixture db;
    // Borrowed from the fixture in initTestCase and not owned here.
    Tpatern* p = nullptr;
    QTemporaryDir dir;
    // Owned here and reset in cleanupTestCase ahead of db.stop(), because it was opened on p->con.
    std::unique_ptr<Dataset> goods;
    // Only a plain pointer; this class never deletes it. It is handed to rep() by addDataset.
    ReportDbDataset* link = nullptr;

    QString file(const QString& name) const { return dir.filePath(name); }
    Report& rep() { return *p->reports().rep; }
    // Truncates any earlier goods.fr3 and writes xml into it. Rewriting kTemplate is how slots
    // undo template edits made by the designer or by templateBoundToAQuery. The path is returned
    // even when the file cannot be opened.
    QString writeTemplate(const QByteArray& xml = kTemplate)
    {
        QFile f(file(u"goods.fr3"_s));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(xml);
        return f.fileName();
    }
    // Wraps fr_func_res in runCommand. When the command ends with a message, the result becomes
    // "failed: " plus that message instead of the function's value, so a failure and its text fit
    // one QCOMPARE. For example, a server refusal gives "failed: abort".
    QVariant call(const QString& name, const QVariantList& args)
    {
        QVariant v;
        const QString r = runCommand([&] { v = p->fr_func_res(name, args); });
        return r.isEmpty() ? v : QVariant(u"failed: "_s + r);
    }

private slots:
    // Creates a fresh, uniquely named database and a t_goods table whose three amounts (12.9,
    // -12.9, 1000) exercise NUMSTR's sign and fraction handling. It then opens the goods dataset,
    // whose display labels become the report aliases, and links that dataset into the shared
    // report.
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"reports"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        db.exec(u"create table dbo.t_goods (id integer primary key, name varchar(50), amount numeric(19,4), "
                "shenase_id varchar(10), code varchar(10))"_s);
        db.exec(u"insert into dbo.t_goods values (1, 'میز', 12.9, 'a', 'c1'), (2, 'صندلی کهنه', -12.9, 'b', 'c2'), "
                "(3, 'لامپ', 1000, 'c', 'c3')"_s);
        goods = std::make_unique<Dataset>(u"goods"_s);
        goods->setConnection(&p->con);
        // These labels are chosen to test the alias rule. The label of shenase_id holds a
        // lower-case "id" inside "valid", so it is dropped. "Identity" starts with a capital I, so
        // it stays.
        goods->addFields({FieldDef::data(u"id"_s, FieldType::Integer), FieldDef::data(u"name"_s, FieldType::WideText, u"نام کالا"_s),
                          FieldDef::data(u"amount"_s, FieldType::Currency, u"مبلغ"_s),
                          FieldDef::data(u"shenase_id"_s, FieldType::WideText, u"شناسه valid"_s),
                          FieldDef::data(u"code"_s, FieldType::WideText, u"Identity"_s)});
        // Ordered by id, so the report walks the rows as 1, 2, 3 and the prepared objects come out
        // in that order.
        p->activedataset(goods.get(), u"select * from t_goods order by id"_s);
        link = new ReportDbDataset(u"goods"_s, goods.get(), p);
        // Cleared here so that aliasesFromDisplayLabels can show fr_setcaps switching it back on.
        link->enabled = false;
        rep().addDataset(link);
        // fr_setcaps works on the report datasets owned by the object it is given
        // (aliasesFromDisplayLabels shows this with form). Passing p therefore reaches link, which
        // was constructed with p.
        p->fr_setcaps(p);
    }
    void cleanupTestCase()
    {
        goods.reset();
        db.stop();
    }
    // Clears the notices the fixture records, so each slot's lastNotice reflects only its own
    // calls.
    void init() { db.ui->clear(); }

    void aliasesFromDisplayLabels()
    {
        // Labels with "id" (case counts) stay out; "id" has no label, so its name is its label.
        QCOMPARE(link->fieldAliases, (QStringList{u"name=نام کالا"_s, u"amount=مبلغ"_s, u"code=Identity"_s}));
        QVERIFY(link->enabled);
        // Only the database-bound kind is linked.
        QObject form;
        ReportUserDataset user(u"u"_s, &form);
        user.fieldAliases = {u"x=y"_s};
        ReportDbDataset bound(u"b"_s, goods.get(), &form);
        // Only bound, owned by form and built on goods, is rebuilt, again to three aliases. The
        // hand-set alias on user survives.
        p->fr_setcaps(&form);
        QCOMPARE(user.fieldAliases, QStringList{u"x=y"_s});
        QCOMPARE(bound.fieldAliases.size(), 3);
    }

    void scriptFunctionsRegistered()
    {
        Report r;
        // The report's own script already defines NUMSTR and a lower-case langstr before the
        // database functions are registered. Every registered function gets the same category, and
        // each declaration and description is filled in.
        r.tmpl = report_xml::read("<report><script><function name=\"NUMSTR\" params=\"a\">'own ' + a</function>"
                                  "<function name=\"langstr\" params=\"a\">a</function></script></report>");
        p->fr_add_func(r);
        QStringList names;
        for (const ReportFunction& f : r.functions) {
            names << f.name;
            QCOMPARE(f.category, u"سفارشي"_s);
        }
        // The template's NUMSTR keeps its place; "langstr" is not the same name, so LANGSTR is added.
        QCOMPARE(names, (QStringList{u"TARIKHSTR"_s, u"SRVTARIKH"_s, u"SRVZAMAN"_s, u"TARIKHADD"_s, u"TARIKHBETWEEN"_s,
                                     u"TIMEBETWEEN"_s, u"LANGSTR"_s, u"ARZPAYE"_s, u"ARZREP"_s}));
        QCOMPARE(r.functions[0].declaration, u"function TARIKHSTR(a: string):string;"_s);
        QCOMPARE(r.functions[0].description, u"تاريخ را به صورت رشته اي مينويسد "_s);
        // Added again, nothing doubles.
        p->fr_add_func(r);
        QCOMPARE(r.functions.size(), std::size_t(9));
        // Adds a band whose memo calls NUMSTR, so preparing shows which NUMSTR wins. The script's
        // body gives "own 5" rather than the number in words.
        r.tmpl.bands.push_back({BandKind::MasterData, u"b"_s, 20, {}, 1, {}, {}, {}});
        ReportObject o;
        o.name = u"m"_s;
        o.text = u"[NUMSTR(5)]"_s;
        r.tmpl.bands.back().objects.push_back(o);
        r.prepareReport();
        QCOMPARE(r.prepared[0].objects[0].text, u"own 5"_s);
    }

    // Every answer comes from the database through call(). An empty QVariant means no value and no
    // failure: ARZPAYE gives nothing, and the lower-case "numstr" is not recognised. Worked rows:
    // TARIKHADD adds 2 days to 1403/12/29 and crosses into 1404/01/01, TARIKHBETWEEN counts 2 days
    // between those dates, and TIMEBETWEEN from 08:00 to 09:15 is 75 minutes.
    void scriptFunctionAnswers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QVariant>("answer");
        // NUMSTR drops the fraction, so 12.9 reads as twelve and -12.9 as negative twelve, not
        // thirteen.
        QTest::newRow("NUMSTR truncates") << u"NUMSTR"_s << QVariantList{12.9} << QVariant(u"دوازده"_s);
        QTest::newRow("NUMSTR towards zero") << u"NUMSTR"_s << QVariantList{-12.9} << QVariant(u"منفی دوازده"_s);
        QTest::newRow("TARIKHSTR") << u"TARIKHSTR"_s << QVariantList{u"1403/01/05"_s} << QVariant(u"پنجم فروردین یک هزار و چهارصد و سه"_s);
        QTest::newRow("TARIKHADD") << u"TARIKHADD"_s << QVariantList{u"1403/12/29"_s, 2} << QVariant(u"1404/01/01"_s);
        QTest::newRow("TARIKHBETWEEN") << u"TARIKHBETWEEN"_s << QVariantList{u"1403/12/29"_s, u"1404/01/01"_s} << QVariant(qint64(2));
        QTest::newRow("TIMEBETWEEN") << u"TIMEBETWEEN"_s << QVariantList{u"08:00"_s, u"09:15"_s} << QVariant(qint64(75));
        QTest::newRow("LANGSTR without a language") << u"LANGSTR"_s << QVariantList{u"متن"_s} << QVariant(u"متن"_s);
        QTest::newRow("ARZPAYE has no answer") << u"ARZPAYE"_s << QVariantList{} << QVariant();
        QTest::newRow("names are exact capitals") << u"numstr"_s << QVariantList{1} << QVariant();
    }
    void scriptFunctionAnswers()
    {
        QFETCH(QString, name);
        QFETCH(QVariantList, args);
        QFETCH(QVariant, answer);
        QCOMPARE(call(name, args), answer);
    }

    // SRVTARIKH must agree with serverdate(), and SRVZAMAN must be an hh:mm:ss time.
    void serverClockAndQuotes()
    {
        QCOMPARE(call(u"SRVTARIKH"_s, {}).toString(), p->serverdate());
        QVERIFY(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d$"_s).match(call(u"SRVZAMAN"_s, {}).toString()).hasMatch());
        // An apostrophe reaches the function as it stands: the server's refusal quotes it back.
        QCOMPARE(call(u"TARIKHSTR"_s, {u"1403/01/0'1"_s}), QVariant(u"failed: abort"_s));
        // The notice shown to the user repeats the argument unchanged, apostrophe included.
        QVERIFY2(db.ui->lastNotice().contains(u"1403/01/0'1"_s), qPrintable(db.ui->lastNotice()));
    }

    // Exports twice. The PDF uses goods.fr3. The CSV names a file that does not exist, so it is
    // built from the template loaded by the first export. Each row yields a name memo followed by
    // a words memo; 1000 becomes "یک هزار". The CSV holds one line per row, with memos joined by
    // ";" and lines ended by CRLF.
    void templateBoundToAQuery()
    {
        // A missing template is no error: the report keeps the one it holds.
        p->fr_export(writeTemplate(), rep(), *p->reports().pdfer, file(u"goods.pdf"_s));
        p->fr_export(file(u"nosuch.fr3"_s), rep(), *p->reports().csv, file(u"goods.csv"_s));
        const PreparedPages& pages = rep().prepared;
        QCOMPARE(pages.size(), std::size_t(1));
        QCOMPARE(pages[0].objects.size(), std::size_t(6));
        QCOMPARE(pages[0].objects[0].text, u"میز"_s);
        QCOMPARE(pages[0].objects[1].text, u"دوازده"_s);
        QCOMPARE(pages[0].objects[2].text, u"صندلی کهنه"_s);
        // The second row's name memo keeps left 418 and width 300 and sits one band height, 40,
        // below the first row.
        QCOMPARE(pages[0].objects[2].rect, QRectF(418, 40, 300, 20));
        QCOMPARE(pages[0].objects[3].text, u"منفی دوازده"_s);
        QCOMPARE(pages[0].objects[5].text, u"یک هزار"_s);
        QVERIFY(QFileInfo(file(u"goods.pdf"_s)).size() > 0);
        QFile csv(file(u"goods.csv"_s));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(csv.readAll()), u"میز;دوازده\r\nصندلی کهنه;منفی دوازده\r\nلامپ;یک هزار\r\n"_s);
        // A field the aliases hide is refused with its name.
        const QString hidden = runCommand([&] {
            // shenase_id has no alias because its label was dropped, so preparing stops with a
            // message that quotes the field name.
            rep().tmpl.bands[0].objects[0].text = u"[goods.shenase_id]"_s;
            rep().prepareReport();
        });
        QCOMPARE(hidden, u"Field goods.\"shenase_id\" not found"_s);
        // Restores the untouched two-memo template for the slots that follow.
        rep().loadFromFile(writeTemplate());
    }

    // Duplicates the first page so the stamp can be checked on two pages. fr_set_watermark
    // appends, as the last object of each page, the iniapp_www text in bold 7-point type, rotated
    // 90, 20 wide and 200 high, at x -20. Its top is mmToPx(297) - 400, so its bottom edge ends
    // 200 px above the bottom of an A4-high page.
    void watermarkOnEveryPage()
    {
        rep().prepareReport();
        rep().prepared.push_back(rep().prepared[0]);
        p->iniapp_www = u"www.belqor.ir"_s;
        p->fr_set_watermark(rep());
        for (const PreparedPage& pg : rep().prepared) {
            const ReportObject& w = pg.objects.back();
            QCOMPARE(w.rect, QRectF(-20, mmToPx(297) - 400, 20, 200));
            QCOMPARE(w.text, u"www.belqor.ir"_s);
            QCOMPARE(w.rotation, 90);
            QVERIFY(w.font.bold);
            QCOMPARE(w.font.size, 7.0);
        }
        // The copied pages share every other object name, yet the two stamps differ. Stamp names
        // are therefore unique across the whole report, not only within a page.
        QVERIFY(rep().prepared[0].objects.back().name != rep().prepared[1].objects.back().name);
        // Stamped twice, each stamp keeps a name of its own.
        p->fr_set_watermark(rep());
        const auto& objs = rep().prepared[0].objects;
        QVERIFY(objs[objs.size() - 1].name != objs[objs.size() - 2].name);
    }

    // An empty template name keeps the template already loaded. The text exporter writes each
    // row's memos separated by a space, with a newline after the row.
    void exportWithoutTemplateNameUsesTheLoadedOne()
    {
        rep().loadFromFile(writeTemplate());
        p->fr_export(QString(), rep(), *p->reports().txter, file(u"loaded.txt"_s));
        QFile t(file(u"loaded.txt"_s));
        QVERIFY(t.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(t.readAll()).startsWith(u"میز دوازده\n"_s));
        // The export leaves the exporter's dialog switched off and its fileName set to the target
        // path.
        QVERIFY(!p->reports().txter->showDialog);
        QCOMPARE(p->reports().txter->fileName, file(u"loaded.txt"_s));
    }

    // The single prepared page becomes a TIFF with exactly one page.
    void tiffAndOfficeFormats()
    {
        p->fr_export(QString(), rep(), *p->reports().tiffer, file(u"goods.tif"_s));
        QString err;
        QCOMPARE(tiff_file::pageCount(file(u"goods.tif"_s), &err), 1);
        // Without LibreOffice the office formats say so and write nothing.
        p->reports().officeProgram = file(u"no-soffice"_s);
        // Pointing officeProgram at a path that does not exist makes docx export end with a
        // message that names the format, and no file is written.
        QCOMPARE(runCommand([&] { p->fr_export(QString(), rep(), *p->reports().docxer, file(u"goods.docx"_s)); }),
                 u"LibreOffice (soffice) is not installed: the report cannot be written as docx"_s);
        QVERIFY(!QFile::exists(file(u"goods.docx"_s)));
        // EML is refused with its own message, whatever the office program setting is.
        QCOMPARE(runCommand([&] { p->fr_export(QString(), rep(), *p->reports().mailer, file(u"goods.eml"_s)); }),
                 u"Reports cannot be exported as EML here"_s);
        // Once cleared, the real conversion is tried, but only when soffice is found on the search
        // path.
        p->reports().officeProgram.clear();
        if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
            QSKIP("LibreOffice is not installed");
        p->fr_export(QString(), rep(), *p->reports().docxer, file(u"goods.docx"_s));
        QFile docx(file(u"goods.docx"_s));
        QVERIFY(docx.open(QIODevice::ReadOnly));
        // A docx file is a zip archive, so its first two bytes are "PK".
        QCOMPARE(docx.read(2), QByteArray("PK"));
    }

    // printerSetup lets the test send QPrinter output to a PDF file. frloadprint loads the
    // template, prints, and stores the requested copy count of 2 in rep().copies. The hook is
    // reset afterwards so later printing gets no redirect.
    void printThroughThePrinter()
    {
        const QString out = file(u"printed.pdf"_s);
        p->reports().printerSetup = [out](QPrinter& pr) {
            pr.setOutputFormat(QPrinter::PdfFormat);
            pr.setOutputFileName(out);
        };
        p->frloadprint(rep(), writeTemplate(), false, QString(), 2);
        p->reports().printerSetup = nullptr;
        QCOMPARE(rep().copies, 2);
        QVERIFY(QFileInfo(out).size() > 0);
    }

    // frloadshow opens the preview modally, and onModal inspects it while exec() runs. The preview
    // should have the 14 named actions, an export tool button, and the extra strip holding only
    // the added button at left 300 and width 90. Clicking that button fires extra once. Finding
    // the one row named "لامپ" reports "1 / 1".
    void previewWithItsButtons()
    {
        QAction extra(u"extra"_s);
        int clicked = 0;
        connect(&extra, &QAction::triggered, [&] { ++clicked; });
        // Cleared first so the strip holds exactly the one button added here.
        rep().previewButtons.clear();
        p->fr_add_prew_but(rep(), u"ارسال"_s, 90, 300, &extra);
        // The lambda's QVERIFY and QCOMPARE can only leave the lambda, not the test. The values
        // are therefore copied out and compared after frloadshow returns.
        QStringList buttons;
        QString findStatus;
        onModal([&](QWidget* w) {
            auto* pv = qobject_cast<ReportPreview*>(w);
            QVERIFY(pv);
            for (const char* name : {"b_print", "b_load", "b_save", "b_quick_export", "b_zoom_in", "b_zoom_out", "b_find",
                                     "b_outline", "b_page_setup", "b_edit", "b_first", "b_prior", "b_next", "b_last"})
                if (pv->findChild<QAction*>(QString::fromLatin1(name)))
                    buttons << QString::fromLatin1(name);
            QVERIFY(pv->findChild<QToolButton*>(u"b_export"_s));
            auto* strip = pv->findChild<QWidget*>(u"preview_extra"_s);
            const auto own = strip->findChildren<QToolButton*>();
            QCOMPARE(own.size(), 1);
            QCOMPARE(own[0]->text(), u"ارسال"_s);
            QCOMPARE(own[0]->geometry().left(), 300);
            QCOMPARE(own[0]->width(), 90);
            own[0]->click();
            // Quick export asks for the file; a cancel writes nothing.
            pv->findChild<QAction*>(u"b_quick_export"_s)->trigger();
            pv->findChild<QLineEdit*>(u"find_text"_s)->setText(u"لامپ"_s);
            pv->findChild<QAction*>(u"b_find"_s)->trigger();
            findStatus = pv->findChild<QLabel*>(u"status"_s)->text();
            pv->setZoom(2);
            // At zoom 2, the page view is twice the A4 width in pixels, rounded.
            QCOMPARE(pv->findChild<QWidget*>(u"page_view"_s)->width(), qRound(2 * mmToPx(210)));
            // Closing ends exec(), so frloadshow returns and the checks below can run.
            pv->close();
        });
        p->frloadshow(rep(), writeTemplate());
        QCOMPARE(buttons.size(), 14);
        QCOMPARE(clicked, 1);
        QCOMPARE(findStatus, u"1 / 1"_s);
    }

    // The designer loads goods.fr3 modally. The script selects band rows, sets its height to 55,
    // and tries "tall", which is refused with a message while 55 stays. It then adds a memo to the
    // selected band (auto-named Memo1), sets that memo's text, adds a PageFooter band, and saves
    // to the loaded path.
    void designerSavesTheStructure()
    {
        const QString path = writeTemplate();
        onModal([&](QWidget* w) {
            auto* d = qobject_cast<ReportDesigner*>(w);
            QVERIFY(d);
            d->select(u"rows"_s);
            d->setProperty(u"height"_s, u"55"_s);
            QCOMPARE(runCommand([&] { d->setProperty(u"height"_s, u"tall"_s); }), u"height: \"tall\" is no number"_s);
            d->addMemoClick();
            d->setProperty(u"text"_s, u"[<goods.\"مبلغ\">]"_s);
            d->addBandClick(int(BandKind::PageFooter));
            d->saveClick();
            d->close();
        });
        p->frloaddesign(rep(), path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const ReportTemplate t = report_xml::read(f.readAll());
        QCOMPARE(t.bands.size(), std::size_t(2));
        QCOMPARE(t.bands[0].height, 55.0);
        QCOMPARE(t.bands[0].objects.back().name, u"Memo1"_s);
        QCOMPARE(t.bands[0].objects.back().text, u"[<goods.\"مبلغ\">]"_s);
        QCOMPARE(t.bands[1].kind, BandKind::PageFooter);

        // A template without a file asks where to save; a cancel writes nothing.
        Report fresh;
        // saveClick on a report without a fileName asks for a path. The fixture's ui gives no
        // answer, which acts as a cancel.
        onModal([&](QWidget* w) {
            qobject_cast<ReportDesigner*>(w)->saveClick();
            w->close();
        });
        p->reports().design(fresh, nullptr);
        QVERIFY(fresh.fileName.isEmpty());
        // goods.fr3 is still the only .fr3 in the folder, so the cancelled save created nothing.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(u".fr3"_s), QStringList{u"goods.fr3"_s});
    }

    // sayreportname builds appdir/data/<database>/report/<name>_<number>.fr3. rep_loder writes the
    // current blob to that path, and a NULL blob ends with abort and a notice. reporter_fild
    // writes a query's blob to a chosen file. rep_save asks for a folder, writes
    // <folder>/<name>.fr3 there, and opens the folder through the launcher.
    void templateFiles()
    {
        const QString folder = Tpatern::appdir() + u"data/"_s + db.database + u"/report/"_s;
        QCOMPARE(p->sayreportname(u"fm_sys"_s, 2), folder + u"fm_sys_2.fr3"_s);
        db.exec(u"create table dbo.t_reps (id integer, blb bytea)"_s);
        db.exec(u"insert into dbo.t_reps values (1, convert_to('<report/>', 'UTF8')), (2, null)"_s);
        Dataset reps(u"reps"_s);
        reps.setConnection(&p->con);
        p->activedataset(&reps, u"select * from t_reps order by id"_s);

        // Row 1's blob holds "<report/>", which is 9 bytes and is written verbatim.
        p->rep_loder(u"fm_sys"_s, 2, reps.field(u"blb"_s));
        QFile f(folder + u"fm_sys_2.fr3"_s);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("<report/>"));
        f.close();
        // Moves to row 2, whose blob is NULL.
        reps.next();
        QCOMPARE(runCommand([&] { p->rep_loder(u"fm_sys"_s, 3, reps.field(u"blb"_s)); }), u"abort"_s);
        QCOMPARE(db.ui->lastNotice(), u"گزارش  پرنشده است"_s);

        const QString target = file(u"fetched.fr3"_s);
        // The file size of 9 matches the 9 bytes of "<report/>".
        p->reporter_fild(u"select blb from t_reps where id = 1"_s, target);
        QCOMPARE(QFileInfo(target).size(), 9);
        // An empty blob leaves the older file as it was.
        p->reporter_fild(u"select blb from t_reps where id = 2"_s, target);
        QCOMPARE(QFileInfo(target).size(), 9);

        // The stored template saved where the user chooses; a cancelled choice writes nothing.
        reps.first();
        // RecordingLauncher appends each URL it is asked to open to opened, instead of opening it.
        QList<QUrl> opened;
        p->setLauncher(std::make_unique<RecordingLauncher>(&opened));
        const QString chosen = file(u"chosen"_s);
        QDir().mkpath(chosen);
        db.ui->clear();
        // folderAnswers is empty, so the folder question goes unanswered. That counts as a cancel:
        // no file, no notice, nothing opened.
        p->rep_save(reps.field(u"blb"_s), u"فاکتور"_s);
        QVERIFY(QDir(chosen).isEmpty());
        QVERIFY(db.ui->notices.isEmpty());
        QVERIFY(opened.isEmpty());
        // With a folder answered, the file is written, the folder URL (with a trailing slash) is
        // opened, and a notice whose message holds the name is shown.
        db.ui->folderAnswers = {chosen};
        p->rep_save(reps.field(u"blb"_s), u"فاکتور"_s);
        QVERIFY(QFile::exists(chosen + u"/فاکتور.fr3"_s));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(chosen + u'/')});
        QCOMPARE(db.ui->notices.last().header, u"توجه"_s);
        QCOMPARE(db.ui->notices.last().msg, u"ذخیره انجام شد\rفاکتور"_s);
        reps.next();
        QCOMPARE(runCommand([&] { p->rep_save(reps.field(u"blb"_s), u"x"_s); }), u"abort"_s);
        QCOMPARE(db.ui->lastNotice(), u"گزارشی در مخزن نیست "_s);
    }

    // rep_caption shows the action with a non-empty caption and sets its text. An empty caption
    // hides the action and leaves its last text unchanged.
    void reportButtonCaption()
    {
        QAction a(u"old"_s);
        p->rep_caption(&a, u"گزارش"_s);
        QVERIFY(a.isVisible());
        QCOMPARE(a.text(), u"گزارش"_s);
        p->rep_caption(&a, QString());
        QVERIFY(!a.isVisible());
        QCOMPARE(a.text(), u"گزارش"_s);
    }

    // fr_locale reads the designer's resource XML files from a folder, and res returns the text
    // stored for a key, else the fallback. A malformed file ends the command with a message that
    // names the file.
    void designerTextsOfTheLanguage()
    {
        const QString folder = file(u"lang"_s);
        QDir().mkpath(folder);
        QFile res(folder + u"/frxrcDesgn.xml"_s);
        QVERIFY(res.open(QIODevice::WriteOnly));
        res.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><Resources><StrRes Name=\"dsSave\" Text=\"Save it\"/></Resources>");
        res.close();
        p->fr_locale(folder);
        QCOMPARE(p->reports().res(u"dsSave"_s, u"ذخیره"_s), u"Save it"_s);
        QFile broken(folder + u"/frxrcInsp.xml"_s);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<Resources><StrRes");
        broken.close();
        QVERIFY(runCommand([&] { p->fr_locale(folder); }).contains(u"frxrcInsp.xml"_s));
    }
};

TAVRIX_TEST_MAIN(TestReports)
#include "test_reports.moc"
