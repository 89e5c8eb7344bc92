#pragma once
// The header editor `fm_header_edit`: every field of the current invoice header on five pages
// of editors bound to the data module's header dataset, so it edits the row that is current in
// the main list and follows it. Its buttons forward to the main window's commands; the ids that
// only the database and the exchange fill are locked unless the developer key was typed when
// the window was shown; closing it with unsaved changes asks whether to save them and keeps the
// window open either way. A new window for each use; it frees itself when closed.
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>

namespace Ui {
class Tfm_header_edit;
}
class DbNavigator;

class Tfm_header_edit final : public QWidget {
    Q_OBJECT
public:
    explicit Tfm_header_edit(QWidget* parent = nullptr);
    ~Tfm_header_edit() override;

    DbNavigator* navigator() const;

    // --- event handlers ---
    void FormShow();
    // Throws SilentAbort when the close is abandoned.
    void FormClose();
    void b_chekerClick();
    void b_rizerClick();
    void cxButton1Click();
    void cxButton2Click();
    // the ellipsis of tinb, then of inf_coname
    void cxDBButtonEdit1PropertiesButtonClick();
    void cxDBButtonEdit2PropertiesButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void bindForm();
    void connectCommands();
    // Saves a pending edit of the header and requires the buyer's national id.
    void saveAndRequireBuyer();
    // Follows the header's inserts, so that an invoice saved new here is the list's current
    // and only ticked row once the window has closed.
    void watchInserts();
    void selectSavedInsert();

    std::unique_ptr<Ui::Tfm_header_edit> ui;
    bool shownOnce_ = false;
    bool inserting_ = false;
    QVariant savedInsert_; // key of the last row inserted and saved here
};

extern QPointer<Tfm_header_edit> fm_header_edit;
