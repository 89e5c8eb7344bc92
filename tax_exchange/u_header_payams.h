#pragma once
// The send-records window: the send records of the current invoice and the authority's
// messages of each, with the inquiries per send record, the status decision, the deletion of
// the send records and the work-folder command. The main window shows it for the focused
// invoice. The inquiries and the status decision are those of the send-records service, over
// the data module's send dataset that this window shows.
#include <QWidget>
#include <memory>

namespace Ui {
class Tfm_header_payams;
}
class Dataset;
class SendRecords;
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

    // The invoice whose send records the window shows and on which every command of it acts:
    // the current invoice when the window is made, or the one given here, whose send records
    // this loads into the data module's send dataset.
    qint64 invoiceId() const;
    void showSendsOf(qint64 invoice);

    GridTableView* sendGrid() const;
    GridTableView* messageGrid() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::Tfm_header_payams> ui;
    void showInvoice();
    void saveTaxId();
    void reopenSendsAndMessages();
    void reopenMessages();
    // The invoice's row in the list re-read, when the list holds it as its current row.
    void refreshInvoiceRow();
    QString invoiceText(const QString& column) const;

    SendRecords* records_ = nullptr;
};
