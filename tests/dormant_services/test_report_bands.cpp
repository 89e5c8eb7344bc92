// Groups, detail bands and totals of reports, and the objects beyond text: bar codes read
// back by zbarimg, check boxes, charts, cross-tabs and rich text; and a grouped report over a
// PostgreSQL table exported to PDF and XLSX, read back by pdftotext and openpyxl.
#include "dormant_services/report/report.h"
#include "dormant_services/report/report_designer.h"
#include "dormant_services/report/report_export.h"
#include "dormant_services/report/report_objects.h"
#include "dormant_services/report/report_prepared_file.h"
#include "dormant_services/report/report_preview.h"
#include "dormant_services/report/report_services.h"
#include "dormant_services/report/report_render.h"
#include "dormant_services/report/report_xml.h"
#include "dormant_services/report/report_expr.h"
#include "foundation/core/errors.h"
#include "foundation/dataset.h"
#include "tests/support/db_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QImage>
#include <QScrollArea>
#include <QTableWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace report;

namespace {

// The texts of the prepared memos in print order, page after page.
QStringList texts(const PreparedPages& pages)
{
    // Only memo objects are collected, so bar codes, check boxes, charts, rich text and cross-tab
    // cells never show up in the lists the tests compare against.
    QStringList out;
    for (const PreparedPage& pg : pages)
        for (const ReportObject& o : pg.objects)
            if (o.kind == ObjectKind::Memo)
                out << o.text;
    return out;
}

// No <page> element is added, so page size and margins come from the template reader's defaults.
// The paging arithmetic in pageFooterTotalsItsPage relies on those defaults.
QByteArray page(const QByteArray& bands) { return "<report>" + bands + "</report>"; }

// A band of one memo.
QByteArray band(const char* kind, const char* name, const char* text, const char* extra = "", int height = 20)
{
    // Every argument is spliced in as raw XML. Callers must escape markup in `text` and `extra`
    // themselves (for example &lt; and &quot;), and `extra` lands inside the band's start tag as
    // attributes. The memo is named "m_" plus the band name.
    return QByteArray("<band kind=\"") + kind + "\" name=\"" + name + "\" height=\"" + QByteArray::number(height) + "\" " + extra + "><object kind=\"Memo\" name=\"m_" + name + "\" width=\"700\"><text>" + text + "</text></object></band>";
}

// Sixty invoices in four cities, five lines each, grouped by city with each invoice's lines
// under it, the city's totals in its footer and the report's with a chart and a bar code.
const QByteArray kSales = R"(<report>
  <page width="210" height="297" left="10" top="10" right="10" bottom="10" dir="rtl"/>
  <band kind="PageHeader" name="head" height="40">
    <object kind="Memo" name="title" left="318" width="400" height="30" halign="right"><font family="Noto Sans Arabic" size="14" bold="true"/><text>گزارش فروش شهرها</text></object>
  </band>
  <band kind="GroupHeader" name="city" height="30" condition="inv.city">
    <object kind="Memo" name="g_city" left="418" width="300" height="24" halign="right"><font family="Noto Sans Arabic" size="12" bold="true"/><text>[inv.city]</text></object>
  </band>
  <band kind="MasterData" name="invoices" height="40" dataset="inv">
    <object kind="Memo" name="customer" left="418" width="300" height="20" halign="right"><font family="Noto Sans Arabic" size="10"/><text>[inv.customer]</text></object>
    <object kind="Barcode" name="inv_code" left="0" width="200" height="36"><text>INV-[inv.id]</text><prop name="type">Code128</prop></object>
  </band>
  <band kind="DetailData" name="lines" height="22" dataset="line" filter="line.inv = inv.id">
    <object kind="Memo" name="item" left="468" width="250" height="20" halign="right"><font family="Noto Sans Arabic" size="10"/><text>[line.item]</text></object>
    <object kind="Memo" name="qty" left="300" width="100" height="20"><text>[line.qty]</text></object>
    <object kind="Memo" name="amount" left="100" width="180" height="20"><text>[line.amount]</text></object>
  </band>
  <band kind="GroupFooter" name="city_total" height="30">
    <object kind="Memo" name="f_label" left="468" width="250" height="20" halign="right"><font family="Noto Sans Arabic" size="10" bold="true"/><text>جمع [inv.city]</text></object>
    <object kind="Memo" name="f_qty" left="300" width="100" height="20"><text>[SUM(line.qty, lines)]</text></object>
    <object kind="Memo" name="f_amount" left="100" width="180" height="20"><text>[SUM(line.amount, lines)]</text></object>
  </band>
  <band kind="ReportSummary" name="total" height="330">
    <object kind="Memo" name="s_label" left="468" width="250" height="20" halign="right"><font family="Noto Sans Arabic" size="10" bold="true"/><text>جمع کل</text></object>
    <object kind="Memo" name="s_qty" left="300" width="100" height="20"><text>[SUM(line.qty, lines)]</text></object>
    <object kind="Memo" name="s_amount" left="100" width="180" height="20"><text>[SUM(line.amount, lines)]</text></object>
    <object kind="Chart" name="chart" left="0" top="30" width="500" height="220"><font family="Noto Sans Arabic" size="9"/><text>فروش به تفکیک شهر</text>
      <prop name="type">bar</prop><prop name="dataset">line</prop><prop name="label">line.city</prop><prop name="value">line.amount</prop></object>
    <object kind="Barcode" name="s_code" left="520" top="30" width="198" height="198"><text>[COUNT(lines)]</text><prop name="type">QR</prop></object>
  </band>
</report>)";

QString run(const QString& program, const QStringList& args, QByteArray* out)
{
    // The program is looked up on PATH. When it is absent, the test fails with the returned
    // message rather than being skipped.
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return program + u" is missing"_s;
    QProcess p;
    p.start(exe, args);
    // A child that runs longer than 60 seconds counts as a failure.
    if (!p.waitForFinished(60000))
        return program + u" did not finish"_s;
    *out = p.readAllStandardOutput();
    // An empty string means the program exited with code 0. Otherwise its standard error is
    // appended to the message. Standard output is stored in `out` before the exit code is checked.
    return p.exitCode() == 0 ? QString() : program + u": "_s + QString::fromUtf8(p.readAllStandardError());
}

} // namespace

