// What reports compute and export from a real table: money fields as numbers in expressions
// and in the memos' display formats, and the exported sheets and tables keeping the text a
// memo shows, read back by real readers (openpyxl, Python's XML and zip readers, a dBase
// reader after the format's own layout, LibreOffice and poppler).
#include "dormant_services/report/report_services.h"
#include "dormant_services/report/report_xml.h"
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "tests/support/db_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace report;

namespace {

// One band of the sales rows, its memos from the right: name, telephone, code, reference and
// the amount with thousands separators.
QByteArray salesTemplate(const QString& pageDir)
{
    // %1 receives the page attributes, either dir="rtl" or nothing. The field references are
    // written with bare < and >, which XML does not allow inside text, so they are escaped
    // afterwards. For example, [<sales."نام">] becomes [&lt;sales."نام"&gt;]. The memos run from
    // the right: name at 560 down to the amount at 0, and only the amount has a display format.
    return uR"(<report>
  <page %1/>
  <band kind="MasterData" name="rows" height="24" dataset="sales">
    <object kind="Memo" name="m_name" left="560" top="0" width="150" height="20"><text>[<sales."نام">]</text></object>
    <object kind="Memo" name="m_phone" left="430" top="0" width="120" height="20"><text>[<sales."تلفن">]</text></object>
    <object kind="Memo" name="m_code" left="360" top="0" width="60" height="20"><text>[<sales."کد">]</text></object>
    <object kind="Memo" name="m_ref" left="150" top="0" width="200" height="20"><text>[<sales."مرجع">]</text></object>
    <object kind="Memo" name="m_amount" left="0" top="0" width="140" height="20" format="#,##0"><text>[<sales."مبلغ">]</text></object>
  </band>
</report>)"_s.arg(pageDir)
        .replace(u"<sales"_s, u"&lt;sales"_s)
        .replace(u"\">]"_s, u"\"&gt;]"_s)
        .toUtf8();
}

// Falls back to whatever python3 is on PATH.
QString python()
{
    // Debian's own interpreter, where python3-openpyxl is installed.
    return QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s : u"python3"_s;
}

// Runs a Python script on the file; its standard output as JSON.
QJsonValue readWith(const QString& script, const QString& file)
{
    // The script gets the file as sys.argv[1]. A timeout after 60 seconds or a non-zero exit
    // throws the script's standard error, which runCommand then returns as text. The output is
    // wrapped as {"v": …}, so any JSON value (list, object or number) comes back as a QJsonValue.
    QProcess py;
    py.start(python(), {u"-c"_s, script, file});
    if (!py.waitForFinished(60000) || py.exitCode() != 0)
        throw RuntimeError(u"python: "_s + QString::fromUtf8(py.readAllStandardError()));
    return QJsonDocument::fromJson(u"{\"v\":%1}"_s.arg(QString::fromUtf8(py.readAllStandardOutput())).toUtf8())[u"v"_s];
}

// Returns an empty string on success, otherwise the failure together with soffice's output, so
// callers compare the result with QString(). It waits up to three minutes, since starting
// LibreOffice is slow.
QString runOffice(const QStringList& args)
{
    QProcess lo;
    lo.start(u"soffice"_s, args);
    if (!lo.waitForFinished(180000) || lo.exitCode() != 0)
        return u"soffice failed: "_s + QString::fromLocal8Bit(lo.readAll());
    return {};
}

// A dBase III table as its layout defines it: a 32-byte header (version, date, record count,
// header and record sizes), 32-byte field descriptors up to 0x0D, then fixed-width records
// behind a deletion flag, the file closed by 0x1A.
struct DbfTable {
    // name is at most 11 bytes. type, length and decimals come from bytes 11, 16 and 17 of the
    // 32-byte field descriptor.
    struct Field {
        QString name;
        char type = 'C';
        int length = 0, decimals = 0;
    };
    QList<Field> fields;
    QList<QStringList> records;
};

