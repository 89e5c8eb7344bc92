#pragma once
// The rows of a dataset held column by column, so a large list costs a few bytes a cell rather
// than a variant each: 32-bit whole numbers and Booleans in a vector of 32-bit values, other
// whole numbers and dates in one of 64-bit values, floating point in a vector of doubles, texts
// one after another in one buffer per column, each as its length and then its letters, one byte
// a letter where every letter is Latin-1 and two where one is not. A column takes the value
// type of the first value it is given and gives values back of that type; a value of another
// type turns the column into a column of variants, so nothing is ever converted. A column that
// has held only NULLs costs nothing.
#include <QAnyStringView>
#include <QVariant>
#include <QVector>

class DatasetRows {
public:
    using Row = QVector<QVariant>;

    // No rows, `columns` columns.
    void reset(int columns);
    // Columns added or dropped at the end; the rows stay.
    void setColumnCount(int columns);
    void reserve(int rows);

    // How much room the rows took: their count and each text column's bytes. A read of the
    // same statement again expects as much, so each column is allocated once at about its size
    // rather than grown step by step, which leaves the heap with holes the old rows' memory
    // never fills again.
    struct Shape {
        int rows = 0;
        QVector<qsizetype> textBytes; // by column; 0 for a column that is not text
    };
    Shape shape() const;
    void expect(const Shape& shape);
    // Gives back the room expected and not taken (the read brought fewer rows).
    void fitToRows();

    int rowCount() const { return rows_; }
    int columnCount() const { return int(cols_.size()); }

    // NULL as an invalid variant.
    QVariant value(int row, int column) const;
    void set(int row, int column, const QVariant& v);
    // set() with the text these UTF-8 bytes hold, without a QString on the way.
    void setUtf8(int row, int column, QByteArrayView utf8);
    // set() with the whole number or Boolean `n` of the variant type `typeId`, without a
    // variant on the way.
    void setWhole(int row, int column, qint64 n, int typeId);
    Row row(int r) const;
    void setRow(int r, const Row& values);

    // An empty row (every value NULL).
    void insertRow(int at);
    void appendRow() { insertRow(rows_); }
    void removeRow(int at);

    // Whole-number value of a cell of a whole-number column; false for a NULL or another column
    // kind (the key index reads keys without making variants).
    bool intAt(int row, int column, qint64* out) const;

    // How rows `a` and `b` order by a column, as the grids sort its values: NULL and an empty
    // text first, then whole numbers, floating point and dates by value, texts letter by
    // letter (UTF-16 units, letter case counting); `numeric` orders the values as numbers
    // (texts read as numbers, 0 when they are none). -1, 0 or 1 in `out`; false, with nothing
    // compared, for a column of variants, whose values the caller compares itself.
    bool compare(int column, int a, int b, bool numeric, int* out) const;

private:
    enum class Kind : quint8 { Null,
                               Int,
                               Real,
                               Text,
                               Variant };
    struct Column {
        Kind kind = Kind::Null;
        int typeId = 0;           // the variant type of the column's values
        bool narrow = false;      // Int: held in `ints32` (32-bit whole numbers, Booleans)
        QVector<qint64> ints;     // Int: other whole numbers, dates as Julian days
        QVector<qint32> ints32;   // Int, narrow
        QVector<double> reals;    // Real
        QVector<quint32> offsets; // Text: start of the text in `bytes`, kNoText for NULL
        QVector<char> bytes;      // Text: each text as its length and width, then its letters
        qsizetype garbage = 0;    // Text: bytes of replaced texts still in `bytes`
        QVector<QVariant> vars;   // Variant
    };
    // A stored text: its letters at `at`, Latin-1 or (wide) UTF-16.
    struct TextRef {
        const char* at = nullptr;
        qsizetype size = 0;
        bool wide = false;
        qsizetype bytes = 0; // the whole entry, its length included
    };

    static Kind kindOf(int typeId);
    void become(int column, Kind kind, int typeId);
    void toVariants(Column& c);
    void store(Column& c, int row, const QVariant& v);
    bool fits(const Column& c, const QVariant& v) const;
    static QVariant read(const Column& c, int row);
    static qint64 intOf(const Column& c, int row);
    static void setInt(Column& c, int row, qint64 n);
    static TextRef textOf(const Column& c, quint32 at);
    // Room for a text of `size` letters at the end of the column's bytes; where its letters go.
    static char* appendEntry(Column& c, qsizetype size, bool wide, quint32* at);
    static quint32 appendText(Column& c, QStringView s);
    static void dropText(Column& c, int row);
    static QAnyStringView viewOf(const TextRef& t);
    static double numberOf(const TextRef& t); // as QString::toDouble reads the text
    static void compact(Column& c);

    QVector<Column> cols_;
    int rows_ = 0;
    int reserved_ = 0;                 // rows expected, for columns that take their first value
    QVector<qsizetype> expectedBytes_; // by column: text bytes expected, for columns that become text
};
