/*
 * Stores a dataset's cells column by column. A column starts with no storage and takes its kind
 * (whole number, floating point, text or variant) from the first non-NULL value set into it,
 * through become(). NULL is marked by a value of the column's own storage: the smallest integer, a
 * chosen NaN, or kNoText. A value that the column could not give back exactly makes toVariants()
 * turn the column into variants; such a value is one of another type, or one equal to the marker.
 * Texts are appended to one byte buffer per column, and replaced texts count as `garbage` until
 * compact() rewrites the buffer, while reserve() and expect() size each column's storage when it
 * takes its kind.
 */
#include "foundation/dataset_rows.h"

#include <QAnyStringView>
#include <QDate>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

// The smallest 64-bit and 32-bit values mark NULL in whole-number columns. fits() sends a real
// value equal to one of them to variants, so a stored value never reads back as NULL.
constexpr qint64 kNullInt = std::numeric_limits<qint64>::min();
constexpr qint32 kNullInt32 = std::numeric_limits<qint32>::min();
// A NaN that no server sends: NULL in a floating-point column.
constexpr quint64 kNullRealBits = 0x7FF4'0000'DEAD'BEEFULL;
// The offset of a NULL text. fits() and setUtf8 keep a column's live bytes under kMaxBytes, which
// lies below it, so no text starts here.
constexpr quint32 kNoText = 0xFFFF'FFFFU;
// Room left under kNoText so a text's start always fits.
constexpr qsizetype kMaxBytes = qsizetype(0xFFFF'0000U);
// A text's length: one byte below 64 letters, else four; the 0x40 bit marks UTF-16 letters,
// which start at an even place (a byte of padding before them where needed).
constexpr quint8 kLongLength = 0x80, kWide = 0x40;
// kShortMax is the largest one-byte length and also masks the six length bits of a four-byte
// header's first byte. Example: 100 letters, narrow, gives the bytes 0x80, 0x00, 0x00, 0x64.
constexpr qsizetype kShortMax = 0x3F, kLongMax = 0x3FFF'FFFF;

// The value of a whole-number column's cell: a date is held as its Julian day.
QVariant wholeVariant(qint64 n, int typeId)
{
    // Gives the stored 64-bit value back in the column's own type, so an Int column yields int and
    // not qlonglong. A Bool is true for any nonzero value.
    switch (typeId) {
    case QMetaType::Int:
        return int(n);
    case QMetaType::UInt:
        return uint(n);
    case QMetaType::Bool:
        return n != 0;
    case QMetaType::QDate:
        return QDate::fromJulianDay(n);
    default:
        return qlonglong(n);
    }
}

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

bool isLatin1(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar ch) { return ch.unicode() < 0x100; });
}

// ORs all the bytes together, so the single test at the end is below 0x80 only when no byte has
// its top bit set.
bool isAscii(QByteArrayView s)
{
    unsigned char any = 0;
    for (const char ch : s)
        any |= static_cast<unsigned char>(ch);
    return any < 0x80;
}

} // namespace

// Drops every column's kind and storage together with the expected shape. A read that follows
// sizes nothing until reserve() or expect() is called again.
void DatasetRows::reset(int columns)
{
    cols_ = QVector<Column>(columns);
    rows_ = 0;
    reserved_ = 0;
    expectedBytes_.clear();
}

// New columns start as Kind::Null and hold nothing. Their existing rows read as NULL, and become()
// fills those rows with the NULL marker when the column's first value arrives.
void DatasetRows::setColumnCount(int columns)
{
    cols_.resize(columns);
}

// Only remembered here; storage is reserved when a column takes its kind in become().
void DatasetRows::reserve(int rows)
{
    reserved_ = rows;
}

// Counts each text column's live bytes (the buffer less garbage). The next read then reserves what
// the texts need, not the room replaced texts left behind.
DatasetRows::Shape DatasetRows::shape() const
{
    Shape s;
    s.rows = rows_;
    s.textBytes.reserve(cols_.size());
    for (const Column& c : cols_)
        s.textBytes.append(c.kind == Kind::Text ? c.bytes.size() - c.garbage : 0);
    return s;
}

void DatasetRows::expect(const Shape& shape)
{
    reserved_ = shape.rows;
    expectedBytes_ = shape.textBytes;
}

void DatasetRows::fitToRows()
{
    // Room for twice the rows that came is kept, as growing would have left it.
    if (reserved_ <= 2 * qMax(rows_, 1))
        return;
    // Example: with 1000 rows reserved and 400 read, 1000 exceeds 800, so the room is given back.
    // With 500 read, 1000 does not exceed 1000 and the room stays.
    for (Column& c : cols_) {
        c.ints.squeeze();
        c.ints32.squeeze();
        c.reals.squeeze();
        c.offsets.squeeze();
        c.bytes.squeeze();
        c.vars.squeeze();
    }
}

