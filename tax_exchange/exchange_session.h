#pragma once
// One exchange with the tax authority's API: the company's fiscal id and private key for the
// chosen mode, the seven addresses, the read time-out, the request templates, the invoice
// send, the token cache steps and the inquiries, and the texts of what was sent and answered.
// No widgets: the batches, the send-records window and the companies-and-keys window run their
// requests on a session of their own; the exchange window shows a session's state.
//
// One network client serves every request of a session, so its connections (and their TLS
// sessions) are kept from one request to the next.
//
// The company's private key is held here for signing and never shown. Tokens never reach a
// log text or a notice.
#include "tax_exchange/core/invoice_document.h"
#include "tax_exchange/core/json_value.h"
#include "tax_exchange/core/payload_crypto.h"
#include "tax_exchange/core/refusal_text.h"
#include "tax_exchange/core/result.h"
#include "tax_exchange/core/secret_bytes.h"
#include "tax_exchange/held_outcome.h"
#include "tax_exchange/invoice_record.h"

#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class Dataset;
class QNetworkAccessManager;
namespace dataset_sql {
struct Statement;
}

class ExchangeSession final : public QObject {
    Q_OBJECT
public:
    explicit ExchangeSession(QObject* parent = nullptr);
    ~ExchangeSession() override;

    // --- state that callers set or read ---
    int read_time = 60000; // read time-out of every request, milliseconds
    // The value the last inquiry asked about.
    const QString& inquiredValue() const { return inquiredValue_; }
    // The fiscal memory id of the chosen mode, as the company row holds it.
    QString shenase_yekta() const { return shenase_yekta_; }
    bool hasPrivateKey() const { return !privateKey_.isEmpty(); }

    // The seven addresses: the mode's API base followed by each request's path.
    struct Addresses {
        QString api_token, api_server_info, api_fiscal, api_sorat, api_est_shmeli, api_est_uid, api_est_rn;
    };
    const Addresses& addresses() const { return api_; }

    // The request templates, as the exchange window's memos show them (the user may edit them there).
    struct Templates {
        QString Memo_get_data, Memo_token_request, Memo_FISCAL_INFORMATION, Memo_packet,
            Memo_INQUIRY_BY_REFERENCE_NUMBER, Memo_INQUIRY_BY_UID, mem_shenase_check;
    };
    Templates templates;

    // What was sent and answered. Mem_Respons and Memosend only grow; Memo_error grows too,
    // except that an inquiry's error answer replaces it.
    enum class Log { Mem_Respons,
                     Memo_error,
                     Memosend };
    const QString& log(Log which) const;
    void setLog(Log which, const QString& text);
    // A session no window will show (a batch's) keeps no logs: over thousands of invoices they
    // would only grow. logChanged still tells of every change.
    void setLogsKept(bool on) { logsKept_ = on; }

    // Whether the result rows of jas_nat are what the window's lower pages should show.
    bool resultShown() const { return resultShown_; }

    // Configures the session for production (false) or sandbox (true) for the company of
    // `invoice`, or for `company`, read from the database (a missing one gives an empty
    // identity). A send or a signed inquiry of an invoice configures itself again from the
    // invoice when it makes its request.
    void configureForInvoice(qint64 invoice, bool sand);
    void configureForCompany(qint64 company, bool sand);
    static QString say_token_bearer(const QString& token);

    // An invoice's mode and its company's fiscal ids and keys (as stored: protected) of both
    // modes, read in one statement; all empty when the invoice or its company is missing.
    struct StoredIdentity {
        QString shenase, storedKey;
    };
    struct InvoiceCompany {
        bool found = false; // the invoice is there
        bool sand = false;
        QString label; // the invoice as a sentence names it (exchange::invoiceLabel)
        StoredIdentity production, sandbox;
        QVariant readTimer; // seconds; null when not set
    };

    // --- authority key, token and fiscal information ---
    void server_info();
    QString GET_SERVER_INFORMATION();
    void tokener();
    QString get_token();
    void say_shanese();
    void up_untixtime();
    // The preparation of every signed request: the four calls above in order.
    void prepare_signed_request();
    // The configured company's fiscal information; the answer's rows are shown.
    void inquireFiscalInformation();

