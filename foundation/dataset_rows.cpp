#include "foundation/dataset_rows.h"

#include <QDate>
#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <limits>

namespace {

constexpr qint64 kNullInt = std::numeric_limits<qint64>::min();
// A NaN that no server sends: NULL in a floating-point column.
constexpr quint64 kNullRealBits = 0x7FF4'0000'DEAD'BEEFULL;
constexpr quint32 kNoText = 0xFFFF'FFFFU;
// Room left under kNoText so a text's start always fits.
constexpr qsizetype kMaxChars = qsizetype(0xFFFF'0000U);

// The value of a whole-number column's cell: a date is held as its Julian day.
QVariant wholeVariant(qint64 n, int typeId)
{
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

qsizetype storedLength(const QVector<char16_t>& chars, quint32 at, qsizetype* start)
{
    const char16_t unit = chars[at];
    if (unit & 0x8000) {
        *start = qsizetype(at) + 2;
        return (qsizetype(unit & 0x7FFF) << 16) | chars[at + 1];
    }
    *start = qsizetype(at) + 1;
    return unit;
}

} // namespace

void DatasetRows::reset(int columns)
{
    cols_ = QVector<Column>(columns);
    rows_ = 0;
    reserved_ = 0;
}

void DatasetRows::setColumnCount(int columns)
{
    cols_.resize(columns);
}

void DatasetRows::reserve(int rows)
{
    reserved_ = rows;
}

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

void DatasetRows::become(Column& c, Kind kind, int typeId)
{
    c.kind = kind;
    c.typeId = typeId;
    const int room = qMax(rows_, reserved_);
    switch (kind) {
    case Kind::Int:
        c.ints.reserve(room);
        c.ints.fill(kNullInt, rows_);
        break;
    case Kind::Real:
        c.reals.reserve(room);
        c.reals.fill(std::bit_cast<double>(kNullRealBits), rows_);
        break;
    case Kind::Text:
        c.offsets.reserve(room);
        c.offsets.fill(kNoText, rows_);
        break;
    case Kind::Variant:
        c.vars.reserve(room);
        c.vars.resize(rows_);
        break;
    case Kind::Null:
        break;
    }
}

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

bool DatasetRows::fits(const Column& c, const QVariant& v) const
{
    if (c.kind == Kind::Variant)
        return true;
    if (v.typeId() != c.typeId)
        return false;
    switch (c.kind) {
    case Kind::Int:
        return c.typeId == QMetaType::QDate ? v.toDate().isValid() : v.toLongLong() != kNullInt;
    case Kind::Real:
        return std::bit_cast<quint64>(v.toDouble()) != kNullRealBits;
    case Kind::Text:
        return c.chars.size() - c.garbage + 2 + v.toString().size() < kMaxChars;
    default:
        return false;
    }
}

quint32 DatasetRows::appendText(Column& c, const QString& s)
{
    const auto at = quint32(c.chars.size());
    const qsizetype n = s.size();
    if (n < 0x8000) {
        c.chars.append(char16_t(n));
    } else {
        c.chars.append(char16_t(0x8000 | (n >> 16)));
        c.chars.append(char16_t(n & 0xFFFF));
    }
    const qsizetype from = c.chars.size();
    c.chars.resize(from + n);
    std::copy_n(reinterpret_cast<const char16_t*>(s.constData()), n, c.chars.data() + from);
    return at;
}

void DatasetRows::compact(Column& c)
{
    Column fresh;
    fresh.kind = Kind::Text;
    fresh.typeId = c.typeId;
    fresh.chars.reserve(c.chars.size() - c.garbage);
    fresh.offsets.reserve(c.offsets.size());
    for (const quint32 o : std::as_const(c.offsets)) {
        if (o == kNoText) {
            fresh.offsets.append(kNoText);
            continue;
        }
        qsizetype start = 0;
        const qsizetype n = storedLength(c.chars, o, &start);
        fresh.offsets.append(appendText(fresh, QString(reinterpret_cast<const QChar*>(c.chars.constData() + start), n)));
    }
    c = std::move(fresh);
}

void DatasetRows::store(Column& c, int row, const QVariant& v)
{
    const bool null = isNullValue(v);
    switch (c.kind) {
    case Kind::Null:
        return;
    case Kind::Int:
        c.ints[row] = null ? kNullInt : c.typeId == QMetaType::QDate ? v.toDate().toJulianDay()
                                                                     : v.toLongLong();
        return;
    case Kind::Real:
        c.reals[row] = null ? std::bit_cast<double>(kNullRealBits) : v.toDouble();
        return;
    case Kind::Text: {
        const quint32 old = c.offsets[row];
        if (old != kNoText) {
            qsizetype start = 0;
            c.garbage += storedLength(c.chars, old, &start) + (start - qsizetype(old));
        }
        c.offsets[row] = null ? kNoText : appendText(c, v.toString());
        if (c.garbage > 0x10000 && c.garbage * 2 > c.chars.size())
            compact(c);
        return;
    }
    case Kind::Variant:
        c.vars[row] = null ? QVariant() : v;
        return;
    }
}

void DatasetRows::set(int row, int column, const QVariant& v)
{
    Column& c = cols_[column];
    if (!isNullValue(v)) {
        if (c.kind == Kind::Null)
            become(c, kindOf(v.typeId()), v.typeId());
        if (!fits(c, v))
            toVariants(c);
    }
    store(c, row, v);
}

void DatasetRows::setUtf8(int row, int column, QByteArrayView utf8)
{
    Column& c = cols_[column];
    if (c.kind == Kind::Null)
        become(c, Kind::Text, QMetaType::QString);
    // A long text, or one that would not fit, takes the common road; UTF-16 is never longer.
    if (c.kind != Kind::Text || c.typeId != QMetaType::QString || utf8.size() >= 0x8000 ||
        c.chars.size() - c.garbage + 2 + utf8.size() >= kMaxChars) {
        set(row, column, QString::fromUtf8(utf8));
        return;
    }
    const quint32 old = c.offsets[row];
    if (old != kNoText) {
        qsizetype start = 0;
        c.garbage += storedLength(c.chars, old, &start) + (start - qsizetype(old));
    }
    const qsizetype at = c.chars.size();
    c.chars.resize(at + 1 + utf8.size());
    // As QString::fromUtf8 reads it (a byte-order mark at the start is dropped).
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar* from = reinterpret_cast<QChar*>(c.chars.data() + at + 1);
    const qsizetype n = decode.appendToBuffer(from, utf8) - from;
    c.chars[at] = char16_t(n);
    c.chars.resize(at + 1 + n);
    c.offsets[row] = quint32(at);
    if (c.garbage > 0x10000 && c.garbage * 2 > c.chars.size())
        compact(c);
}

void DatasetRows::setWhole(int row, int column, qint64 n, int typeId)
{
    Column& c = cols_[column];
    if (c.kind == Kind::Null && kindOf(typeId) == Kind::Int && typeId != QMetaType::QDate)
        become(c, Kind::Int, typeId);
    if (c.kind != Kind::Int || c.typeId != typeId || n == kNullInt) {
        set(row, column, wholeVariant(n, typeId));
        return;
    }
    c.ints[row] = n;
}

QVariant DatasetRows::read(const Column& c, int row)
{
    switch (c.kind) {
    case Kind::Null:
        return {};
    case Kind::Int: {
        const qint64 n = c.ints[row];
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
        qsizetype start = 0;
        const qsizetype n = storedLength(c.chars, o, &start);
        return QString(reinterpret_cast<const QChar*>(c.chars.constData() + start), n);
    }
    case Kind::Variant:
        return c.vars[row];
    }
    return {};
}

QVariant DatasetRows::value(int row, int column) const
{
    if (row < 0 || row >= rows_ || column < 0 || column >= cols_.size())
        return {};
    return read(cols_[column], row);
}

bool DatasetRows::intAt(int row, int column, qint64* out) const
{
    if (row < 0 || row >= rows_ || column < 0 || column >= cols_.size())
        return false;
    const Column& c = cols_[column];
    if (c.kind != Kind::Int || c.typeId == QMetaType::Bool || c.typeId == QMetaType::QDate || c.ints[row] == kNullInt)
        return false;
    *out = c.ints[row];
    return true;
}

bool DatasetRows::compare(int column, int a, int b, bool numeric, int* out) const
{
    const Column& c = cols_[column];
    const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const auto empties = [out](bool aEmpty, bool bEmpty) {
        *out = aEmpty == bEmpty ? 0 : (aEmpty ? -1 : 1);
        return true;
    };
    switch (c.kind) {
    case Kind::Null:
        *out = 0;
        return true;
    case Kind::Int: {
        const qint64 x = c.ints[a], y = c.ints[b];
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
        const auto text = [&c](int row) {
            const quint32 o = c.offsets[row];
            if (o == kNoText)
                return QStringView();
            qsizetype start = 0;
            const qsizetype n = storedLength(c.chars, o, &start);
            return QStringView(c.chars.constData() + start, n);
        };
        const QStringView x = text(a), y = text(b);
        if (x.isEmpty() || y.isEmpty())
            return empties(x.isEmpty(), y.isEmpty());
        if (numeric)
            *out = order(x.toDouble(), y.toDouble());
        else
            *out = qBound(-1, x.compare(y, Qt::CaseSensitive), 1);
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

void DatasetRows::setRow(int r, const Row& values)
{
    for (int i = 0; i < cols_.size(); ++i)
        set(r, i, values.value(i));
}

void DatasetRows::insertRow(int at)
{
    for (Column& c : cols_) {
        switch (c.kind) {
        case Kind::Null:
            break;
        case Kind::Int:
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

void DatasetRows::removeRow(int at)
{
    for (Column& c : cols_) {
        store(c, at, QVariant()); // a text's letters count as garbage
        switch (c.kind) {
        case Kind::Null:
            break;
        case Kind::Int:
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
