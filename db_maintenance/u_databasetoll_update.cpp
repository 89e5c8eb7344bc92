// Tfm_database_tool: the version update of the maker's shared system database and of the
// ticked company databases, from the numbered update files in scripts/ beside the program.
#include "db_maintenance/db_files.h"
#include "db_maintenance/dbtool_texts.h"
#include "db_maintenance/maintenance_procs.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/core/text_rules.h"
#include "foundation/upatern.h"
#include "ui_u_databasetoll.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;
using namespace dbtool_texts;

namespace {

struct UpdateStep {
    const char16_t* log;
    const char16_t* file;
    bool reported; // run on a connection of its own with its report (the osql road)
};

// Two names carry no leading zeros: "4_extra.sql" and "11_ver.sql". A missing file is skipped.
constexpr UpdateStep kSteps[] = {
    {u" حذف آبجکت ها ", u"001_dell_objects.sql", false},
    {u" تغييرات جداول  ", u"002_table.sql", false},
    {u" تغييرات فيلدها  ", u"003_fielder.sql", false},
    {u"کدهاي اضافه ", u"4_extra.sql", true},
    {u"ساختن کليد ها  ", u"005_primarykey.sql", false},
    {u"ساختن ايندکس ها  ", u"006_index.sql", false},
    {u"ساختن ارتباط جداول ", u"007_relation.sql", false},
    {u"ساختن شرط جداول  ", u"008_check.sql", false},
    {u"ساختن تمام آبجکتها  ", u"009_all.sql", false},
    {u"بررسي فرمها  ", u"010_forms.sql", false},
    {u" تایید نسخه دیتابیس ", u"11_ver.sql", false},
};

} // namespace

void Tfm_database_tool::b_up_verClick()
{
    chekcon();
    selecter(false);
    patern->checkermsg(kUpdateAsk);
    add_inf(kSeparator, false);
    add_inf(kUpdatingShared, false);
    patern->runsql_ref(ui->e_server->text(), port(), kSharedDatabase, ui->e_name->text(), ui->e_pass->text(),
                       scriptsDir() + u"kolvar_sys_objs.sql"_s, Tpatern::tempdir() + u"rep_kolvar_sys.txt"_s, true);
    add_inf(kSharedUpdated, false);
    walkSelected([this](const QString& name) { updater(name); });
    connectTo(conref, QString());
    add_inf(kOptimisingShared, false);
    // The log optimisation and the repair are given no database here, so they have nothing
    // to work on: the per-database commands of the first page do that work.
    add_inf(kUpdateEnd, false);
}

void Tfm_database_tool::updater(const QString& dba)
{
    add_inf(kSeparator, false);
    const QString name = text::trim(dba);
    if (!name.startsWith(kCompanyPrefix) || name == kSharedDatabase)
        return;
    chekcon();
    connectTo(conref, name);
    // What the update makes is the database owner's, whichever login the tool runs as.
    db_files::actAsOwner(*patern, conref);
    add_inf(kUpdateStart + name, false);
    const QString dir = scriptsDir();
    for (const UpdateStep& s : kSteps) {
        add_inf(QString::fromUtf16(s.log), false);
        const QString file = dir + QString::fromUtf16(s.file);
        if (s.reported)
            patern->runsql_ref(ui->e_server->text(), port(), name, ui->e_name->text(), ui->e_pass->text(), file,
                               Tpatern::tempdir() + u"rep_extra.txt"_s, true);
        else
            patern->runsql(conref, file);
    }
    add_inf(kAfterScript, false);
    maintenance_procs::sp_sys_after_script(*patern, conref);
    add_inf(kUpdateFinished + name, false);
}
