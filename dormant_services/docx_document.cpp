// The package side of a Word document: its parts read within bounds, the main document,
// its relationships and content types as trees, pictures added as media parts, and the
// whole package written back in one step.
#include "dormant_services/docx_document.h"

#include "dormant_services/docx_parts.h"
#include "dormant_services/office_texts.h"
#include "foundation/core/errors.h"
#include "foundation/core/zip_parts.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace docx_parts;
using xml_tree::Node;
using zip_parts::PartError;

namespace {

// Bounds of what is read from one document once expanded.
constexpr qint64 kMaxPartBytes = 256LL * 1024 * 1024;
// Expanded-size limits handed to the part reader: 256 MiB for any single part and 1 GiB for the
// whole package. Going past either makes the constructor throw kDocxTooLarge.
constexpr qint64 kMaxDocumentBytes = 1024LL * 1024 * 1024;

bool isXmlPart(const QString& name)
{
    // True for .xml and .rels names, letter case ignored; the result is passed to the part reader
    // with each part.
    return name.endsWith(u".xml"_s, Qt::CaseInsensitive) || name.endsWith(u".rels"_s, Qt::CaseInsensitive);
}

// "word/document.xml" -> "word/_rels/document.xml.rels".
QString relsOf(const QString& part)
{
    // A name without a slash gives -1, so "x.xml" maps to "_rels/x.xml.rels".
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

// Builds a zip archive in memory from (name, data) pairs and returns its bytes. Each data pointer
// must stay valid until zip_close, because libzip's buffer sources do not copy. On failure the
// result is empty and `error` is set.
QByteArray zipped(const QList<std::pair<QString, const QByteArray*>>& entries, QString* error)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t* z = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &err) : nullptr;
    if (!z) {
        *error = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        if (buffer)
            zip_source_free(buffer);
        return {};
    }
    zip_source_keep(buffer); // the written archive stays readable after zip_close
    bool ok = true;
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(z, data->constData(), zip_uint64_t(data->size()), 0);
        // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry. A source that
        // zip_file_add rejected is still the caller's to free.
        if (!src || zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            ok = false;
            break;
        }
    }
    QByteArray out;
    // Any failed add or a failed close discards the archive, and the message comes from libzip.
    if (!ok || zip_close(z) != 0) {
        *error = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
    } else if (zip_source_open(buffer) == 0) {
        char buf[65536];
        for (zip_int64_t got; (got = zip_source_read(buffer, buf, sizeof buf)) > 0;)
            out.append(buf, qsizetype(got));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&err);
    return out;
}

// Formats stored unchanged in the package; the first entry, PNG, is also the form any other
// readable image is converted to.
struct PictureFormat {
    QByteArray format; // as QImageReader names it
    QString extension;
    QString contentType;
};
const QList<PictureFormat> kPictureFormats{
    {"png", u"png"_s, u"image/png"_s},
    {"jpeg", u"jpeg"_s, u"image/jpeg"_s},
    {"gif", u"gif"_s, u"image/gif"_s},
    {"bmp", u"bmp"_s, u"image/bmp"_s},
    {"tiff", u"tiff"_s, u"image/tiff"_s},
};

} // namespace