// Any type not named here makes its column a variant column from its first value.
DatasetRows::Kind DatasetRows::kindOf(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Bool:
    case QMetaType::QDate:
        return Kind::Int;
    case QMetaType::Double:
        return Kind::Real;
    case QMetaType::QString:
        return Kind::Text;
    default:
        return Kind::Variant;
    }
}

// Runs when a column takes its first non-NULL value, after rows_ rows may already exist. Those
// rows get the NULL marker, and room is reserved for the larger of the rows present and the rows
// expected. Int and Bool use 32-bit storage; the other whole-number types and dates use 64-bit
// storage.
void DatasetRows::become(int column, Kind kind, int typeId)
{
    Column& c = cols_[column];
    c.kind = kind;
    c.typeId = typeId;
    const int room = qMax(rows_, reserved_);
    switch (kind) {
    case Kind::Int:
        c.narrow = typeId == QMetaType::Int || typeId == QMetaType::Bool;
        if (c.narrow) {
            c.ints32.reserve(room);
            c.ints32.fill(kNullInt32, rows_);
        } else {
            c.ints.reserve(room);
            c.ints.fill(kNullInt, rows_);
        }
        break;
    case Kind::Real:
        c.reals.reserve(room);
        c.reals.fill(std::bit_cast<double>(kNullRealBits), rows_);
        break;
    case Kind::Text: {
        c.offsets.reserve(room);
        c.offsets.fill(kNoText, rows_);
        // Bytes are reserved only where expect() gave a size for this column.
        if (column < expectedBytes_.size())
            c.bytes.reserve(expectedBytes_[column]);
        break;
    }
    case Kind::Variant:
        c.vars.reserve(room);
        // Default variants are invalid, which read as NULL.
        c.vars.resize(rows_);
        break;
    case Kind::Null:
        break;
    }
}

// Reads every row out in the column's own type before the column is replaced, so stored values
// keep their types. From then on, each value is kept as given.
void DatasetRows::toVariants(Column& c)
{
    QVector<QVariant> vars;
    vars.reserve(rows_);
    for (int r = 0; r < rows_; ++r)
        vars.append(read(c, r));
    c = Column();
    c.kind = Kind::Variant;
    c.vars = std::move(vars);
}

// Checked before a non-NULL value is stored. It returns false when the value's type differs from
// the column's, when a date is invalid, or when the value equals the column's NULL marker. For
// text it also returns false when the buffer could reach kMaxBytes, counting at most 6 bytes of
// header and padding plus 2 bytes a letter.
bool DatasetRows::fits(const Column& c, const QVariant& v) const
{
    if (c.kind == Kind::Variant)
        return true;
    if (v.typeId() != c.typeId)
        return false;
    switch (c.kind) {
    case Kind::Int:
        if (c.typeId == QMetaType::QDate)
            return v.toDate().isValid();
        return c.narrow ? v.toLongLong() != kNullInt32 : v.toLongLong() != kNullInt;
    case Kind::Real:
        return std::bit_cast<quint64>(v.toDouble()) != kNullRealBits;
    case Kind::Text:
        return c.bytes.size() - c.garbage + 6 + 2 * v.toString().size() < kMaxBytes;
    default:
        return false;
    }
}

qint64 DatasetRows::intOf(const Column& c, int row)
{
    if (!c.narrow)
        return c.ints[row];
    const qint32 n = c.ints32[row];
    return n == kNullInt32 ? kNullInt : n;
}

// The reverse of intOf(): the 64-bit NULL is stored as the 32-bit one, and other values are cut to
// 32 bits.
void DatasetRows::setInt(Column& c, int row, qint64 n)
{
    if (c.narrow)
        c.ints32[row] = n == kNullInt ? kNullInt32 : qint32(n);
    else
        c.ints[row] = n;
}

