#pragma once
// The send records of one invoice and the commands on them that need no window: the inquiry of
// every record by reference number or by unique id, and the database's status decision. The
// inquiry batch runs them over a dataset of its own; the send-records window hands in the
// dataset it shows.
#include <QObject>
#include <memory>

class Dataset;
class ExchangeSession;

class SendRecords final : public QObject {
    Q_OBJECT
public:
    // Over `sends` when given (the caller keeps it), else over a dataset of its own.
    explicit SendRecords(Dataset* sends = nullptr, QObject* parent = nullptr);
    ~SendRecords() override;

    Dataset* sends() const { return sends_; }

    // The invoice every command acts on, its records not (re)loaded.
    qint64 invoiceId() const { return invoiceId_; }
    void setInvoice(qint64 invoice) { invoiceId_ = invoice; }
    // Makes `invoice` the invoice and loads its send records.
    void load(qint64 invoice);
    // The invoice's send records reloaded from the database.
    void reload();
    // Loads them when the dataset holds anything else (a shared dataset another window loaded
    // with another invoice's records meanwhile).
    void ensureLoaded();

    enum class By { ReferenceNumber,
                    UniqueId };
    // One inquiry per send record (by reference number only for records that have one), all on
    // the one exchange session of this service. A failure of one record is shown and the walk
    // goes on with the next.
    void inquireEach(By by);
    // The database decides the invoice's status from its sends and inquiries; its send records
    // are reloaded, unless the caller loads another invoice's next and reads none of them
    // before (Reload::No).
    enum class Reload { Yes,
                        No };
    void decideStatus(Reload again = Reload::Yes);

private:
    void inquire(By by, const QString& sendId, const QString& value);

    Dataset* sends_ = nullptr;
    qint64 invoiceId_ = 0;
    // Made at the first inquiry and kept, so its connection to the authority serves every
    // invoice of a batch.
    std::unique_ptr<ExchangeSession> session_;
};
