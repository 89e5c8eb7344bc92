// Word templates filled from a dataset row by placeholders and by bookmarks and read back,
// the placeholder list and text replacement, the conversions through LibreOffice (real when
// installed, stand-ins for the failures), and the errors of each.
#include "dormant_services/office_convert.h"
#include "foundation/core/errors.h"
#include "foundation/core/xlsx_reader.h"
#include "foundation/upatern.h"
#include "standins.h"
#include "tests/support/recording_launcher.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"
#include "tests/support/zip_entries.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

// The namespace bound to the w: prefix in every generated document.
const QByteArray kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A .docx of the parts Word needs, its body given as WordprocessingML.
QByteArray docxXml(const QByteArray& body)
{
    // The page size and margins in sectPr give a text width of 11906 − 2 × 1440 = 9026 twips,
    // which stepsOnTheirOwn checks a scaled picture against.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"" +
           kWordNs + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships\"><w:body>" +
           body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
                  "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr></w:body></w:document>";
}

bool writeDocx(const QString& path, const QByteArray& body)
{
    // Only three entries are written: content types, the package relationships pointing at
    // word/document.xml, and the document. There are no document relationships or media, so
    // readBack starts with no picture targets. The function returns the result of
    // zip_entries::write.
    return zip_entries::write(
        path, {{u"[Content_Types].xml"_s,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
                "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                "</Types>"},
               {u"_rels/.rels"_s,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
               {u"word/document.xml"_s, docxXml(body)}});
}

// A paragraph of plain runs; "*" before a run's text makes it bold.
QByteArray para(const QList<QString>& runs)
{
    // For example, {"*a", "b"} gives a bold run "a" followed by a plain run "b".
    QByteArray p = "<w:p>";
    for (const QString& r : runs) {
        const bool bold = r.startsWith(u'*');
        p += "<w:r>" + QByteArray(bold ? "<w:rPr><w:b/></w:rPr>" : "") + "<w:t xml:space=\"preserve\">" +
             (bold ? r.mid(1) : r).toUtf8() + "</w:t></w:r>";
    }
    return p + "</w:p>";
}

QByteArray bookmark(int id, const QString& name, const QByteArray& inner)
{
    // The start and end share one id, which is how readBack pairs them; an empty inner gives an
    // empty range.
    return "<w:bookmarkStart w:id=\"" + QByteArray::number(id) + "\" w:name=\"" + name.toUtf8() + "\"/>" + inner +
           "<w:bookmarkEnd w:id=\"" + QByteArray::number(id) + "\"/>";
}

QByteArray run(const QString& text)
{
    return "<w:r><w:t xml:space=\"preserve\">" + text.toUtf8() + "</w:t></w:r>";
}

// The document read back as plain lines, one a paragraph: bold runs in "**", line breaks
// "\n", tabs "\t", pictures "[picture:target]", bookmarks "[name]...[/name]".
struct ReadBack {
    QStringList paragraphs;
    QMap<QString, QByteArray> entries;
};

ReadBack readBack(const QString& file)
{
    // First maps relationship ids to targets, so an embedded picture reads as its media path. It
    // then streams the document, matching elements by local name. A paragraph's text is appended
    // when its end tag is reached, so paragraphs inside table cells come out in reading order.
    ReadBack out;
    out.entries = zip_entries::read(file);
    QHash<QString, QString> targets;
    QXmlStreamReader rels(out.entries.value(u"word/_rels/document.xml.rels"_s));
    while (!rels.atEnd())
        if (rels.readNext() == QXmlStreamReader::StartElement && rels.name() == u"Relationship"_s)
            targets.insert(rels.attributes().value(u"Id"_s).toString(), rels.attributes().value(u"Target"_s).toString());
    QHash<QString, QString> bookmarkIds;
    QXmlStreamReader x(out.entries.value(u"word/document.xml"_s));
    QString p;
    bool bold = false, inRun = false;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        const auto n = x.name();
        if (tok == QXmlStreamReader::StartElement) {
            const auto a = x.attributes();
            // Bold is reset at the start of every run and set only by a w:b inside a run, so a
            // bold paragraph mark outside runs does not leak into the text.
            if (n == u"p"_s)
                p.clear();
            else if (n == u"r"_s)
                inRun = true, bold = false;
            else if (n == u"b"_s && inRun)
                bold = true;
            else if (n == u"t"_s)
                p += bold ? u"**"_s + x.readElementText() + u"**"_s : x.readElementText();
            else if (n == u"br"_s)
                p += u'\n';
            else if (n == u"tab"_s && inRun)
                p += u'\t';
            else if (n == u"blip"_s)
                p += u"[picture:"_s + targets.value(a.value(u"r:embed"_s).toString()) + u']';
            else if (n == u"bookmarkStart"_s) {
                bookmarkIds.insert(a.value(u"w:id"_s).toString(), a.value(u"w:name"_s).toString());
                p += u'[' + a.value(u"w:name"_s).toString() + u']';
            } else if (n == u"bookmarkEnd"_s)
                p += u"[/"_s + bookmarkIds.value(a.value(u"w:id"_s).toString()) + u']';
        } else if (tok == QXmlStreamReader::EndElement) {
            if (n == u"p"_s)
                out.paragraphs << p.replace(u"****"_s, QString());
            else if (n == u"r"_s)
                inRun = false;
        }
    }
    // A parse error becomes a final paragraph, so a comparison fails showing the reason.
    if (x.hasError())
        out.paragraphs << u"XML error: "_s + x.errorString();
    return out;
}

QByteArray png(int w, int h, QRgb colour)
{
    // Encodes a solid-colour RGB32 image as PNG bytes, used both as a blob value and as a picture
    // file.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// The size of the first picture, in EMU (cx, cy of its extent).
QSize extent(const QByteArray& xml)
{
    // Reads only the first wp:extent. With no match it returns an invalid QSize, which show prints
    // as "-1 x -1".
    static const QRegularExpression re(u"<wp:extent cx=\"(\\d+)\" cy=\"(\\d+)\"/>"_s);
    const auto m = re.match(QString::fromUtf8(xml));
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

QString show(const QSize& s)
{
    return u"%1 x %2"_s.arg(s.width()).arg(s.height());
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so the checks below also see a missing file as
    // empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestOfficeDocuments : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    ScriptedUi* ui = nullptr;
    QTemporaryDir tmp;
    QList<QUrl> urls;
    StandIns standIns;
    Dataset row{u"row"_s};
    // 40 × 20 pixels; it is compared byte for byte with the embedded media part, so the fills must
    // store it unchanged.
    const QByteArray photo = png(40, 20, qRgb(200, 30, 30));

    QString path(const QString& name) const { return tmp.filePath(name); }

    // One customer row: labels with Arabic letters (the fills look for the Persian ones), a
    // key field, a date with a time, an empty and a multi-line text, pictures full and empty.
    void makeRow()
    {
        // The note holds only three spaces, the address holds CRLF and a tab, and the sign blob is
        // left empty, each reaching its own case in the fills.
        row.setInMemory(true);
        row.addFields({FieldDef::data(u"name"_s, FieldType::WideText, u"مشتري"_s),
                       FieldDef::data(u"customer_id"_s, FieldType::Integer, u"customer_id"_s),
                       FieldDef::data(u"tarikh"_s, FieldType::WideText, u"تاريخ"_s),
                       FieldDef::data(u"amount"_s, FieldType::Currency, u"مبلغ"_s),
                       FieldDef::data(u"note"_s, FieldType::WideText, u"شرح"_s),
                       FieldDef::data(u"lines"_s, FieldType::WideText, u"آدرس"_s),
                       FieldDef::data(u"active"_s, FieldType::Boolean, u"فعال"_s),
                       FieldDef::data(u"code"_s, FieldType::WideText, u"Code"_s),
                       FieldDef::data(u"photo"_s, FieldType::Blob, u"عكس"_s, 0, 2),
                       FieldDef::data(u"sign"_s, FieldType::Blob, u"امضا"_s, 0, 2)});
        row.open();
        row.append();
        row.field(u"name"_s).setValue(u"علی رضایی"_s);
        row.field(u"customer_id"_s).setValue(7);
        row.field(u"tarikh"_s).setValue(u"1402/05/09 10:20"_s);
        row.field(u"amount"_s).setValue(u"1250.5"_s);
        row.field(u"note"_s).setValue(u"   "_s);
        row.field(u"lines"_s).setValue(u"خیابان یکم\r\nپلاک 3\tواحد 2"_s);
        row.field(u"active"_s).setValue(true);
        row.field(u"code"_s).setValue(u"A-1"_s);
        row.field(u"photo"_s).setValue(photo);
        // Commits the single row; the dataset stays open on it for every test.
        row.post();
    }

    // The bookmark template: one paragraph per case.
    QString bookmarkTemplate()
    {
        // Returns an empty path if writing fails, which bookmarkFill checks. Bookmark 8 starts in
        // one paragraph and ends in the next, and bookmark 9 is empty.
        const QString t = path(u"bookmarks.docx"_s);
        const QByteArray body =
            // old text over two runs, bold first
            "<w:p>" + run(u"نام: "_s) + bookmark(1, u"نام_مشتری"_s, QByteArray()) + "</w:p>" + "<w:p>" + run(u"مشتری: "_s) +
            bookmark(3, u"مشتری"_s, "<w:r><w:rPr><w:b/></w:rPr><w:t>قدیم</w:t></w:r>" + run(u" متن"_s)) + run(u"."_s) +
            "</w:p>" + "<w:p>" + bookmark(4, u"customer_id"_s, run(u"شناسه قدیم"_s)) + "</w:p>" + "<w:p>" +
            bookmark(5, u"فعال"_s, run(u"?"_s)) + "</w:p>" + "<w:p>" + bookmark(6, u"عکس"_s, run(u"جای عکس"_s)) +
            "</w:p>" + "<w:p>" + run(u"امضا:"_s) + bookmark(7, u"امضا"_s, run(u"جای امضا"_s)) + "</w:p>" +
            // a range over two paragraphs, and an empty one
            "<w:p>" + run(u"شرح: "_s) + "<w:bookmarkStart w:id=\"8\" w:name=\"آدرس\"/>" + run(u"سطر یک"_s) + "</w:p>" +
            "<w:p>" + run(u"سطر دو"_s) + "<w:bookmarkEnd w:id=\"8\"/>" + run(u" پایان"_s) + "</w:p>" + "<w:p>" +
            run(u"مبلغ: "_s) + bookmark(9, u"مبلغ"_s, "") + "</w:p>" + "<w:p>" + bookmark(10, u"CODE"_s, run(u"x"_s)) +
            "</w:p>";
        if (!writeDocx(t, body))
            return {};
        return t;
    }

private slots:
    void initTestCase()
    {
        // All template and output paths below sit inside this folder.
        QVERIFY(tmp.isValid());
        p = std::make_unique<Tpatern>();
        p->loadSettings();
        ui = ScriptedUi::install(*p);
        p->setLauncher(std::make_unique<RecordingLauncher>(&urls));
        // A busy machine may take long to start the office suite; the bound stays.
        p->officeTimeoutMs = 300 * 1000;
        makeRow();
    }
    void init()
    {
        ui->clear();
        urls.clear();
    }

    void placeholderFill()
    {
        const QString t = path(u"placeholders.docx"_s);
        const QByteArray table = "<w:tbl><w:tr><w:tc>" + para({u"@مبلغ@ ریال"_s}) + "</w:tc></w:tr></w:tbl>";
        // The first placeholder is split over three runs of two formats and a spelling mark.
        const QByteArray body =
            "<w:p>" + run(u"مشتری: "_s) + "<w:r><w:rPr><w:b/></w:rPr><w:t>@مش</w:t></w:r><w:proofErr w:type=\"spellStart\"/>" +
            run(u"ت"_s) + run(u"ری@ و باز @مشتری@"_s) + "</w:p>" +
            para({u"تاریخ: @تاریخ@ مبلغ: @مبلغ@"_s}) + para({u"@customer_id@|@شرح@|"_s}) +
            para({u"@عکس@ و @عکس@"_s}) + para({u"@امضا@"_s}) + para({u"@آدرس@"_s}) + table +
            para({u"@Code@ @code@ @فعال@"_s});
        QVERIFY(writeDocx(t, body));

        // The placeholder fill rewrites the template in place and returns its path. A placeholder
        // split over runs is still found, and the value takes the first run's bold format. The
        // date is reordered and its time dropped. The key field's placeholder and the empty
        // signature's placeholder are left. The whitespace note becomes one space, CRLF becomes a
        // line break and the tab is kept. The label match ignores case ("@Code@" and "@code@"),
        // the boolean is written as True, and the amount inside the table cell is filled too.
        QCOMPARE(p->dataset_to_wordtemplate(row, t), t);
        QVERIFY(!p->aw);
        QVERIFY(!QFileInfo::exists(Tpatern::tempdir() + u"tempjpeg.jpg"_s));

        const ReadBack r = readBack(t);
        QCOMPARE(r.paragraphs, (QStringList{
                                   u"مشتری: **علی رضایی** و باز علی رضایی"_s,
                                   u"تاریخ: 09/05/1402 مبلغ: 1250.5"_s,
                                   u"@customer_id@| |"_s,
                                   u"[picture:media/picture1.png] و [picture:media/picture1.png]"_s,
                                   u"@امضا@"_s,
                                   u"خیابان یکم\nپلاک 3\tواحد 2"_s,
                                   u"1250.5 ریال"_s,
                                   u"A-1 A-1 True"_s,
                               }));
        QCOMPARE(r.entries.value(u"word/media/picture1.png"_s), photo);
        QVERIFY(r.entries.value(u"[Content_Types].xml"_s).contains("Extension=\"png\" ContentType=\"image/png\""));
        // The two pictures are two shapes of one part.
        const QByteArray xml = r.entries.value(u"word/document.xml"_s);
        QCOMPARE(xml.count("<wp:docPr "), 2);
        const QSize size = extent(xml); // 40 x 20 pixels at 96 dpi: 381000 x 190500
        // The tolerances allow for rounding in the pixel-to-EMU conversion.
        QVERIFY2(qAbs(size.width() - 381000) < 400 && qAbs(size.height() - 190500) < 200, qPrintable(show(size)));
    }

    // Drives the lower-level steps in order: open, replace, insert picture, save and close. "@A@"
    // matches both "@a@" placeholders, ignoring case. The empty value for "@b@" leaves a single
    // space, giving the two spaces before the comma.
    void stepsOnTheirOwn()
    {
        const QString t = path(u"steps.docx"_s);
        QVERIFY(writeDocx(t, para({u"از @a@ تا @b@، @a@"_s, u"@pic@"_s})));
        const QString pic = path(u"big.png"_s);
        QFile f(pic);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png(2000, 1000, qRgb(0, 0, 255)));
        f.close();
        p->ms_word_assign(t);
        p->msword_replace(u"@A@"_s, u"1402/1/1"_s); // no date: kept as it is
        p->msword_replace(u"@b@"_s, u""_s);
        p->msword_pic(u"@pic@"_s, pic);
        const QString saved = path(u"steps_out.docx"_s);
        p->ms_word_close(saved);
        QVERIFY(!p->aw);
        const ReadBack r = readBack(saved);
        QCOMPARE(r.paragraphs, QStringList{u"از 1402/1/1 تا  ، 1402/1/1[picture:media/picture1.png]"_s});
        // Wider than the text: scaled to the text's width (A4 less two inches), its shape kept.
        const QSize size = extent(r.entries.value(u"word/document.xml"_s));
        // Worked number: (11906 − 2880) × 635 = 5,731,510 EMU of width. The 2000 × 1000 source
        // keeps its 2:1 shape, so the height is half of that, within one EMU.
        QVERIFY2(size.width() == (11906 - 2 * 1440) * 635 && qAbs(size.height() - size.width() / 2) <= 1,
                 qPrintable(show(size)));
        // Once the document is closed, none is open, so a further replace or close throws.
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->msword_replace(u"@a@"_s, u"x"_s));
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->ms_word_close(saved));
    }

    void bookmarkFill()
    {
        // Unlike the placeholder fill, the bookmark fill writes into a copy in the temp folder. A
        // label-less bookmark is emptied, the key field keeps its old text, the boolean is written
        // with a word rather than True, and the empty signature blob empties its bookmark. The
        // range over two paragraphs collapses into the first, and the following run is appended
        // after it. "CODE" matches label "Code" ignoring case.
        const QString t = bookmarkTemplate();
        QVERIFY(!t.isEmpty());
        const QByteArray before = readAll(t);
        const QString copy = p->dataset_to_wordtemplate_bookmark(row, t);
        QCOMPARE(copy, Tpatern::tempdir() + u"bookmarker.docx"_s);
        QCOMPARE(readAll(t), before); // the template itself is left as it was

        const ReadBack r = readBack(copy);
        QCOMPARE(r.paragraphs,
                 (QStringList{
                     u"نام: [نام_مشتری][/نام_مشتری]"_s, // no field of that label
                     u"مشتری: [مشتری]**علی رضایی**[/مشتری]."_s,
                     u"[customer_id]شناسه قدیم[/customer_id]"_s,
                     u"[فعال]دارد[/فعال]"_s,
                     u"[عکس][picture:media/picture1.png][/عکس]"_s,
                     u"امضا:[امضا][/امضا]"_s,
                     u"شرح: [آدرس]خیابان یکم\nپلاک 3\tواحد 2[/آدرس] پایان"_s,
                     u"مبلغ: [مبلغ]1250.5[/مبلغ]"_s,
                     u"[CODE]A-1[/CODE]"_s,
                 }));
        QCOMPARE(r.entries.value(u"word/media/picture1.png"_s), photo);
    }

    void readByLibreOffice()
    {
        // Skipped when no office suite is found, because the check needs a real conversion to RTF.
        if (!office_convert::available())
            QSKIP("LibreOffice is not installed");
        // The filled document as another program reads it: its text and its picture.
        const QString copy = p->dataset_to_wordtemplate_bookmark(row, bookmarkTemplate());
        const QString rtf = path(u"filled.rtf"_s);
        p->filetodoc(copy, rtf);
        const QByteArray text = readAll(rtf);
        // RTF output starting with the rtf header and containing \pict shows the filled text and
        // the embedded picture survived another program's reading.
        QVERIFY(text.startsWith("{\\rtf"));
        QVERIFY(text.contains("A-1"));
        QVERIFY(text.contains("1250.5"));
        QVERIFY(text.contains("\\pict"));

        // The placeholder fill's pictures sit inside the runs of their text.
        const QString filled = path(u"placeholders.rtf"_s);
        p->filetodoc(path(u"placeholders.docx"_s), filled);
        const QByteArray both = readAll(filled);
        QVERIFY(both.contains("A-1 A-1 True"));
        // At least two picture groups, one for each "@عکس@" placeholder, even though both share
        // one media part.
        QVERIFY(both.count("{\\pict") >= 2);
    }

    void xlsToXlsx()
    {
        if (!office_convert::available())
            QSKIP("LibreOffice is not installed");
        // The workbook is built with libxlsxwriter, then turned into a legacy xls by a real
        // conversion, which returns an empty string on success.
        const QString source = path(u"book.xlsx"_s);
        lxw_workbook* wb = workbook_new(QFile::encodeName(source).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "data");
        worksheet_write_string(ws, 0, 0, u"سلام"_s.toUtf8().constData(), nullptr);
        worksheet_write_number(ws, 0, 1, 42, nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        const QString xls = path(u"old book.xls"_s);
        QCOMPARE(office_convert::convert(source, u"xls:MS Excel 97"_s, xls, p->officeTimeoutMs), QString());

        // The conversion writes the result beside the source with an x appended to the name and
        // deletes the source.
        p->xlstoxlsx(xls);
        QVERIFY(!QFileInfo::exists(xls));
        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.load(xls + u'x', &error), qPrintable(error));
        QCOMPARE(book.sheets().first().text(0, 0), u"سلام"_s);
        QCOMPARE(book.sheets().first().text(0, 1), u"42"_s);
    }

    // Conversions that fail write nothing and keep their source.
    void conversionFailures_data()
    {
        // Each script stands in for soffice. "writes nothing" exits successfully but produces no
        // file, while "fails" reports on stderr and exits with 1.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("writes nothing") << QByteArray("exit 0") << u"تبدیل فایل انجام نشد: "_s;
        QTest::newRow("fails") << QByteArray("echo 'source file could not be loaded' >&2; exit 1")
                               << u"source file could not be loaded"_s;
        // Its child holds on past the bound: both are stopped.
        QTest::newRow("hangs") << QByteArray("sleep 600 & echo $! > \"$(dirname \"$0\")/child.pid\"; wait")
                               << u"برنامه در زمان مقرر تمام نشد: soffice"_s;
    }
    void conversionFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        standIns.add(u"soffice"_s, script);
        // The bound is cut to 1500 ms so the "hangs" row fails quickly, and is restored afterward
        // for later tests.
        const int bound = p->officeTimeoutMs;
        p->officeTimeoutMs = 1500;
        const QString xls = path(u"kept.xls"_s);
        QFile f(xls);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old workbook");
        f.close();
        try {
            p->xlstoxlsx(xls);
            QFAIL("no error");
        } catch (const RuntimeError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->filetodoc(xls, path(u"kept.rtf"_s)));
        p->officeTimeoutMs = bound;
        standIns.remove(u"soffice"_s);
        // On every kind of failure, the source keeps its bytes and neither output file exists.
        QCOMPARE(readAll(xls), QByteArray("old workbook"));
        QVERIFY(!QFileInfo::exists(xls + u'x'));
        QVERIFY(!QFileInfo::exists(path(u"kept.rtf"_s)));
        const QString pidFile = standIns.bin() + u"/child.pid"_s;
        if (QFileInfo::exists(pidFile)) {
            const QString pid = QString::fromUtf8(readAll(pidFile)).trimmed();
            QFile::remove(pidFile);
            // In /proc/<pid>/stat the state field follows the name in parentheses; Z marks a
            // process that has exited but not been reaped, which counts as stopped. The wait
            // allows up to 20 s.
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(u"/proc/"_s + pid + u"/cmdline"_s) ||
                                         readAll(u"/proc/"_s + pid + u"/stat"_s).contains(") Z "),
                                     20000);
        }
    }

    void noOfficeSuite()
    {
        standIns.onlyStandIns(); // nothing but the (absent) stand-ins on PATH
        const QString rtf = path(u"none.rtf"_s);
        // With no soffice reachable on PATH, filetodoc does not throw, unlike the failed
        // conversions; it shows one message and writes no file.
        p->filetodoc(path(u"placeholders.docx"_s), rtf);
        standIns.restorePath();
        QCOMPARE(ui->messages, QStringList{u"مشکل در استفاده از microsoft word"_s});
        QVERIFY(!QFileInfo::exists(rtf));
    }

    void fieldCaptions()
    {
        const QString f = path(u"fields.txt"_s);
        Dataset ds(u"caps"_s);
        ds.setInMemory(true);
        ds.addFields({FieldDef::data(u"a"_s, FieldType::WideText, u"نام مشتري"_s),
                      FieldDef::data(u"b"_s, FieldType::Integer)});
        ds.open();
        // The file starts with a UTF-8 BOM and uses CRLF line ends: a header, then each field's
        // caption between the given marks. Field b has no caption, so its name is used; the Arabic
        // letters in a's caption come out Persian. The launcher is then asked to open the file
        // once. A path in a missing folder throws.
        p->show_fieldcap(f, ds, u"@"_s, u"@"_s);
        QCOMPARE(readAll(f), QByteArray("\xEF\xBB\xBF") +
                                 u" برای جایگذاری پیشنویش باید فایل ورد --داک باشد   \r\n .doc  \r\n"
                                 u" ==============پارامتر های قابل درج در فایل==========   \r\n@نام مشتری@\r\n@b@\r\n"_s
                                     .toUtf8());
        QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(f)});
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->show_fieldcap(path(u"no/folder/f.txt"_s), ds, {}, {}));
    }

    void textReplacement_data()
    {
        // replace_text_from_dataset matches a label exactly as it stands, letter case included. It
        // writes dates unformatted and also substitutes the key field, unlike both fills.
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("out");
        QTest::newRow("every occurrence") << u"@مشتري@ و @مشتري@"_s << u"علی رضایی و علی رضایی"_s;
        // The text replacement uses the label as it stands, letter case included.
        QTest::newRow("label unchanged") << u"@مشتری@"_s << u"@مشتری@"_s;
        QTest::newRow("case counts") << u"@code@/@Code@"_s << u"@code@/A-1"_s;
        QTest::newRow("dates as they are") << u"@تاريخ@"_s << u"1402/05/09 10:20"_s;
        QTest::newRow("keys too") << u"@customer_id@"_s << u"7"_s;
    }
    void textReplacement()
    {
        QFETCH(QString, ref);
        QFETCH(QString, out);
        QCOMPARE(Tpatern::replace_text_from_dataset(row, ref), out);
    }

    void laterPlaceholderInValue()
    {
        Dataset ds(u"chain"_s);
        ds.setInMemory(true);
        ds.addFields({FieldDef::data(u"a"_s, FieldType::WideText, u"a"_s),
                      FieldDef::data(u"b"_s, FieldType::WideText, u"b"_s)});
        ds.open();
        ds.append();
        ds.field(u"a"_s).setValue(u"[@b@]"_s);
        ds.field(u"b"_s).setValue(u"B"_s);
        ds.post();
        // Field a is replaced first, and its value inserts "@b@" into the text. When b is replaced
        // afterward, that inserted placeholder is filled too, giving "[B] B".
        QCOMPARE(Tpatern::replace_text_from_dataset(ds, u"@a@ @b@"_s), u"[B] B"_s);
    }

    void errors()
    {
        const QString missing = path(u"missing.docx"_s);
        // A missing template aborts both fills with the same notice.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->dataset_to_wordtemplate(row, missing));
        QCOMPARE(ui->lastNotice(), u"فايل الگو موجود نيست "_s);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->dataset_to_wordtemplate_bookmark(row, missing));
        QCOMPARE(ui->lastNotice(), u"فايل الگو موجود نيست "_s);

        const QString good = path(u"good.docx"_s);
        QVERIFY(writeDocx(good, para({u"@نام مشتری@"_s})));
        Dataset closed(u"closed"_s);
        closed.setInMemory(true);
        // A dataset that was never opened aborts both fills, even with a valid template.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->dataset_to_wordtemplate(closed, good));
        QCOMPARE(ui->lastNotice(), u"ديتا ست فعال نيست "_s);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->dataset_to_wordtemplate_bookmark(closed, good));
        QCOMPARE(ui->lastNotice(), u"ديتا ست فعال نيست "_s);
    }

    // Templates that are no Word document are refused, and left as they were.
    void brokenTemplates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("no archive") << u"plain.docx"_s << u"فایل سند ورد (docx) نیست"_s;
        QTest::newRow("archive of something else") << u"other.docx"_s << u"فایل سند ورد (docx) نیست"_s;
        QTest::newRow("cut-off document") << u"cut.docx"_s << u"سند ورد آسیب دیده است"_s;
        QTest::newRow("document type") << u"dtd.docx"_s << u"سند ورد آسیب دیده است"_s;
        QTest::newRow("truncated archive") << u"truncated.docx"_s << u"فایل سند ورد (docx) نیست"_s;
        QTest::newRow("picture that is none") << u"nopicture.docx"_s << u"محتوای فیلد تصویر خوانده نشد"_s;
    }
    // The dataset's blob holds bytes that are not an image. Only the "nopicture" template contains
    // the picture placeholder, so only it gets as far as reading the blob; the others fail earlier
    // on the archive or the XML. After each failure the template keeps its bytes and no temp
    // picture file is left behind.
    void brokenTemplates()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString t = path(name);
        if (name == u"plain.docx"_s) {
            QFile f(t);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not an archive");
        } else if (name == u"other.docx"_s) {
            QVERIFY(zip_entries::write(t, {{u"a.txt"_s, "a"}}));
        } else if (name == u"cut.docx"_s || name == u"dtd.docx"_s) {
            QVERIFY(writeDocx(t, para({u"x"_s})));
            QMap<QString, QByteArray> e = zip_entries::read(t);
            QByteArray& doc = e[u"word/document.xml"_s];
            // "cut" drops the last 20 bytes of document.xml, leaving its XML unclosed. "dtd"
            // inserts a DOCTYPE declaring an internal entity before the root element.
            doc = name == u"cut.docx"_s ? doc.left(doc.size() - 20)
                                        : doc.replace("<w:document", "<!DOCTYPE w [<!ENTITY x \"y\">]><w:document");
            QList<std::pair<QString, QByteArray>> entries;
            for (auto it = e.begin(); it != e.end(); ++it)
                entries.append({it.key(), it.value()});
            QVERIFY(zip_entries::write(t, entries));
        } else if (name == u"truncated.docx"_s) {
            QVERIFY(writeDocx(t, para({u"x"_s})));
            QByteArray bytes = readAll(t);
            QFile f(t);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Keeping only the first half loses the archive's central directory, which a zip file
            // stores at its end.
            f.write(bytes.left(bytes.size() / 2));
        } else {
            QVERIFY(writeDocx(t, para({u"@عکس@"_s})));
        }
        const QByteArray before = readAll(t);

        Dataset ds(u"pic"_s);
        ds.setInMemory(true);
        ds.addFields({FieldDef::data(u"photo"_s, FieldType::Blob, u"عکس"_s)});
        ds.open();
        ds.append();
        ds.field(u"photo"_s).setValue(QByteArray("no picture at all"));
        ds.post();
        try {
            p->dataset_to_wordtemplate(ds, t);
            QFAIL("no error");
        } catch (const RuntimeError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(readAll(t), before);
        QVERIFY(!QFileInfo::exists(Tpatern::tempdir() + u"tempjpeg.jpg"_s));
    }
};

TAVRIX_TEST_MAIN(TestOfficeDocuments)
#include "test_office_documents.moc"
