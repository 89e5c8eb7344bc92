#pragma once
// The data module: one instance, `dm`, created at start after the shared services object.
// It holds the datasets every window works on (invoice headers and lines, companies, the
// reference lists, validation findings, send records and the in-memory token cache), gives
// new rows their defaults, runs the derivation-tree procedure after every header save, keeps
// the main window's counters in step with the current invoice and guards invoices that may
// no longer be changed.
#include "foundation/dataset.h"

#include <QObject>

class Tdm final : public QObject {
    Q_OBJECT
public:
    explicit Tdm(QObject* parent = nullptr);
    ~Tdm() override;

    Dataset* tbl_page_header;
    Dataset* tbl_page_body;
    Dataset* tbl_sherkat;
    Dataset* tbl_status;
    Dataset* tbl_ins;
    Dataset* tbl_inp;
    Dataset* tbl_setm;
    Dataset* tbl_inty;
    Dataset* tbl_tob;
    Dataset* tbl_arz_codes;
    Dataset* tbl_vahed;
    Dataset* tbl_ft;
    Dataset* tbl_pmt_pay;
    Dataset* tbl_debugger;
    Dataset* tbl_header_sendes;
    Dataset* token; // in memory, one row per fiscal memory id

    // Set by a send while it runs, so that the send's own header edits pass the edit guard.
    bool alow = false;
    // The company whose invoices the main list shows; new invoices take it.
    QString sherkat_id;

    bool dev_key();
    void f_edit_del();
    // The same guard for the invoice with that id, whichever invoice is current.
    void f_edit_del(qint64 id);
    // The current invoice's company, lines and the invoice page's counters.
    void det_refresh();
    // While one lives, moving through the invoice list reads no lines or counters (a batch
    // that walks the list would pay two round trips a row for them): they are read once, for
    // the row then current, by the caller at the walk's end (refreshDeferredDetails).
    class DetailsDeferred {
    public:
        DetailsDeferred();
        ~DetailsDeferred();
        DetailsDeferred(const DetailsDeferred&) = delete;
        DetailsDeferred& operator=(const DetailsDeferred&) = delete;
    };
    // det_refresh, when a move was left without it.
    void refreshDeferredDetails();
    // The first step of det_refresh alone: the company of the current invoice becomes the
    // current company (none when it is missing).
    void followInvoiceCompany();
    void refresh_rec(Dataset& adata);
    // 1 production, 2 sandbox; "shenase", "pri_key" (decrypted, in memory only), "dash", "api".
    QString say_val(int typer, const QString& param);
    // What a request about an invoice needs of the invoice's own company, read from the
    // database when it is asked for (never from the row the company dataset shows): the fiscal
    // id and private key (decrypted, in memory only) of production (1) or sandbox (2), and the
    // read time-out in seconds (null when not set). All empty when there is no such company.
    struct CompanyApi {
        QString shenase;
        QString priKey;
        QVariant readTimer;
    };
    CompanyApi say_company(qint64 companyId, int typer);
    // The id of the companies list's current row; 0 when it has none.
    qint64 currentCompanyId() const;
    void del_requset();
    void set_log_tar_time();

    // A private key as the company table stores it: protected under the installation's key.
    static QString protectKey(const QString& pem);
    // The PEM text of a stored key; a legacy plain PEM value is returned as it stands.
    static QString revealKey(const QString& stored);

    // --- dataset events ---
    void tbl_page_headerBeforeEdit(Dataset& ds);
    void tbl_page_headerBeforePost(Dataset& ds);
    void tbl_page_headerAfterPost(Dataset& ds);
    void tbl_page_headerAfterScroll(Dataset& ds);
    void tbl_page_headerNewRecord(Dataset& ds);
    void tbl_page_bodyBeforeEdit(Dataset& ds);
    void tbl_page_bodyBeforeDelete(Dataset& ds);
    void tbl_page_bodyNewRecord(Dataset& ds);
    void tbl_sherkatBeforePost(Dataset& ds);

private:
    int detailsDeferred_ = 0;
    bool detailsStale_ = false;
    Dataset* make(const QString& name, const QString& sql);
    void defineFields();
    QString headerId() const;
};

extern Tdm* dm;
