#include "foundation/core/zip_parts.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace zip_parts {

namespace {
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
} // namespace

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
    XmlPart part(xml);
    QXmlStreamReader& x = part.reader;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::DTD)
            return true;
        if (tok == QXmlStreamReader::StartElement)
            return false;
    }
    return false;
}

PartError PartReader::read(const QString& name, QByteArray* out, bool xml)
{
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
    if ((st.valid & ZIP_STAT_SIZE) && (st.size > zip_uint64_t(maxPart_) || qint64(st.size) > maxTotal_ - used_))
        return PartError::TooLarge;
    std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(zip_.get(), zip_uint64_t(index), 0));
    if (!f)
        return PartError::Broken;
    out->clear();
    char buf[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
        if (got < 0)
            return PartError::Broken;
        if (got == 0)
            break;
        used_ += got;
        if (out->size() + got > maxPart_ || used_ > maxTotal_)
            return PartError::TooLarge;
        out->append(buf, qsizetype(got));
    }
    return xml && declaresDocumentType(*out) ? PartError::Broken : PartError::None;
}

} // namespace zip_parts
