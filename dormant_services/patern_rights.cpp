// Tpatern: the action log, row stamps, access rights, form captions, the user's role and
// the bar buttons a user may use.
#include "foundation/upatern.h"

#include "dormant_services/component_kind.h"
#include "dormant_services/rights_texts.h"
#include "dormant_services/statement_parts.h"
#include "foundation/core/errors.h"
#include "foundation/patern_texts.h"

#include <QAction>
#include <QHash>
#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace rights_texts;

namespace rights_texts {

// Returns the words that name an act inside a refusal message, with a blank on each side so they
// sit between the other message parts; an act not in the table, such as "close", gives an empty
// string.
QString refusalWords(const QString& act)
{
    static const QHash<QString, QString> words = {
        {u"show"_s, u" نمايش "_s},
        {u"ins"_s, u" درج "_s},
        {u"edit"_s, u" ويرايش "_s},
        {u"del"_s, u" حذف "_s},
        {u"rep_gen"_s, u" طراحي گزارش "_s},
        {u"rep"_s, u" گزارش "_s},
        {u"xls"_s, u" ارسال به اکسل "_s},
        {u"ext"_s, u" ساير عمليات "_s},
        {u"ext_p"_s, u" پيشرفته "_s},
        {u"ext_s"_s, u" مديريتي "_s},
    };
    return words.value(act);
}

// Gives the number that sp_sys_logger records for an act; any act not listed, such as "rep", gives
// -1, which logger passes on as a null.
int logCode(const QString& act)
{
    static const QHash<QString, int> codes = {
        {u"show"_s, 1},
        {u"close"_s, 2},
        {u"ins"_s, 3},
        {u"edit"_s, 4},
        {u"del"_s, 5},
    };
    return codes.value(act, -1);
}

} // namespace rights_texts

namespace statement_parts {

// Prepares an id for binding as a parameter: blanks are trimmed and an empty or all-blank text
// becomes a null variant, so " 12 " binds as "12" and " " binds as null.
QVariant boundId(const QString& v)
{
    const QString t = v.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// Names put into SQL text unbound must be plain identifiers, and a table may carry one prefix, as
// in "dbo.tbl_x". Anything like "a.b.c", "x y" or "1x" goes to raiser. A name that passes comes
// back unchanged.
QString plainName(Tpatern& p, const QString& name, bool table)
{
    static const QRegularExpression column(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    static const QRegularExpression tableName(u"^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"_s);
    if (!(table ? tableName : column).match(name).hasMatch())
        p.raiser(kBadName + u'"' + name + u'"');
    return name;
}

} // namespace statement_parts

using namespace statement_parts;

namespace {

// The name of the user signed in to this computer.
QString signedInUser()
{
    // Uses the effective user id; a missing entry or an empty name throws rather than logging an
    // empty user.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    throw RuntimeError(kNoSignedInUser);
}

} // namespace

// Nothing is logged for the developer or when alow is false. The bound values are the form id, the
// act code (null when unknown), the user id, the computer name, the signed-in user and the text.
void Tpatern::logger(const QString& aact, const QString& form_id, bool alow, const QString& sharh)
{
    if (is_debuger() || !alow)
        return;
    const int code = logCode(aact);
    const QString user = signedInUser();
    execsql(u"select sp_sys_logger(?,?,?,?,?,?)"_s, {boundId(form_id), code < 0 ? QVariant() : QVariant(code),
                                                     boundId(USER_ID), GetComputerNetName(), user, sharh});
}

void Tpatern::setuserevent(const QString& atable, const QString& auser, const QString& adate, const QString& atime,
                           const QString& aid, int id)
{
    // Every table and column name passes plainName before it enters the statement; the values bind
    // in order: user id, date, time, then the row's id.
    const QString sql = u"update "_s + plainName(*this, atable, true) + u" set "_s + plainName(*this, auser, false) +
                        u"=?,"_s + plainName(*this, adate, false) + u"=?,"_s + plainName(*this, atime, false) +
                        u"=? where "_s + plainName(*this, aid, false) + u"=?"_s;
    // The date and the time of one moment of the server, so a stamp taken at midnight
    // never pairs one day's date with the next day's time.
    Dataset q(QString{});
    q.setConnection(&con);
    activedataset(&q, u"select getdate() as srvdate  "_s);
    const QDateTime now = q.field(u"srvdate"_s).value().toDateTime();
    // The date goes through shstr and the time as HH:mm:ss, both taken from the single server
    // value now.
    execsql(sql, {boundId(USER_ID), shstr(now), now.time().toString(u"HH:mm:ss"_s), id});
}

bool Tpatern::acseser(const QString& aform, const QString& act)
{
    // Only a result of exactly 1 grants the act; a null from f_acseser becomes 0, and that or any
    // other number refuses.
    return datasetretunadad(u"SELECT isnull(dbo.f_acseser(?,?,?),0) as adad "_s, {aform, act, boundId(ROLE_ID)}) == 1;
}

void Tpatern::check_action(const QString& form_name, const QString& act)
{
    // The developer passes every check; otherwise the refusal names the act and the form's caption
    // in the user's language.
    if (is_debuger() || acseser(form_name, act))
        return;
    raiser(kNoRight + refusalWords(act) + kInForm + ref_form(form_name));
}

QString Tpatern::ref_form(const QString& aform)
{
    // An empty form name gives an empty caption without asking the database.
    if (aform.isEmpty())
        return {};
    return datasetretunstr(u"select dbo.f_lang_form_cap(?,?) as str "_s, {aform, boundId(LANG_ID)});
}

int Tpatern::id_role()
{
    // The names come from fields and are not bound, so plainName checks each one; the user id is
    // bound.
    const QString sql = u"select "_s + plainName(*this, frole_id, false) + u" as adad from "_s +
                        plainName(*this, trole, true) + u" where "_s + plainName(*this, fuid, false) + u"=?"_s;
    return int(datasetretunadad(sql, {boundId(USER_ID)}));
}

Dataset& Tpatern::vis()
{
    // The dataset is made once, on the first call, and kept; its SQL here is only a default, since
    // paint_but reloads it with the user's id.
    if (!vis_) {
        vis_ = std::make_unique<Dataset>(u"vis"_s, this);
        vis_->setConnection(&con);
        vis_->setReadOnly(true);
        FieldDef but = FieldDef::data(u"but"_s, FieldType::WideText, QString(), 202);
        but.required = true;
        but.readOnly = true;
        vis_->addField(but);
        vis_->setSql(u"select * from ft_pub_paint_but(15)"_s);
    }
    return *vis_;
}

void Tpatern::paint_but(QWidget* afrom)
{
    Dataset& v = vis();
    // Reloads the list for the current user on every call, so a change of user or of rights takes
    // effect.
    activedataset(&v, u"select * from ft_pub_paint_but(?)"_s, false, {boundId(USER_ID)});
    const bool developer = is_debuger();
    for (const component_kind::Component& c : component_kind::componentsOf(afrom)) {
        auto* button = qobject_cast<QAction*>(c.object.data());
        if (c.kind != u"TdxBarButton"_s || !button)
            continue;
        // Each bar button is first made visible, so one hidden for an earlier user shows again;
        // the developer sees them all, and only names beginning with "b_fm" are checked against
        // the list.
        button->setVisible(true);
        if (developer || !c.name.startsWith(u"b_fm"_s))
            continue;
        // A listed name that begins with the button's name lets it show; letter case counts.
        button->setVisible(v.locate(u"but"_s, c.name, Dataset::LocateOption::PartialKey));
    }
}
