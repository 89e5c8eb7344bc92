// Tfm_database_tool: a new database made from the shipped empty one, a database attached from
// its dump files (one, or a numbered run of company databases), detached into its files, and
// deleted with its files.
#include "db_maintenance/db_files.h"
#include "db_maintenance/dbfiles_texts.h"
#include "db_maintenance/dbtool_texts.h"
#include "db_maintenance/sql_names.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"
#include "ui_u_databasetoll.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>

using namespace Qt::StringLiterals;
using namespace dbfiles_texts;
using patern_texts::kCR;

void Tfm_database_tool::cxButton2Click()
{
    chekcon();
    if (ui->e_param->value() < 1)
        patern->raiser(kBadIndex);
    const QString name = patern->main_database + u'_' + QString::number(ui->e_param->value());
    if (!sql_names::refusal(name).isEmpty())
        patern->raiser(sql_names::refusedText(name));
    const db_files::Files files = db_files::of(name);
    if (!QFileInfo(db_files::emptyData()).isFile() || !QFileInfo(db_files::emptyLog()).isFile())
        patern->raiser(kNoEmptyFiles);
    if (patern->db_exister(master, name))
        patern->raiser(kDatabaseExists);
    const QString reports = db_files::referenceReports();
    if (!QFileInfo(reports).isDir())
        patern->raiser(kNoReportFolder + QFileInfo(reports).absoluteFilePath());
    patern->checkermsg(kCreateAsk + name);

    for (const QString& sub : {QString(), u"database"_s, u"report"_s, u"forms_ini"_s})
        QDir().mkpath(files.folder + sub);
    // Files already there stay: a run after a failed attach attaches them.
    if (!QFileInfo::exists(files.data))
        QFile::copy(db_files::emptyData(), files.data);
    if (!QFileInfo::exists(files.log))
        QFile::copy(db_files::emptyLog(), files.log);
    const QDir refs(reports);
    for (const QString& r : refs.entryList({u"*.fr3"_s}, QDir::Files)) {
        const QString to = files.folder + u"report/"_s + r;
        QFile::remove(to);
        QFile::copy(refs.filePath(r), to);
    }
    patern->attachdb(master, login(), name, files.data, files.log, QString(), QString(), patern->program_owner(master));
    doner();
    b_conClick();
}

void Tfm_database_tool::b_refClick()
{
    const QString n = ui->e_db->text();
    if (!sql_names::refusal(n).isEmpty())
        patern->raiser(sql_names::refusedText(n));
    const db_files::Files files = db_files::of(n);
    ui->emdf->setText(files.data);
    ui->eldf->setText(files.log);
    if (n == dbtool_texts::kSharedDatabase) {
        ui->ch_file->setChecked(false);
        return;
    }
    ui->e_fsmasir->setText(files.filestream);
    ui->e_fsname->setText(u"filer"_s);
}

void Tfm_database_tool::b_attClick()
{
    chekcon();
    const bool archive = ui->ch_file->isChecked();
    if (archive && (ui->e_fsmasir->text().isEmpty() || ui->e_fsname->text().isEmpty()))
        patern->raiser(kNoFilestream);
    patern->attachdb(master, login(), ui->e_db->text(), ui->emdf->text(), ui->eldf->text(),
                     archive ? ui->e_fsname->text() : QString(), archive ? ui->e_fsmasir->text() : QString());
    b_conClick();
    doner();
}

void Tfm_database_tool::cxButton18Click()
{
    patern->checkermsg(kRunAsk);
    for (int n = ui->att_az->value(); n <= ui->att_ta->value(); ++n) {
        ui->e_db->setText(dbtool_texts::kCompanyPrefix + QString::number(n));
        b_refClick();
        b_attClick();
        QCoreApplication::processEvents();
    }
    b_conClick();
}

void Tfm_database_tool::cxButton7Click()
{
    chekcon();
    selecter(true);
    const QString d = currentName();
    patern->checkermsg(kDetachAsk1 + d + kDetachAsk2);
    info_.close();
    connectTo(conref, d);
    patern->db_singleuser(conref, d);
    // The drop ends conref's session with the others; a failure ends it here, and with it
    // the switch.
    try {
        patern->db_deaatach(master, login(), d);
    } catch (...) {
        conref.close();
        throw;
    }
    conref.close();
    doner();
    b_conClick();
}

void Tfm_database_tool::cxButton9Click()
{
    if (!patern->is_debuger())
        patern->raiser(kAskAdmin);
    chekcon();
    selecter(true);
    const QString d = currentName();
    patern->checkermsg(kDeleteAsk1 + d + kDeleteAsk2);
    info_.close();
    patern->db_dell(master, d);
    // The folder's files go, its folders stay. A folder that is a link is not followed, and a
    // database that never had a folder has no files to delete.
    const QString folder = app_paths::dataDir() + d;
    const QFileInfo fi(folder);
    if (fi.isSymLink())
        patern->raiser(kFolderIsLink + folder);
    if (fi.isDir())
        patern->adelfiles(folder + u'/', u"*.*"_s);
    b_conClick();
    doner();
}
