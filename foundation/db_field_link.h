#pragma once
// The tie between one form editor and one field of a dataset's current row. It tells the
// editor when to show the field again (the cursor moved, the row or the dataset changed),
// says whether the editor may change the field, and writes the user's changes through the
// dataset: the first change enters the edit state as the dataset's rules say (its edit guard
// included), and a value the field refuses stays in the editor, marked, until it is mended
// or the edit is cancelled. While an editor holds a refused value its dataset does not post:
// the first binding to a dataset puts that check before the dataset's BeforePost handler, so
// the dataset's owner sets its handlers before windows bind editors to it.
#include "foundation/dataset.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <functional>

class QWidget;

class DbFieldLink final : public QObject {
    Q_OBJECT
public:
    explicit DbFieldLink(QWidget* editor);
    ~DbFieldLink() override;

    // Follows `field` of `ds`; a null dataset or an empty name unbinds.
    void bind(Dataset* ds, const QString& field);
    Dataset* dataset() const { return ds_; }
    const QString& fieldName() const { return field_; }
    QWidget* editor() const { return editor_; }

    // The dataset is open and has the field.
    bool hasField() const;
    // The field's definition; only while hasField().
    const FieldDef& def() const;
    // The field's value in the current row (invalid without a field or a current row).
    QVariant value() const;
    QString text() const;

    // The window's own read-only switch for the control, besides the field's and the dataset's.
    void setControlReadOnly(bool on);
    bool controlReadOnly() const { return controlReadOnly_; }
    // Whether the user may change the field now: not without an open dataset with the field,
    // nor when the control, the dataset or the field is read-only, nor for a calculated field,
    // a secret or a lookup whose key field may not change.
    bool readOnly() const;

    // Enters the edit state for a change the user made. False when the dataset refused (the
    // guard's or the dataset's message has been shown); the editor is then told to show the
    // field's value again.
    bool startEdit();
    // startEdit(), then `set` on the field the control writes (the key field of a lookup).
    // A value the field refuses is kept in the editor and marked with the field's message.
    bool write(const std::function<void(Field)>& set);

    // The field's message for the value the editor holds; empty when the field took it.
    const QString& refusal() const { return refusal_; }
    // Shows the refusal, when there is one (the user is leaving the editor).
    void showRefusal();
    // Throws the first refusal that an editor of `ds` holds for its current row.
    static void checkPending(Dataset& ds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The editor shows the field's value again.
    void valueChanged();
    // The editor takes readOnly() as it now is.
    void readOnlyChanged();

private:
    void unregister();
    void follow();
    void sync();
    void refuse(const QString& message);
    void clearRefusal();
    bool writesKeyField() const;

    QWidget* editor_;
    QPointer<Dataset> ds_;
    const Dataset* registered_ = nullptr; // the registry's key, also after the dataset is gone
    QString field_;
    QList<QMetaObject::Connection> connections_;
    bool controlReadOnly_ = false;
    bool writing_ = false;
    QString refusal_;
    int refusedRow_ = -1;
    QPalette palette_;
};
