#include "foundation/core/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace xlsx {

namespace {

const QString kNotWorkbook = u"فایل انتخاب شده کتاب کار اکسل (xlsx) نیست:\r%1"_s;
const QString kTooLarge = u"فایل اکسل پس از باز شدن از اندازه مجاز بزرگتر است:\r%1"_s;
const QString kDamaged = u"فایل اکسل آسیب دیده است:\r%1\r%2"_s;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Why a part could not be read: absent, too large, or broken.
enum class PartError { None,
                       Missing,
                       TooLarge,
                       Broken };

class Archive {
public:
    Archive(zip_t* z, qint64 maxPart) : zip_(z), maxPart_(maxPart) {}

    PartError read(const QString& name, QByteArray* out)
    {
        const QByteArray n = name.toUtf8();
        const zip_int64_t index = zip_name_locate(zip_.get(), n.constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return PartError::Missing;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip_.get(), zip_uint64_t(index), 0, &st) != 0)
            return PartError::Broken;
        if ((st.valid & ZIP_STAT_SIZE) && (st.size > zip_uint64_t(maxPart_) ||
                                           qint64(st.size) > kMaxWorkbookBytes - used_))
            return PartError::TooLarge;
        std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(zip_.get(), zip_uint64_t(index), 0));
        if (!f)
            return PartError::Broken;
        // The size in the directory may lie: the bound holds for what really comes out.
        out->clear();
        char buf[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
            if (got < 0)
                return PartError::Broken;
            if (got == 0)
                break;
            used_ += got;
            if (out->size() + got > maxPart_ || used_ > kMaxWorkbookBytes)
                return PartError::TooLarge;
            out->append(buf, qsizetype(got));
        }
        return PartError::None;
    }

private:
    std::unique_ptr<zip_t, ZipCloser> zip_;
    qint64 maxPart_;
    qint64 used_ = 0;
};

// The text of a string item (<si> or <is>): its <t> and the <t> of its runs, without the
// phonetic runs (<rPh>).
QString readStringItem(QXmlStreamReader& x)
{
    QString text;
    const QString end = x.name().toString();
    int phonetic = 0;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            if (x.name() == u"rPh"_s)
                ++phonetic;
            else if (x.name() == u"t"_s && phonetic == 0)
                text += x.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (tok == QXmlStreamReader::EndElement) {
            if (x.name() == u"rPh"_s)
                --phonetic;
            else if (x.name() == end)
                break;
        }
    }
    return text;
}

// A number as it shows in a cell of the general format: whole numbers without a fraction,
// others in plain decimals, never in exponent form.
QString numberText(const QString& raw)
{
    bool ok = false;
    const double v = raw.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return raw;
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    QString s = QString::number(v, 'g', 15);
    if (s.contains(u'e')) {
        s = QString::number(v, 'f', 15);
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

// "worksheets/sheet1.xml" of the workbook part, or an absolute "/xl/..." target.
QString partPath(const QString& target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(u"xl/"_s + target);
}

bool readSheet(const QByteArray& xml, const QStringList& shared, Sheet* sheet, QString* detail)
{
    QXmlStreamReader x(xml);
    int row = -1, col = -1;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"row"_s) {
            bool ok = false;
            const int r = x.attributes().value(u"r"_s).toInt(&ok);
            row = ok && r > 0 ? r - 1 : row + 1;
            col = -1;
            continue;
        }
        if (x.name() != u"c"_s)
            continue;
        const auto attrs = x.attributes();
        int r = row, c = col + 1;
        if (attrs.hasAttribute(u"r"_s) && !cellRef(attrs.value(u"r"_s).toString(), &r, &c)) {
            *detail = u"cell %1"_s.arg(attrs.value(u"r"_s).toString());
            return false;
        }
        if (r < 0)
            r = 0;
        row = r;
        col = c;
        const QString type = attrs.value(u"t"_s).toString();
        QString value;
        bool haveValue = false;
        while (!x.atEnd()) {
            const auto tok = x.readNext();
            if (tok == QXmlStreamReader::EndElement && x.name() == u"c"_s)
                break;
            if (tok != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"v"_s) {
                value = x.readElementText();
                haveValue = true;
            } else if (x.name() == u"is"_s) {
                value = readStringItem(x);
                haveValue = true;
            }
        }
        if (!haveValue)
            continue;
        QString text;
        if (type == u"s"_s) {
            bool ok = false;
            const int i = value.trimmed().toInt(&ok);
            if (!ok || i < 0 || i >= shared.size()) {
                *detail = u"shared string %1"_s.arg(value);
                return false;
            }
            text = shared[i];
        } else if (type == u"b"_s) {
            text = value.trimmed() == u"1"_s ? u"TRUE"_s : u"FALSE"_s;
        } else if (type == u"inlineStr"_s || type == u"str"_s || type == u"e"_s || type == u"d"_s) {
            text = value;
        } else {
            text = numberText(value);
        }
        sheet->set(row, col, text);
    }
    if (x.hasError()) {
        *detail = x.errorString();
        return false;
    }
    return true;
}

} // namespace

