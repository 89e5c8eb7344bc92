/*
 * Stores a held send acceptance through the database's sp_send_accepted call, either when a newer
 * acceptance replaces it or when it is flushed.
 */
#include "tax_exchange/held_outcome.h"

#include "foundation/core/errors.h"
#include "foundation/core/sql_call.h"
#include "foundation/upatern.h"

#include <utility>

using namespace Qt::StringLiterals;

const QString kSendMaybeSent =
    u"نتیجه ارسال روشن نیست و ممکن است این برگه در سامانه ثبت شده باشد؛ ارسال بعدی نخست شناسه ارسال آن را استعلام می کند\r"_s;

dataset_sql::Statement SendOutcome::statement() const
{
    // The four parameters go in this order: invoice, send record, unique id, reference number.
    return {sql_call::proc(u"sp_send_accepted"_s, 4), {invoice, send, u_id, referenceNumber}};
}

HeldOutcome::~HeldOutcome()
{
    try {
        flush();
    } catch (...) {
        // The send stays marked unknown: the next send of its invoice inquires it.
    }
}

void HeldOutcome::hold(const SendOutcome& outcome)
{
    // The new acceptance takes the slot, and the one it displaces is stored at once so that none
    // is dropped.
    const std::optional<SendOutcome> earlier = std::exchange(outcome_, outcome);
    if (earlier)
        store(*earlier);
}

void HeldOutcome::flush()
{
    if (!outcome_)
        return;
    const SendOutcome o = *outcome_;
    // The slot is cleared before storing, so a throwing store is not tried again by the
    // destructor.
    outcome_.reset();
    store(o);
}

void HeldOutcome::store(const SendOutcome& o)
{
    const dataset_sql::Statement s = o.statement();
    try {
        patern->execsql(s.sql, s.params);
    } catch (...) {
        // Any failure is rethrown with the maybe-sent notice in front of its own text.
        throw RuntimeError(kSendMaybeSent + failureText(std::current_exception()));
    }
}