// All slots share one database fixture, one temporary directory and one report. Tests that call
// prepare() overwrite rep.tmpl and rep.prepared, so each reads only the pages its own prepare()
// produced.
class TestReportBands : public QObject {
    Q_OBJECT
    DbFixture db;
    // Rendered images and exported files go here; QTemporaryDir removes them when the test object
    // is destroyed.
    QTemporaryDir dir;
    Report rep;
    // Set up in initTestCase() and registered with rep as the dataset "s". Later tests rely on its
    // four rows: cities A, A, A, B; kinds x, x, y, x; quantities 1 to 4.
    ReportUserDataset* sales = nullptr;

    QString file(const QString& name) const { return dir.filePath(name); }
    // Prepares `xml` over the datasets; the failure's message, or "" when it prepared.
    QString prepare(const QByteArray& xml)
    {
        // Both reading the XML and preparing the report run inside runCommand, so a fault from
        // either comes back as returned text instead of escaping the test.
        return runCommand([&] {
            rep.tmpl = report_xml::read(xml);
            rep.prepareReport();
        });
    }

private slots:
    void initTestCase()
    {
        // A unique database name keeps this run's tables apart from other runs on the same server.
        const QString err = db.start(test_env::uniqueDatabaseName(u"report_bands"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        sales = new ReportUserDataset(u"s"_s, &rep);
        // Field order must match the value order inside each row below. The third row's amount is
        // a null QVariant, so totals over s.amount see only three values.
        sales->fields = {u"city"_s, u"kind"_s, u"name"_s, u"qty"_s, u"amount"_s};
        // Money comes as the decimal text a numeric column gives.
        sales->rows = {{u"A"_s, u"x"_s, u"a1"_s, 1, u"10.2500"_s},
                       {u"A"_s, u"x"_s, u"a2"_s, 2, u"20.5000"_s},
                       {u"A"_s, u"y"_s, u"a3"_s, 3, QVariant()},
                       {u"B"_s, u"x"_s, u"b1"_s, 4, u"1000"_s}};
        rep.addDataset(sales);
    }

    void cleanupTestCase() { db.stop(); }

    // Traced totals. City A, kind x has quantities 1 and 2, giving SUM 3 and COUNT 2. sum(s.qty,
    // rows, 2) reads 3, then 6 after kind y adds 3, then 10 after city B adds 4, so flag 2 keeps
    // it running across groups. SUM(s.amount) for A is 10.25 + 20.5 = 30.75, and COUNT(s.amount)
    // is 2 because the null is skipped. [Line] restarts at 1 in each group.
    void groupsNestAndTotalTheirRows()
    {
        // The first group's condition and header use the quoted form <s."city">, escaped for XML,
        // and must give the same values as plain s.city. The lower-case sum in f2 checks that
        // total names are matched in any case.
        const QByteArray xml = page(
            band("GroupHeader", "g1", "city [&lt;s.\"city\"&gt;]", "condition=\"&lt;s.&quot;city&quot;&gt;\"") + band("GroupHeader", "g2", "kind [s.kind]", "condition=\"s.kind\"") + band("MasterData", "rows", "[Line]. [s.name]", "dataset=\"s\"") + band("GroupFooter", "f2", "[s.kind]: [SUM(s.qty)] [COUNT()] [sum(s.qty, rows, 2)]") + band("GroupFooter", "f1", "[s.city]: [SUM(&lt;s.\"qty\"&gt;)] [AVG(s.qty)] [MIN(s.name)] [MAX(s.qty)] [SUM(s.amount)] [COUNT(s.amount)]") + band("ReportSummary", "sum", "[SUM(s.qty)] [COUNT(rows)] [SUM(s.amount)] ['SUM(x)'] [s.sum + 0]"));
        // A field named like a total is a field, and a total's name inside a text is text.
        sales->fields << u"sum"_s;
        // Every row gains a 0 for the extra "sum" field, so [s.sum + 0] in the summary reads the
        // field and prints 0.
        for (auto& r : sales->rows)
            r << 0;
        const QString err = prepare(xml);
        // The extra column is removed before any check. A failing QVERIFY returns at once and
        // would otherwise leave the shared dataset one field wider for later tests.
        sales->fields.removeLast();
        for (auto& r : sales->rows)
            r.removeLast();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(texts(rep.prepared), (QStringList{
                                          u"city A"_s, u"kind x"_s, u"1. a1"_s, u"2. a2"_s, u"x: 3 2 3"_s,
                                          u"kind y"_s, u"1. a3"_s, u"y: 3 1 6"_s,
                                          u"A: 6 2 a1 3 30.75 2"_s,
                                          u"city B"_s, u"kind x"_s, u"1. b1"_s, u"x: 4 1 10"_s,
                                          u"B: 4 4 b1 4 1000 1"_s,
                                          u"10 4 1030.75 SUM(x) 0"_s}));
    }

    // Traced: 1047 - 25 = 1022 px holds three 300 px rows (900), but not a fourth (1200). Page one
    // prints 1, 2, 3 and a footer of "6 / 6". Page two prints 4, then the summary's 10, and the
    // footer comes last at the page's end. There the page total is 4 and the running total is 10.
    void pageFooterTotalsItsPage()
    {
        // 1047 px of room less the 25 px footer: three rows of 300 px to a page.
        const QString err = prepare(page(band("MasterData", "rows", "[s.qty]", "dataset=\"s\"", 300) + band("PageFooter", "foot", "[SUM(s.qty)] / [SUM(s.qty, rows, 2)]", "", 25) + band("ReportSummary", "sum", "[SUM(s.qty)]")));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(texts(rep.prepared), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"6 / 6"_s, u"4"_s, u"10"_s, u"4 / 10"_s}));
    }

