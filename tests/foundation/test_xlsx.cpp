// The workbook services: the reader over workbooks that libxlsxwriter wrote (shared and
// inline strings, numbers and their formats, Booleans, empty cells, sheet order), its refusal
// of files that are not workbooks, expand too far, declare entities or point outside the
// archive, and the writer's write-beside-then-rename.
#include "foundation/core/errors.h"
#include "foundation/core/xlsx_number_format.h"
#include "foundation/core/xlsx_reader.h"
#include "foundation/core/xlsx_writer.h"
#include "tests/support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

// Every workbook and archive is written under dir, which lives as long as the test object, so
// names can repeat across tests; shared.xlsx, for one, is written both by writeSample and by the
// shared-entity case.
class TestXlsx : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Two sheets, the second one first in neither name nor content order; `inlineStrings`
    // writes strings in the cells themselves (libxlsxwriter's constant-memory mode).
    QString writeSample(const QString& name, bool inlineStrings)
    {
        const QString file = path(name);
        // Value-initialised, so every option not set below keeps its zero default.
        lxw_workbook_options opt{};
        // With constant_memory on, strings go into the cells as inline strings instead of the
        // shared strings part; this is the second reading path that readsWrittenWorkbook checks.
        opt.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
        const QByteArray tmp = QFile::encodeName(dir.path());
        // The options field takes a non-const char pointer. tmp stays alive until this function
        // returns, so it outlasts workbook_close, and libxlsxwriter's temporary files stay inside
        // the test folder.
        opt.tmpdir = const_cast<char*>(tmp.constData());
        lxw_workbook* wb = workbook_new_opt(QFile::encodeName(file).constData(), &opt);
        // Zeta is added before Alpha, so a reader that sorted sheets by name would fail the order
        // check.
        lxw_worksheet* a = workbook_add_worksheet(wb, "Zeta");
        lxw_worksheet* b = workbook_add_worksheet(wb, "Alpha");
        worksheet_write_string(a, 0, 0, "id", nullptr);
        worksheet_write_string(a, 0, 1, u"نام کالا"_s.toUtf8().constData(), nullptr);
        // Thirteen digits, so printing the double with fewer significant digits would lose some of
        // them.
        worksheet_write_number(a, 1, 0, 2720000000012, nullptr);
        worksheet_write_number(a, 1, 1, 9, nullptr);
        worksheet_write_number(a, 1, 2, 0.25, nullptr);
        worksheet_write_number(a, 1, 3, -1.5e-3, nullptr);
        worksheet_write_boolean(a, 2, 0, 1, nullptr);
        worksheet_write_boolean(a, 2, 1, 0, nullptr);
        // Row 3 is left empty; the last used cell is further on.
        worksheet_write_string(a, 4, 27, "AB5", nullptr);
        worksheet_write_string(a, 4, 1, "id", nullptr); // a repeated string
        worksheet_write_string(b, 0, 0, "other", nullptr);
        // On failure the empty path makes the caller's QVERIFY(!file.isEmpty()) fail instead of
        // reading a partial file.
        if (workbook_close(wb) != LXW_NO_ERROR)
            return {};
        return file;
    }

    // A zip archive of the given entries.
    QString writeZip(const QString& name, const QList<QPair<QString, QByteArray>>& entries)
    {
        const QString file = path(name);
        int err = 0;
        // ZIP_TRUNCATE empties an existing archive of the same name, so a reused name is rewritten
        // from scratch.
        zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!z)
            return {};
        for (const auto& [entry, data] : entries) {
            // zip_source_buffer with 1 as its last argument takes ownership and later frees the
            // buffer, so it is handed a malloc'd copy that free can release, not the QByteArray's
            // own storage.
            auto* copy = static_cast<char*>(malloc(size_t(data.size())));
            memcpy(copy, data.constData(), size_t(data.size()));
            zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
            // ZIP_FL_OVERWRITE lets a later entry of the same name replace an earlier one.
            zip_file_add(z, entry.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        }
        // The entries are compressed and written out when the archive is closed.
        zip_close(z);
        return file;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void cellRefs_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("A1") << u"A1"_s << true << 0 << 0;
        // Rows and columns count from zero: Z is column 25, and row 10 is index 9.
        QTest::newRow("Z10") << u"Z10"_s << true << 9 << 25;
        QTest::newRow("AA3") << u"AA3"_s << true << 2 << 26;
        // Letters are read in either case: AB is column 1 * 26 + 2 = 28, index 27.
        QTest::newRow("lower case") << u"ab12"_s << true << 11 << 27;
        // XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column, and 1048576 is the last row; both
        // indexes are one less.
        QTest::newRow("last cell") << u"XFD1048576"_s << true << 1048575 << 16383;
        // XFE would be column 16385, one past the last.
        QTest::newRow("past the columns") << u"XFE1"_s << false << 0 << 0;
        QTest::newRow("no row") << u"B"_s << false << 0 << 0;
        QTest::newRow("no column") << u"12"_s << false << 0 << 0;
        QTest::newRow("row 0") << u"A0"_s << false << 0 << 0;
        QTest::newRow("sign") << u"A-1"_s << false << 0 << 0;
    }
    void cellRefs()
    {
        QFETCH(QString, ref);
        QFETCH(bool, ok);
        // Both start at -1, so a call that reports success without writing its outputs is caught.
        int r = -1, c = -1;
        QCOMPARE(xlsx::cellRef(ref, &r, &c), ok);
        // Row and column are fetched and compared only on success; after a refusal their values
        // are not checked.
        if (ok) {
            QFETCH(int, row);
            QFETCH(int, col);
            QCOMPARE(r, row);
            QCOMPARE(c, col);
        }
    }

    void readsWrittenWorkbook_data()
    {
        QTest::addColumn<bool>("inlineStrings");
        QTest::newRow("shared strings") << false;
        QTest::newRow("inline strings") << true;
    }
    void readsWrittenWorkbook()
    {
        QFETCH(bool, inlineStrings);
        const QString file = writeSample(inlineStrings ? u"inline.xlsx"_s : u"shared.xlsx"_s, inlineStrings);
        QVERIFY(!file.isEmpty());
        xlsx::Workbook wb;
        QString err;
        QVERIFY2(wb.load(file, &err), qPrintable(err));
        QCOMPARE(wb.sheets().size(), 2);
        // Sheets keep workbook order, not name order: Zeta was added first.
        const xlsx::Sheet& s = wb.sheets()[0];
        QCOMPARE(s.name, u"Zeta"_s);
        QCOMPARE(wb.sheets()[1].name, u"Alpha"_s);
        QCOMPARE(wb.sheets()[1].text(0, 0), u"other"_s);
        QCOMPARE(s.text(0, 0), u"id"_s);
        QCOMPARE(s.text(0, 1), u"نام کالا"_s);
        QCOMPARE(s.text(1, 0), u"2720000000012"_s); // a long identifier keeps every digit
        QCOMPARE(s.text(1, 1), u"9"_s);
        QCOMPARE(s.text(1, 2), u"0.25"_s);
        // -1.5e-3 reads in plain decimal form, not in exponent form.
        QCOMPARE(s.text(1, 3), u"-0.0015"_s);
        QCOMPARE(s.text(2, 0), u"TRUE"_s);
        QCOMPARE(s.text(2, 1), u"FALSE"_s);
        // Row 3 was never written, and its cell reads as a null string rather than as an error.
        QCOMPARE(s.text(3, 0), QString());
        // The second use of "id" checks that one string used twice resolves to the same text.
        QCOMPARE(s.text(4, 1), u"id"_s);
        QCOMPARE(s.text(4, 27), u"AB5"_s);
        QCOMPARE(s.lastRow(), 4);
        QCOMPARE(s.lastCol(), 27);
    }

    // Files that are not workbooks, or that expand too far, are refused with a message and
    // give no sheets.
    void refusesBadFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // a piece of the message
        QTest::newRow("text file") << u"text"_s << u"xlsx"_s;
        QTest::newRow("missing file") << u"missing"_s << u"xlsx"_s;
        QTest::newRow("zip without workbook") << u"plain zip"_s << u"xlsx"_s;
        // Broken XML and every entity declaration share one message piece, while the size bound
        // and the outside path each have their own.
        QTest::newRow("broken sheet xml") << u"broken"_s << u"آسیب"_s;
        QTest::newRow("sheet past the bound") << u"large"_s << u"اندازه"_s;
        QTest::newRow("truncated archive") << u"truncated"_s << u"xlsx"_s;
        QTest::newRow("external entity") << u"entity"_s << u"آسیب"_s;
        QTest::newRow("entity expansion") << u"expansion"_s << u"آسیب"_s;
        QTest::newRow("entity in the shared strings") << u"shared entity"_s << u"آسیب"_s;
        QTest::newRow("part outside the archive") << u"outside"_s << u"بیرون"_s;
    }
    void refusesBadFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // Minimal workbook and relationship parts that name one sheet, xl/worksheets/sheet1.xml;
        // each kind below adds or breaks one piece.
        const QByteArray rels = "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                "Target=\"worksheets/sheet1.xml\"/></Relationships>";
        const QByteArray book = "<workbook xmlns:r=\"r\"><sheets><sheet name=\"s\" sheetId=\"1\" "
                                "r:id=\"rId1\"/></sheets></workbook>";
        QString file;
        // Every kind loads with the library's own bound except large, which lowers it so that a
        // small archive can pass it.
        qint64 bound = xlsx::kMaxPartBytes;
        if (kind == u"text"_s) {
            file = path(u"text.xlsx"_s);
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Plain text under an .xlsx name. Its expected piece is the extension, the same as for
            // a missing file or a zip without the workbook parts.
            f.write("id,type\n1,2\n");
        } else if (kind == u"missing"_s) {
            file = path(u"none.xlsx"_s);
        } else if (kind == u"plain zip"_s) {
            file = writeZip(u"plain.xlsx"_s, {{u"readme.txt"_s, "hello"}});
        } else if (kind == u"broken"_s) {
            // The sheet's XML stops inside an open row, so it is not well formed.
            file = writeZip(u"broken.xlsx"_s, {{u"xl/workbook.xml"_s, book},
                                               {u"xl/_rels/workbook.xml.rels"_s, rels},
                                               {u"xl/worksheets/sheet1.xml"_s, "<worksheet><sheetData><row>"}});
        } else if (kind == u"large"_s) {
            // A sheet that compresses to little and expands past the bound.
            const QByteArray sheet = "<worksheet><sheetData>" + QByteArray(200000, ' ') + "</sheetData></worksheet>";
            file = writeZip(u"large.xlsx"_s, {{u"xl/workbook.xml"_s, book},
                                              {u"xl/_rels/workbook.xml.rels"_s, rels},
                                              {u"xl/worksheets/sheet1.xml"_s, sheet}});
            // The 200000 blanks expand to twice this bound while the archive stays below it, as
            // checked next, so the refusal rests on the expanded size alone.
            bound = 100000;
            QVERIFY(QFileInfo(file).size() < bound);
        } else if (kind == u"entity"_s || kind == u"expansion"_s) {
            // In the entity kind the declaration is an external SYSTEM entity. In the expansion
            // kind three internal entities each repeat the one before ten times, so &c; grows to
            // 10 * 10 * 10 = 1000 letters. Both kinds expect the damage piece.
            const QByteArray decl = kind == u"entity"_s
                                        ? "<!DOCTYPE worksheet [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                        : "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;"
                                          "&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>";
            const QByteArray sheet = "<?xml version=\"1.0\"?>" + decl +
                                     "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
                                     "&e;&c;</t></is></c></row></sheetData></worksheet>";
            file = writeZip(kind + u".xlsx"_s, {{u"xl/workbook.xml"_s, book},
                                                {u"xl/_rels/workbook.xml.rels"_s, rels},
                                                {u"xl/worksheets/sheet1.xml"_s, sheet}});
        } else if (kind == u"shared entity"_s) {
            const QByteArray strings = "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaa\">]>"
                                       "<sst><si><t>&a;</t></si></sst>";
            // Here the declaration sits in the shared strings part, while the sheet itself only
            // points at string 0.
            file = writeZip(u"shared.xlsx"_s,
                            {{u"xl/workbook.xml"_s, book},
                             {u"xl/_rels/workbook.xml.rels"_s, rels},
                             {u"xl/sharedStrings.xml"_s, strings},
                             {u"xl/worksheets/sheet1.xml"_s,
                              "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                              "</sheetData></worksheet>"}});
        } else if (kind == u"outside"_s) {
            QByteArray out = rels;
            // Resolved from xl/, the relationship target climbs above the archive root; an entry
            // with a parent-folder name is stored too, and the expected message piece differs from
            // the one for damage.
            out.replace("worksheets/sheet1.xml", "../../secret.xml");
            file = writeZip(u"outside.xlsx"_s, {{u"xl/workbook.xml"_s, book},
                                                {u"xl/_rels/workbook.xml.rels"_s, out},
                                                {u"../secret.xml"_s, "<worksheet><sheetData/></worksheet>"}});
        } else {
            // Any other kind is truncated: the first half of a valid workbook, which cuts off the
            // end of the zip archive, where its directory of entries lies.
            const QString whole = writeSample(u"whole.xlsx"_s, false);
            QFile f(whole);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            file = path(u"truncated.xlsx"_s);
            QFile t(file);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write(bytes.left(bytes.size() / 2));
        }
        xlsx::Workbook wb;
        QString err;
        // load gets the bound as its third argument. It must return false, leave a message that
        // holds the expected piece and the file's path, and keep no sheets from a partial read.
        QVERIFY(!wb.load(file, &err, bound));
        QVERIFY2(err.contains(expected), qPrintable(err));
        QVERIFY(err.contains(file));
        QVERIFY(wb.sheets().isEmpty());
    }

    // What no workbook holds is refused as damage: rows past the last one or not above the row
    // before, cells past the last column, cell texts longer than a cell takes. At the limits
    // the workbook reads.
    void refusesPastTheLimits_data()
    {
        QTest::addColumn<QByteArray>("rows");    // the sheet's <sheetData>
        QTest::addColumn<QByteArray>("strings"); // the shared strings part; empty for none
        QTest::addColumn<QString>("refusal");    // a piece of the message; empty: read
        QTest::addColumn<int>("lastRow");
        QTest::addColumn<int>("lastCol");
        // Builds one inline-string cell. An empty ref omits the r attribute, so the reader must
        // place the cell itself, after the one before it in the row.
        auto inl = [](const QByteArray& ref, const QByteArray& text) -> QByteArray {
            return "<c" + (ref.isEmpty() ? QByteArray() : " r=\"" + ref + "\"") + " t=\"inlineStr\"><is><t>" + text +
                   "</t></is></c>";
        };
        // full has exactly kMaxCellChars letters and over has one more, for the rows at the limit
        // and past it.
        const QByteArray full(xlsx::kMaxCellChars, 'x');
        const QByteArray over(xlsx::kMaxCellChars + 1, 'x');
        // The message piece for the rows whose number is past the last row.
        const QString past = u"بیشتر است"_s;
        // XFD1048576 is the last cell, so the sheet reads with lastRow 1048575 and lastCol 16383.
        QTest::newRow("last row and column") << "<row r=\"1048576\">" + inl("XFD1048576", "a") + "</row>" << QByteArray()
                                             << QString() << 1048575 << 16383;
        QTest::newRow("row past the last") << "<row r=\"1048577\">" + inl("", "a") + "</row>" << QByteArray() << past
                                           << 0 << 0;
        // 2147483647 is the largest 32-bit int; a row number that still fits an int must be
        // refused as past the last row.
        QTest::newRow("row at the largest int") << "<row r=\"2147483647\">" + inl("", "a") + "</row>" << QByteArray()
                                                << past << 0 << 0;
        // Twenty digits do not fit even a 64-bit integer, so only the word row is expected in the
        // message.
        QTest::newRow("row past 64 bits") << "<row r=\"99999999999999999999\"/>"_ba << QByteArray() << u"row"_s << 0 << 0;
        // The unnumbered row after row 1048576 would be row 1048577.
        QTest::newRow("row after the last without a number")
            << "<row r=\"1048576\"/><row>" + inl("", "a") + "</row>" << QByteArray() << past << 0 << 0;
        // Row numbers must rise strictly. A repeat or a step back is refused, and the message
        // names the earlier row, 3 or 5.
        QTest::newRow("row repeated") << "<row r=\"3\"/><row r=\"3\"/>"_ba << QByteArray() << u"پس از ردیف 3"_s << 0 << 0;
        QTest::newRow("row going back") << "<row r=\"5\"/><row r=\"2\"/>"_ba << QByteArray() << u"پس از ردیف 5"_s << 0 << 0;
        // Unnumbered rows follow on from row 0 and unnumbered cells from column 0, so b and c land
        // in columns 0 and 1 of row 1, giving lastRow 1 and lastCol 1.
        QTest::newRow("rows without numbers") << "<row>" + inl("", "a") + "</row><row>" + inl("", "b") + inl("", "c") +
                                                     "</row>"
                                              << QByteArray() << QString() << 1 << 1;
        // The unnumbered cell after XFD1 would fall in column 16384, past the last.
        QTest::newRow("cell past the last column") << "<row r=\"1\">" + inl("XFD1", "a") + inl("", "b") + "</row>"
                                                   << QByteArray() << u"ستون"_s << 0 << 0;
        QTest::newRow("inline text at the limit") << "<row r=\"1\">" + inl("A1", full) + "</row>" << QByteArray()
                                                  << QString() << 0 << 0;
        QTest::newRow("inline text past the limit") << "<row r=\"1\">" + inl("A1", over) + "</row>" << QByteArray()
                                                    << u"32767"_s << 0 << 0;
        // Two runs, full and y, add up to kMaxCellChars + 1 letters, so the limit counts the whole
        // cell rather than each run.
        QTest::newRow("inline text in runs past the limit")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>" + full + "</t></r><r><t>y</t></r></is></c></row>"
            << QByteArray() << u"32767"_s << 0 << 0;
        // With t="str" the cell's text is the formula's cached value in v, and the same limit
        // holds for it.
        QTest::newRow("formula text past the limit")
            << "<row r=\"1\"><c r=\"A1\" t=\"str\"><f>1</f><v>" + over + "</v></c></row>" << QByteArray() << u"32767"_s
            << 0 << 0;
        // Shared string 0 is over the limit, so the check also covers texts reached through the
        // shared strings part.
        QTest::newRow("shared string past the limit") << "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"_ba
                                                      << "<sst><si><t>" + over + "</t></si></sst>" << u"32767"_s << 0 << 0;
        // Far longer than any cell: refused before the text is gathered.
        QTest::newRow("text of 64 MB") << "<row r=\"1\">" + inl("A1", QByteArray(64 << 20, 'x')) + "</row>"
                                       << QByteArray() << u"32767"_s << 0 << 0;
    }
    void refusesPastTheLimits()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QByteArray, strings);
        QFETCH(QString, refusal);
        QList<QPair<QString, QByteArray>> entries{
            {u"xl/workbook.xml"_s, "<workbook xmlns:r=\"r\"><sheets><sheet name=\"s\" sheetId=\"1\" "
                                   "r:id=\"rId1\"/></sheets></workbook>"},
            {u"xl/_rels/workbook.xml.rels"_s, "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                              "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
            {u"xl/worksheets/sheet1.xml"_s, "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}};
        // An empty strings column means the archive has no shared strings part at all.
        if (!strings.isEmpty())
            entries.append({u"xl/sharedStrings.xml"_s, strings});
        const QString file = writeZip(u"limits.xlsx"_s, entries);
        xlsx::Workbook wb;
        QString err;
        const bool read = wb.load(file, &err);
        if (refusal.isEmpty()) {
            QVERIFY2(read, qPrintable(err));
            // QTEST compares with the lastRow and lastCol columns of the current data row.
            QTEST(wb.sheets().first().lastRow(), "lastRow");
            QTEST(wb.sheets().first().lastCol(), "lastCol");
            return;
        }
        // If load wrongly succeeds, the failure message shows the last row it read; value(0) gives
        // an empty Sheet rather than indexing an empty list.
        QVERIFY2(!read, qPrintable(u"last row %1"_s.arg(wb.sheets().value(0).lastRow())));
        // Every refusal carries the common damage piece as well as its own piece, and names the
        // file.
        QVERIFY2(err.contains(u"آسیب دیده"_s) && err.contains(refusal) && err.contains(file), qPrintable(err));
        QVERIFY(wb.sheets().isEmpty());
    }

    // An empty shared strings part holds no strings; the sheet's inline strings still read.
    void emptySharedStrings()
    {
        // The shared strings part is present but holds zero bytes.
        const QString file = writeZip(
            u"empty-strings.xlsx"_s,
            {{u"xl/workbook.xml"_s, "<workbook xmlns:r=\"r\"><sheets><sheet name=\"s\" sheetId=\"1\" "
                                    "r:id=\"rId1\"/></sheets></workbook>"},
             {u"xl/_rels/workbook.xml.rels"_s, "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                               "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
             {u"xl/sharedStrings.xml"_s, QByteArray()},
             {u"xl/worksheets/sheet1.xml"_s, "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\">"
                                             "<is><t>متن</t></is></c></row></sheetData></worksheet>"}});
        xlsx::Workbook wb;
        QString err;
        QVERIFY2(wb.load(file, &err), qPrintable(err));
        // B1 is row 0, column 1.
        QCOMPARE(wb.sheets().first().text(0, 1), u"متن"_s);
    }

    // Numbers show as their format shows them: decimals, groups, percent, exponent, literal
    // text, sections for negative numbers and zero, dates and times.
    void numberFormats_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        // An empty format is handled like General, and the whole number keeps all thirteen digits.
        QTest::newRow("general whole") << 2720000000012.0 << QString() << u"2720000000012"_s;
        QTest::newRow("general fraction") << 0.1 << u"General"_s << u"0.1"_s;
        QTest::newRow("fixed") << 2500.5 << u"0.00"_s << u"2500.50"_s;
        // With no decimals shown, 2.675 rounds to 3.
        QTest::newRow("rounded") << 2.675 << u"0"_s << u"3"_s;
        QTest::newRow("groups") << 1234567.891 << u"#,##0.00"_s << u"1,234,567.89"_s;
        QTest::newRow("negative groups") << -1234.0 << u"#,##0"_s << u"-1,234"_s;
        // With two sections a negative value takes the second one and shows no minus sign of its
        // own.
        QTest::newRow("negative section") << -1234.0 << u"#,##0 ;(#,##0)"_s << u"(1,234)"_s;
        // The third section is for zero, and here it is only quoted text.
        QTest::newRow("zero section") << 0.0 << u"0;-0;\"none\""_s << u"none"_s;
        // The percent sign multiplies by 100: 0.255 shows as 25.5%.
        QTest::newRow("percent") << 0.255 << u"0.0%"_s << u"25.5%"_s;
        QTest::newRow("optional decimals") << 3.1 << u"0.##"_s << u"3.1"_s;
        QTest::newRow("no leading zero") << 0.5 << u"#.00"_s << u".50"_s;
        QTest::newRow("padded") << 42.0 << u"00000"_s << u"00042"_s;
        // Quoted text is copied as it stands, and the [$-429] tag adds nothing to the text.
        QTest::newRow("literals") << 12.0 << u"\"ریال \"#,##0[$-429]"_s << u"ریال 12"_s;
        // 12345 is 1.2345 * 10^4, rounded to two decimals.
        QTest::newRow("exponent") << 12345.0 << u"0.00E+00"_s << u"1.23E+04"_s;
        QTest::newRow("text format") << 7.0 << u"@"_s << u"7"_s;
        // Counted in the 1900 date system, serial 45000 is 2023-03-15.
        QTest::newRow("date") << 45000.0 << u"yyyy/mm/dd"_s << u"2023/03/15"_s;
        // Built-in format 14 shows month, day and two-digit year.
        QTest::newRow("built-in date") << 45000.0 << xlsx::builtinFormat(14) << u"03-15-23"_s;
        // The fraction 0.75 of a day is 18:00, shown as 6:00 PM with the AM/PM marker.
        QTest::newRow("date and time") << 45000.75 << u"d mmm yyyy h:mm AM/PM"_s << u"15 Mar 2023 6:00 PM"_s;
        // 0.5 of a day is 12:00, and 5 / 1440 of a day is five minutes.
        QTest::newRow("minutes") << 0.5 + 5.0 / 1440 << u"hh:mm:ss"_s << u"12:05:00"_s;
        QTest::newRow("early 1900") << 59.0 << u"yyyy-mm-dd"_s << u"1900-02-28"_s;
        // Bracketed hours count past 24: 1.5 days is 36 hours.
        QTest::newRow("elapsed hours") << 1.5 << u"[h]:mm:ss"_s << u"36:00:00"_s;
    }
    void numberFormats()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QCOMPARE(xlsx::formatNumber(value, format), shown);
    }

    // Serials before the epoch show as LibreOffice shows them (Excel shows none): days counted
    // back, the fraction forward within the day, Julian dates before the Gregorian reform.
    void datesBeforeEpoch_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("shown");
        // Serial 0 is the day before serial 1, so it shows as 1899-12-30.
        QTest::newRow("epoch") << 0.0 << u"yyyy-mm-dd"_s << false << u"1899-12-30"_s;
        QTest::newRow("day before") << -1.0 << u"yyyy-mm-dd"_s << false << u"1899-12-29"_s;
        // The day is floored to -1, and the fraction 0.75 counts forward from that day's midnight:
        // 18:00.
        QTest::newRow("fraction forward") << -0.25 << u"yyyy-mm-dd hh:mm:ss"_s << false << u"1899-12-29 18:00:00"_s;
        // -1.75 floors to -2, two days back, and the 0.25 of a day forward is 06:00.
        QTest::newRow("fraction two days") << -1.75 << u"yyyy-mm-dd hh:mm"_s << false << u"1899-12-28 06:00"_s;
        QTest::newRow("time alone") << -1.0 << u"h:mm AM/PM"_s << false << u"12:00 AM"_s;
        // A solar date typed into a Gregorian date cell gives a far negative serial; the year
        // still shows as it was typed.
        QTest::newRow("solar year typed") << -181425.0 << u"yyyy/mm/dd"_s << false << u"1403/04/01"_s;
        QTest::newRow("julian names") << -181434.0 << u"ddd dd mmm yyyy"_s << false << u"Fri 23 Mar 1403"_s;
        // Serial -115858 is the first Gregorian day; the day before shows as the Julian
        // 1582-10-04, so ten dates are skipped.
        QTest::newRow("reform") << -115858.0 << u"yyyy-mm-dd"_s << false << u"1582-10-15"_s;
        QTest::newRow("before reform") << -115859.0 << u"yyyy-mm-dd"_s << false << u"1582-10-04"_s;
        QTest::newRow("year one") << -693594.0 << u"yyyy-mm-dd"_s << false << u"0001-01-02"_s;
        QTest::newRow("before year one") << -700000.0 << u"yyyy-mm-dd"_s << false << u"-0018-06-20"_s;
        // Elapsed formats keep the sign: -1.5 days is -36 hours, and below -0.5 of a day is -720
        // minutes.
        QTest::newRow("elapsed") << -1.5 << u"[h]:mm:ss"_s << false << u"-36:00:00"_s;
        QTest::newRow("elapsed minutes") << -0.5 << u"[mm]:ss"_s << false << u"-720:00"_s;
        // A negative value takes the second section even when the first holds a date format.
        QTest::newRow("text section") << -5.0 << u"yyyy-mm-dd;\"neg\""_s << false << u"neg"_s;
        // With date1904 the serials count from a later epoch, so the same serial that is Julian
        // 1403 in the 1900 system gives 1407/03/24 here.
        QTest::newRow("1904") << -181434.0 << u"yyyy/mm/dd"_s << true << u"1407/03/24"_s;
        QTest::newRow("1904 day before") << -1.0 << u"yyyy-mm-dd"_s << true << u"1903-12-31"_s;
    }
    void datesBeforeEpoch()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(bool, date1904);
        QFETCH(QString, shown);
        // date1904 chooses the epoch; the rows marked false use the 1900 system.
        QCOMPARE(xlsx::formatNumber(value, format, date1904), shown);
    }

    // The reader applies each cell's format: built-in ids and the workbook's own codes.
    void readsFormattedCells()
    {
        const QString file = path(u"formats.xlsx"_s);
        lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        lxw_format* builtin = workbook_add_format(wb);
        // Built-in format 4 shows groups and two decimals, as the first expected text shows.
        format_set_num_format_index(builtin, 4);
        lxw_format* custom = workbook_add_format(wb);
        format_set_num_format(custom, "0.000");
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "yyyy-mm-dd");
        worksheet_write_number(ws, 0, 0, 1234.5, builtin);
        worksheet_write_number(ws, 0, 1, 2.5, custom);
        worksheet_write_number(ws, 0, 2, 45000, date);
        // A cell with no format shows in the General form.
        worksheet_write_number(ws, 0, 3, 2.5, nullptr);
        // The same serial as the solar year typed row in datesBeforeEpoch, shown this time through
        // a cell's own format.
        worksheet_write_number(ws, 0, 4, -181425, date);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        xlsx::Workbook book;
        QString err;
        QVERIFY2(book.load(file, &err), qPrintable(err));
        const xlsx::Sheet& s = book.sheets()[0];
        QCOMPARE(s.text(0, 0), u"1,234.50"_s);
        QCOMPARE(s.text(0, 1), u"2.500"_s);
        QCOMPARE(s.text(0, 2), u"2023-03-15"_s);
        QCOMPARE(s.text(0, 3), u"2.5"_s);
        QCOMPARE(s.text(0, 4), u"1403-04-01"_s);
    }

    // The writer puts the workbook under its name only when it is complete; a write that is
    // dropped leaves the older file and no partial one.
    void writerReplacesOnlyWhenComplete()
    {
        const QString file = path(u"out.xlsx"_s);
        {
            // Each writer lives in its own block, so it is destroyed before the file is checked;
            // the second argument is the folder for its partial files.
            XlsxWriter w(file, dir.path());
            XlsxWriter::writeText(w.addSheet(), 0, 0, u"first"_s);
            w.commit();
        }
        {
            // Destroyed without commit: the older file must stay as it was.
            XlsxWriter w(file, dir.path());
            XlsxWriter::writeText(w.addSheet(), 0, 0, u"dropped"_s);
        }
        // Neither writer may leave a *.part file behind in the folder.
        const auto parts = QDir(dir.path()).entryList({u"*.part"_s});
        QVERIFY2(parts.isEmpty(), qPrintable(parts.join(u' ')));
        xlsx::Workbook wb;
        QString err;
        QVERIFY2(wb.load(file, &err), qPrintable(err));
        QCOMPARE(wb.sheets()[0].text(0, 0), u"first"_s);
        {
            XlsxWriter w(file, dir.path());
            XlsxWriter::writeText(w.addSheet(), 0, 0, u"second"_s);
            w.commit();
        }
        // The same Workbook object is loaded again, and its first sheet now shows the committed
        // replacement.
        QVERIFY(wb.load(file, &err));
        QCOMPARE(wb.sheets()[0].text(0, 0), u"second"_s);

        // A folder that does not exist: a clear failure, nothing written.
        const QString nowhere = path(u"no/such/folder/x.xlsx"_s);
        bool failed = false;
        // The constructor, addSheet or commit may throw; the test only needs a RuntimeError whose
        // message names the target path.
        try {
            XlsxWriter w(nowhere, dir.path());
            w.addSheet();
            w.commit();
        } catch (const RuntimeError& e) {
            failed = e.message().contains(nowhere);
        }
        QVERIFY(failed);
        QVERIFY(!QFile::exists(nowhere));
    }
};

TAVRIX_TEST_MAIN(TestXlsx)
#include "test_xlsx.moc"
