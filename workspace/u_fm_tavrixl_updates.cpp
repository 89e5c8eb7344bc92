// Tfm_main: the maker's server message, the new-version check, the installer download and the
// database version check.
#include "workspace/u_fm_tavrixl.h"

#include "db_maintenance/u_databasetoll.h"
#include "foundation/core/errors.h"
#include "foundation/core/file_signature.h"
#include "foundation/core/text_decode.h"
#include "foundation/core/text_rules.h"
#include "foundation/patern_texts.h"
#include "foundation/upatern.h"
#include "ui_u_fm_tavrixl.h"

#include <QAbstractButton>
#include <QFile>
#include <QPointer>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

const QString kNewVersion = u"نسخه ی جدید روی سرور تولید کننده قرار گرفته است"_s;
const QString kDownloadQuestion = u"آيا دانلود آخرين نسخه انجام شود ؟"_s;
const QString kUpdateQuestion = u"بانک اطلاعاتی بروز شود؟"_s;
const QString kRunAgain = u"برنامه را مجددا اجرا فرمایید"_s;
const QString kMismatch = u"عدم همخوانی نسخه ی برنامه با بانک اطلاعاتی"_s;
const QString kProgramTooOld = u"نسخه برنامه معتبر نیست آخرین نسخه را را بروز رسانی فرمایید"_s;

// A file of the program's folder on the maker's download server.
QString serverFile(const QString& name)
{
    return patern->settings.downloadServer + u"downlod/tavrix/"_s + name;
}

// The file's text as the maker wrote it; empty when there is no such file.
QString readText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? text_decode::decode(f.readAll()) : QString();
}

} // namespace

void Tfm_main::b_srv_noticeClick()
{
    ui->page_main->setCurrentWidget(ui->page_payam);
    b_load_payamClick();
}

void Tfm_main::b_load_payamClick()
{
    ui->rg_payam->setVisible(true);
    // A failed download leaves no file and says nothing: the memo keeps its text, and while it
    // is empty every list refresh tries again.
    const QString file = Tpatern::tempdir() + u"payam.txt"_s;
    patern->dl_file(nullptr, serverFile(u"payam.txt"_s), file, false, patern->downloadBounds.serverMessage);
    if (QFile::exists(file))
        ui->e_payam->setPlainText(readText(file));
}

void Tfm_main::cxButton13Click()
{
    ui->page_main->setCurrentWidget(ui->p_sorat);
}

void Tfm_main::b_www_verClick()
{
    const QString file = Tpatern::tempdir() + u"ver.txt"_s;
    if (QFile::exists(file))
        QFile::remove(file);
    // A failed download ends the check, and the start-up sequence with it.
    patern->dl_file(nullptr, serverFile(u"ver.txt"_s), file, true, patern->downloadBounds.versionFile);
    patern->file_use_wait(file, 10);
    const QString text = readText(file);
    ui->log->setPlainText(text);
    ui->e_www_ver->setText(text.section(u'\n', 0, 0).remove(u'\r'));
    if (text::trim(ui->ver->text()) < text::trim(ui->e_www_ver->text())) {
        ui->page_main->setCurrentWidget(ui->p_lock);
        patern->traybaloon(kNewVersion, patern_texts::kAttention);
    }
}

void Tfm_main::b_inf_verClick()
{
    if (!patern->chmsg(kDownloadQuestion + patern_texts::kCR + ui->e_www_ver->text()))
        return;
    // The installer and its detached signature; nothing is started, and the update scripts are
    // kept, unless the signature verifies against the key the installation pins.
    const QString exe = Tpatern::appdir() + u"tavrixiyat.exe"_s, sig = exe + u".sig"_s;
    auto dropBoth = [&] {
        QFile::remove(exe);
        QFile::remove(sig);
    };
    try {
        patern->dl_file(nullptr, serverFile(u"tavrixiyat.exe"_s), exe, true, patern->downloadBounds.installer);
        patern->dl_file(nullptr, serverFile(u"tavrixiyat.exe.sig"_s), sig, true,
                        patern->downloadBounds.installerSignature);
    } catch (...) {
        dropBoth();
        throw;
    }
    QFile exeFile(exe), sigFile(sig);
    const QByteArray installer = exeFile.open(QIODevice::ReadOnly) ? exeFile.readAll() : QByteArray();
    const QByteArray signature = sigFile.open(QIODevice::ReadOnly) ? sigFile.readAll() : QByteArray();
    exeFile.close();
    sigFile.close();
    QString why;
    if (!file_signature::verify(installer, signature, patern->settings.installerPublicKey, &why)) {
        dropBoth();
        patern->raiser(why);
    }
    patern->adelfiles(Tfm_database_tool::scriptsDir(), u"*.*"_s);
    patern->openfile(exe, QString());
    b_exitClick();
}

bool Tfm_main::readDatabaseVersion()
{
    try {
        ui->e_db_ver->setText(patern->datasetretunstr(u"select ver as str from tbl_pub_options limit 1"_s));
        return true;
    } catch (const SilentAbort&) {
        // Its notice has been shown; the field keeps the version read before.
        return false;
    }
}

void Tfm_main::b_db_verClick()
{
    readDatabaseVersion();
}

void Tfm_main::b_db_upClick()
{
    // Without the database's version nothing is offered: the failed read has been reported.
    if (!readDatabaseVersion())
        return;
    const QString program = text::trim(ui->ver->text());
    auto database = [this] { return text::trim(ui->e_db_ver->text()); };
    if (program > database() || database().isEmpty()) {
        if (patern->chmsg(kUpdateQuestion)) {
            updateDatabase();
            patern->ui().showMessage(kRunAgain);
            b_exitClick();
            return;
        }
        readDatabaseVersion();
        if (program > database())
            patern->traybaloon(kMismatch, patern_texts::kAttention);
    }
    if (program < database() || database().isEmpty())
        patern->traybaloon(kProgramTooOld, patern_texts::kAttention);
}

void Tfm_main::updateDatabase()
{
    // The database tool's own commands, in the order that runs every update script of the
    // program's folder on the program's database; the tool reports its own failures.
    ui->b_sql_ui->trigger();
    QPointer<Tfm_database_tool> tool = open_windows::fm_database_tool;
    auto click = [&tool](const QString& name) {
        if (auto* b = tool ? tool->findChild<QAbstractButton*>(name) : nullptr)
            b->click();
    };
    click(u"b_con"_s);
    click(u"b_cur"_s);
    if (auto* pages = tool ? tool->findChild<QTabWidget*>(u"page"_s) : nullptr)
        pages->setCurrentWidget(tool->findChild<QWidget*>(u"page_run"_s));
    click(u"b_app_path"_s);
    click(u"b_se_all"_s);
    click(u"b_run_select"_s);
}
