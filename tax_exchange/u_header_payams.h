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
class ExchangeSession;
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
    qint64 invoiceId() const { return invoiceId_; }
    void showSendsOf(qint64 invoice);

    GridTableView* sendGrid() const;
    GridTableView* messageGrid() const;
    std::unique_ptr<Ui::Tfm_header_payams> ui;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class By { ReferenceNumber,
                    UniqueId };
    // One inquiry per send record, all on the window's one exchange session.
    void inquireEach(By by);
    void showInvoice();
    void saveTaxId();
    void reopenSendsAndMessages();
    // The send dataset as it holds this window's invoice, reloaded when another window has
    // loaded another invoice's records into it meanwhile.
    void ensureOwnSends();
    // The invoice's row in the list re-read, when the list holds it as its current row.
    void refreshInvoiceRow();
    QString invoiceText(const QString& column) const;

    qint64 invoiceId_ = 0;
    // Made at the first inquiry and kept for the window's life (a batch's hidden window serves
    // every invoice of the batch), so its connection to the authority is kept too.
    std::unique_ptr<ExchangeSession> session_;
};
