// Tpatern: the short messages received, sent and delivered, recorded in the database.
#include "dormant_services/device_texts.h"
#include "foundation/core/text_rules.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"

using namespace Qt::StringLiterals;

namespace {

// Direction of a message in sp_sms_add.
constexpr int kReceived = 1;
constexpr int kSent = 2;

void addSms(Tpatern& p, const QString& shomare, const QString& text, qint64 dev, int direction,
            const QString& ref)
{
    // Every value is bound, so a quote in the number, the text or the reference is stored as it is.
    p.execsql(u"select sp_sms_add(?, ?, ?, ?, ?, ?)"_s,
              {shomare, text::trim(text), dev, direction, Tpatern::isnull(p.USER_ID, u"0"_s).toLongLong(), ref});
}

} // namespace

void Tpatern::sms_resive(const QString& shomare, const QString& text, qint64 dev, const QString& ref)
{
    addSms(*this, shomare, text, dev, kReceived, ref);
    traybaloon(device_texts::kSmsReceived, patern_texts::kAttention);
}

void Tpatern::sms_send(const QString& shomare, const QString& text, qint64 dev, const QString& ref)
{
    addSms(*this, shomare, text, dev, kSent, ref);
    traybaloon(device_texts::kSmsSent, patern_texts::kAttention);
}

void Tpatern::sms_delivery(qint64 dev, const QString& ref_id)
{
    if (ref_id.isEmpty())
        return;
    execsql(u"update tbl_pub_payamkotah set deliverd = 1 where device_id = ? and ref = ?"_s, {dev, ref_id});
    traybaloon(device_texts::kSmsDelivered, patern_texts::kAttention);
}