    // --- invoice send ---
    // Sends the invoice, read by its id, to the enqueue endpoint, with its own company's
    // fiscal id and key and its own mode. The send is idempotent: the invoice is claimed and
    // its send record written with the unique id before the packet goes out, an earlier send
    // of unknown outcome is first inquired by its unique id, and a send whose outcome stays
    // unknown leaves its record so marked and tells the user that the invoice may already be
    // at the authority. On acceptance the record and the invoice get status 5 and the
    // reference number; an error answer is shown, removes the claim and leaves the invoice's
    // status as it was.
    // Outside a batch (no `held`) the accepted outcome is stored at once; in a batch the
    // outcome `held` holds is stored with this send's claim, and the accepted one is left for
    // the batch to hold (its claim ends when it is stored). The session never reads or moves
    // the main list: the caller refreshes its row from `row` (the header as the claim left it,
    // positioned before its row).
    struct Sent {
        std::optional<SendOutcome> accepted;
        QSqlQuery row;
    };
    Sent send(qint64 invoice, HeldOutcome* held = nullptr);
    // The document step: numbers the invoice, reads it and puts its document into Memo_data.
    void document(qint64 invoice);
    // The json button alone: the document step, its failure shown.
    void showDocument(qint64 invoice);
    // How long after a send the authority's "not found" for it, or for its enqueue, still
    // proves nothing (its inquiry can lag its queue), in minutes: the installation setting
    // settle_minutes of [authority], 30 when absent. setSettleMinutes sets it for the run.
    static int settleMinutes();
    static void setSettleMinutes(int minutes);
    // Whether the last send was accepted by the authority.
    bool lastSendAccepted() const { return lastSendAccepted_; }

    // Send state of the current send, overwritten by the next one.
    QString Memo_data; // the invoice document of the last document step
    QString factor_inno, factor_date, str_memo, str_body_normal, dataSignature;

    // Encrypts the normalised document; tests put a failing one here for the failure path.
    std::function<exchange::Result<exchange::EncryptedPayload>(const exchange::JsonValue&)> payloadEncryptor;

    // --- inquiries ---
    // By reference number and by unique id, signed for the company of the send record's
    // invoice (without a record, of `invoice`; with neither, as configured): with a send
    // record the answer is stored on it, without one its rows are shown in the result grid.
    // Whether the authority answered (an error answer is shown).
    bool inquireByReference(qint64 send, const QString& reference, qint64 invoice = 0);
    bool inquireByUid(qint64 send, const QString& uid, qint64 invoice = 0);
    // The national-id inquiry of `value`; the answer's rows are shown, and stored on `invoice`
    // when given. Its failures are shown as notices.
    void inquireNationalId(const QString& value, qint64 invoice = 0);

    // --- request transport ---
    enum class ApiKind { ServerInfo,
                         Token,
                         Signed,
                         EconomicCode };
    struct Exchange {
        bool ok = false; // a 2xx answer
        int status = 0;
        QString statusLine;
        QString text;         // the answer's body as received, UTF-8 decoded
        QString formatted;    // the body through SetFormat "JSON"
        bool retried = false; // sent again on a fresh connection after the kept one was found closed
    };
    // Posts `body` (trimmed) to `url` with the headers of its kind: the time stamp for the
    // token kinds, the bearer token for signed requests. A 2xx answer is added to Mem_Respons;
    // an error answer is returned for the caller to show. Transport failures throw, and so does
    // a 2xx answer that cannot be read or passes the size bound (the authority may have acted on it).
    Exchange post_api(ApiKind kind, const QString& url, const QString& body, const QString& timestamp = {},
                      const QString& token = {});
    // The send-log hook: what a request sends, added to Memosend.
    void IdLogDebug1Send(const QString& sent);