bool cellRef(const QString& ref, int* row, int* col)
{
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    if (!ok || r < 1 || r > 1048576 || !ref[i].isDigit())
        return false;
    *row = int(r - 1);
    *col = int(c - 1);
    return true;
}

void Sheet::set(int row, int col, const QString& text)
{
    if (text.isEmpty()) {
        cells_.remove(key(row, col));
        return;
    }
    cells_.insert(key(row, col), text);
    lastRow_ = qMax(lastRow_, row);
    lastCol_ = qMax(lastCol_, col);
}

bool Workbook::load(const QString& file, QString* error, qint64 maxPartBytes)
{
    sheets_.clear();
    int zerr = 0;
    zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &zerr);
    if (!z) {
        *error = kNotWorkbook.arg(file);
        return false;
    }
    Archive zip(z, maxPartBytes);
    const auto fail = [&](PartError e, const QString& part) {
        switch (e) {
        case PartError::Missing: *error = kNotWorkbook.arg(file); break;
        case PartError::TooLarge: *error = kTooLarge.arg(file); break;
        default: *error = kDamaged.arg(file, part); break;
        }
        sheets_.clear();
        return false;
    };

    QByteArray book, rels;
    if (const PartError e = zip.read(u"xl/workbook.xml"_s, &book); e != PartError::None)
        return fail(e, u"xl/workbook.xml"_s);
    if (const PartError e = zip.read(u"xl/_rels/workbook.xml.rels"_s, &rels); e != PartError::None)
        return fail(e, u"xl/_rels/workbook.xml.rels"_s);

    QHash<QString, QString> targets; // relationship id -> part
    QString sharedPart = u"xl/sharedStrings.xml"_s;
    {
        QXmlStreamReader x(rels);
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship"_s) {
                const auto a = x.attributes();
                const QString target = partPath(a.value(u"Target"_s).toString());
                targets.insert(a.value(u"Id"_s).toString(), target);
                if (a.value(u"Type"_s).endsWith(u"/sharedStrings"_s))
                    sharedPart = target;
            }
        }
        if (x.hasError())
            return fail(PartError::Broken, u"xl/_rels/workbook.xml.rels"_s);
    }

    QList<QPair<QString, QString>> order; // sheet name, part
    {
        QXmlStreamReader x(book);
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet"_s) {
                QString id;
                for (const auto& a : x.attributes())
                    if (a.name() == u"id"_s)
                        id = a.value().toString();
                const QString part = targets.value(id);
                if (part.isEmpty())
                    return fail(PartError::Broken, u"xl/workbook.xml"_s);
                order.append({x.attributes().value(u"name"_s).toString(), part});
            }
        }
        if (x.hasError() || order.isEmpty())
            return fail(PartError::Broken, u"xl/workbook.xml"_s);
    }

    QStringList shared;
    {
        QByteArray xml;
        const PartError e = zip.read(sharedPart, &xml);
        if (e != PartError::None && e != PartError::Missing)
            return fail(e, sharedPart);
        QXmlStreamReader x(xml);
        while (!xml.isEmpty() && !x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si"_s)
                shared.append(readStringItem(x));
        }
        if (x.hasError())
            return fail(PartError::Broken, sharedPart);
    }

    for (const auto& [name, part] : order) {
        QByteArray xml;
        if (const PartError e = zip.read(part, &xml); e != PartError::None)
            return fail(e == PartError::Missing ? PartError::Broken : e, part);
        Sheet sheet;
        sheet.name = name;
        QString detail;
        if (!readSheet(xml, shared, &sheet, &detail))
            return fail(PartError::Broken, part + u' ' + detail);
        sheets_.append(std::move(sheet));
    }
    error->clear();
    return true;
}

} // namespace xlsx