DocxDocument::DocxDocument(const QString& file)
{
    // The package is read in a fixed order. First every entry is loaded within the bounds. Then
    // the package relationships name the main document, and the content types and main document
    // must parse. The document's relationships part may be missing. Last, Word's namespace and
    // root are checked and picture ids are counted.
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &code);
    if (!z)
        throw RuntimeError(office_texts::kNotDocx.arg(file));
    zip_parts::PartReader reader(z, kMaxPartBytes, kMaxDocumentBytes);
    // A TooLarge error throws the size message; every other part error throws the damage message
    // naming the part.
    const auto fail = [&](PartError e, const QString& part) {
        if (e == PartError::TooLarge)
            throw RuntimeError(office_texts::kDocxTooLarge.arg(file));
        throw RuntimeError(office_texts::kDocxDamaged.arg(file, part));
    };
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        // Directory entries hold no data and are not kept.
        if (name.endsWith(u'/'))
            continue;
        Entry e{name, {}};
        if (const PartError err = reader.read(name, &e.data, isXmlPart(name)); err != PartError::None)
            fail(err, name);
        entries_.append(std::move(e));
    }

    const auto parsePart = [&](const QString& name, xml_tree::Document* doc, bool required) {
        Entry* e = entry(name);
        if (!e) {
            if (required)
                throw RuntimeError(office_texts::kNotDocx.arg(file));
            return false;
        }
        QString detail;
        if (!xml_tree::parse(e->data, doc, &detail))
            fail(PartError::Broken, name + u' ' + detail);
        return true;
    };

    xml_tree::Document packageRels;
    parsePart(u"_rels/.rels"_s, &packageRels, true);
    // If several relationships point to an officeDocument, the last one wins.
    for (const auto& c : packageRels.root->children)
        if (c->kind == Node::Kind::Element && c->attribute(u"Type"_s).endsWith(u"/officeDocument"_s))
            documentPart_ = c->attribute(u"Target"_s);
    // A package-absolute target such as "/word/document.xml" becomes the entry name
    // "word/document.xml".
    if (documentPart_.startsWith(u'/'))
        documentPart_.remove(0, 1);
    if (documentPart_.isEmpty())
        throw RuntimeError(office_texts::kNotDocx.arg(file));
    relsPart_ = relsOf(documentPart_);
    parsePart(u"[Content_Types].xml"_s, &types_, true);
    parsePart(documentPart_, &document_, true);
    // Without a relationships part, an empty Relationships root is made; save then adds it as a
    // new entry.
    if (!parsePart(relsPart_, &rels_, false))
        rels_.root = Node::element(u"Relationships"_s, {{u"xmlns"_s, kPackageRelNs}});
    rels_.declaration = types_.declaration = true;

    // The prefix the document gives Word's namespace: "w" in practice, but it is the
    // document's to choose.
    bool word = false;
    // For xmlns:w="…" the prefix becomes "w". A default xmlns="…" gives mid(6) of "xmlns", an
    // empty prefix, so w() yields bare names. If the namespace is declared more than once, the
    // last match wins.
    for (const auto& [k, v] : document_.root->attributes)
        if (v == kWordNs && (k == u"xmlns"_s || k.startsWith(u"xmlns:"_s))) {
            wPrefix_ = k.mid(6);
            word = true;
        }
    if (!word || document_.root->name != w(u"document"_s))
        throw RuntimeError(office_texts::kNotDocx.arg(file));
    // New drawings need ids unused in the document. Finding existing ids 1 and 4 sets
    // nextPictureId_ to 5; a non-numeric id counts as 0.
    for (Node* x = document_.root.get(); x; x = x->next())
        if (x->kind == Node::Kind::Element && x->name.endsWith(u":docPr"_s))
            nextPictureId_ = qMax(nextPictureId_, x->attribute(u"id"_s).toInt() + 1);
}

DocxDocument::~DocxDocument() = default;