// Parses the bytes and checks them against the layout described above, throwing RuntimeError on
// the first thing that does not match. The record count is 32 bits; the header and record sizes
// are 16 bits, all little-endian.
DbfTable readDbf(const QByteArray& b)
{
    DbfTable t;
    if (b.size() < 33 || b[0] != 0x03)
        throw RuntimeError(u"no dBase III file"_s);
    // u16 reads two bytes, low byte first; two of them joined give the 32-bit record count at
    // offset 4.
    const auto u16 = [&](int at) { return int(quint8(b[at])) | int(quint8(b[at + 1])) << 8; };
    const int count = u16(4) | u16(6) << 16, headerSize = u16(8), recordSize = u16(10);
    int at = 32;
    for (; b[at] != 0x0D; at += 32) {
        DbfTable::Field f;
        // constData stops at the first NUL, so a name padded with zeros keeps only its letters.
        f.name = QString::fromLatin1(b.mid(at, 11).constData());
        f.type = b[at + 11];
        f.length = quint8(b[at + 16]);
        f.decimals = quint8(b[at + 17]);
        t.fields << f;
    }
    // A width of 1 accounts for the deletion flag in front of each record.
    int width = 1;
    for (const DbfTable::Field& f : t.fields)
        width += f.length;
    // The header must end exactly at the 0x0D byte, the fields must fill the record exactly, and
    // the file must be header plus records plus the closing 0x1A byte. For the five fields here,
    // the header is 32 + 5 × 32 + 1 = 193 bytes.
    if (at + 1 != headerSize || width != recordSize || b.size() != headerSize + count * recordSize + 1 || b.back() != 0x1A)
        throw RuntimeError(u"the sizes of the dBase file disagree"_s);
    for (int r = 0; r < count; ++r) {
        int pos = headerSize + r * recordSize;
        // A blank flag marks a live record; anything else throws.
        if (b[pos++] != ' ')
            throw RuntimeError(u"a deleted record"_s);
        QStringList cells;
        for (const DbfTable::Field& f : t.fields) {
            // Cells are decoded as UTF-8 and trimmed of their padding, so the Persian names
            // compare as plain text.
            cells << QString::fromUtf8(b.mid(pos, f.length)).trimmed();
            pos += f.length;
        }
        t.records << cells;
    }
    return t;
}

} // namespace

class TestReportValues : public QObject {
    Q_OBJECT
    DbFixture db;
    // Set to db.services.get() in initTestCase and used for the connection, the dataset activation
    // and the exporters.
    Tpatern* p = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<Dataset> sales;
    // Wraps the sales dataset under the name "sales". It is shared by every Report these tests
    // build.
    ReportDbDataset* link = nullptr;

