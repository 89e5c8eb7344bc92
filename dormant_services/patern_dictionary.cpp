// Tpatern: the translation dictionary of the forms' texts and the language's characters.
#include "foundation/upatern.h"

#include "dormant_services/component_kind.h"
#include "dormant_services/lang_row.h"
#include "dormant_services/statement_parts.h"

using namespace Qt::StringLiterals;
using statement_parts::boundId;

namespace {

bool baseLanguage(const QString& lang)
{
    // Language "1" is the base; the translation methods do nothing for it.
    return lang == u"1"_s;
}

} // namespace

Dataset& Tpatern::tbl_lang()
{
    // Built on the first call and owned through tbl_lang_; each later call returns the same
    // dataset. Its SQL is set here, but it is not opened.
    if (!tbl_lang_) {
        tbl_lang_ = std::make_unique<Dataset>(u"tbl_lang"_s, this);
        tbl_lang_->setConnection(&con);
        FieldDef id = FieldDef::data(u"id"_s, FieldType::Integer);
        id.readOnly = true;
        tbl_lang_->addFields({
            id,
            FieldDef::data(u"lang_name"_s, FieldType::WideText, u"نام زبان"_s, 300),
            FieldDef::data(u"cx_locale"_s, FieldType::Integer),
            FieldDef::data(u"rep_gen"_s, FieldType::WideText, QString(), 200),
            FieldDef::data(u"dateshamsi"_s, FieldType::Boolean),
            FieldDef::data(u"lang_chars"_s, FieldType::WideText, QString(), 500),
            FieldDef::data(u"use_lang_chars"_s, FieldType::Boolean),
            FieldDef::data(u"rastbechap"_s, FieldType::Boolean),
        });
        tbl_lang_->setSql(u"select * from tbl_lng_lang"_s);
    }
    return *tbl_lang_;
}

bool lang_row::dateshamsi(Tpatern& p)
{
    Dataset& lang = p.tbl_lang();
    // False unless the table is open, has rows, stands on a row and holds a true "dateshamsi".
    return lang.active() && !lang.isEmpty() && lang.recNo() >= 0 && lang.hasField(u"dateshamsi"_s) &&
           lang.field(u"dateshamsi"_s).asBoolean();
}

void Tpatern::lang_trans(QWidget* aform, const QString& form_id)
{
    if (baseLanguage(LANG_ID))
        return;
    // The form id is kept for adder, which must run after this assignment.
    formId_ = form_id;
    const QVariantList keys = {boundId(LANG_ID), boundId(form_id)};
    // Every stored row of this form is first marked 0 before the components are written again.
    execsql(u"update   tbl_lang_forms   set passer=0   where lang_id=? AND form_id=?"_s, keys);
    for (const component_kind::Component& c : component_kind::componentsOf(aform)) {
        QString text;
        if (component_kind::textOf(c, &text))
            adder(c.name, text, c.kind);
    }
    // Rows of components no longer on the form go; a walk that failed never gets here.
    execsql(u"delete from tbl_lang_forms where lang_id=? AND form_id=? and passer=0"_s, keys);
}

void Tpatern::adder(const QString& an, const QString& av, const QString& avc)
{
    // Uses formId_ from the last lang_trans call, not a form id of its own.
    execsql(u"select sp_lang_form_dict_add(?,?,?,?,?)"_s, {boundId(LANG_ID), boundId(formId_), an, av, avc});
}

void Tpatern::lang_trans_loder(QWidget* aform, Dataset* adata)
{
    if (baseLanguage(LANG_ID))
        return;
    // adata is opened with an empty command text and must not be null.
    activedataset(adata, QString());
    for (const component_kind::Component& c : component_kind::componentsOf(aform)) {
        QString old;
        if (!component_kind::textOf(c, &old))
            continue;
        // Names are matched without regard to case; a component with no row keeps its text.
        if (adata->locate(u"tname"_s, c.name, Dataset::LocateOption::CaseInsensitive))
            component_kind::setTextOf(c, adata->field(u"trans"_s).asString());
    }
}

QString Tpatern::lang_str(const QString& v)
{
    Dataset& lang = tbl_lang();
    // The text comes back unchanged when empty, when the language table is closed or has no
    // current row, or when use_lang_chars is off.
    if (v.isEmpty() || !lang.active() || lang.recNo() < 0 || !lang.field(u"use_lang_chars"_s).asBoolean())
        return v;
    const QString chars = lang.field(u"lang_chars"_s).asString();
    QString out;
    for (QChar c : v)
        if (chars.contains(c) || c == u' ' || c == u'\r')
            out += c;
    return out;
}