// Decodes an entry's header. The top bit selects a four-byte big-endian length over a one-byte
// one, 0x40 marks UTF-16, and wide letters start at the next even offset. Example: a wide text of
// 3 letters at 10 starts at 12 after padding, so `bytes` is 2 + 6 = 8.
DatasetRows::TextRef DatasetRows::textOf(const Column& c, quint32 at)
{
    const auto* b = reinterpret_cast<const quint8*>(c.bytes.constData()) + at;
    TextRef t;
    t.wide = b[0] & kWide;
    qsizetype start = at;
    if (b[0] & kLongLength) {
        t.size = (qsizetype(b[0] & kShortMax) << 24) | (qsizetype(b[1]) << 16) | (qsizetype(b[2]) << 8) | b[3];
        start += 4;
    } else {
        t.size = b[0] & kShortMax;
        start += 1;
    }
    if (t.wide && (start & 1))
        ++start;
    t.at = c.bytes.constData() + start;
    t.bytes = start - qsizetype(at) + t.size * (t.wide ? 2 : 1);
    return t;
}

// Writes the header as textOf() reads it and grows the buffer for the letters, which the caller
// writes at the returned place; that pointer holds only until the buffer grows again. Example: 70
// narrow letters at 7 take a four-byte header, start at 11, and the buffer becomes 81 bytes.
char* DatasetRows::appendEntry(Column& c, qsizetype size, bool wide, quint32* at)
{
    const qsizetype from = c.bytes.size();
    *at = quint32(from);
    const quint8 flag = wide ? kWide : 0;
    qsizetype start = from + (size > kShortMax ? 4 : 1);
    if (wide && (start & 1))
        ++start;
    c.bytes.resize(start + size * (wide ? 2 : 1));
    auto* b = reinterpret_cast<quint8*>(c.bytes.data()) + from;
    if (size > kShortMax) {
        b[0] = quint8(kLongLength | flag | ((size >> 24) & kShortMax));
        b[1] = quint8(size >> 16);
        b[2] = quint8(size >> 8);
        b[3] = quint8(size);
    } else {
        b[0] = quint8(flag | size);
    }
    return c.bytes.data() + start;
}

// A text whose letters are all Latin-1 is stored one byte a letter, from each letter's low byte.
// One letter above 0xFF makes the whole text UTF-16, copied as it is.
quint32 DatasetRows::appendText(Column& c, QStringView s)
{
    quint32 at = 0;
    if (isLatin1(s)) {
        char* to = appendEntry(c, s.size(), false, &at);
        for (const QChar ch : s)
            *to++ = char(ch.unicode());
    } else {
        char* to = appendEntry(c, s.size(), true, &at);
        std::memcpy(to, s.utf16(), size_t(s.size()) * 2);
    }
    return at;
}

// Only counts the old entry as garbage; its bytes stay in place until compact().
void DatasetRows::dropText(Column& c, int row)
{
    if (const quint32 old = c.offsets[row]; old != kNoText)
        c.garbage += textOf(c, old).bytes;
}

// Copies each live text into a fresh buffer in row order and keeps NULLs as kNoText. Garbage drops
// to zero and every offset may change.
void DatasetRows::compact(Column& c)
{
    Column fresh;
    fresh.kind = Kind::Text;
    fresh.typeId = c.typeId;
    fresh.bytes.reserve(c.bytes.size() - c.garbage);
    fresh.offsets.reserve(c.offsets.size());
    for (const quint32 o : std::as_const(c.offsets)) {
        if (o == kNoText) {
            fresh.offsets.append(kNoText);
            continue;
        }
        const TextRef t = textOf(c, o);
        quint32 at = 0;
        char* to = appendEntry(fresh, t.size, t.wide, &at);
        std::memcpy(to, textOf(c, o).at, size_t(t.size) * (t.wide ? 2 : 1)); // c.bytes did not move
        fresh.offsets.append(at);
    }
    c = std::move(fresh);
}

// Writes a value the column already accepts, because set() has run become() and fits() first. NULL
// becomes the column's marker, and on a Null column nothing is stored since every row already
// reads as NULL.
void DatasetRows::store(Column& c, int row, const QVariant& v)
{
    const bool null = isNullValue(v);
    switch (c.kind) {
    case Kind::Null:
        return;
    case Kind::Int:
        setInt(c, row,
               null ? kNullInt : c.typeId == QMetaType::QDate ? v.toDate().toJulianDay()
                                                              : v.toLongLong());
        return;
    case Kind::Real:
        c.reals[row] = null ? std::bit_cast<double>(kNullRealBits) : v.toDouble();
        return;
    case Kind::Text: {
        dropText(c, row);
        c.offsets[row] = null ? kNoText : appendText(c, v.toString());
        // Compaction waits until more than 65536 bytes are garbage and garbage exceeds the live
        // bytes. Each rewrite therefore copies less than it frees.
        if (c.garbage > 0x10000 && c.garbage * 2 > c.bytes.size())
            compact(c);
        return;
    }
    case Kind::Variant:
        c.vars[row] = null ? QVariant() : v;
        return;
    }
}