// Linear search with letter case ignored; the first matching entry is returned, or null.
DocxDocument::Entry* DocxDocument::entry(const QString& name)
{
    for (Entry& e : entries_)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

void DocxDocument::save(const QString& file) const
{
    // The three trees are serialised once. Their bytes replace the matching entries, and every
    // other entry is written back unchanged. These locals must outlive the zipped call, which
    // holds pointers to them.
    const QByteArray document = xml_tree::write(document_), rels = xml_tree::write(rels_),
                     types = xml_tree::write(types_);
    QList<std::pair<QString, const QByteArray*>> parts;
    bool relsKept = false;
    for (const Entry& e : entries_) {
        const QByteArray* data = &e.data;
        if (e.name.compare(documentPart_, Qt::CaseInsensitive) == 0) {
            data = &document;
        } else if (e.name.compare(relsPart_, Qt::CaseInsensitive) == 0) {
            data = &rels;
            relsKept = true;
        } else if (e.name == u"[Content_Types].xml"_s) {
            data = &types;
        }
        parts.append({e.name, data});
    }
    if (!relsKept)
        parts.append({relsPart_, &rels});
    QString error;
    const QByteArray bytes = zipped(parts, &error);
    QSaveFile out(file);
    // QSaveFile replaces the target only on commit, so a failure leaves any existing file
    // untouched. An empty archive counts as failure, reported with libzip's message when there is
    // one.
    if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw RuntimeError(u"Cannot create file \"%1\". %2"_s.arg(file, error.isEmpty() ? out.errorString() : error));
}

// Decodes the picture to check it and size it, then reuses an earlier embedding of identical
// bytes. Otherwise it adds a media entry, a relationship and, if needed, a content type. Sizes are
// set even when the id is reused.
QString DocxDocument::embed(const QByteArray& picture, qint64* cx, qint64* cy)
{
    QBuffer in;
    in.setData(picture);
    QImageReader reader(&in);
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull())
        throw RuntimeError(office_texts::kNotPicture + reader.errorString());
    // Its own size at its own resolution (96 dpi when it names none), no wider than the text.
    const auto emu = [](int pixels, int dotsPerMeter) {
        // 914400 EMU make one inch. A 300-pixel image at 11811 dots per metre (about 300 dpi)
        // gives about 914400, one inch. With no resolution, 96 pixels give exactly one inch.
        const double dpi = dotsPerMeter > 0 ? dotsPerMeter * 0.0254 : 96.0;
        return qint64(pixels * 914400.0 / dpi);
    };
    *cx = qMax<qint64>(1, emu(image.width(), image.dotsPerMeterX()));
    *cy = qMax<qint64>(1, emu(image.height(), image.dotsPerMeterY()));
    // Too-wide pictures are scaled keeping the aspect ratio. With widest 5486400, cx 10972800 and
    // cy 3000000, the result is cx 5486400 and cy 1500000.
    if (const qint64 widest = textWidthEmu(); *cx > widest) {
        *cy = qMax<qint64>(1, qint64(double(*cy) * double(widest) / double(*cx)));
        *cx = widest;
    }
    for (const auto& [bytes, id] : embedded_)
        if (bytes == picture)
            return id;

    PictureFormat kind = kPictureFormats.front();
    QByteArray stored = picture;
    if (auto it = std::find_if(kPictureFormats.begin(), kPictureFormats.end(),
                               [&](const PictureFormat& f) { return f.format == format; });
        it != kPictureFormats.end()) {
        // A format in the table keeps its original bytes; otherwise `kind` stays the PNG entry and
        // the image is re-encoded.
        kind = *it;
    } else { // a format Word may not show: stored as PNG
        stored.clear();
        QBuffer png(&stored);
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
    }

    // The folder of the main document, e.g. "word/". The relationship target "media/picture1.png"
    // is relative to it, while the entry name is "word/media/picture1.png". The loop takes the
    // first number whose entry does not yet exist.
    const QString folder = documentPart_.left(documentPart_.lastIndexOf(u'/') + 1);
    QString media;
    for (int i = 1; media.isEmpty() || entry(folder + media); ++i)
        media = u"media/picture%1.%2"_s.arg(i).arg(kind.extension);
    entries_.append({folder + media, stored});

    QStringList ids;
    for (const auto& c : rels_.root->children)
        ids << c->attribute(u"Id"_s);
    QString id;
    // Ids run rIdPicture1, rIdPicture2, … skipping any already used in the relationships.
    for (int i = 1; id.isEmpty() || ids.contains(id); ++i)
        id = u"rIdPicture%1"_s.arg(i);
    rels_.root->append(Node::element(u"Relationship"_s,
                                     {{u"Id"_s, id}, {u"Type"_s, kImageRelType}, {u"Target"_s, media}}));

    // One Default element per extension; it is inserted first only when none matches, letter case
    // ignored.
    bool typed = false;
    for (const auto& c : types_.root->children)
        typed = typed || (c->isElement(u"Default"_s) &&
                          c->attribute(u"Extension"_s).compare(kind.extension, Qt::CaseInsensitive) == 0);
    if (!typed)
        types_.root->insert(0, Node::element(u"Default"_s,
                                             {{u"Extension"_s, kind.extension}, {u"ContentType"_s, kind.contentType}}));
    // The reuse check compares the caller's original bytes, not the possibly re-encoded stored
    // bytes.
    embedded_.append({picture, id});
    return id;
}

// Page width minus left and right margins from the body's direct sectPr. For 11906 − 1440 − 1440 =
// 9026 twips, that gives 5731510 EMU. A missing section, size or margins, or a non-positive
// result, gives six inches.
qint64 DocxDocument::textWidthEmu() const
{
    constexpr qint64 kSixInches = 5486400;
    const Node* body = document_.root->child(w(u"body"_s));
    const Node* section = body ? body->child(w(u"sectPr"_s)) : nullptr;
    const Node* size = section ? section->child(w(u"pgSz"_s)) : nullptr;
    const Node* margins = section ? section->child(w(u"pgMar"_s)) : nullptr;
    if (!size || !margins)
        return kSixInches;
    // Twips, 635 EMU each.
    const qint64 twips = size->attribute(w(u"w"_s)).toLongLong() - margins->attribute(w(u"left"_s)).toLongLong() -
                         margins->attribute(w(u"right"_s)).toLongLong();
    return twips > 0 ? twips * 635 : kSixInches;
}
