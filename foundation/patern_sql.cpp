// Tpatern: SQL access over the program's connection and the date-range conditions.
#include "foundation/upatern.h"

#include "foundation/core/errors.h"
#include "foundation/core/solar_hijri.h"
#include "foundation/core/text_rules.h"
#include "foundation/dataset_sql.h"
#include "foundation/patern_texts.h"
#include "foundation/sh_date_edit.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace patern_texts;

void Tpatern::sqlFailure(const QString& shown, const QString& described)
{
    raiser(is_debuger() ? shown + kCR + described : shown);
    // A failure never passes as success, even if its text came out blank.
    throw SilentAbort();
}

void Tpatern::activedataset(Dataset* dataset, const QString& cmt, bool if_active, const QVariantList& params)
{
    if (!dataset || (if_active && !dataset->active()))
        return;
    if (Connection* c = dataset->connection(); c && !dataset->inMemory())
        c->ensureOpen(); // a failure here is the run time's message
    // The views hear of the close and the open as one change: a grid lays itself out once.
    dataset->holdViews();
    const auto viewsBack = qScopeGuard([dataset] { dataset->releaseViews(); });
    dataset->close();
    if (!cmt.isEmpty()) {
        dataset->setSql(cmt, params);
        last_cmd_sql = cmt;
    }
    try {
        dataset->open();
    } catch (const RuntimeError& e) {
        last_eror_sql = dataset->objectName() + kCR + kSqlQuery + kCR + cmt;
        sqlFailure(e.message(), last_eror_sql);
    }
}

void Tpatern::execsql(const QString& cmt, const QVariantList& params)
{
    last_cmd_sql = cmt;
    QString error;
    try {
        dataset_sql::runQuery(&con, cmt, params, QString());
    } catch (const RuntimeError& e) {
        error = e.message();
    }
    if (error.isEmpty())
        return;
    last_eror_sql = kSqlExec + kCR + cmt + kCR;
    if (is_debuger())
        sqlFailure(error, last_eror_sql);
    sqlFailure(error + kCR, last_eror_sql);
}

QVariant Tpatern::singleValue(const QString& cmt, const QVariantList& params, const QString& column)
{
    Dataset q(QString{});
    q.setConnection(&con);
    activedataset(&q, cmt, false, params);
    const Field f = q.field(column);
    return q.isEmpty() ? QVariant() : f.value();
}

QString Tpatern::datasetretunstr(const QString& cmt, const QVariantList& params)
{
    const QVariant v = singleValue(cmt, params, u"str"_s);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

qint64 Tpatern::datasetretunadad(const QString& cmt, const QVariantList& params)
{
    const QVariant v = singleValue(cmt, params, u"adad"_s);
    bool ok = false;
    const qint64 n = v.isValid() && !v.isNull() ? v.toString().toLongLong(&ok) : 0;
    if (!ok)
        throw RuntimeError(u"'%1' is not a valid integer value"_s.arg(v.toString()));
    return n;
}

QString Tpatern::isnull(const QString& v, const QString& kh)
{
    const QString t = text::trim(v);
    return t.isEmpty() ? kh : t;
}

void Tpatern::datasetpost(Dataset& adataset)
{
    if (!adataset.active() || !adataset.editing())
        return;
    checkreadonly(adataset);
    adataset.post();
}

QString Tpatern::serverdate()
{
    if (holdDate_ && !heldDate_.isEmpty())
        return heldDate_;
    Dataset q(QString{});
    q.setConnection(&con);
    activedataset(&q, u"select getdate() as srvdate  "_s);
    const QString date = shstr(q.field(u"srvdate"_s).value().toDateTime());
    if (holdDate_)
        heldDate_ = date;
    return date;
}

void Tpatern::holdServerDate(bool on)
{
    holdDate_ = on;
    heldDate_.clear();
}

QString Tpatern::shstr(const QDateTime& tarikh)
{
    return solar_hijri::format(tarikh.date());
}

QString Tpatern::say_rangedate_str(const QString& af, const QString& az, const QString& ta, const QString& param)
{
    if (az.compare(ta) > 0)
        return {};
    return param + u" ("_s + af + u" >="_s + text::sqlQuoted(az) + u" and "_s + af + u"<="_s + text::sqlQuoted(ta) +
           u")"_s;
}

QString Tpatern::say_rangedate_controls(const QString& af, ShDateEdit* eaz, ShDateEdit* eta, const QString& param)
{
    // A date that is no date would turn into an empty bound and drop the condition: the
    // editor keeps its last valid date and the command ends with the reason.
    for (ShDateEdit* e : {eaz, eta})
        raiser(e->keepValid());
    return say_rangedate_str(af, solar_hijri::format(eaz->date()), solar_hijri::format(eta->date()), param);
}
