/*
 * Reads parts of a zip package through libzip within two bounds kept by a PartReader: one for each
 * part and one for all parts together. open() checks the size the directory claims, and
 * PartStream::readData counts the bytes that are really inflated. The running total in used_ is
 * shared by every stream of one reader. read() drains a stream 64 KiB at a time, then refuses an
 * XML part whose prolog has a DTD.
 */
#include "foundation/core/zip_parts.h"

#include <QBuffer>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace zip_parts {

QString openError(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString s = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return s;
}

bool declaresDocumentType(const QByteArray& xml)
{
    // From a device the reader decodes the bytes a piece at a time; given the bytes themselves,
    // it decodes them whole before its first token, a copy twice the part's size.
    QBuffer in;
    in.setData(xml);
    in.open(QIODevice::ReadOnly);
    QXmlStreamReader x(&in);
    // Only the prolog is scanned. The first start element ends the scan with false, and a document
    // that ends or fails to parse before any element also gives false.
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::DTD)
            return true;
        if (tok == QXmlStreamReader::StartElement)
            return false;
    }
    return false;
}

PartStream::PartStream(zip_file_t* f, PartReader& reader) : file_(f), reader_(reader)
{
    open(QIODevice::ReadOnly);
}

qint64 PartStream::readData(char* data, qint64 maxSize)
{
    if (ended_)
        return -1;
    if (maxSize <= 0)
        return 0;
    const zip_int64_t got = zip_fread(file_.get(), data, zip_uint64_t(maxSize));
    if (got <= 0) {
        ended_ = true;
        if (got < 0)
            failure_ = PartError::Broken;
        return -1;
    }
    read_ += got;
    reader_.used_ += got;
    // Both bounds are tested after the chunk is counted. The chunk that crosses one is already in
    // data but is reported as end of stream with TooLarge, and every later read returns -1 at
    // once.
    if (read_ > reader_.maxPart_ || reader_.used_ > reader_.maxTotal_) {
        ended_ = true;
        failure_ = PartError::TooLarge;
        return -1;
    }
    return got;
}

PartError PartReader::open(const QString& name, std::unique_ptr<PartStream>* out)
{
    // Names that are empty or that climb out of the archive root are refused before libzip is
    // asked.
    if (name.isEmpty() || name == u".."_s || name.startsWith(u"../"_s) || name.startsWith(u'/'))
        return PartError::Outside;
    const QByteArray n = name.toUtf8();
    const zip_int64_t index = zip_name_locate(zip_.get(), n.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return PartError::Missing;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_.get(), zip_uint64_t(index), 0, &st) != 0)
        return PartError::Broken;
    // This check only applies when libzip reports a valid size. readData still enforces both
    // bounds on the real bytes.
    if ((st.valid & ZIP_STAT_SIZE) && (st.size > zip_uint64_t(maxPart_) || qint64(st.size) > maxTotal_ - used_))
        return PartError::TooLarge;
    zip_file_t* f = zip_fopen_index(zip_.get(), zip_uint64_t(index), 0);
    if (!f)
        return PartError::Broken;
    out->reset(new PartStream(f, *this));
    return PartError::None;
}

PartError PartReader::read(const QString& name, QByteArray* out, bool xml)
{
    std::unique_ptr<PartStream> in;
    if (const PartError e = open(name, &in); e != PartError::None)
        return e;
    out->clear();
    char buf[65536];
    for (;;) {
        const qint64 got = in->read(buf, sizeof buf);
        if (got <= 0)
            break;
        out->append(buf, qsizetype(got));
    }
    // A failure wins over the data, since the buffer then holds only what came before it.
    if (in->failure() != PartError::None)
        return in->failure();
    return xml && declaresDocumentType(*out) ? PartError::Broken : PartError::None;
}

} // namespace zip_parts
