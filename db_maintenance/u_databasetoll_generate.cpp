// Tfm_database_tool: the update files written from a model database's catalog: the drop
// script, then one numbered file per kind of object, and the version, which is also set in
// the model itself.
#include "db_maintenance/dbfiles_texts.h"
#include "db_maintenance/schema_scripts.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/core/errors.h"
#include "foundation/core/text_rules.h"
#include "foundation/dataset_sql.h"
#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"
#include "foundation/upatern.h"
#include "ui_u_databasetoll.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;
using namespace dbfiles_texts;
using patern_texts::kCR;

namespace {

// One update file: the line written to the log, the file's name in the folder, and the catalog
// query whose rows become its statements.
struct GeneratedFile {
    const char16_t* log;
    const char16_t* file;
    QString (*query)();
};

// Numbered 002 to 010 so they fall between 001_dell_objects.sql and 011_ver.sql; the number 004 is
// not used.
constexpr GeneratedFile kFiles[] = {
    {u"sc تغييرات جداول  ", u"002_table.sql", schema_scripts::tables},
    {u"sc تغييرات فيلدها  ", u"003_fielder.sql", schema_scripts::columns},
    {u"sc  ساختن کليد ها  ", u"005_primarykey.sql", schema_scripts::keys},
    {u"sc ساختن ايندکس ها  ", u"006_index.sql", schema_scripts::indexes},
    {u"sc ساختن ارتباط جداول ", u"007_relation.sql", schema_scripts::foreignKeys},
    {u"sc ساختن شرط جداول  ", u"008_check.sql", schema_scripts::checks},
    {u"sc ساختن تمام آبجکتها  ", u"009_all.sql", schema_scripts::objects},
    {u"sc بررسي فرمها  ", u"010_forms.sql", schema_scripts::forms},
};

// Writes through QSaveFile, so the file is replaced only on commit; any failure throws with the
// path and the reason.
void writeText(const QString& file, const QString& text)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw RuntimeError(service_texts::kFileNotWritten + file + kCR + f.errorString());
}

// Reads the whole file as UTF-8, and throws when the file cannot be opened.
QString readText(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw RuntimeError(service_texts::kFileNotRead + file + kCR + f.errorString());
    return QString::fromUtf8(f.readAll());
}

} // namespace

void Tfm_database_tool::bscClick()
{
    chekcon();
    selecter(true);
    // A blank folder box is filled by bsetClick, which also moves the cursor, so d is read only
    // after it.
    if (text::isBlank(ui->f_path->text()))
        bsetClick();
    const QString d = currentName();
    // Starts the run with an empty log.
    add_inf(QString(), true);
    // The generator reads the port from the server field alone ("name,port"), never from
    // the port field.
    connectTo(conref, d, 5432);
    patern->checkermsg(kGenerateAsk + d + u"  "_s + kCR + ui->f_path->text() + kCR + programVersion());
    const QString folder = ui->f_path->text() + u'/';

    // Every name the catalog gives comes out with its schema.
    patern->execsqlcon(conref, u"select pg_catalog.set_config('search_path', '', false)"_s);
    add_inf(kGenDropObjects, false);
    writeText(folder + u"001_dell_objects.sql"_s, schema_scripts::dropObjects());
    // to_regclass yields null instead of an error for a missing table, so the test works on models
    // without dbo.tbl_forms.
    const bool hasForms =
        patern->datasetretunadad_ex(conref, u"select (to_regclass('dbo.tbl_forms') is not null)::int as adad"_s) == 1;
    for (const GeneratedFile& g : kFiles) {
        add_inf(QString::fromUtf16(g.log), false);
        // Without the forms table, the forms entry gets a query that returns no rows, and its file
        // is still generated from that empty result.
        const bool run = g.query != schema_scripts::forms || hasForms;
        patern->db_sc_generate(conref, run ? g.query() : u"select null::text as sc where false"_s,
                               folder + QString::fromUtf16(g.file), true);
    }

    // The version script is built in the temp folder, its placeholders are filled in, and it is
    // then generated into 011_ver.sql.
    const QString versql = Tpatern::tempdir() + u"versql.txt"_s;
    writeText(versql, schema_scripts::version());
    // tcompany and up_field stay set on patern after this command ends.
    patern->tcompany = u"tbl_pub_options"_s;
    patern->up_field = u"ver"_s;
    patern->replace_text_in_file(versql, u"@tcompany"_s, patern->tcompany);
    // @tcompany becomes the bare table name, while @tvcompany, @ver and @valer become quoted
    // literals.
    patern->replace_text_in_file(versql, u"@tvcompany"_s, text::sqlQuoted(patern->tcompany));
    patern->replace_text_in_file(versql, u"@ver"_s, text::sqlQuoted(patern->up_field));
    patern->replace_text_in_file(versql, u"@valer"_s, text::sqlQuoted(programVersion()));
    add_inf(kGenVersion, false);
    const QString verFile = folder + u"011_ver.sql"_s;
    patern->db_sc_generate(conref, readText(versql), verFile, false);
    // search_path goes back to dbo, public before the version file runs on the model itself, so
    // the model gets the version the file describes.
    patern->execsqlcon(conref, u"select pg_catalog.set_config('search_path', 'dbo, public', false)"_s);
    patern->runsql(conref, verFile);
    // The last log line names the model database the files were generated from.
    add_inf(kGenDone + d, false);
}
