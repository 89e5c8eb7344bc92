#pragma once
// The datasets a report reads: a report dataset names its source for the report's
// expressions and may show the source's fields under aliases ("field=alias" lines).
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <vector>

#include "foundation/dataset.h"

class ReportDataset : public QObject {
    Q_OBJECT
public:
    explicit ReportDataset(const QString& userName, QObject* parent = nullptr);

    QString userName; // the name templates use
    bool enabled = true;
    // With aliases only the aliased fields are seen, under their aliases.
    QStringList fieldAliases;

    virtual int rowCount() const = 0;
    virtual QStringList fieldNames() const = 0;
    virtual QVariant value(int row, const QString& field) const = 0;

    // The source field that `name` stands for; empty when the report sees none of that name.
    QString fieldFor(const QString& name) const;
    // The names the report sees, in field order.
    QStringList visibleNames() const;
};

// A report dataset over one of the program's datasets (the database-bound kind).
class ReportDbDataset : public ReportDataset {
    Q_OBJECT
public:
    ReportDbDataset(const QString& userName, Dataset* source, QObject* parent = nullptr);
    Dataset* dataSet() const { return source_; }
    void setDataSet(Dataset* d) { source_ = d; }

    int rowCount() const override;
    QStringList fieldNames() const override;
    QVariant value(int row, const QString& field) const override;

private:
    QPointer<Dataset> source_;
};

// A report dataset whose rows the program gives itself.
class ReportUserDataset : public ReportDataset {
    Q_OBJECT
public:
    using ReportDataset::ReportDataset;
    QStringList fields;
    std::vector<QVariantList> rows;

    int rowCount() const override { return int(rows.size()); }
    QStringList fieldNames() const override { return fields; }
    QVariant value(int row, const QString& field) const override;
};
