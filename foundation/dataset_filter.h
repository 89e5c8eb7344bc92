#pragma once
// A dataset's own filter: a condition over its fields, as in
//   status_id = 5 and (tarikh >= '1403/01/01' or tarikh is null) and not sand_box
// Comparisons = <> != < > <= >=, LIKE with % and _, IS [NOT] NULL, AND, OR, NOT and
// parentheses; operands are field names (a name with spaces in [brackets]), 'texts' (a quote
// doubled inside), numbers, TRUE, FALSE and NULL. Two values compare as numbers when both read
// as numbers, else as texts; a text ending in * after = matches every text it begins. A NULL
// compares with nothing; "= null" and "<> null" mean IS NULL and IS NOT NULL.
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class DatasetFilter {
public:
    // Field index of a name, -1 when there is none.
    using Resolver = std::function<int(const QString& name)>;
    // Value of a field of the row being tested.
    using Values = std::function<QVariant(int field)>;

    // Throws RuntimeError naming the fault when the text is no condition.
    DatasetFilter(const QString& text, const Resolver& resolve);
    ~DatasetFilter();

    bool matches(const Values& values) const;

    struct Node;

private:
    std::unique_ptr<Node> root_;
};
