#pragma once
// The form editors over a dataset's current row: a line edit, a memo, a number, a check box,
// a lookup combo, a Solar Hijri date and a line edit with an ellipsis button. Each shows its
// field's value in the current row, follows the cursor and the dataset's state, is read-only
// when the control, the field or the dataset is, and writes the user's changes through the
// dataset (see DbFieldLink). A window declares them in its form, names each one's field in
// the dynamic property "dataField" and binds them all with bindEditors().
#include "foundation/db_field_link.h"
#include "foundation/grid_lookup_box.h"
#include "foundation/sh_date_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

class QAction;

// What the editors share: the link to their field.
class DbEditor {
public:
    virtual ~DbEditor() = default;
    DbFieldLink* link() const { return link_; }
    void bind(Dataset* ds, const QString& field) { link_->bind(ds, field); }
    // The window's own read-only switch, besides the field's and the dataset's.
    void setControlReadOnly(bool on) { link_->setControlReadOnly(on); }

protected:
    DbFieldLink* link_ = nullptr;
};

// Binds every editor under `root` whose property "dataField" names a field to that field of `ds`.
void bindEditors(QWidget* root, Dataset* ds);

class DbEdit : public QLineEdit, public DbEditor {
    Q_OBJECT
public:
    explicit DbEdit(QWidget* parent = nullptr);

protected:
    virtual void showValue();
    virtual void writeText(const QString& text);
};

// A number: only a sign, digits and (unless the field holds whole numbers) one decimal point
// can be typed; the text is written as the field takes it. With a display format in the
// dynamic property "DisplayFormat" (the form styling's) the value is shown in it, thousands
// separators and all, while the field keeps the value itself.
class DbNumberEdit final : public DbEdit {
    Q_OBJECT
public:
    explicit DbNumberEdit(QWidget* parent = nullptr);

protected:
    void showValue() override;
    void writeText(const QString& text) override;
    bool event(QEvent* e) override;
};

// A line edit with an ellipsis button; what the button does is the window's.
class DbButtonEdit final : public DbEdit {
    Q_OBJECT
public:
    explicit DbButtonEdit(QWidget* parent = nullptr);
    QAction* button() const { return button_; }

signals:
    void buttonClicked();

private:
    QAction* button_;
};

class DbMemo final : public QPlainTextEdit, public DbEditor {
    Q_OBJECT
public:
    explicit DbMemo(QWidget* parent = nullptr);

private:
    void showValue();
    bool loading_ = false;
};

class DbCheckBox final : public QCheckBox, public DbEditor {
    Q_OBJECT
public:
    explicit DbCheckBox(QWidget* parent = nullptr);

protected:
    void nextCheckState() override;

private:
    void showValue();
};

// A lookup field: lists the lookup column of the lookup dataset's rows and, when one is
// chosen, sets the lookup's key field to that row's key. Its list follows the window's grid
// mode (see GridLookupBox).
class DbLookupCombo final : public GridLookupBox, public DbEditor {
    Q_OBJECT
public:
    explicit DbLookupCombo(QWidget* parent = nullptr);

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void followList();
    void fillList();
    void showValue();

    QPointer<Dataset> list_;
    QList<QMetaObject::Connection> listConnections_;
};

// A Solar Hijri date held as "yyyy/MM/dd" text: a date is written once it is whole and valid;
// a text left unfinished goes back to the field's date, as the date editor does.
class DbDateEdit final : public ShDateEdit, public DbEditor {
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget* parent = nullptr);

private:
    void showValue();
};