// A NULL neither gives a column its kind nor sends it to variants.
void DatasetRows::set(int row, int column, const QVariant& v)
{
    Column& c = cols_[column];
    if (!isNullValue(v)) {
        if (c.kind == Kind::Null)
            become(column, kindOf(v.typeId()), v.typeId());
        if (!fits(c, v))
            toVariants(c);
    }
    store(c, row, v);
}

void DatasetRows::setUtf8(int row, int column, QByteArrayView utf8)
{
    Column& c = cols_[column];
    if (c.kind == Kind::Null)
        become(column, Kind::Text, QMetaType::QString);
    // A long text, or one that would not fit, takes the common road; UTF-16 is never longer.
    if (c.kind != Kind::Text || c.typeId != QMetaType::QString || utf8.size() > kLongMax ||
        c.bytes.size() - c.garbage + 6 + 2 * utf8.size() >= kMaxBytes) {
        set(row, column, QString::fromUtf8(utf8));
        return;
    }
    // The row's old entry is counted as garbage before the new one is appended and its offset
    // stored.
    dropText(c, row);
    quint32 at = 0;
    // ASCII bytes are already Latin-1 letters, so they are copied unchanged.
    if (isAscii(utf8)) {
        std::memcpy(appendEntry(c, utf8.size(), false, &at), utf8.data(), size_t(utf8.size()));
    } else {
        // As QString::fromUtf8 reads it (a byte-order mark at the start is dropped).
        QVarLengthArray<char16_t, 256> letters(utf8.size());
        // The decoder writes at most one UTF-16 unit per UTF-8 byte, so `letters` sized to the
        // byte count holds the result. appendText() still stores the text narrow when every letter
        // proves Latin-1.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        auto* from = reinterpret_cast<QChar*>(letters.data());
        const qsizetype n = decode.appendToBuffer(from, utf8) - from;
        at = appendText(c, QStringView(letters.data(), n));
    }
    c.offsets[row] = at;
    if (c.garbage > 0x10000 && c.garbage * 2 > c.bytes.size())
        compact(c);
}

// A date does not give an empty column its kind here; it goes through set(), which stores it the
// same way. A value of another type, or one equal to the column's NULL marker, also goes through
// set(), where fits() decides.
void DatasetRows::setWhole(int row, int column, qint64 n, int typeId)
{
    Column& c = cols_[column];
    if (c.kind == Kind::Null && kindOf(typeId) == Kind::Int && typeId != QMetaType::QDate)
        become(column, Kind::Int, typeId);
    if (c.kind != Kind::Int || c.typeId != typeId || n == kNullInt || (c.narrow && n == kNullInt32)) {
        set(row, column, wholeVariant(n, typeId));
        return;
    }
    setInt(c, row, n);
}

// Builds the value in the column's type. A narrow text is widened into a new QString and a wide
// one copied into one.
QVariant DatasetRows::read(const Column& c, int row)
{
    switch (c.kind) {
    case Kind::Null:
        return {};
    case Kind::Int: {
        const qint64 n = intOf(c, row);
        return n == kNullInt ? QVariant() : wholeVariant(n, c.typeId);
    }
    case Kind::Real: {
        const double d = c.reals[row];
        return std::bit_cast<quint64>(d) == kNullRealBits ? QVariant() : QVariant(d);
    }
    case Kind::Text: {
        const quint32 o = c.offsets[row];
        if (o == kNoText)
            return {};
        const TextRef t = textOf(c, o);
        if (t.wide)
            return QString(reinterpret_cast<const QChar*>(t.at), t.size);
        return QString::fromLatin1(t.at, t.size);
    }
    case Kind::Variant:
        return c.vars[row];
    }
    return {};
}

// A row or column out of range reads as NULL, the same as a stored NULL.
QVariant DatasetRows::value(int row, int column) const
{
    if (row < 0 || row >= rows_ || column < 0 || column >= cols_.size())
        return {};
    return read(cols_[column], row);
}

// Bool and date columns are refused, though they are stored as whole numbers.
bool DatasetRows::intAt(int row, int column, qint64* out) const
{
    if (row < 0 || row >= rows_ || column < 0 || column >= cols_.size())
        return false;
    const Column& c = cols_[column];
    if (c.kind != Kind::Int || c.typeId == QMetaType::Bool || c.typeId == QMetaType::QDate)
        return false;
    const qint64 n = intOf(c, row);
    if (n == kNullInt)
        return false;
    *out = n;
    return true;
}

