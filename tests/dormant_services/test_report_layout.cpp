// The report layer without windows: templates read and written, expressions, bands laid out
// down the pages from a dataset, painting (the page stamp's place) and the exports, with the
// PDF's Persian text read back by poppler's pdftotext.
#include "dormant_services/report/report.h"
#include "dormant_services/report/report_export.h"
#include "dormant_services/report/report_expr.h"
#include "dormant_services/report/report_render.h"
#include "dormant_services/report/report_xml.h"
#include "foundation/core/errors.h"
#include "foundation/core/xlsx_reader.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace report;

namespace {

// A title, a page header with the page count, one data band of a dataset and a page footer.
const QByteArray kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report>
  <page width="210" height="297" left="10" top="10" right="10" bottom="10" dir="rtl"/>
  <script><function name="twice" params="a">a * 2</function></script>
  <band kind="ReportTitle" name="title" height="60">
    <object kind="Memo" name="t1" left="0" top="0" width="718" height="40" halign="center">
      <font family="Noto Sans Arabic" size="16" bold="true"/><text>گزارش فروش</text>
    </object>
  </band>
  <band kind="PageHeader" name="head" height="30">
    <object kind="Memo" name="h1" left="0" top="0" width="200" height="20"><text>صفحه [Page] از [TotalPages]</text></object>
  </band>
  <band kind="MasterData" name="rows" height="40" dataset="sales">
    <object kind="Memo" name="m_name" left="418" top="0" width="300" height="20" halign="right">
      <font family="Noto Sans Arabic" size="11"/><text>[&lt;sales."name"&gt;]</text>
    </object>
    <object kind="Memo" name="m_amount" left="0" top="0" width="150" height="20"><text>[twice(sales.amount)]</text></object>
    <object kind="Line" name="l1" left="0" top="38" width="718" height="0"/>
  </band>
  <band kind="PageFooter" name="foot" height="25">
    <object kind="Memo" name="f1" left="0" top="0" width="100" height="20"><text>[Line]</text></object>
  </band>
</report>)";

// A Context that lets the expression tests see how names were resolved. A field comes back as the
// text "dataset.field". The only variable is x, which is 7. NUMSTR, in any letter case, is the
// only function: it wraps its first argument's text in n( ). Any other function throws a
// RuntimeError starting "Unknown function ", which expressionErrors looks for.
class Values final : public report_expr::Context {
public:
    QVariant field(const QString& ds, const QString& f) override { return QString(ds + u'.' + f); }
    // Any name but x gives std::nullopt, which tells report_expr that this context has no such
    // variable.
    std::optional<QVariant> variable(const QString& n) override
    {
        if (n == u"x"_s)
            return 7;
        return std::nullopt;
    }
    // a.value(0) gives an empty QVariant when the call has no arguments, so NUMSTR() does not
    // index out of range. For example, NUMSTR(x - 19.5) gets 7 - 19.5 = -12.5 and shows n(-12.5).
    QVariant call(const QString& n, const QVariantList& a) override
    {
        if (n.compare(u"NUMSTR"_s, Qt::CaseInsensitive) == 0)
            return QString(u"n("_s + report_expr::toText(a.value(0)) + u')');
        throw RuntimeError(u"Unknown function "_s + n);
    }
};

// Walks the page's objects in the order they were laid out and returns the nth one (counting from
// 0) that carries the name, or nullptr. nth counts down only on matching names, so nth = 1 is the
// second row's copy; m_amount there reads twice(2) = 4.
const ReportObject* find(const PreparedPage& p, const QString& name, int nth = 0)
{
    for (const ReportObject& o : p.objects)
        if (o.name == name && nth-- == 0)
            return &o;
    return nullptr;
}

} // namespace

// rep and sales are built once in initTestCase, and the later slots read the pages already
// prepared in rep->prepared rather than laying them out again.
class TestReportLayout : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<Report> rep;
    ReportUserDataset* sales = nullptr;

    // Every exported file goes into the QTemporaryDir, which is removed together with the test
    // object.
    QString file(const QString& name) const { return dir.filePath(name); }

