#include "tax_exchange/send_records.h"

#include "foundation/core/errors.h"
#include "foundation/core/sql_call.h"
#include "foundation/dataset.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"
#include "tax_exchange/exchange_session.h"
#include "tax_exchange/exchange_texts.h"

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using namespace patern_texts;
using exchange_texts::kServerError;

namespace {
const QString kSendsOf = u"select * from tbl_header_sendes where  header_id=?"_s;
} // namespace

SendRecords::SendRecords(Dataset* sends, QObject* parent) : QObject(parent), sends_(sends)
{
    if (!sends_) {
        sends_ = new Dataset(u"send_records"_s, this);
        sends_->setConnection(&patern->con);
        sends_->setSql(kSendsOf);
    }
    // Send records are written by the database only.
    sends_->setReadOnly(true);
}

SendRecords::~SendRecords() = default;

void SendRecords::load(qint64 invoice)
{
    invoiceId_ = invoice;
    reload();
}

void SendRecords::reload()
{
    patern->activedataset(sends_, kSendsOf, false, {invoiceId_});
}

void SendRecords::ensureLoaded()
{
    bool own = sends_->active();
    const int f = own ? sends_->fieldIndex(u"header_id"_s) : -1;
    for (int r = 0; own && r < sends_->recordCount(); ++r)
        own = sends_->valueAt(r, f).toLongLong() == invoiceId_;
    if (!own)
        reload();
}

void SendRecords::inquireEach(By by)
{
    ensureLoaded();
    if (sends_->isEmpty())
        return;
    // The records as they stand now: an inquiry processes events, and a window may reload a
    // shared dataset meanwhile.
    const int idField = sends_->fieldIndex(u"id"_s);
    const int valueField = sends_->fieldIndex(by == By::ReferenceNumber ? u"ref_id"_s : u"u_id"_s);
    std::vector<std::pair<QString, QString>> records;
    for (int r = 0; r < sends_->recordCount(); ++r)
        records.emplace_back(sends_->valueAt(r, idField).toString(), sends_->valueAt(r, valueField).toString());
    for (const auto& [sendId, value] : records)
        if (by == By::UniqueId || !value.isEmpty())
            inquire(by, sendId, value);
}

void SendRecords::inquire(By by, const QString& sendId, const QString& value)
{
    if (!session_) {
        // Nobody shows this session's exchange logs.
        session_ = std::make_unique<ExchangeSession>();
        session_->setLogsKept(false);
    }
    ExchangeSession& sys = *session_;
    try {
        // The inquiry reads the mode and company of the record's invoice itself, when it is
        // made; a mode read here before it would only be read again.
        const qint64 send = sendId.toLongLong();
        if (by == By::ReferenceNumber)
            sys.inquireByReference(send, value, invoiceId_);
        else
            sys.inquireByUid(send, value, invoiceId_);
    } catch (...) {
        patern->traybaloon(kServerError + kCR + failureText(std::current_exception()), kAttention);
    }
}

void SendRecords::decideStatus(Reload again)
{
    patern->execsql(sql_call::proc(u"sp_set_status"_s, 1), {invoiceId_});
    if (again == Reload::Yes)
        reload();
}
