#pragma once
// The companies-and-keys window `fm_token`: the taxpayer companies with their national id,
// fiscal memory ids, private keys, read time-out and switches; the fiscal-information and
// national-id inquiries of a company, the authority's portals, the token cache, and the
// choice of the company whose invoices the main list shows.
//
// Private keys never reach a widget: the key cells show whether a key is held, and a new key
// is pasted or read from a file and stored protected at once.
#include <QWidget>
#include <memory>

namespace Ui {
class Tfm_token;
}
class GridTableView;
class QPersistentModelIndex;
class ExchangeSession;
enum class ExchangePage;

class Tfm_token final : public QWidget {
    Q_OBJECT
public:
    explicit Tfm_token(QWidget* parent = nullptr);
    ~Tfm_token() override;

    GridTableView* table() const;

    // --- event handlers ---
    void FormShow();
    void b_act_tokenClick();
    void dxBarButton4Click();
    void dxBarButton1Click();
    void dxBarButton2Click();
    void tableco_namePropertiesButtonClick();
    void dxBarButton3Click();
    void dxBarButton5Click();
    void dxBarButton6Click();
    void tableCanFocusRecord();

    // Stores `pem` as the focused company's key in `field` ("co_privatekey" or
    // "sandbox_privatekey"), protected, and saves the row. A text that is no readable RSA
    // private key is refused with a notice and the stored key stays.
    void setCompanyKey(const QString& field, const QString& pem);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::Tfm_token> ui;
    void buildGrid();
    void buildTokenPanel();
    void connectCommands();
    // The toolbar's national-id inquiry is the main window's: off when it offers none.
    void updateCommands();
    void fiscalInquiry(bool sand);
    // A new exchange session for the focused company in the mode.
    std::unique_ptr<ExchangeSession> exchangeSession(bool sand);
    // Shows the session's answer in a new exchange window, on its `page`; closing it frees it.
    void showAnswer(std::unique_ptr<ExchangeSession> session, ExchangePage page);
    // The key cell being edited: its dataset row focused, its field name.
    QString focusKeyCell(const QPersistentModelIndex& cell);

    bool shown_ = false;
};

// The window while it is open.
extern Tfm_token* fm_token;
