// The exchange session: its state, its network client and the texts of what it sent and was
// answered. Configuration lives in u_sys.cpp beside the window; the token cache in
// exchange_session_token.cpp, the send in exchange_session_send.cpp, the inquiries in
// exchange_session_inquiry.cpp and the request helper in exchange_session_request.cpp.
#include "tax_exchange/exchange_session.h"

#include "foundation/dataset.h"
#include "foundation/u_dm.h"
#include "foundation/upatern.h"
#include "tax_exchange/core/request_templates.h"
#include "tax_exchange/request_transport.h"

#include <QMetaMethod>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;
namespace tmpl = exchange::request_template;

ExchangeSession::ExchangeSession(QObject* parent) : QObject(parent)
{
    HTTP1 = new QNetworkAccessManager(this);

    // Dereferences patern, so it must be set before any session is built.
    jas_nat = new Dataset(u"jas_nat"_s, this);
    jas_nat->setConnection(&patern->con);
    jas_nat->addField(FieldDef::data(u"id"_s, FieldType::Integer));
    jas_nat->addField(FieldDef::data(u"sath"_s, FieldType::Integer, u"سطح"_s));
    jas_nat->addField(FieldDef::data(u"side_param"_s, FieldType::WideText, u"پارامتر"_s));
    jas_nat->addField(FieldDef::data(u"side_val"_s, FieldType::WideText, u"مقدار"_s));
    jas_nat->addField(FieldDef::data(u"masir"_s, FieldType::WideText, u"مسیر"_s));
    // Hides columns by position: 0 and 4 are id and masir only because of the order of the
    // addField calls above.
    jas_nat->fieldDef(0).visible = false;
    jas_nat->fieldDef(4).visible = false;

    // fillTemplates assigns every template, so calling it again would discard edits the user made
    // in the memos.
    fillTemplates();
}

ExchangeSession::~ExchangeSession() = default;

void ExchangeSession::fillTemplates()
{
    templates.Memo_get_data = tmpl::forMemo(tmpl::get_server_information());
    templates.Memo_token_request = tmpl::forMemo(tmpl::get_token());
    templates.Memo_FISCAL_INFORMATION = tmpl::forMemo(tmpl::get_fiscal_information());
    templates.Memo_packet = tmpl::forMemo(tmpl::invoice_packet());
    templates.Memo_INQUIRY_BY_REFERENCE_NUMBER = tmpl::forMemo(tmpl::inquiry_by_reference_number());
    templates.Memo_INQUIRY_BY_UID = tmpl::forMemo(tmpl::inquiry_by_uid());
    templates.mem_shenase_check = tmpl::forMemo(tmpl::economic_code());
}

QString ExchangeSession::say_token_bearer(const QString& token)
{
    return u"Bearer "_s + token;
}

const QString& ExchangeSession::log(Log which) const
{
    return logs_[int(which)];
}

void ExchangeSession::setLog(Log which, const QString& text)
{
    // When logs are not kept, the text is still sent in logChanged (replaced true) but not stored.
    if (logsKept_)
        logs_[int(which)] = text;
    emit logChanged(which, true, text);
}

bool ExchangeSession::logsWatched() const
{
    return logsKept_ || isSignalConnected(QMetaMethod::fromSignal(&ExchangeSession::logChanged));
}

bool ExchangeSession::sendTextsWatched() const
{
    return logsWatched() || isSignalConnected(QMetaMethod::fromSignal(&ExchangeSession::changed));
}

void ExchangeSession::addLines(Log which, const QString& text)
{
    // Skips the line-ending work when neither a kept log nor a listener would see the text.
    if (!logsWatched())
        return;
    QString lines = text;
    // CRLF is replaced first so that it becomes one line break rather than two.
    lines.replace(u"\r\n"_s, u"\n"_s);
    lines.replace(u'\r', u'\n');
    if (logsKept_) {
        QString& log = logs_[int(which)];
        // A newline separates the added lines from earlier text, as a memo's appendPlainText
        // starts a new line.
        if (!log.isEmpty())
            log += u'\n';
        log += lines;
    }
    emit logChanged(which, false, lines);
}

void ExchangeSession::showResult()
{
    resultShown_ = true;
    emit resultReady();
}

QString ExchangeSession::masked(const QString& text) const
{
    QString out = text;
    // Masks the token of every cached row, not only the session's own.
    Dataset& cache = *dm->token;
    const int f = cache.fieldIndex(u"token"_s);
    for (int r = 0; r < cache.recordCount(); ++r) {
        const QString token = cache.valueAt(r, f).toString();
        // Skipping values shorter than four characters keeps an empty or very short cached value
        // from masking unrelated text.
        if (token.size() >= 4)
            out.replace(token, secretMask());
    }
    return out;
}
