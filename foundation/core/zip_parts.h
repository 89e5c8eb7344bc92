#pragma once
// Reading the parts of an Office Open XML package (a workbook, a Word document) from its zip
// archive within bounds: the bound holds for what really comes out, not what the directory
// claims, and an XML part that declares a document type (entities) is refused.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <zip.h>

#include <memory>

namespace zip_parts {

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// libzip's text for the error code of a failed zip_open.
QString openError(int code);

// Why a part could not be read: absent, too large, broken, or named outside the archive.
enum class PartError { None,
                       Missing,
                       TooLarge,
                       Broken,
                       Outside };

// True when the XML's prolog declares a document type. Package parts never do.
bool declaresDocumentType(const QByteArray& xml);

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

class PartReader;

// A part read as it expands, once from its start to its end, within its reader's bounds: a
// parser reads a large sheet from here without the whole part in memory.
class PartStream final : public QIODevice {
public:
    bool isSequential() const override { return true; }
    bool atEnd() const override { return ended_ && QIODevice::atEnd(); }
    // Why the part ended early: TooLarge or Broken; None while it reads well.
    PartError failure() const { return failure_; }
    // The bytes it has given so far.
    qint64 bytesRead() const { return read_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    friend class PartReader;
    PartStream(zip_file_t* f, PartReader& reader);

    std::unique_ptr<zip_file_t, ZipFileCloser> file_;
    PartReader& reader_;
    qint64 read_ = 0;
    bool ended_ = false;
    PartError failure_ = PartError::None;
};

class PartReader {
public:
    // Takes the archive; no part may expand past `maxPart`, nor all parts read past `maxTotal`.
    PartReader(zip_t* z, qint64 maxPart, qint64 maxTotal) : zip_(z), maxPart_(maxPart), maxTotal_(maxTotal) {}

    // The part of that name (letter case ignored); `xml` parts are checked for a document type.
    PartError read(const QString& name, QByteArray* out, bool xml = true);
    // The part of that name to read as it expands. It is not checked for a document type: its
    // parser refuses one when it meets it, before the first element.
    PartError open(const QString& name, std::unique_ptr<PartStream>* out);
    zip_t* archive() const { return zip_.get(); }

private:
    friend class PartStream;

    ZipHandle zip_;
    qint64 maxPart_;
    qint64 maxTotal_;
    qint64 used_ = 0;
};

} // namespace zip_parts
