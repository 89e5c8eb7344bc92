// Tpatern: Word templates filled from a dataset row, by placeholders ("@label@") or by
// bookmarks, on the document's own XML; documents and old workbooks converted through
// LibreOffice headless; the placeholder list of a dataset and placeholders in a text.
#include "foundation/upatern.h"

#include "dormant_services/docx_document.h"
#include "dormant_services/office_convert.h"
#include "dormant_services/office_texts.h"
#include "foundation/core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;
using namespace office_texts;

namespace {
QString placeholder(const QString& label)
{
    return u'@' + label + u'@';
}

// Labels with "_id" name keys, never something to print.
bool isKeyLabel(const QString& label)
{
    return label.contains(u"_id"_s);
}

// A picture file that is gone again when the step ends, however it ends.
struct TemporaryPicture {
    QString path;
    TemporaryPicture(const QString& p, const QByteArray& bytes) : path(p)
    {
        // QSaveFile writes the bytes in full or not at all. Any failure throws with the path and
        // the reason, and in that case the destructor never runs.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(path, f.errorString()));
    }
    // Runs on every exit from the scope, including when an exception is thrown.
    ~TemporaryPicture() { QFile::remove(path); }
    TemporaryPicture(const TemporaryPicture&) = delete;
    TemporaryPicture& operator=(const TemporaryPicture&) = delete;
};

// What a bookmark shows for a field: Booleans in words.
QString bookmarkText(const Field& f)
{
    // A non-null Boolean becomes kHas or kHasNot. A null Boolean and every other type use the text
    // form with each "true" inside it replaced by kHas.
    if (f.def().type == FieldType::Boolean && !f.isNull())
        return f.asBoolean() ? kHas : kHasNot;
    return f.asString().replace(u"true"_s, kHas);
}
} // namespace

// Writes three header lines and then one line per field, each display name wrapped in abef and
// a_after. The lines are joined with CRLF, written to af, turned into UTF-8 and opened.
void Tpatern::show_fieldcap(const QString& af, Dataset& ad, const QString& abef, const QString& a_after)
{
    QStringList lines{kFieldcapHead1, kFieldcapHead2, kFieldcapHead3};
    for (int i = 0; i < ad.fieldCount(); ++i)
        lines << abef + ad.fieldDef(i).displayName() + a_after;
    texttofile(lines.join(u"\r\n"_s), af);
    utf8_file(af);
    openfile(af, QString());
}

QString Tpatern::replace_text_from_dataset(Dataset& adata, const QString& ref)
{
    QString s = ref;
    // Each "@label@" is replaced with the field's text, with case counted: for a field labelled
    // qty holding 5, "@qty@ items" becomes "5 items".
    for (int i = 0; i < adata.fieldCount(); ++i)
        s.replace(placeholder(adata.fieldDef(i).displayName()), adata.field(i).asString(), Qt::CaseSensitive);
    return s;
}

// Fills the template file in place and returns the same path. ms_word_assign loads it, each field
// replaces its placeholder, and ms_word_close saves it back.
QString Tpatern::dataset_to_wordtemplate(Dataset& adata, const QString& template_doc)
{
    if (!QFileInfo::exists(template_doc))
        raiser(kNoTemplate);
    if (!adata.active())
        raiser(kNoDataset);
    ms_word_assign(template_doc);
    for (int i = 0; i < adata.fieldCount(); ++i) {
        const QString label = utf8_str(adata.fieldDef(i).displayName());
        if (isKeyLabel(label))
            continue;
        const Field f = adata.field(i);
        if (f.def().type == FieldType::Blob) {
            const QByteArray blob = f.value().toByteArray();
            if (blob.isEmpty())
                continue; // the placeholder stays
            // Every picture field reuses the same temporary name; each file is removed before the
            // next field writes its own.
            const TemporaryPicture pic(tempdir() + u"tempjpeg.jpg"_s, blob);
            msword_pic(placeholder(label), pic.path);
        } else {
            msword_replace(placeholder(label), f.asString());
        }
    }
    ms_word_close(template_doc);
    return template_doc;
}