private slots:
    // The dataset is added and the template read before prepareReport runs, because laying out the
    // bands looks up the dataset each band names (see disabledDatasetPrintsNoRows).
    void initTestCase()
    {
        rep = std::make_unique<Report>();
        sales = new ReportUserDataset(u"sales"_s, rep.get());
        sales->fields = {u"name"_s, u"amount"_s};
        // Forty rows, with amount i, are more than one page holds, so they run onto a second page:
        // 23 on the first and the remaining 17 on the second.
        for (int i = 1; i <= 40; ++i)
            sales->rows.push_back({u"کالای شماره %1"_s.arg(i), i});
        rep->addDataset(sales);
        rep->tmpl = report_xml::read(kTemplate);
        rep->prepareReport();
    }

    // Each row pairs a text holding bracketed expressions with what expandText turns it into. div
    // gives the whole quotient (7 div 2 = 3), while / keeps the fraction (3.5). + joins as soon as
    // a text takes part, so 'a' + 1 + 'b' gives a1b. A ] inside quotes does not close the bracket,
    // and a bracket never closed stays as written.
    void expressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain text") << u"بدون عبارت"_s << u"بدون عبارت"_s;
        QTest::newRow("arithmetic") << u"[1 + 2 * 3] [(1 + 2) * 3] [7 div 2] [7 mod 2] [7 / 2]"_s << u"7 9 3 1 3.5"_s;
        QTest::newRow("texts join") << u"['a' + 1 + 'b']"_s << u"a1b"_s;
        QTest::newRow("doubled quote") << u"['it''s']"_s << u"it's"_s;
        QTest::newRow("bracket inside a text") << u"['[x]']"_s << u"[x]"_s;
        QTest::newRow("comparisons") << u"[2 > 1] [2 <= 1] ['a' <> 'b'] [not (1 = 1) or true]"_s << u"True False True True"_s;
        QTest::newRow("fields") << u"[<ds.\"نام کالا\">] [ds.code]"_s << u"ds.نام کالا ds.code"_s;
        QTest::newRow("variable and call") << u"[NUMSTR(x - 19.5)]"_s << u"n(-12.5)"_s;
        QTest::newRow("unclosed stays") << u"a [1 + 1"_s << u"a [1 + 1"_s;
    }
    // A fresh Values for each row, so no row depends on another.
    void expressions()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        Values v;
        QCOMPARE(report_expr::expandText(text, v), shown);
    }

    // fault is only a piece of the message; the test checks that the error text contains it.
    void expressionErrors_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("fault");
        QTest::newRow("division by zero") << u"1 / 0"_s << u"division by zero"_s;
        QTest::newRow("text minus number") << u"'a' - 1"_s << u"numbers expected"_s;
        QTest::newRow("open text") << u"'abc"_s << u"not closed"_s;
        QTest::newRow("trailing") << u"1 2"_s << u"unexpected"_s;
        QTest::newRow("unknown function") << u"nosuch(1)"_s << u"Unknown function nosuch"_s;
        QTest::newRow("broken field") << u"<ds.name>"_s << u"<dataset.\"field\">"_s;
    }
    // runCommand runs the lambda and gives back the error text it ended with, so a throw from
    // evaluate becomes a string the test can check.
    void expressionErrors()
    {
        QFETCH(QString, expr);
        QFETCH(QString, fault);
        Values v;
        const QString got = runCommand([&] { report_expr::evaluate(expr, v); });
        QVERIFY2(got.contains(fault), qPrintable(got));
    }

    // Writing, reading and writing again must give the same bytes, so nothing in the template is
    // lost or reordered. The checks after that make sure the Persian text, the alignment, the four
    // bands and the script's parameters made it through.
    void templateRoundTrip()
    {
        ReportTemplate again = report_xml::read(report_xml::write(rep->tmpl));
        QCOMPARE(report_xml::write(again), report_xml::write(rep->tmpl));
        QCOMPARE(again.bands.size(), std::size_t(4));
        QCOMPARE(again.object(u"t1"_s)->text, u"گزارش فروش"_s);
        QCOMPARE(again.object(u"m_name"_s)->halign, HAlign::Right);
        QCOMPARE(again.script.front().params, QStringList{u"a"_s});
    }

    void badTemplates_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("fault");
        QTest::newRow("no report") << QByteArray("<other/>") << u"line 1"_s;
        QTest::newRow("broken xml") << QByteArray("<report>\n<band kind=\"MasterData\" height=\"20\">\n</report>") << u"line 3"_s;
        QTest::newRow("bad number") << QByteArray("<report>\n<band kind=\"MasterData\" height=\"x\"/></report>") << u"no number"_s;
        QTest::newRow("unknown band") << QByteArray("<report><band kind=\"Sideways\"/></report>") << u"unknown band kind"_s;
        QTest::newRow("band higher than the page") << QByteArray("<report><band kind=\"MasterData\" height=\"5000\"/></report>") << u"higher"_s;
    }
    void badTemplates()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, fault);
        const QString got = runCommand([&] { report_xml::read(xml); });
        QVERIFY2(got.startsWith(u"The report template cannot be read"_s) && got.contains(fault), qPrintable(got));
    }

    void bandsDownThePages()
    {
        // The pages prepared once in initTestCase. Band objects are moved down by the bands above
        // them: 60 for the title and 30 for the header, so the first row starts at 90.
        const PreparedPages& pages = rep->prepared;
        // 1047 px of room less the 25 px footer: the title and header take 90 on the first page
        // (23 rows of 40), the header 30 on the next (24 rows).
        QCOMPARE(pages.size(), std::size_t(2));
        QCOMPARE(find(pages[0], u"t1"_s)->text, u"گزارش فروش"_s);
        QVERIFY(!find(pages[1], u"t1"_s));
        QCOMPARE(find(pages[0], u"h1"_s)->text, u"صفحه 1 از 2"_s);
        QCOMPARE(find(pages[1], u"h1"_s)->text, u"صفحه 2 از 2"_s);
        QCOMPARE(find(pages[0], u"m_name"_s)->text, u"کالای شماره 1"_s);
        QCOMPARE(find(pages[0], u"m_name"_s)->rect, QRectF(418, 90, 300, 20));
        QCOMPARE(find(pages[0], u"m_amount"_s, 1)->text, u"4"_s);
        QCOMPARE(find(pages[0], u"l1"_s, 1)->rect.top(), 90 + 40 + 38.0);
        // The 23rd match (nth 22) is the last row on the first page; no 24th exists there.
        QCOMPARE(find(pages[0], u"m_name"_s, 22)->text, u"کالای شماره 23"_s);
        QVERIFY(!find(pages[0], u"m_name"_s, 23));
        QCOMPARE(find(pages[1], u"m_name"_s)->text, u"کالای شماره 24"_s);
        QCOMPARE(find(pages[1], u"m_name"_s)->rect.top(), 30.0);
        // The footer stands at the bottom of the room, after the data is done.
        const double footerTop = PageSetup().contentHeightPx() - 25;
        QCOMPARE(find(pages[1], u"f1"_s)->rect.top(), footerTop);
        QCOMPARE(find(pages[1], u"f1"_s)->text, u"0"_s);
    }

    // Builds its own report from the same template. With enabled false, the master band prints no
    // rows, so everything fits on one page.
    void disabledDatasetPrintsNoRows()
    {
        Report r;
        ReportUserDataset ds(u"sales"_s);
        ds.fields = {u"name"_s, u"amount"_s};
        ds.rows = {{u"a"_s, 1}};
        ds.enabled = false;
        r.addDataset(&ds);
        r.tmpl = report_xml::read(kTemplate);
        r.prepareReport();
        QCOMPARE(r.prepared.size(), std::size_t(1));
        QVERIFY(!find(r.prepared[0], u"m_name"_s));
        // A band naming a dataset the report does not have fails with its name.
        r.tmpl.bands[2].dataset = u"nosuch"_s;
        QCOMPARE(runCommand([&] { r.prepareReport(); }), u"Report dataset nosuch of band rows not found"_s);
    }

    // Paints a single memo and looks for its ink, so it checks the alignment of right-to-left text
    // without reading any glyphs.
    void rightToLeftTextIsPainted()
    {
        // The Persian title is painted inside its box, in the box's right-aligned half for a
        // right-aligned memo.
        PreparedPage p;
        ReportObject o;
        o.rect = QRectF(0, 0, 400, 30);
        o.text = u"سلام دنیا"_s;
        o.halign = HAlign::Right;
        o.font = {u"Noto Sans Arabic"_s, 14, false, false};
        p.objects.push_back(o);
        const QImage img = report_render::pageImage(p);
        // pageImage draws objects inside the page margins, so the memo's box starts 10 mm in from
        // the top and the left, converted to pixels.
        const int x0 = qRound(mmToPx(10)), y0 = qRound(mmToPx(10));
        // left and right start outside the box, so a box with no ink at all leaves right at -1 and
        // fails the check below.
        int left = img.width(), right = -1;
        for (int y = y0; y < y0 + 30; ++y)
            for (int x = x0; x < x0 + 400; ++x)
                if (qGray(img.pixel(x, y)) < 128) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
        // Of the 400 px box, ink must start past 200 and end past 300, which puts the text in the
        // right half.
        QVERIFY2(right > x0 + 300 && left > x0 + 200, qPrintable(u"ink from %1 to %2"_s.arg(left - x0).arg(right - x0)));
    }

    // Fails rather than skips when pdftotext is missing, so a machine without poppler cannot pass
    // this test silently.
    void pdfHoldsThePersianText()
    {
        const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
        if (pdftotext.isEmpty())
            QFAIL("pdftotext (poppler-utils) is missing");
        const QString pdf = file(u"sales.pdf"_s);
        report_render::writePdf(rep->prepared, pdf);
        QProcess p;
        p.start(pdftotext, {u"-enc"_s, u"UTF-8"_s, pdf, u"-"_s});
        // Gives the converter up to 60 seconds before the test fails.
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        // The letters come out in their shaped forms, which compatibility normalisation maps back,
        // between direction marks; what is left is the text in its logical order.
        QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        text.remove(QRegularExpression(u"[\u200E\u200F\u202A-\u202E]"_s));
        QVERIFY2(text.contains(u"گزارش فروش"_s), qPrintable(text.left(400)));
        // Digits inside Persian come out in order, though poppler moves the blanks around them.
        QVERIFY(QString(text).remove(u' ').contains(u"صفحه1از2"_s));
        QVERIFY(text.contains(u"کالای شماره 24"_s));
        // pdftotext ends each page with a form feed, so two pages give two.
        QCOMPARE(text.count(u'\f'), 2);
    }

    // Each export kind writes the prepared pages, and the test reads the file back. The second
    // argument of each filter is only carried along here.
    void textExports()
    {
        ReportExportFilter csv(ReportExportKind::Csv, u"csv"_s);
        QVERIFY(report_export::write(rep->prepared, csv, file(u"s.csv"_s)));
        QFile c(file(u"s.csv"_s));
        QVERIFY(c.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(c.readAll()).split(u"\r\n"_s);
        QCOMPARE(lines[0], u"گزارش فروش"_s);
        // A row that reads right to left starts at its right.
        QCOMPARE(lines[2], u"کالای شماره 1;2"_s);

        ReportExportFilter txt(ReportExportKind::Text, u"txter"_s);
        QVERIFY(report_export::write(rep->prepared, txt, file(u"s.txt"_s)));
        QFile t(file(u"s.txt"_s));
        QVERIFY(t.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(t.readAll());
        // The text export separates pages with one form feed, so two pages give one. Its last row
        // is item 40 with twice(40) = 80.
        QCOMPARE(text.count(u'\f'), 1);
        QVERIFY(text.contains(u"کالای شماره 40 80\n"_s));

        ReportExportFilter html(ReportExportKind::Html, u"htmler"_s);
        QVERIFY(report_export::write(rep->prepared, html, file(u"s.html"_s)));
        QFile h(file(u"s.html"_s));
        QVERIFY(h.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(h.readAll());
        // One div of class "page" for each prepared page.
        QCOMPARE(page.count(u"class=\"page\""_s), 2);
        QVERIFY(page.contains(u"dir=\"rtl\""_s));
        QVERIFY(page.contains(u">گزارش فروش</div>"_s));

        ReportExportFilter xlsx(ReportExportKind::Xlsx, u"exlser"_s);
        QVERIFY(report_export::write(rep->prepared, xlsx, file(u"s.xlsx"_s)));
        xlsx::Workbook wb;
        QString err;
        QVERIFY2(wb.load(file(u"s.xlsx"_s), &err), qPrintable(err));
        // In the workbook, row 2 is the first data row: the name in column 0 and the amount in
        // column 1, compared as the text "2".
        QCOMPARE(wb.sheets().first().text(0, 0), u"گزارش فروش"_s);
        QCOMPARE(wb.sheets().first().text(2, 0), u"کالای شماره 1"_s);
        QCOMPARE(wb.sheets().first().text(2, 1), u"2"_s);
    }

    // The file name takes its extension from the filter, so each kind is loaded back as its own
    // image format.
    void imageExports()
    {
        for (const auto kind : {ReportExportKind::Bmp, ReportExportKind::Jpeg}) {
            ReportExportFilter f(kind, QString());
            const QString out = file(u"s."_s + f.extension());
            QVERIFY(report_export::write(rep->prepared, f, out));
            const QImage img(out);
            QVERIFY(!img.isNull());
            // The two pages one under the other at 96 dots to the inch.
            QCOMPARE(img.height(), 2 * qRound(PageSetup().paperHeightPx()));
        }
        ReportExportFilter tiff(ReportExportKind::Tiff, QString());
        // The TIFF export is expected to report failure by returning false rather than by
        // throwing.
        QVERIFY(!report_export::write(rep->prepared, tiff, file(u"s.tif"_s)));
    }
};

int main(int argc, char** argv)
{
    // test_env::prepare runs before the QApplication is made. A full application object is needed
    // because the tests paint text into images and PDFs.
    test_env::prepare();
    QApplication app(argc, argv);
    TestReportLayout tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "test_report_layout.moc"
