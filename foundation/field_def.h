#pragma once
// What a dataset knows of one of its fields: its kind, type, size, label and flags.
#include <QString>

class Dataset;

enum class FieldType { Integer,
                       LargeInt,
                       WideText,
                       Text,
                       Boolean,
                       Currency,
                       Float,
                       DateTime,
                       Date,
                       Blob };

// Data fields come from the query; calculated fields are set by the dataset's OnCalcFields
// handler; lookup fields show a column of another dataset for the key they name.
enum class FieldKind { Data,
                       Calculated,
                       Lookup };

struct FieldDef {
    QString name;
    FieldType type = FieldType::WideText;
    int size = 0;
    QString label; // display label; the name when empty
    int tag = 0;
    bool required = false;
    bool readOnly = false;
    bool autoInc = false;
    bool visible = true;
    // A secret (a private key): grids, find, filter and export see only whether one is held.
    bool secret = false;
    FieldKind kind = FieldKind::Data;

    // Lookup fields: the value of `lookupResult` in the row of `lookupDataset` whose
    // `lookupKey` equals this dataset's field `keyField`.
    Dataset* lookupDataset = nullptr;
    QString keyField;
    QString lookupKey;
    QString lookupResult;

    QString displayName() const { return label.isEmpty() ? name : label; }
    bool isTextType() const { return type == FieldType::WideText || type == FieldType::Text; }

    // Builders that keep the data-module tables short.
    static FieldDef data(const QString& name, FieldType type, const QString& label = {}, int size = 0, int tag = 0)
    {
        FieldDef f;
        f.name = name;
        f.type = type;
        f.label = label;
        f.size = size;
        f.tag = tag;
        return f;
    }
    static FieldDef lookup(const QString& name, const QString& label, int size, Dataset* source,
                           const QString& keyField, const QString& lookupKey, const QString& lookupResult)
    {
        FieldDef f = data(name, FieldType::WideText, label, size);
        f.kind = FieldKind::Lookup;
        f.lookupDataset = source;
        f.keyField = keyField;
        f.lookupKey = lookupKey;
        f.lookupResult = lookupResult;
        return f;
    }
};