    void detailsUnderTheirMaster()
    {
        // A separate report with stack datasets, so the shared rep and its "s" dataset stay
        // untouched.
        Report r;
        ReportUserDataset heads(u"h"_s), lines(u"l"_s);
        heads.fields = {u"id"_s, u"title"_s};
        heads.rows = {{1, u"فاکتور یک"_s}, {2, u"فاکتور دو"_s}, {3, u"بدون ردیف"_s}};
        lines.fields = {u"head"_s, u"item"_s, u"qty"_s};
        lines.rows = {{2, u"z"_s, 5}, {1, u"x"_s, 1}, {1, u"y"_s, 2}, {9, u"orphan"_s, 100}};
        r.addDataset(&heads);
        r.addDataset(&lines);
        // The master filter drops head 3. The detail filter picks lines by head, keeping their
        // dataset order, so head 1 shows x then y. The line for head 9 matches no printed master
        // and never appears.
        r.tmpl = report_xml::read(page(
            band("MasterData", "hb", "[h.title]", "dataset=\"h\" filter=\"h.id &lt; 3\"") + band("DetailData", "lb", "[Line] [l.item]", "dataset=\"l\" filter=\"l.head = h.id\"") + band("ReportSummary", "sum", "[SUM(l.qty, lb)] [COUNT(hb)] [COUNT(lb)]")));
        QCOMPARE(runCommand([&] { r.prepareReport(); }), QString());
        // SUM(l.qty, lb) is 1 + 2 + 5 = 8, and COUNT(hb) is 2 because the filtered-out head is not
        // counted. [Line] restarts at 1 under each master.
        QCOMPARE(texts(r.prepared), (QStringList{u"فاکتور یک"_s, u"1 x"_s, u"2 y"_s, u"فاکتور دو"_s, u"1 z"_s, u"8 2 3"_s}));
    }