    // The result rows of the last result query.
    Dataset* jas_nat = nullptr;

signals:
    // The fiscal id, key, addresses, read time-out or send state changed.
    void changed();
    // Lines were added to a log, or (replaced) its whole text was set.
    void logChanged(ExchangeSession::Log which, bool replaced, const QString& added);
    // The result rows are to be shown.
    void resultReady();

private:
    void configure(bool sand, const InvoiceCompany& company);
    // Fiscal id, key (as stored) and read time-out for the mode, and the mode's addresses.
    void apply(bool sand, const QString& fiscal, const QString& storedKey, const QVariant& timer);
    // privateKey_ := the key the stored text holds, revealed once per session.
    void keepRevealed(const QString& storedKey);
    // The invoice a signed inquiry is about: the send record's, else `invoice`. Returns the
    // invoice's label; empty when the inquiry is of no known invoice.
    QString configureForInquiry(qint64 send, qint64 invoice);
    // The token cache row of the session's service and fiscal id, current when found.
    bool locateTokenRow() const;
    QString tokenRowValue(const QString& field) const;
    void setTokenRowValues(const QList<std::pair<QString, QString>>& values);
    // Signs the UTF-8 bytes of `text` with the held private key; throws with the failure's text.
    QString signText(const QString& text) const;
    // The same for the text of `parts` joined, which is never joined as text (a packet's is long).
    QString signText(std::initializer_list<QStringView> parts) const;
    // The fiscal id and key checks of the preparation, made before anything is sent.
    void requireIdentity();
    // `text` with every token of the cache replaced by the mask.
    QString masked(const QString& text) const;
    // Adds `text` as lines, as a memo's appendPlainText does.
    void addLines(Log which, const QString& text);
    // Whether a log text is kept or told to anyone; when not, the texts made only for the logs
    // are not made at all.
    bool logsWatched() const;
    // Whether the document texts of a send (Memo_data, str_memo) are for anyone: a window
    // hears the session, or its logs are watched. A batch's session sends without them.
    bool sendTextsWatched() const;
    void fillTemplates();
    void showResult();

    // Steps of the send (exchange_session_send.cpp).
    std::optional<exchange::InvoiceDocument> invoiceDocument(QString* failure);
    void normal();
    void encrypt_xor_aes();
    QString rsa_encrypt_chilkat(const exchange::SecretBytes& secretkey, const QString& pubKey);
    void settleEarlierSends(const QStringList& sends);
    // The document step's second half: the document of the numbered row as it stands.
    void takeDocument();
    // The token of the session's fiscal id is in the cache.
    bool tokenHeld() const;
    // The send in its steps, each ending the send by throwing when it fails.
    struct SendRun;
    class RunInFlight;
    // The claim check with the numbering, the token and earlier sends settled: the invoice's
    // company configured, its numbered row current.
    void claim(SendRun& run);
    // The numbering and the numbered row (after the claim check, when given), in a new transaction.
    std::vector<QSqlQuery> number(SendRun& run, const std::optional<dataset_sql::Statement>& claimCheck);
    // The document, its normalisation and the ids; the claim goes out with them.
    void build(SendRun& run);
    void sendClaim(SendRun& run);
    void takeBackClaim(SendRun& run);
    // The payload and the signed packet, trimmed.
    QString signAndEncrypt();
    void commitClaim(SendRun& run);
    // The packet posted once the claim is on disk; an answer other than the authority's own
    // refusal or acceptance throws as of unknown outcome.
    Exchange post(SendRun& run, const QString& packet);
    // The refusal or the acceptance stored; the acceptance returned.
    std::optional<SendOutcome> settle(SendRun& run, const Exchange& x);
    void setStatusToSend(const QString& failure);
    static int settleSeconds() { return settleMinutes() * 60; }
    // One signed inquiry (exchange_session_inquiry.cpp).
    bool signedInquiry(exchange::InquiryKind kind, const QString& invoice, const QString& memoText,
                       const QString& signedText, const QString& placeholder, const QString& value, qint64 send,
                       const QString& url, const QString& procedure);

    QString shenase_yekta_;
    QString inquiredValue_;
    QString serviceBase_; // the chosen mode's API base: the token cache keeps each service apart
    Addresses api_;
    QString logs_[3];
    bool logsKept_ = true;
    bool resultShown_ = false;

    QString documentFailure_; // why the document step gave no document
    // The document of the send, built once: Memo_data shows its text, and the signing text and
    // the payload are taken from its tree.
    std::optional<exchange::InvoiceDocument> document_;
    std::optional<InvoiceRecord> record_; // the invoice of the send or the document step
    std::optional<exchange::EncryptedPayload> payload_;
    QString sentUid_;                                       // the unique id the normalisation made for this send
    std::optional<std::pair<QString, QString>> pendingIds_; // its unique id and tax id, to store
    bool lastSendAccepted_ = false;
    // The send that runs: the normalisation sends its claim once it has made the ids, and a
    // failure takes the claim back before its packet leaves.
    SendRun* run_ = nullptr;

    exchange::SecretBytes privateKey_;
    struct RevealedKey {
        QString stored;
        exchange::SecretBytes pem;
    };
    std::vector<RevealedKey> revealed_;
    // The session's one network client: every request goes through it.
    QNetworkAccessManager* HTTP1 = nullptr;
};