    QString file(const QString& name) const { return dir.filePath(name); }
    // A report of the sales rows prepared from the template.
    std::unique_ptr<Report> salesReport(const QByteArray& xml)
    {
        auto r = std::make_unique<Report>();
        r->addDataset(link);
        r->tmpl = report_xml::read(xml);
        r->prepareReport();
        return r;
    }

private slots:
    // The money columns are numeric(19,4). The two rows swap amount and total, so 1500 and
    // 45,300,000 each appear as both. Phones and codes keep leading zeros, and the references are
    // 19 digits long, more than a double holds exactly, so they must stay text. Each field gets
    // the display name the templates use.
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"report_values"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        db.exec(u"create table dbo.t_sales (id integer primary key, name varchar(50), phone varchar(20), code varchar(10), "
                "ref varchar(30), amount numeric(19,4), total numeric(19,4), rate numeric(19,4))"_s);
        db.exec(u"insert into dbo.t_sales values (1, 'فروشگاه مهر', '09120000001', '0012', '1234567890123456789', 1500, 45300000, 0.125), "
                "(2, 'Kala Co', '02188776655', '0100', '0000000000000000042', 45300000, 1, 0.09)"_s);
        sales = std::make_unique<Dataset>(u"sales"_s);
        sales->setConnection(&p->con);
        sales->addFields({FieldDef::data(u"id"_s, FieldType::Integer), FieldDef::data(u"name"_s, FieldType::WideText, u"نام"_s),
                          FieldDef::data(u"phone"_s, FieldType::WideText, u"تلفن"_s), FieldDef::data(u"code"_s, FieldType::WideText, u"کد"_s),
                          FieldDef::data(u"ref"_s, FieldType::WideText, u"مرجع"_s),
                          FieldDef::data(u"amount"_s, FieldType::Currency, u"مبلغ"_s),
                          FieldDef::data(u"total"_s, FieldType::Currency, u"جمع"_s),
                          FieldDef::data(u"rate"_s, FieldType::Currency, u"نرخ"_s)});
        p->activedataset(sales.get(), u"select * from t_sales order by id"_s);
        link = new ReportDbDataset(u"sales"_s, sales.get(), p);
        p->frlink(*link);
    }
    // The dataset uses p->con, so it is released before the database stops.
    void cleanupTestCase()
    {
        sales.reset();
        db.stop();
    }

    // Money fields (numeric(19,4)) of the first row: 1500, 45,300,000 and a rate of 0.125.
    void moneyIsANumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("number"); // what the memo shows as a number, if anything
        // f builds a reference such as <sales."مبلغ"> from a display name. number stays empty for
        // a comparison, or when the memo has text around its expression. "not by letters" holds
        // because 1500 < 200 is false as numbers, though "1500" sorts before "200" as text.
        const auto f = [](const char16_t* name) -> QString { return u"<sales.\""_s + QString::fromUtf16(name) + u"\">"_s; };
        const QString amount = f(u"مبلغ"), total = f(u"جمع"), rate = f(u"نرخ");
        QTest::newRow("as it is") << u"[%1]"_s.arg(amount) << QString() << u"1500"_s << QVariant(1500);
        QTest::newRow("plus one") << u"[%1 + 1]"_s.arg(amount) << QString() << u"1501"_s << QVariant(1501);
        QTest::newRow("less than") << u"[%1 < 99]"_s.arg(total) << QString() << u"False"_s << QVariant();
        QTest::newRow("less than, not by letters") << u"[%1 < 200]"_s.arg(amount) << QString() << u"False"_s << QVariant();
        QTest::newRow("times") << u"[%1 * 3]"_s.arg(amount) << QString() << u"4500"_s << QVariant(4500);
        QTest::newRow("divided") << u"[%1 / 1000]"_s.arg(total) << QString() << u"45300"_s << QVariant(45300);
        // 1500 × 0.125 = 187.5; the rate is not cut to two places.
        QTest::newRow("times the rate") << u"[%1 * %2]"_s.arg(amount, rate) << QString() << u"187.5"_s << QVariant(187.5);
        QTest::newRow("a rate") << u"[%1]"_s.arg(rate) << QString() << u"0.125"_s << QVariant(0.125);
        QTest::newRow("a rate, two places or more") << u"[%1]"_s.arg(rate) << u"0.00##"_s << u"0.125"_s << QVariant(0.125);
        QTest::newRow("a rate in percent") << u"[%1 * 100]%"_s.arg(rate) << u"0.#"_s << u"12.5%"_s << QVariant();
        QTest::newRow("thousands") << u"[%1]"_s.arg(total) << u"#,##0"_s << u"45,300,000"_s << QVariant(45300000);
        QTest::newRow("inside a text") << u"مبلغ: [%1] ریال"_s.arg(amount) << u"#,##0"_s << u"مبلغ: 1,500 ریال"_s << QVariant();
        QTest::newRow("a fraction below zero") << u"[%1 - 1500.5]"_s.arg(amount) << QString() << u"-0.5"_s << QVariant(-0.5);
    }
    void moneyIsANumber()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QFETCH(QVariant, number);
        // Builds the template in code: one title band with one memo that has no rectangle. The
        // title reads the dataset's first row, and the memo is object 0 on page 0.
        Report r;
        r.addDataset(link);
        ReportBand title;
        title.kind = BandKind::ReportTitle;
        ReportObject memo;
        memo.text = text;
        memo.displayFormat = format;
        title.objects.push_back(memo);
        r.tmpl.bands.push_back(title);
        QCOMPARE(runCommand([&] { r.prepareReport(); }), QString());
        const ReportObject& got = r.prepared.at(0).objects.at(0);
        QCOMPARE(got.text, shown);
        QCOMPARE(got.number.isValid(), number.isValid());
        // Compared as doubles, so an integer 1500 and 1500.0 count as equal.
        if (number.isValid())
            QCOMPARE(got.number.toDouble(), number.toDouble());
    }

    // The workbook's cells hold what the memos show: texts of digits stay texts, the amount is
    // a number with its thousands format; the sheet runs right to left as the report does.
    void xlsxKeepsTheShownText()
    {
        // Prints the sheet's right-to-left flag and, for every cell, its value, its openpyxl data
        // type ("s" text, "n" number) and its number format.
        const QString script = u"import json,sys,openpyxl\n"
                               "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                               "print(json.dumps({'rtl':bool(ws.sheet_view.rightToLeft),'rows':[[[c.value,c.data_type,c.number_format]"
                               " for c in row] for row in ws.iter_rows()]}))"_s;
        // Both directions are written. Cells follow the page's reading direction, so in the rtl
        // sheet column 0 is the rightmost memo, the name.
        for (const bool rtl : {true, false}) {
            const auto r = salesReport(salesTemplate(rtl ? u"dir=\"rtl\""_s : QString()));
            const QString out = file(rtl ? u"rtl.xlsx"_s : u"ltr.xlsx"_s);
            QCOMPARE(runCommand([&] { p->reports().exportPages(*r, *p->reports().exlser, out); }), QString());
            QJsonObject sheet;
            QCOMPARE(runCommand([&] { sheet = readWith(script, out).toObject(); }), QString());
            QCOMPARE(sheet[u"rtl"_s].toBool(), rtl);
            QJsonArray first = sheet[u"rows"_s].toArray()[0].toArray();
            if (!rtl) {
                // From the left: the amount first.
                QCOMPARE(first[0].toArray()[0].toDouble(), 1500.0);
                continue;
            }
            QCOMPARE(sheet[u"rows"_s].toArray().size(), 2);
            const auto cell = [&](int c) { return first[c].toArray(); };
            QCOMPARE(cell(0)[0].toString(), u"فروشگاه مهر"_s);
            QCOMPARE(cell(1)[0].toString(), u"09120000001"_s);
            QCOMPARE(cell(1)[1].toString(), u"s"_s);
            QCOMPARE(cell(2)[0].toString(), u"0012"_s);
            QCOMPARE(cell(3)[0].toString(), u"1234567890123456789"_s);
            QCOMPARE(cell(3)[1].toString(), u"s"_s);
            QCOMPARE(cell(4)[0].toDouble(), 1500.0);
            QCOMPARE(cell(4)[1].toString(), u"n"_s);
            QCOMPARE(cell(4)[2].toString(), u"#,##0"_s);
            first = sheet[u"rows"_s].toArray()[1].toArray();
            QCOMPARE(first[4].toArray()[0].toDouble(), 45300000.0);
        }
        // The OpenDocument sheet made from the workbook keeps the texts too.
        if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
            QSKIP("LibreOffice is not installed");
        const auto r = salesReport(salesTemplate(u"dir=\"rtl\""_s));
        QCOMPARE(runCommand([&] { p->reports().exportPages(*r, *p->reports().odser, file(u"s.ods"_s)); }), QString());
        // Reads content.xml straight out of the ODS zip and keeps only the cells that have a
        // value-type, each as its type and shown text. Two rows of five memos give 10 cells.
        const QString ods = u"import json,sys,zipfile,xml.etree.ElementTree as E\n"
                            "T='{urn:oasis:names:tc:opendocument:xmlns:table:1.0}';O='{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'\n"
                            "x=E.fromstring(zipfile.ZipFile(sys.argv[1]).read('content.xml'))\n"
                            "print(json.dumps([[c.get(O+'value-type'),''.join(c.itertext())] for c in x.iter(T+'table-cell') if c.get(O+'value-type')]))"_s;
        QJsonArray cells;
        QCOMPARE(runCommand([&] { cells = readWith(ods, file(u"s.ods"_s)).toArray(); }), QString());
        QCOMPARE(cells.size(), 10);
        QCOMPARE(cells[2].toArray(), (QJsonArray{u"string"_s, u"0012"_s}));
        QCOMPARE(cells[3].toArray(), (QJsonArray{u"string"_s, u"1234567890123456789"_s}));
        // A float cell whose shown text is the formatted 1,500.
        QCOMPARE(cells[4].toArray(), (QJsonArray{u"float"_s, u"1,500"_s}));
    }

    // Excel 2003 XML and dBase are written by the program; each is read back by a reader of
    // its own format, the XML by LibreOffice as well.
    void tablesWrittenDirectly()
    {
        const auto r = salesReport(salesTemplate(u"dir=\"rtl\""_s));
        const QString xml = file(u"s.xml"_s), dbf = file(u"s.dbf"_s);
        QCOMPARE(runCommand([&] { p->reports().exportPages(*r, *p->reports().xmler, xml); }), QString());
        // Maps each style ID to its number format, then gives every cell its Data Type, its text
        // and its format, or "" when its style has none. The Worksheet's RightToLeft attribute is
        // read as the text "1".
        const QString script = u"import json,sys,xml.etree.ElementTree as E\n"
                               "S='{urn:schemas-microsoft-com:office:spreadsheet}'\n"
                               "x=E.parse(sys.argv[1]).getroot();ws=x.find(S+'Worksheet')\n"
                               "fm={s.get(S+'ID'):s.find(S+'NumberFormat').get(S+'Format') for s in x.find(S+'Styles')}\n"
                               "print(json.dumps({'rtl':ws.get(S+'RightToLeft'),'rows':[[[c.find(S+'Data').get(S+'Type'),"
                               "c.find(S+'Data').text,fm.get(c.get(S+'StyleID'),'')] for c in row] for row in ws.find(S+'Table')]}))"_s;
        QJsonObject sheet;
        QCOMPARE(runCommand([&] { sheet = readWith(script, xml).toObject(); }), QString());
        QCOMPARE(sheet[u"rtl"_s].toString(), u"1"_s);
        const QJsonArray rows = sheet[u"rows"_s].toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toArray()[0].toArray(), (QJsonArray{u"String"_s, u"فروشگاه مهر"_s, u""_s}));
        QCOMPARE(rows[0].toArray()[2].toArray(), (QJsonArray{u"String"_s, u"0012"_s, u""_s}));
        QCOMPARE(rows[0].toArray()[4].toArray(), (QJsonArray{u"Number"_s, u"1500"_s, u"#,##0"_s}));
        QCOMPARE(rows[1].toArray()[3].toArray(), (QJsonArray{u"String"_s, u"0000000000000000042"_s, u""_s}));

        // The dBase fields are numbered F1 onward. Text memos become C fields and the formatted
        // amount becomes N with 0 decimals, holding the plain 1500 without separators.
        QCOMPARE(runCommand([&] { p->reports().exportPages(*r, *p->reports().dbfer, dbf); }), QString());
        QFile f(dbf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        DbfTable t;
        QCOMPARE(runCommand([&] { t = readDbf(f.readAll()); }), QString());
        QCOMPARE(t.fields.size(), 5);
        QCOMPARE(t.fields[0].name, u"F1"_s);
        QCOMPARE(t.fields[1].type, 'C');
        QCOMPARE(t.fields[4].type, 'N');
        QCOMPARE(t.fields[4].decimals, 0);
        QCOMPARE(t.records.size(), 2);
        QCOMPARE(t.records[0], (QStringList{u"فروشگاه مهر"_s, u"09120000001"_s, u"0012"_s, u"1234567890123456789"_s, u"1500"_s}));
        QCOMPARE(t.records[1], (QStringList{u"Kala Co"_s, u"02188776655"_s, u"0100"_s, u"0000000000000000042"_s, u"45300000"_s}));

        if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
            QSKIP("LibreOffice is not installed");
        // LibreOffice gets its own user profile under the temporary directory. The converted CSV
        // lands in the "csv" subdirectory with the source file's base name, which is what is
        // opened below.
        QCOMPARE(runOffice({u"-env:UserInstallation="_s + QUrl::fromLocalFile(file(u"lo"_s)).toString(), u"--headless"_s,
                            u"--infilter=MS Excel 2003 XML"_s, u"--convert-to"_s,
                            u"csv:Text - txt - csv (StarCalc):44,34,76"_s, u"--outdir"_s, file(u"csv"_s), xml}),
                 QString());
        QFile csv(file(u"csv/s.csv"_s));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString lines = QString::fromUtf8(csv.readAll());
        // The first line must keep the leading zeros and the 19-digit reference, and the amount in
        // its shown form, quoted because it holds commas.
        QCOMPARE(lines.section(u'\n', 0, 0), u"فروشگاه مهر,09120000001,0012,1234567890123456789,\"1,500\""_s);
    }

    // PowerPoint through LibreOffice's Impress: a slide a page, the texts on it (Impress takes
    // the page apart into runs of letters, so the digits are what is compared).
    void powerPointSlides()
    {
        if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty())
            QSKIP("LibreOffice is not installed");
        const auto r = salesReport(salesTemplate(u"dir=\"rtl\""_s));
        const QString pptx = file(u"s.pptx"_s);
        QCOMPARE(runCommand([&] { p->reports().exportPages(*r, *p->reports().ppter, pptx); }), QString());
        // Counts the slide XML parts in the pptx zip and joins the text of every <a:t> run on
        // them.
        const QString script = u"import json,sys,zipfile,re\n"
                               "z=zipfile.ZipFile(sys.argv[1]);s=[n for n in z.namelist() if re.match(r'ppt/slides/slide\\d+\\.xml$',n)]\n"
                               "print(json.dumps({'slides':len(s),'text':' '.join(t for n in s for t in re.findall(r'<a:t>([^<]*)</a:t>',z.read(n).decode()))}))"_s;
        QJsonObject deck;
        QCOMPARE(runCommand([&] { deck = readWith(script, pptx).toObject(); }), QString());
        // Both rows fit on one page, so one slide. The digits checked come from both rows,
        // including the second row's formatted amount.
        QCOMPARE(deck[u"slides"_s].toInt(), 1);
        const QString text = deck[u"text"_s].toString();
        for (const QString& shown : {u"09120000001"_s, u"0012"_s, u"1234567890123456789"_s, u"45,300,000"_s})
            QVERIFY2(text.contains(shown), qPrintable(text));
    }
};

TAVRIX_TEST_MAIN(TestReportValues)
#include "test_report_values.moc"