    void badBandsAndTotals_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("fault");
        QTest::newRow("footer without a master") << page(band("GroupFooter", "f", "x")) << u"f (GroupFooter) belongs to no master"_s;
        // A group header placed after its master data band is refused, so headers must come before
        // the master they group.
        QTest::newRow("header without a master") << page(band("MasterData", "m", "x") + band("GroupHeader", "g", "x", "condition=\"1\"")) << u"g (GroupHeader) belongs to no master"_s;
        QTest::newRow("detail after a footer")
            << page(band("GroupHeader", "g", "x", "condition=\"1\"") + band("MasterData", "m", "x") + band("GroupFooter", "f", "x") + band("DetailData", "d", "x"))
            << u"d (DetailData) belongs to no master"_s;
        // Here the footer has a master but there are fewer group headers than footers.
        QTest::newRow("more footers than headers") << page(band("MasterData", "m", "x") + band("GroupFooter", "f", "x")) << u"f has no group header"_s;
        QTest::newRow("total without expression") << page(band("MasterData", "m", "[SUM()]")) << u"an expression, a data band and flags expected"_s;
        // "s" is the summary band's own name, so it is not a data band a total can run over.
        QTest::newRow("total over no data band") << page(band("MasterData", "m", "x") + band("ReportSummary", "s", "[SUM(1, s)]")) << u"s is no data band"_s;
        QTest::newRow("total never closed") << page(band("MasterData", "m", "[SUM(1 + (2]")) << u"\")\" expected"_s;
        // The first value of s.name, "a1", is what the message quotes when a sum meets text.
        QTest::newRow("total of a text") << page(band("MasterData", "m", "x", "dataset=\"s\"") + band("ReportSummary", "t", "[SUM(s.name)]"))
                                         << u"numbers expected, not \"a1\""_s;
        // Totals need at least one data band somewhere in the report, even COUNT() with no
        // arguments.
        QTest::newRow("report without data") << page(band("ReportSummary", "t", "[COUNT()]")) << u"the report has no data band"_s;
    }
    void badBandsAndTotals()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, fault);
        const QString got = prepare(xml);
        // Only a substring is required, so the message may carry extra context such as the object
        // or expression.
        QVERIFY2(got.contains(fault), qPrintable(got));
    }

    void templateKeepsBandsAndObjectSettings()
    {
        const QByteArray xml = page("<query name=\"q\">select 1 as a</query>"
                                    "<band kind=\"GroupHeader\" name=\"g\" height=\"20\" condition=\"s.city\"/>"
                                    "<band kind=\"MasterData\" name=\"m\" height=\"40\" dataset=\"s\" filter=\"s.qty &gt; 1\">"
                                    "<object kind=\"Barcode\" name=\"bc\"><text>[s.name]</text><prop name=\"type\">QR</prop></object></band>"
                                    "<band kind=\"GroupFooter\" name=\"f\" height=\"20\"/>");
        const ReportTemplate t = report_xml::read(xml);
        // Writing, reading and writing again must give the same XML as the first write, so a
        // second round trip changes nothing.
        QCOMPARE(report_xml::write(report_xml::read(report_xml::write(t))), report_xml::write(t));
        const ReportTemplate again = report_xml::read(report_xml::write(t));
        // The query is kept apart from the bands, so bands[0] to bands[2] are still the three
        // bands in document order.
        QCOMPARE(again.queries.size(), std::size_t(1));
        QCOMPARE(again.queries[0].sql, u"select 1 as a"_s);
        QCOMPARE(again.bands[0].condition, u"s.city"_s);
        // The filter was written escaped as &gt; in the XML and comes back as a plain ">".
        QCOMPARE(again.bands[1].filter, u"s.qty > 1"_s);
        QCOMPARE(again.bands[2].kind, BandKind::GroupFooter);
        QCOMPARE(again.bands[1].objects[0].kind, ObjectKind::Barcode);
        QCOMPARE(again.bands[1].objects[0].prop(u"type"_s), u"QR"_s);
    }

    // A bar code is read back from the painted page, or refused with its reason.
    void barcodes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("fault");
        QTest::newRow("Code 128") << u"Code128"_s << u"INV-1403-0042"_s << u"CODE-128:INV-1403-0042"_s << QString();
        // Twelve digits are accepted and the reader sees thirteen, the check digit added. A
        // thirteenth digit that does not match is refused, as in the row two lines down.
        QTest::newRow("EAN-13 gets its check digit") << u"EAN13"_s << u"626123456789"_s << u"EAN-13:6261234567897"_s << QString();
        QTest::newRow("QR holds Persian") << u"QR"_s << u"فاکتور ۱۲"_s << u"QR-Code:فاکتور ۱۲"_s << QString();
        QTest::newRow("EAN-13 of letters") << u"EAN13"_s << u"62612345678A"_s << QString() << u"Bar code \"62612345678A\""_s;
        QTest::newRow("EAN-13 too short") << u"EAN13"_s << u"12345"_s << QString() << u"12 or 13 digits"_s;
        QTest::newRow("EAN-13 wrong check digit") << u"EAN13"_s << u"6261234567890"_s << QString() << u"Bar code"_s;
        QTest::newRow("unknown type") << u"Code39x"_s << u"1"_s << QString() << u"No such bar code type"_s;
    }
    void barcodes()
    {
        QFETCH(QString, type);
        QFETCH(QString, data);
        QFETCH(QString, read);
        QFETCH(QString, fault);
        // The data is wrapped as a quoted string expression ['...'], so it is printed as given
        // rather than read as fields.
        const QString err = prepare(page("<band kind=\"ReportTitle\" name=\"t\" height=\"200\"><object kind=\"Barcode\" name=\"bc\" left=\"20\" top=\"20\" width=\"300\" height=\"150\">"
                                         "<text>['" +
                                         data.toUtf8() + "']</text><prop name=\"type\">" + type.toUtf8() + "</prop></object></band>"));
        if (!fault.isEmpty()) {
            QVERIFY2(err.contains(fault), qPrintable(err));
            return;
        }
        QVERIFY2(err.isEmpty(), qPrintable(err));
        const QString png = file(type + u".png"_s);
        // Only the first prepared page is rendered, at 200 as pageImage's second argument. The PNG
        // is named after the type, so each successful row writes its own file.
        QVERIFY(report_render::pageImage(rep.prepared.at(0), 200).save(png));
        QByteArray out;
        // --quiet leaves only the decoded symbols on standard output, in zbarimg's "TYPE:data"
        // form that `read` expects.
        const QString failed = run(u"zbarimg"_s, {u"--quiet"_s, png}, &out);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(QString::fromUtf8(out).trimmed(), read);
    }

    void checkBoxesChartsAndRichText()
    {
        // Check boxes show s.qty > 2 for each row. The pie sums s.qty * 10 per city, and the rich
        // text mixes real markup with a value that itself looks like markup.
        const QString err = prepare(page(
            "<band kind=\"MasterData\" name=\"m\" height=\"30\" dataset=\"s\">"
            "<object kind=\"CheckBox\" name=\"cb\" width=\"20\" height=\"20\"><text>[s.qty &gt; 2]</text></object></band>"
            "<band kind=\"ReportSummary\" name=\"sum\" height=\"300\">"
            "<object kind=\"Chart\" name=\"ch\" width=\"400\" height=\"200\"><text>فروش [COUNT()]</text><prop name=\"dataset\">s</prop>"
            "<prop name=\"label\">s.city</prop><prop name=\"value\">s.qty * 10</prop><prop name=\"type\">pie</prop></object>"
            "<object kind=\"RichText\" name=\"rt\" top=\"210\" width=\"400\" height=\"60\"><text>&lt;b&gt;[s.city]&lt;/b&gt; ['&lt;i&gt;']</text></object>"
            "</band>"));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        std::vector<bool> checked;
        const ReportObject* chart = nullptr;
        const ReportObject* rich = nullptr;
        for (const ReportObject& o : rep.prepared.at(0).objects) {
            if (o.kind == ObjectKind::CheckBox)
                checked.push_back(report_objects::isChecked(o));
            if (o.kind == ObjectKind::Chart)
                chart = &o;
            if (o.kind == ObjectKind::RichText)
                rich = &o;
        }
        // Quantities 1, 2, 3 and 4 against "> 2" give false, false, true, true, in row order.
        QCOMPARE(checked, (std::vector<bool>{false, false, true, true}));
        QVERIFY(chart && rich);
        // Rows of one label add up into one point; the title's total counts the report's rows.
        QCOMPARE(report_objects::chartPoints(*chart), (std::vector<std::pair<QString, double>>{{u"A"_s, 60}, {u"B"_s, 40}}));
        QCOMPARE(chart->text, u"فروش 4"_s);
        // A value never becomes markup.
        QCOMPARE(rich->text, u"<b>A</b> &lt;i&gt;"_s);
        // A ticked box is darker inside than an empty one; the pie takes colour.
        const QImage img = report_render::pageImage(rep.prepared.at(0), 96);
        // Object rectangles are relative to the printable area. The 10 mm margin is converted to
        // pixels here, so shapes can be found on the whole rendered page.
        const QPointF origin(mmToPx(10), mmToPx(10));
        // Counts pixels whose gray level is below 128 inside `r`.
        const auto dark = [&](const QRectF& r) {
            int n = 0;
            for (int y = int(r.top()); y < int(r.bottom()); ++y)
                for (int x = int(r.left()); x < int(r.right()); ++x)
                    n += qGray(img.pixel(x, y)) < 128;
            return n;
        };
        // The 10 x 10 square in the middle of the check box on row `row`. Boxes are 20 px wide at
        // the left edge, and data rows are 30 px apart.
        const auto inner = [&](int row) { return QRectF(origin + QPointF(5, 5 + 30 * row), QSizeF(10, 10)); };
        QCOMPARE(dark(inner(0)), 0);
        // Row 2 has qty 3, so its box is ticked and needs more than five dark pixels. Row 0, with
        // qty 1, must have none.
        QVERIFY(dark(inner(2)) > 5);
        int coloured = 0;
        // The chart's rectangle is shifted by the same margin origin. Counting pixels with
        // saturation above 80 tells a coloured pie from gray or black drawing.
        const QRect pie = chart->rect.translated(origin).toRect();
        for (int y = pie.top(); y < pie.bottom(); ++y)
            for (int x = pie.left(); x < pie.right(); ++x)
                coloured += QColor(img.pixel(x, y)).saturation() > 80;
        QVERIFY2(coloured > 5000, qPrintable(QString::number(coloured)));
    }

    void exportsShowTheNewObjects()
    {
        // The rich text holds bold markup, a string value '<script>' and a literal script element.
        // The bar code has no type property.
        const QString err = prepare(page(
            "<band kind=\"ReportTitle\" name=\"t\" height=\"120\">"
            "<object kind=\"RichText\" name=\"rt\" left=\"300\" width=\"400\" height=\"30\"><text>&lt;b&gt;جمع&lt;/b&gt; ['&lt;script&gt;']&lt;script&gt;x()&lt;/script&gt;</text></object>"
            "<object kind=\"Barcode\" name=\"bc\" top=\"40\" width=\"200\" height=\"60\"><text>123</text></object></band>"));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // The CSV has a single line: the bold markup is gone, the value stays as its text, and the
        // script element's content is dropped. The bar code adds nothing to it.
        ReportExportFilter csv(ReportExportKind::Csv, u"csv"_s);
        QVERIFY(report_export::write(rep.prepared, csv, file(u"o.csv"_s)));
        QFile c(file(u"o.csv"_s));
        QVERIFY(c.open(QIODevice::ReadOnly));
        // Qt's rich text leaves a script element out whole.
        QCOMPARE(QString::fromUtf8(c.readAll()), u"جمع <script>\r\n"_s);
        ReportExportFilter html(ReportExportKind::Html, u"htmler"_s);
        QVERIFY(report_export::write(rep.prepared, html, file(u"o.html"_s)));
        QFile h(file(u"o.html"_s));
        QVERIFY(h.open(QIODevice::ReadOnly));
        const QString doc = QString::fromUtf8(h.readAll());
        // The bar code is its picture; the rich text keeps its markup, a value and a script stay text.
        QCOMPARE(doc.count(u"<img "_s), 1);
        // The single <img> is the bar code, embedded as base64 PNG data in the HTML rather than a
        // separate file.
        QVERIFY(doc.contains(u"data:image/png;base64,"_s));
        // The bold survives as a font-weight style. The value is escaped as &lt;script&gt;, and no
        // raw script tag may appear anywhere in the document.
        QVERIFY2(doc.contains(u"font-weight"_s) && doc.contains(u"&lt;script&gt;"_s) && !doc.contains(u"<script"_s), qPrintable(doc));
    }

    void crossTabTable()
    {
        // Rows come from s.city, columns from s.kind, and cells sum s.qty, each cell 50 wide. The
        // page-header memo is used to find where content continues after the table.
        const QString err = prepare(page(
            "<band kind=\"ReportTitle\" name=\"t\" height=\"20\">"
            "<object kind=\"CrossTab\" name=\"x\" left=\"10\" width=\"300\" height=\"20\"><text>شهر</text><prop name=\"dataset\">s</prop>"
            "<prop name=\"row\">s.city</prop><prop name=\"column\">s.kind</prop><prop name=\"cell\">s.qty</prop>"
            "<prop name=\"cellwidth\">50</prop></object></band>" +
            band("PageHeader", "after", "under the table")));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QStringList got;
        double tableBottom = 0;
        // Cross-tab cells are named with the object's name "x" and an underscore, which keeps out
        // the memo "m_after".
        for (const ReportObject& o : rep.prepared.at(0).objects)
            if (o.name.startsWith(u"x_"_s)) {
                got << o.text;
                tableBottom = qMax(tableBottom, o.rect.bottom());
            }
        // Cells are read row by row: the corner takes the object's text, then come the kind
        // columns and a total column. A is 1 + 2 = 3 under x and 3 under y, giving 6. B has
        // nothing under y, so that cell is empty. The total row is 7, 3 and 10.
        QCOMPARE(got, (QStringList{u"شهر"_s, u"x"_s, u"y"_s, u"جمع"_s, u"A"_s, u"3"_s, u"3"_s, u"6"_s, u"B"_s, u"4"_s, u""_s, u"4"_s,
                                   u"جمع"_s, u"7"_s, u"3"_s, u"10"_s}));
        // Four rows of 20 px end at 80, well past the band's declared height of 20.
        QCOMPARE(tableBottom, 80.0);
        QCOMPARE(rep.prepared.at(0).objects.back().rect.top(), 80.0); // the band grows to hold it
        // The corner cell keeps the object's left of 10 and takes the 50 px cell width and a 20 px
        // row.
        QCOMPARE(rep.prepared.at(0).objects.front().rect, QRectF(10, 0, 50, 20));
    }

    void groupedSalesFromTheDatabaseExported()
    {
        db.exec(u"create table dbo.t_inv (id integer primary key, city varchar(30), customer varchar(50))"_s);
        // PostgreSQL arrays start at 1, so 1 + g % 4 picks each of the four cities in turn over
        // invoices 1 to 60.
        db.exec(u"insert into dbo.t_inv select g, (array['تهران','مشهد','اصفهان','شیراز'])[1 + g % 4], 'مشتری ' || g "
                "from generate_series(1, 60) g"_s);
        db.exec(u"create table dbo.t_line (id integer primary key, inv integer, item varchar(50), qty integer, amount numeric(19,4))"_s);
        db.exec(u"insert into dbo.t_line select g, 1 + (g - 1) / 5, 'کالای ' || g, 1 + g % 7, 1000 + g * 12.25 "
                "from generate_series(1, 300) g"_s);
        Tpatern& p = *db.services;
        Dataset inv(u"inv"_s), line(u"line"_s);
        inv.setConnection(&p.con);
        line.setConnection(&p.con);
        // Field definitions follow the column order of "select *", id, city and customer.
        inv.addFields({FieldDef::data(u"id"_s, FieldType::Integer), FieldDef::data(u"city"_s, FieldType::WideText),
                       FieldDef::data(u"customer"_s, FieldType::WideText)});
        // The first five fields match l.* and the sixth is the joined i.city. The chart's label
        // reads that city from the line dataset.
        line.addFields({FieldDef::data(u"id"_s, FieldType::Integer), FieldDef::data(u"inv"_s, FieldType::Integer),
                        FieldDef::data(u"item"_s, FieldType::WideText), FieldDef::data(u"qty"_s, FieldType::Integer),
                        FieldDef::data(u"amount"_s, FieldType::Currency), FieldDef::data(u"city"_s, FieldType::WideText)});
        // Sorting by city keeps each city's invoices together, so each city forms one group. The
        // cities then come in the same order as the server's "order by i.city" used below.
        p.activedataset(&inv, u"select * from t_inv order by city, id"_s);
        p.activedataset(&line, u"select l.*, i.city from t_line l join t_inv i on i.id = l.inv order by l.id"_s);
        Report r;
        ReportDbDataset invLink(u"inv"_s, &inv), lineLink(u"line"_s, &line);
        r.addDataset(&invLink);
        r.addDataset(&lineLink);
        r.tmpl = report_xml::read(kSales);
        // Both datasets are wrapped as "inv" and "line", the prefixes kSales uses.
        QCOMPARE(runCommand([&] { r.prepareReport(); }), QString());

        // What the server says each city sold, in the report's order.
        Dataset expect(u"expect"_s);
        expect.setConnection(&p.con);
        // Per-city sums from the server give the expected footers, one row per city in the
        // report's order.
        p.activedataset(&expect, u"select i.city, sum(l.qty) as qty, sum(l.amount) as amount from t_inv i join t_line l on l.inv = i.id "
                                 "group by i.city order by i.city"_s);
        struct City {
            QString name, qty, amount;
        };
        std::vector<City> cities;
        for (int i = 0; i < expect.recordCount(); ++i)
            cities.push_back({expect.valueAt(i, 0).toString(), expect.valueAt(i, 1).toString(),
                              report_expr::toText(expect.valueAt(i, 2).toString().toDouble())});
        QCOMPARE(cities.size(), std::size_t(4));
        // The grand total is taken with the summary label as its city column, so `all` lines up
        // with s_label, s_qty and s_amount.
        p.activedataset(&expect, u"select 'جمع کل' as city, sum(qty) as qty, sum(amount) as amount from t_line"_s);
        const City all{expect.valueAt(0, 0).toString(), expect.valueAt(0, 1).toString(), report_expr::toText(expect.valueAt(0, 2).toString().toDouble())};
        QStringList footers;
        // Names are matched but kinds are not, so the QR bar code s_code is included. Its text is
        // COUNT(lines), and the 300 at the end of `want` checks it.
        for (const PreparedPage& pg : r.prepared)
            for (const ReportObject& o : pg.objects)
                if (o.name.startsWith(u"f_"_s) || o.name.startsWith(u"s_"_s))
                    footers << o.text;
        QStringList want;
        for (const City& c : cities)
            want << u"جمع "_s + c.name << c.qty << c.amount;
        want << all.name << all.qty << all.amount << u"300"_s;
        QCOMPARE(footers, want);

        // PDF, read back by pdftotext.
        const QString pdf = file(u"sales.pdf"_s);
        report_render::writePdf(r.prepared, pdf);
        QByteArray out;
        // "-" sends pdftotext's UTF-8 text to standard output.
        QString failed = run(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s}, &out);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // NFKC folds Arabic presentation-form glyphs back to plain letters, so the extracted words
        // can be matched against ordinary strings.
        QString text = QString::fromUtf8(out).normalized(QString::NormalizationForm_KC);
        // Removes LRM, RLM and the embedding and override controls U+202A to U+202E, which would
        // otherwise split the phrases being searched for.
        text.remove(QRegularExpression(u"[\u200E\u200F\u202A-\u202E]"_s));
        QVERIFY2(text.contains(u"گزارش فروش شهرها"_s), qPrintable(text.left(300)));
        QVERIFY(text.contains(u"فروش به تفکیک شهر"_s));
        QSet<int> items;
        // Collects every item number printed. 300 distinct numbers, including 1 and 300, means
        // each line reached the PDF across all pages.
        for (auto it = QRegularExpression(u"کالای (\\d+)"_s).globalMatch(text); it.hasNext();)
            items << it.next().captured(1).toInt();
        QCOMPARE(items.size(), 300);
        QVERIFY(items.contains(1) && items.contains(300));
        for (const City& c : cities) {
            QVERIFY2(text.contains(u"جمع "_s + c.name), qPrintable(c.name));
            QVERIFY2(text.contains(c.amount), qPrintable(c.amount));
        }
        QVERIFY(text.contains(all.name) && text.contains(all.amount));

        // XLSX, read back by openpyxl: every line, each city's row with its totals.
        const QString xlsx = file(u"sales.xlsx"_s);
        ReportExportFilter f(ReportExportKind::Xlsx, u"exlser"_s);
        QVERIFY(report_export::write(r.prepared, f, xlsx));
        // Debian's own interpreter, where python3-openpyxl is installed.
        const QString python = QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
        // The script prints the active sheet as JSON: one array per row, with empty cells left
        // out.
        failed = run(python, {u"-c"_s, u"import json, sys, openpyxl\n"
                                       "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                       "print(json.dumps([[c for c in row if c is not None] for row in ws.iter_rows(values_only=True)]))"_s,
                              xlsx},
                     &out);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QJsonArray rows = QJsonDocument::fromJson(out).array();
        // Numbers are formatted with report_expr::toText like the expected values, and text cells
        // are taken as they are.
        const auto cell = [](const QJsonValue& v) { return v.isDouble() ? report_expr::toText(v.toDouble()) : v.toString(); };
        int lines = 0;
        QStringList totals;
        for (const QJsonValue& row : rows) {
            QStringList cells;
            for (const QJsonValue& c : row.toArray())
                cells << cell(c);
            // Counts rows that start with an item's text, one per printed line.
            lines += !cells.isEmpty() && cells.front().startsWith(u"کالای "_s);
            // Rows starting with the total label cover the four city footers and the grand total.
            // Each must hold just the label, quantity and amount, joined with "|".
            if (!cells.isEmpty() && cells.front().startsWith(u"جمع"_s))
                totals << cells.join(u'|');
        }
        QCOMPARE(lines, 300);
        QStringList wantRows;
        for (const City& c : cities)
            wantRows << (u"جمع "_s + c.name + u'|' + c.qty + u'|' + c.amount);
        wantRows << (all.name + u'|' + all.qty + u'|' + all.amount);
        QCOMPARE(totals, wantRows);
    }

    void templateQueriesReadOnly_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("fault");
        // Rows come out ordered by qty, so the expected texts are 2 then 5, and the summary is 7.
        QTest::newRow("a query") << u"select name, qty from (values ('کتاب', 2), ('قلم', 5)) v(name, qty) order by qty"_s << QString();
        // Each failing row writes to the database in a different way: directly, in a second
        // statement, or inside a function. All must fail in a read-only transaction.
        QTest::newRow("a write") << u"insert into dbo.t_q values (2) returning 1 as name, 1 as qty"_s << u"read-only transaction"_s;
        QTest::newRow("a second statement that writes") << u"select 'x' as name, 1 as qty; delete from dbo.t_q"_s << u"read-only transaction"_s;
        QTest::newRow("a function that writes") << u"select dbo.f_q_write() as name, 1 as qty"_s << u"read-only transaction"_s;
    }
    void templateQueriesReadOnly()
    {
        QFETCH(QString, sql);
        QFETCH(QString, fault);
        // The table is created once and holds exactly one row, however many data rows run. This
        // makes the final count of 1 show that nothing was written.
        db.exec(u"create table if not exists dbo.t_q (id integer)"_s);
        db.exec(u"insert into dbo.t_q select 1 where not exists (select 1 from dbo.t_q)"_s);
        // The function inserts a row before returning text, so only running it in a read-only
        // transaction can stop the write.
        db.exec(u"create or replace function dbo.f_q_write() returns text language sql as 'insert into dbo.t_q values (3); select ''w''::text'"_s);
        Report r;
        // The SQL is escaped for XML before going into the template, and the query's name "q" is
        // the prefix its fields use.
        r.tmpl = report_xml::read(page("<query name=\"q\">" + sql.toHtmlEscaped().toUtf8() + "</query>" + band("MasterData", "m", "[q.name] [q.qty]", "dataset=\"q\"") + band("ReportSummary", "t", "[SUM(q.qty)]")));
        // Without the program's connection a template's query cannot run.
        QVERIFY(runCommand([&] { r.prepareReport(); }).contains(u"has no connection"_s));
        // After this call the same report prepares again, this time with the program's connection.
        db.services->fr_add_func(r);
        const QString got = runCommand([&] { r.prepareReport(); });
        if (fault.isEmpty()) {
            QVERIFY2(got.isEmpty(), qPrintable(got));
            QCOMPARE(texts(r.prepared), (QStringList{u"کتاب 2"_s, u"قلم 5"_s, u"7"_s}));
        } else {
            QVERIFY2(got.contains(fault), qPrintable(got));
        }
        // Nothing was written, and the connection is free for the next statement.
        Dataset count(u"c"_s);
        count.setConnection(&db.services->con);
        // Counting right after the report's query shows the shared connection still takes
        // statements, including after a failed one.
        db.services->activedataset(&count, u"select count(*) from dbo.t_q"_s);
        QCOMPARE(count.valueAt(0, 0).toInt(), 1);
    }

    void preparedFileForms_data()
    {
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << false << QString();
        QTest::newRow("compressed") << true << QString();
        QTest::newRow("encrypted") << false << u"رمز ۱۲۳"_s;
        QTest::newRow("compressed and encrypted") << true << u"secret"_s;
    }
    void preparedFileForms()
    {
        QFETCH(bool, compress);
        QFETCH(QString, password);
        QVERIFY(prepare(page(band("MasterData", "m", "ردیف [s.name] [s.city]", "dataset=\"s\""))).isEmpty());
        const QByteArray xml = report_xml::writePrepared(rep.prepared);
        const QByteArray file = report_prepared_file::pack(xml, {compress, password});
        // A password-protected file reports only as encrypted even when compression was requested,
        // so isCompressed is true only with compression and no password.
        QCOMPARE(report_prepared_file::isCompressed(file), compress && password.isEmpty());
        QCOMPARE(report_prepared_file::isEncrypted(file), !password.isEmpty());
        // Neither form leaves the text readable in the file.
        QCOMPARE(file.contains(u"ردیف a1"_s.toUtf8()), !compress && password.isEmpty());
        // Inside this method `file` names the packed bytes, hiding the member function of that
        // name.
        QCOMPARE(texts(report_xml::readPrepared(report_prepared_file::unpack(file, password))), texts(rep.prepared));
        // The plain and compressed forms stop here. The remaining checks need a password.
        if (password.isEmpty())
            return;
        QVERIFY(runCommand([&] { report_prepared_file::unpack(file, u"wrong"_s); }).contains(u"the password is wrong"_s));
        QVERIFY(runCommand([&] { report_prepared_file::unpack(file, QString()); }).contains(u"its password is needed"_s));
        QByteArray spoilt = file;
        // Flips the lowest bit of the middle byte. With the right password this must be reported
        // as damage, not as a wrong password.
        spoilt[spoilt.size() / 2] = char(spoilt[spoilt.size() / 2] ^ 1);
        QVERIFY(runCommand([&] { report_prepared_file::unpack(spoilt, password); }).contains(u"damaged"_s));
    }

    void previewTools()
    {
        // Four 300 px rows give the preview two pages.
        QVERIFY(prepare(page(band("MasterData", "m", "[s.name]", "dataset=\"s\"", 300))).isEmpty());
        ReportPreview pv(*db.services, db.services->reports(), rep);
        pv.resize(700, 600);
        pv.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pv));
        auto* tools = pv.findChild<QToolButton*>(u"b_tools"_s);
        QVERIFY(tools && tools->menu());
        QWidget* view = pv.findChild<QWidget*>(u"page_view"_s);
        auto* scroll = pv.findChild<QScrollArea*>();
        // Finds an action by its object name and triggers it, as the toolbar menu would.
        const auto act = [&](const char* name) { pv.findChild<QAction*>(QString::fromLatin1(name))->trigger(); };
        // Whole page: the page fits the window both ways; page width: it fills the width.
        act("tool_whole_page");
        QVERIFY(view->width() <= scroll->viewport()->width() && view->height() <= scroll->viewport()->height());
        // Whole-page zoom must also nearly fill the viewport, within 10 px, in at least one
        // direction.
        QVERIFY(view->height() >= scroll->viewport()->height() - 10 || view->width() >= scroll->viewport()->width() - 10);
        act("tool_page_width");
        // Page width leaves 8 px of the viewport unused, with 2 px of tolerance.
        QVERIFY(qAbs(view->width() - (scroll->viewport()->width() - 8)) <= 2);
        // The magnifier zooms in where it is clicked and out with the right button.
        act("tool_magnifier");
        QCOMPARE(pv.tool(), ReportPreview::Tool::Magnifier);
        const double z = pv.zoom();
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 100));
        // A left click multiplies the zoom by 1.5, and a right click at the same point divides it
        // back to exactly z.
        QCOMPARE(pv.zoom(), z * 1.5);
        QTest::mouseClick(view, Qt::RightButton, {}, QPoint(100, 100));
        QCOMPARE(pv.zoom(), z);
        // The hand drags the page: moving up scrolls down.
        act("tool_hand");
        QScrollBar* v = scroll->verticalScrollBar();
        // Starts from the top, so the drag's effect can be read straight off the scroll bar.
        v->setValue(0);
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 200));
        // The move is built by hand so it carries the held left button in its buttons argument.
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 120), view->mapToGlobal(QPointF(100, 120)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(100, 120));
        // The pointer moved up from y 200 to 120, so the page scrolled down by the same 80 px.
        QCOMPARE(v->value(), 80);
        // Select gives the clicks back to the page.
        act("tool_select");
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 100));
        // With Select active, a click no longer zooms, so the zoom is unchanged.
        QCOMPARE(pv.zoom(), z);
    }

    void designerOffersTheBandsAndObjects()
    {
        Report r;
        ReportDesigner d(*db.services, db.services->reports(), r);
        // Each band kind, object kind and the add-query button must exist as a named action.
        for (const char* name : {"add_GroupHeader", "add_GroupFooter", "add_DetailData", "add_CheckBox", "add_Gradient", "add_RichText",
                                 "add_Barcode", "add_Chart", "add_CrossTab", "b_add_query"})
            QVERIFY2(d.findChild<QAction*>(QString::fromLatin1(name)), name);
        // A new band or object becomes the selection, and setProperty edits that selection. That
        // is why the master is selected again by its generated name, MasterData1, before each new
        // object.
        d.addBandClick(int(BandKind::GroupHeader));
        d.setProperty(u"condition"_s, u"s.city"_s);
        d.addBandClick(int(BandKind::MasterData));
        d.setProperty(u"dataset"_s, u"s"_s);
        d.setProperty(u"filter"_s, u"s.qty > 1"_s);
        d.addObjectClick(int(ObjectKind::Barcode));
        d.setProperty(u"text"_s, u"[s.name]"_s);
        d.setProperty(u"type"_s, u"QR"_s);
        // A rejected value raises a fault whose message lists the allowed types, and it leaves the
        // property as it was.
        QCOMPARE(runCommand([&] { d.setProperty(u"type"_s, u"Aztec"_s); }), u"type: \"Aztec\" is not one of Code128, EAN13, QR"_s);
        d.select(u"MasterData1"_s);
        d.addObjectClick(int(ObjectKind::Chart));
        QCOMPARE(runCommand([&] { d.setProperty(u"type"_s, u"radar"_s); }), u"type: \"radar\" is not one of bar, line, pie"_s);
        d.select(u"MasterData1"_s);
        d.addObjectClick(int(ObjectKind::CrossTab));
        QCOMPARE(runCommand([&] { d.setProperty(u"cellwidth"_s, u"-3"_s); }), u"cellwidth: \"-3\" is no number above 0"_s);
        d.addBandClick(int(BandKind::GroupFooter));
        d.addQueryClick();
        d.setProperty(u"sql"_s, u"select 2 as b"_s);
        // The table shows the kind's own settings.
        d.select(u"Barcode1"_s);
        QStringList keys;
        for (int i = 0; i < d.properties()->rowCount(); ++i)
            keys << d.properties()->item(i, 0)->text();
        QVERIFY(keys.contains(u"type"_s));
        // The designer's edits are read back after a write and read of r.tmpl.
        const ReportTemplate t = report_xml::read(report_xml::write(r.tmpl));
        QCOMPARE(t.bands.size(), std::size_t(3));
        QCOMPARE(t.bands[0].condition, u"s.city"_s);
        QCOMPARE(t.bands[1].filter, u"s.qty > 1"_s);
        // The bar code, chart and cross-tab all went into MasterData1. The chart kept "bar"
        // because "radar" was refused.
        QCOMPARE(t.bands[1].objects.size(), std::size_t(3));
        QCOMPARE(t.bands[1].objects[0].prop(u"type"_s), u"QR"_s);
        QCOMPARE(t.bands[1].objects[1].prop(u"type"_s), u"bar"_s);
        QCOMPARE(t.bands[2].kind, BandKind::GroupFooter);
        QCOMPARE(t.queries.size(), std::size_t(1));
        QCOMPARE(t.queries[0].sql, u"select 2 as b"_s);
        d.select(u"Query1"_s);
        // Deleting the selected query removes it from r.tmpl itself, which the designer edits
        // directly.
        d.deleteClick();
        QVERIFY(r.tmpl.queries.empty());
    }
};

// The preview and designer tests need widgets. QTEST_MAIN creates a QApplication when the widgets
// module is linked.
QTEST_MAIN(TestReportBands)
#include "test_report_bands.moc"