QAnyStringView DatasetRows::viewOf(const TextRef& t)
{
    if (t.wide)
        return QStringView(reinterpret_cast<const char16_t*>(t.at), t.size);
    return QLatin1StringView(t.at, t.size);
}

double DatasetRows::numberOf(const TextRef& t)
{
    if (t.wide)
        return QStringView(reinterpret_cast<const char16_t*>(t.at), t.size).toDouble();
    // As QString::toDouble reads it, without a QString on the way.
    QVarLengthArray<char16_t, 64> letters(t.size);
    // Widens each byte as Latin-1, so the letters equal those read() gives.
    std::transform(t.at, t.at + t.size, letters.begin(), [](char ch) { return char16_t(quint8(ch)); });
    return QStringView(letters.data(), letters.size()).toDouble();
}

bool DatasetRows::compare(int column, int a, int b, bool numeric, int* out) const
{
    const Column& c = cols_[column];
    const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    // A row without a value sorts before one with a value, and two rows without values tie. An
    // empty text counts as having no value.
    const auto empties = [out](bool aEmpty, bool bEmpty) {
        *out = aEmpty == bEmpty ? 0 : (aEmpty ? -1 : 1);
        return true;
    };
    switch (c.kind) {
    case Kind::Null:
        *out = 0;
        return true;
    case Kind::Int: {
        const qint64 x = intOf(c, a), y = intOf(c, b);
        if (x == kNullInt || y == kNullInt)
            return empties(x == kNullInt, y == kNullInt);
        if (!numeric)
            *out = order(x, y);
        else // a date is no number: every date reads as 0
            *out = c.typeId == QMetaType::QDate ? 0 : order(double(x), double(y));
        return true;
    }
    case Kind::Real: {
        const double x = c.reals[a], y = c.reals[b];
        const bool xNull = std::bit_cast<quint64>(x) == kNullRealBits, yNull = std::bit_cast<quint64>(y) == kNullRealBits;
        if (xNull || yNull)
            return empties(xNull, yNull);
        *out = order(x, y);
        return true;
    }
    case Kind::Text: {
        const auto text = [&c](int row) { return c.offsets[row] == kNoText ? TextRef() : textOf(c, c.offsets[row]); };
        const TextRef x = text(a), y = text(b);
        if (x.size == 0 || y.size == 0)
            return empties(x.size == 0, y.size == 0);
        // Text order is clamped to -1, 0 or 1, as `out` promises; numeric order reads both texts
        // as doubles.
        if (numeric)
            *out = order(numberOf(x), numberOf(y));
        else
            *out = qBound(-1, QAnyStringView::compare(viewOf(x), viewOf(y), Qt::CaseSensitive), 1);
        return true;
    }
    case Kind::Variant:
        return false;
    }
    return false;
}

DatasetRows::Row DatasetRows::row(int r) const
{
    Row out(cols_.size());
    for (int i = 0; i < cols_.size(); ++i)
        out[i] = read(cols_[i], r);
    return out;
}

// Columns past the end of `values` are set to NULL, since QVector::value() gives a default variant
// for a missing index.
void DatasetRows::setRow(int r, const Row& values)
{
    for (int i = 0; i < cols_.size(); ++i)
        set(r, i, values.value(i));
}

// Null columns hold no storage and stay in step without it; other columns get their NULL marker at
// `at`.
void DatasetRows::insertRow(int at)
{
    for (Column& c : cols_) {
        switch (c.kind) {
        case Kind::Null:
            break;
        case Kind::Int:
            if (c.narrow)
                c.ints32.insert(at, kNullInt32);
            else
                c.ints.insert(at, kNullInt);
            break;
        case Kind::Real:
            c.reals.insert(at, std::bit_cast<double>(kNullRealBits));
            break;
        case Kind::Text:
            c.offsets.insert(at, kNoText);
            break;
        case Kind::Variant:
            c.vars.insert(at, QVariant());
            break;
        }
    }
    ++rows_;
}

// Every column loses the same row, so all columns stay rows_ long.
void DatasetRows::removeRow(int at)
{
    for (Column& c : cols_) {
        store(c, at, QVariant()); // a text's letters count as garbage
        switch (c.kind) {
        case Kind::Null:
            break;
        case Kind::Int:
            if (c.narrow)
                c.ints32.removeAt(at);
            else
                c.ints.removeAt(at);
            break;
        case Kind::Real:
            c.reals.removeAt(at);
            break;
        case Kind::Text:
            c.offsets.removeAt(at);
            break;
        case Kind::Variant:
            c.vars.removeAt(at);
            break;
        }
    }
    --rows_;
}