void Tpatern::ms_word_assign(const QString& afile)
{
    // The previous document is released before the new one is loaded.
    aw.reset();
    aw = std::make_shared<DocxDocument>(afile);
}

void Tpatern::msword_replace(const QString& SearchString, const QString& ReplaceString)
{
    if (!aw)
        throw RuntimeError(kNoDocument);
    QString value = ReplaceString;
    // year/month/day (and whatever follows) is typed day/month/year.
    if (value.size() >= 8 && value[4] == u'/' && value[7] == u'/')
        value = value.mid(8, 2) + u'/' + value.mid(5, 2) + u'/' + value.left(4);
    aw->replaceText(SearchString, isnull(value, u" "_s));
}

void Tpatern::msword_pic(const QString& SearchString, const QString& pic)
{
    if (!aw)
        throw RuntimeError(kNoDocument);
    QFile f(pic);
    if (!f.open(QIODevice::ReadOnly))
        throw RuntimeError(u"Cannot open file \"%1\". %2"_s.arg(pic, f.errorString()));
    aw->replacePicture(SearchString, f.readAll());
}

void Tpatern::ms_word_close(const QString& afile)
{
    if (!aw)
        throw RuntimeError(kNoDocument);
    // The document is released only after a successful save; when save throws, aw still holds it.
    aw->save(afile);
    aw.reset();
}

// Leaves the template untouched and writes the result to a copy in the temporary folder, then
// returns that copy's path. Only bookmarks that exist in the document are filled.
QString Tpatern::dataset_to_wordtemplate_bookmark(Dataset& adata, const QString& template_doc)
{
    if (!QFileInfo::exists(template_doc))
        raiser(kNoTemplate);
    if (!adata.active())
        raiser(kNoDataset);
    // The copy keeps the template's kind of file: "bookmarker.docx" for a .docx.
    const QString suffix = QFileInfo(template_doc).suffix().toLower();
    // "Form.DOTX" gives "bookmarker.dotx", and a template with no suffix gives "bookmarker.docx".
    const QString copy = tempdir() + u"bookmarker."_s + (suffix.isEmpty() ? u"docx"_s : suffix);
    DocxDocument doc(template_doc);
    for (int i = 0; i < adata.fieldCount(); ++i) {
        const QString name = utf8_str(adata.fieldDef(i).displayName());
        const bool exists = doc.hasBookmark(name);
        if (isKeyLabel(name) || !exists)
            continue;
        const Field f = adata.field(i);
        // Fields whose definition has tag 2 go in as pictures; a null one passes an empty byte
        // array.
        if (f.def().tag == 2)
            doc.setBookmarkPicture(name, f.isNull() ? QByteArray() : f.value().toByteArray());
        else
            doc.setBookmarkText(name, bookmarkText(f));
    }
    doc.save(copy);
    return copy;
}

void Tpatern::filetodoc(const QString& a1, const QString& a2)
{
    // When no converter is available, the user gets a message and nothing is thrown.
    if (!office_convert::available()) {
        ui().showMessage(kWordProblem);
        return;
    }
    if (const QString e = office_convert::convert(a1, u"rtf:Rich Text Format"_s, a2, officeTimeoutMs); !e.isEmpty())
        throw RuntimeError(e);
}

void Tpatern::xlstoxlsx(const QString& af)
{
    // "book.xls" becomes "book.xlsx". The source file is removed only after the conversion reports
    // no error, because an error throws before the remove.
    const QString target = af + u'x';
    if (const QString e = office_convert::convert(af, u"xlsx:Calc MS Excel 2007 XML"_s, target, officeTimeoutMs);
        !e.isEmpty())
        throw RuntimeError(e);
    QFile::remove(af);
}
