#pragma once
// The exchange window: shows an exchange session (tax_exchange/exchange_session.h) and lets
// the user run its steps from its buttons. The session holds the state and does the work;
// the window lays out its texts only while it is shown, so a window that is never shown costs
// nothing. Other windows that only need requests use a session alone.
//
// The company's private key is never shown: its memo shows a mask. Tokens never reach a widget.
#include "tax_exchange/exchange_session.h"

#include <QWidget>
#include <memory>

namespace Ui {
class Tfm_sys;
}
class QLineEdit;
class QModelIndex;
class QPlainTextEdit;
class ResultRowsModel;

// The exchange window's pages another window may open it on.
enum class ExchangePage { Send,
                          Token,
                          Inquiry };

class Tfm_sys final : public QWidget {
    Q_OBJECT
public:
    // A window over a session of its own.
    explicit Tfm_sys(QWidget* parent = nullptr);
    // A window that shows (and from now on owns) a session that has already run requests.
    explicit Tfm_sys(std::unique_ptr<ExchangeSession> session, QWidget* parent = nullptr);
    ~Tfm_sys() override;

    ExchangeSession& session() const { return *session_; }

    QLineEdit* e_val() const;
    QString shenase_yekta() const { return session_->shenase_yekta(); }

    // The invoice this window was opened for; 0: the main list's current one.
    qint64 invoice() const { return invoice_; }
    void setInvoice(qint64 invoice) { invoice_ = invoice; }
    // The send record the next reference or unique-id answer is stored on; 0: none. It is
    // emptied once an answer is stored.
    qint64 pendingSend() const { return pendingSend_; }
    void setPendingSend(qint64 send) { pendingSend_ = send; }

    // The button handlers: each runs one step of the session on what this window shows.
    // Without an invoice the session is configured for the companies list's current company.
    void set_params_api(bool sand);
    void b_est_tokenClick() { session_->inquireFiscalInformation(); }
    void senderClick();
    void b_json_generClick();
    void est_refClick();
    void est_uidClick();
    void est_shenasemeliClick() { session_->inquireNationalId(inquiryValue(), invoice_); }
    void FormClose();
    void showPage(ExchangePage page);

    // The main list's row of `invoice`, when it is the current one, takes the header `row` a
    // send returned (positioned before it); with none, the row is read again.
    static void showInList(qint64 invoice, QSqlQuery* row);
    // After a failed send: the row as the database kept it, read again quietly.
    static void showKeptInList(qint64 invoice);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::Tfm_sys> ui;
    // The invoice of this window's commands: the one it was opened for, else the list's current one.
    qint64 commandInvoice() const;
    void showDocument();
    void setUp();
    void bindInvoiceFields();
    void bindEditableTexts();
    void deleteTokenRow();
    // The whole value of a result row, in a pop-up under its cell.
    void showFullValue(const QModelIndex& cell);
    // The session's state into the fields and memos; only while the window is visible.
    void showState();
    void showLogs();
    void addLog(ExchangeSession::Log which, bool replaced, const QString& added);
    QPlainTextEdit* memoOf(ExchangeSession::Log which) const;
    std::function<void()> refreshInvoiceFields_;
    QString inquiryValue() const; // the text of e_val
    qint64 invoice_ = 0;
    qint64 pendingSend_ = 0;

    std::unique_ptr<ExchangeSession> session_;
    ResultRowsModel* results_ = nullptr;
    bool filling_ = false; // the window itself is filling its editable memos
};

// The one exchange window that exists while it is open.
extern Tfm_sys* fm_sys;
