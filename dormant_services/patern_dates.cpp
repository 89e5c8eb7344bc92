// Tpatern: Solar Hijri date texts, the server's clock and the database's time and range checks.
#include "foundation/upatern.h"

#include "dormant_services/lang_row.h"
#include "foundation/core/errors.h"
#include "foundation/core/solar_hijri.h"
#include "foundation/core/sql_call.h"
#include "foundation/patern_texts.h"
#include "foundation/sh_date_edit.h"

#include <QRegularExpression>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kInvalidTarikh = QStringLiteral("تاريخ نامعتبر");
const QString kInvalidMinutes = QStringLiteral("تعداد دقيقه نامعتبر است");

// The Solar Hijri text of a day, refusing a day the calendar cannot write.
QString shText(const QDate& d)
{
    const QString t = Tpatern::shstr(d.startOfDay());
    if (t.isEmpty())
        throw RuntimeError(u"'%1' is not a valid date"_s.arg(d.toString(Qt::ISODate)));
    return t;
}

// The minutes as a whole number in decimal digits, so that they cannot change the statement.
std::optional<int> wholeMinutes(const QString& amin)
{
    static const QRegularExpression digits(u"^-?[0-9]+$"_s);
    if (!digits.match(amin).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = amin.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString shiftTime(Tpatern& p, const QString& azaman, const QString& sign, const QString& amin)
{
    const std::optional<int> minutes = wholeMinutes(amin);
    if (!minutes) {
        p.raiser(kInvalidMinutes + patern_texts::kCR + amin);
        return {};
    }
    return p.datasetretunstr(u"select dbo.f_pub_timechange(?, ?, ?) as str"_s, {azaman, sign, *minutes});
}

} // namespace

void Tpatern::tarikhchecker(const QString& tar)
{
    if (tar.isEmpty() || solar_hijri::parse(tar).isValid())
        return;
    raiser(kInvalidTarikh + patern_texts::kCR + tar);
}

QDate Tpatern::strdate(const QString& tarikh)
{
    const QDate d = solar_hijri::parse(tarikh);
    if (!d.isValid())
        throw RuntimeError(u"'%1' is not a valid date"_s.arg(tarikh));
    return d;
}

void Tpatern::datepicker_val(ShDateEdit* adate, const QString& VAL)
{
    const QDate d = strdate(VAL);
    if (adate)
        adate->setDate(d);
}

QString Tpatern::datemiladi(const QString& sh) const
{
    const QDate d = solar_hijri::parse(sh);
    if (!d.isValid())
        return {};
    const QChar sep = formats.set && !formats.dateSeparator.isNull() ? formats.dateSeparator : QChar(u'/');
    return d.toString(u"yyyy/MM/dd"_s).replace(u'/', sep);
}

QString Tpatern::lang_date(const QString& sh) const
{
    // The language row is read, never changed; its query is made on first use.
    return lang_row::dateshamsi(const_cast<Tpatern&>(*this)) ? sh : datemiladi(sh);
}

QString Tpatern::dateader(const QString& tarikh, int ader)
{
    return shText(strdate(tarikh).addDays(ader));
}

QString Tpatern::mahader(const QString& tarikh, int add)
{
    const solar_hijri::Date s = solar_hijri::fromGregorian(strdate(tarikh));
    const qint64 months = qint64(s.year) * 12 + (s.month - 1) + add;
    // Floor division: the months before year 1 must not round towards it.
    const qint64 year = months >= 0 ? months / 12 : (months - 11) / 12;
    const int month = int(months - year * 12) + 1;
    if (year < 1 || year > 9999)
        throw RuntimeError(u"'%1' is not a valid date"_s.arg(tarikh));
    // The day is kept, or the month's last day when the month is shorter.
    const int day = qMin(s.day, solar_hijri::daysInMonth(int(year), month));
    return shText(solar_hijri::toGregorian(int(year), month, day));
}

QString Tpatern::correctdate(const QString& tar)
{
    return tar.mid(0, 4) + u'/' + tar.mid(4, 2) + u'/' + tar.mid(6, 2);
}

QString Tpatern::servertime()
{
    const QVariant v = singleValue(u"select to_char(getdate(), 'HH24:MI:SS') as srvtime"_s, {}, u"srvtime"_s);
    return v.toString();
}

QString Tpatern::timeader(const QString& azaman, const QString& amin)
{
    return shiftTime(*this, azaman.isEmpty() ? servertime() : azaman, u"+"_s, amin.isEmpty() ? u"1"_s : amin);
}

QString Tpatern::timeincer(const QString& azaman, const QString& amin)
{
    return shiftTime(*this, azaman, u"-"_s, amin);
}

void Tpatern::scope_checker(const QString& az_d, const QString& ta_d, const QString& az_t, const QString& ta_t)
{
    // The procedure refuses a range by raising an error, which ends the command with its message.
    execsql(sql_call::proc(u"datetime_scope_checheker"_s, 4), {az_d, ta_d, az_t, ta_t});
}
