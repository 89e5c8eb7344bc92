#pragma once
// The send-records window: the send records of the current invoice and the authority's
// messages of each, with the inquiries per send record, the status decision, the deletion of
// the send records and the work-folder command. The main window shows it for the focused
// invoice; the inquiry batch uses it hidden and calls its handlers.
#include <QWidget>
#include <memory>

namespace Ui {
class Tfm_header_payams;
}
class Dataset;
class GridTableView;

class Tfm_header_payams final : public QWidget {
    Q_OBJECT
public:
    explicit Tfm_header_payams(QWidget* parent = nullptr);
    ~Tfm_header_payams() override;

    // The window's own query of the messages.
    Dataset* tbl_ersal_payams = nullptr;

    void FormShow();
    void cxGridDBTableView1CanSelectRecord();
    void b_est_refnClick();
    void b_est_uidClick();
    void b_set_statusClick();
    void dxBarButton1Click();
    void b_del_eraslsClick();
    void FormClose() {}

    GridTableView* sendGrid() const;
    GridTableView* messageGrid() const;
    std::unique_ptr<Ui::Tfm_header_payams> ui;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class By { ReferenceNumber, UniqueId };
    // One inquiry per send record through a hidden exchange window.
    void inquireEach(By by);
    void showInvoice();
    void saveTaxId();
    void reopenSendsAndMessages();
};
