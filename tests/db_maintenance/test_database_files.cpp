// The database tool's commands on whole databases against the test server: backups with
// pg_dump and restores that swap a new database in, the archive's tablespace, a database
// created from the shipped empty one, attached from its dump files, detached into them and
// deleted with its files, and the main window's quick backup.
#include "db_maintenance/db_files.h"
#include "db_maintenance/dbfiles_texts.h"
#include "dbtool_fixture.h"
#include "cluster_superuser.h"
#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/core/process_setup.h"
#include "tests/workspace/main_window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace dbtool_fixture;
using namespace dbfiles_texts;

namespace {

// Creates any missing parent folders and replaces the file's content; a file that cannot be opened
// fails the test, with its path in the message.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// Asks the postgres database for an exact name match; a count of 1 means the database is there.
bool exists(const QString& database)
{
    PgSession admin(u"postgres"_s);
    return admin.count(u"select count(*) from pg_database where datname = ?"_s, {database}) == 1;
}

// Databases a swap or a failed command could leave behind.
int leftovers()
{
    PgSession admin(u"postgres"_s);
    // The backslashes keep "_" literal, because in LIKE an unescaped "_" matches any single
    // character.
    return admin.count(
        u"select count(*) from pg_database where datname like 'tavrix\\_restore\\_%' or datname like 'tavrix\\_replaced\\_%'"_s);
}

// A plain database with a few rows in a table of its own.
void createWithRows(const QString& name, const QStringList& rows)
{
    createEmpty(name);
    PgSession s(name);
    // The serial key keeps the insertion order, which rowsOf reads back by ordering on n.
    s.run(u"create table public.t_rows (n serial primary key, v text not null)"_s);
    for (const QString& r : rows)
        s.run(u"insert into public.t_rows (v) values (?)"_s, {r});
}

QStringList rowsOf(const QString& name)
{
    PgSession s(name);
    QStringList out;
    for (const QVariantList& row : s.rows(u"select v from public.t_rows order by n"_s))
        out << row.value(0).toString();
    return out;
}

// The shipped files, as the build lays them out, in the shipped folder of this test program.
void shipEmptyDatabase()
{
    const QString from = QStringLiteral(TAVRIX_SHIPPED_DIR) + u"/empty_db/"_s;
    const QString to = process_setup::shippedDir();
    // QFile::copy does not overwrite, so an earlier copy is removed first. The joins add no
    // separator, so shippedDir must end in one.
    QDir(to + u"empty_db"_s).removeRecursively();
    QVERIFY(QDir().mkpath(to + u"empty_db"_s));
    for (const QString& n : {u"kolvar_empty_data.mdf"_s, u"kolvar_empty_log.ldf"_s})
        QVERIFY2(QFile::copy(from + n, to + u"empty_db/"_s + n), qPrintable(from + n));
    // One .fr3 file and one other file, so createFromEmptyDatabase can check that only .fr3 files
    // reach the new database's report folder.
    writeFile(to + u"report_refrence/invoice.fr3"_s, "<report/>");
    writeFile(to + u"report_refrence/notes.txt"_s, "not a report");
}


// The server's own user must own the archive's folder and reach it. A test run as root
// starts the server as postgres, so the folder is given to that user, and the folders above
// it are opened for passing through.
void giveToServer(const QString& folder)
{
    QVERIFY(QDir().mkpath(folder));
    // Only a run as root changes owners; otherwise the folder is just created.
    if (geteuid() != 0)
        return;
    QProcess chown;
    chown.start(u"chown"_s, {u"postgres"_s, folder});
    QVERIFY(chown.waitForFinished(30000) && chown.exitCode() == 0);
    // Each cdUp moves to the parent folder. The loop stops at the root or when cdUp fails, adding
    // execute for group and others on every folder it passes, not on the folder itself.
    for (QDir d(folder); d.cdUp() && !d.isRoot();)
        QFile::setPermissions(d.path(), QFile::permissions(d.path()) | QFile::ExeOther | QFile::ExeGroup);
}

} // namespace

// Dumps go to a temporary folder. Every database the tests touch is listed in names and dropped
// before and after the run, so a rerun starts clean.
class TestDatabaseFiles : public QObject {
    Q_OBJECT
    QTemporaryDir backups;
    const QStringList names = {u"kolvar_31"_s, u"kolvar_32"_s, u"kolvar_33"_s, u"kolvar_34"_s,
                               u"t_files_a"_s, u"t_files_b"_s, u"t_files_new_3"_s, u"t_files_new_4"_s, u"kolvar_35"_s,
                               u"tavrixiyat"_s, u"kolvar_sys"_s};

private slots:
    void initTestCase()
    {
        QVERIFY(backups.isValid());
        QDir().mkpath(app_paths::dataDir());
        // createFromEmptyDatabase needs the shipped empty database files in place.
        shipEmptyDatabase();
        for (const QString& n : names)
            drop(n);
        // The figures of a company database under the cursor read the shared database.
        createShared({});
    }
    void cleanupTestCase()
    {
        for (const QString& n : names)
            drop(n);
    }

    void backupThenRestore()
    {
        createWithRows(u"t_files_a"_s, {u"یک"_s, u"two"_s});
        createWithRows(u"t_files_b"_s, {u"b"_s});
        Tool t;
        t.w->b_conClick();
        // The databases are ticked in reverse order; the log checks below show that the backups
        // follow the list's order, not the order of ticking.
        t.select({u"t_files_b"_s, u"t_files_a"_s});
        t.w->findChild<QLineEdit*>(u"e_backer"_s)->setText(backups.path());
        // Queued answer to the confirmation question: yes.
        t.ui->answers = {true};
        t.w->cxButton3Click();
        QCOMPARE(t.ui->questions.last(), u"آيا عمليات انجام شود؟\rbackup"_s);
        // The list's order, each database under its own name in the folder, with one "/" added.
        const QStringList log = t.logLines();
        const qsizetype a = log.indexOf(u" دیتابیس t_files_a مسیر "_s + backups.path() + u"/t_files_a"_s);
        QVERIFY2(a >= 0, qPrintable(log.join(u'\n')));
        QVERIFY(log.indexOf(u" دیتابیس t_files_b مسیر "_s + backups.path() + u"/t_files_b"_s) > a);
        const QString file = backups.filePath(u"t_files_a.backup"_s);
        QVERIFY(QFileInfo::exists(file) && QFileInfo::exists(backups.filePath(u"t_files_b.backup"_s)));
        // The dump must be unreadable by group and others.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // No temporary ".part" file is left next to the finished dump.
        QVERIFY(!QFileInfo::exists(file + u".part"_s));

        {
            PgSession s(u"t_files_a"_s);
            s.run(u"delete from public.t_rows"_s);
            s.run(u"insert into public.t_rows (v) values ('changed')"_s);
        }
        // This session stays open during the restore, and the restore must succeed anyway.
        PgSession open(u"t_files_a"_s); // a session of another program on the database
        t.select({u"t_files_a"_s});
        t.w->findChild<QLineEdit*>(u"e_restore"_s)->setText(file);
        t.ui->answers = {true};
        t.w->restoreClick();
        QCOMPARE(t.ui->questions.last(), u"آيا برگرداندن اطلاعات انجام شود؟\rt_files_a"_s);
        QCOMPARE(t.ui->lastNotice(), u"انجام شد"_s);
        QCOMPARE(rowsOf(u"t_files_a"_s), (QStringList{u"یک"_s, u"two"_s}));
        QCOMPARE(rowsOf(u"t_files_b"_s), QStringList{u"b"_s});
        // Neither the restore's nor the replaced database is left on the server.
        QCOMPARE(leftovers(), 0);
    }

    // A file that is no dump, or a missing one: the database stays as it was.
    void restoreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // Starts like a custom-format dump, but the rest is not one.
        QTest::newRow("broken file") << QByteArray("PGDMP not really a dump") << kRestoreFailed;
        // Creates a table and then divides by zero; the database must keep only its old row.
        QTest::newRow("SQL text that fails") << QByteArray("create table public.t_other (n int);\nselect 1/0;\n")
                                             << kRestoreFailed;
        // Empty content means no file is written at all.
        QTest::newRow("missing file") << QByteArray() << kNoFile;
        // Client commands are never run on this machine: the file is refused before any SQL.
        QTest::newRow("client command") << ("create table public.t_other (n int);\n\\! touch " +
                                            QFile::encodeName(backups.filePath(u"touched"_s)) + "\n")
                                        << kRestoreFailed + u"\r"_s + kClientCommand.arg(2);
        QTest::newRow("client command in a batch")
            << ("select 1\nGO\n  \\! touch " + QFile::encodeName(backups.filePath(u"touched"_s)) + "\n")
            << kRestoreFailed + u"\r"_s + kClientCommand.arg(3);
    }
    void restoreRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        createWithRows(u"t_files_a"_s, {u"kept"_s});
        const QString file = backups.filePath(u"broken.backup"_s);
        // Removes the file left by the previous data row, so the "missing file" row really has
        // none.
        QFile::remove(file);
        if (!content.isEmpty())
            writeFile(file, content);
        Tool t;
        t.w->b_conClick();
        t.select({u"t_files_a"_s});
        t.w->findChild<QLineEdit*>(u"e_restore"_s)->setText(file);
        t.ui->answers = {true};
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->restoreClick());
        // startsWith, because the message may continue after the expected text.
        QVERIFY2(t.ui->lastNotice().startsWith(message), qPrintable(t.ui->lastNotice()));
        QCOMPARE(rowsOf(u"t_files_a"_s), QStringList{u"kept"_s});
        QCOMPARE(leftovers(), 0);
        // The marker file is not created, so the "\!" command never ran.
        QVERIFY(!QFileInfo::exists(backups.filePath(u"touched"_s)));
    }

    // SQL text given to attach runs on the server alone, batch by batch: a file of the
    // shape of the shipped empty database attaches, and one with a client command is refused.
    void attachSqlText()
    {
        const db_files::Files files = db_files::of(u"kolvar_35"_s);
        const QString marker = backups.filePath(u"attach_touched"_s);
        writeFile(files.data, "create schema dbo;\ncreate table dbo.t_text (v text);\n\\! touch " +
                                  QFile::encodeName(marker) + "\n");
        writeFile(files.log, "log");
        Tool t;
        t.w->b_conClick();
        t.w->findChild<QLineEdit*>(u"e_db"_s)->setText(u"kolvar_35"_s);
        // Fills the file paths from the name in e_db, as pathsForAName shows.
        t.w->b_refClick();
        // Filestream is off, so its fields are not required for this attach.
        t.w->findChild<QCheckBox*>(u"ch_file"_s)->setChecked(false);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->b_attClick());
        QCOMPARE(t.ui->lastNotice(), kAttachFailed + u"\r"_s + kClientCommand.arg(3));
        QVERIFY(!QFileInfo::exists(marker));
        // The refusal comes before any database is created.
        QVERIFY(!exists(u"kolvar_35"_s));

        // Two batches, each ended by GO; the second insert has no semicolon, and both rows still
        // arrive.
        writeFile(files.data, "create schema dbo;\ncreate table dbo.t_text (v text);\nGO\n"
                              "insert into dbo.t_text values ('one');\ninsert into dbo.t_text values ('two')\nGO\n");
        t.w->b_attClick();
        PgSession s(u"kolvar_35"_s);
        QCOMPARE(s.count(u"select count(*) from dbo.t_text"_s), 2);
    }

    void backupNeedsFolder()
    {
        createEmpty(u"t_files_b"_s);
        Tool t;
        t.w->b_conClick();
        t.select({u"t_files_b"_s});
        t.w->findChild<QLineEdit*>(u"e_backer"_s)->clear();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->cxButton3Click());
        QCOMPARE(t.ui->lastNotice(), kNoFolder);
        // The missing folder is reported before any question is asked.
        QVERIFY(t.ui->questions.isEmpty());
    }

    // The main window's quick backup names "tavrixiyat" whatever database the program works on.
    void quickBackupNamesTavrixiyat()
    {
        createWithRows(u"tavrixiyat"_s, {u"quick"_s});
        const QString working = test_env::uniqueDatabaseName(u"work"_s);
        // The program works on a different database, while the quick backup must still dump
        // tavrixiyat.
        const QString error = test_env::createProgramDatabase(working);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        main_fixture::storeLogin(working);
        main_fixture::Program prog;
        prog.start();
        QVERIFY(prog.p->con.connected());
        prog.ui->clear();
        const QString file = backups.filePath(u"quick.dump"_s);
        // Queued answer for the file dialog.
        prog.ui->fileAnswers = {file};
        prog.find<QAction>(u"dxBarButton7"_s)->trigger();
        QCOMPARE(prog.ui->lastNotice(), u"فایل بک آپ در سرور ذخیره شد\r"_s + file);
        QVERIFY(db_files::isCustomDump(file));
        QProcess list;
        list.start(u"pg_restore"_s, {u"--list"_s, file});
        QVERIFY(list.waitForFinished(60000));
        // The dump holds the table made in tavrixiyat, not anything from the working database.
        QVERIFY(QString::fromUtf8(list.readAllStandardOutput()).contains(u"TABLE public t_rows"_s));

        // No file chosen: nothing happens.
        prog.ui->clear();
        // After clear, no file answer is queued.
        prog.find<QAction>(u"dxBarButton7"_s)->trigger();
        QVERIFY(prog.ui->notices.isEmpty());
        // The working database is not in names, so it is dropped here.
        drop(working);
    }

    void createFromEmptyDatabase()
    {
        Tool t;
        // The new database's name is this base, "_" and the index: index 3 gives "t_files_new_3".
        // Index 0 is refused with kBadIndex.
        t.p->main_database = u"t_files_new"_s;
        t.w->b_conClick();
        t.w->findChild<QSpinBox*>(u"e_param"_s)->setValue(0);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->cxButton2Click());
        QCOMPARE(t.ui->lastNotice(), kBadIndex);

        t.w->findChild<QSpinBox*>(u"e_param"_s)->setValue(3);
        t.ui->answers = {true};
        t.w->cxButton2Click();
        QCOMPARE(t.ui->questions.last(), u"آيا ديتابيس ايجاد شود ؟\rt_files_new_3"_s);
        // The data and log files go under database/, the .fr3 reports under report/, and an empty
        // forms_ini folder is made.
        const QString folder = app_paths::dataDir() + u"t_files_new_3/"_s;
        QVERIFY(QFileInfo(folder + u"database/t_files_new_3_data.mdf"_s).isFile());
        QVERIFY(QFileInfo(folder + u"database/t_files_new_3_log.ldf"_s).isFile());
        QVERIFY(QFileInfo(folder + u"report/invoice.fr3"_s).isFile());
        QVERIFY(!QFileInfo::exists(folder + u"report/notes.txt"_s));
        QVERIFY(QFileInfo(folder + u"forms_ini"_s).isDir());
        PgSession s(u"t_files_new_3"_s);
        QCOMPARE(s.value(u"select ver from dbo.tbl_pub_options"_s).toString(), Tfm_database_tool::programVersion());
        QVERIFY(s.count(u"select count(*) from dbo.tbl_status"_s) > 0);
        QVERIFY(t.listed().contains(u"t_files_new_3"_s));

        t.ui->answers = {true};
        // The same index again names a database that already exists.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->cxButton2Click());
        QCOMPARE(t.ui->lastNotice(), kDatabaseExists);
    }

    // A failed attach leaves the folder and its files; the next run attaches the files it finds.
    void createAgainAfterFailedAttach()
    {
        const QString data = app_paths::dataDir() + u"t_files_new_4/database/t_files_new_4_data.mdf"_s;
        // The data file for index 4 exists before the command, and its SQL fails on the second
        // statement.
        writeFile(data, "create table dbo.t_half (n int);\nselect no_such_column;\n");
        Tool t;
        t.p->main_database = u"t_files_new"_s;
        t.w->b_conClick();
        t.w->findChild<QSpinBox*>(u"e_param"_s)->setValue(4);
        t.ui->answers = {true};
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->cxButton2Click());
        QVERIFY2(t.ui->lastNotice().startsWith(kAttachFailed), qPrintable(t.ui->lastNotice()));
        QVERIFY(!exists(u"t_files_new_4"_s));
        // The failed attach drops nothing it made on the server and keeps the file on disk.
        QVERIFY(QFileInfo::exists(data));

        QFile::remove(data);
        // Replaces the failing file with the shipped empty data, so the second run attaches it.
        QVERIFY(QFile::copy(db_files::emptyData(), data));
        t.ui->answers = {true};
        t.w->cxButton2Click();
        PgSession s(u"t_files_new_4"_s);
        QCOMPARE(s.value(u"select ver from dbo.tbl_pub_options"_s).toString(), Tfm_database_tool::programVersion());
    }

    void pathsForAName()
    {
        Tool t;
        t.w->findChild<QCheckBox*>(u"ch_file"_s)->setChecked(true);
        t.w->findChild<QLineEdit*>(u"e_fsmasir"_s)->setText(u"/keep"_s);
        t.w->findChild<QLineEdit*>(u"e_db"_s)->setText(u"kolvar_sys"_s);
        t.w->b_refClick();
        // For kolvar_sys both files sit directly in the data folder, filestream is switched off,
        // and e_fsmasir keeps its text.
        QCOMPARE(t.w->findChild<QLineEdit*>(u"emdf"_s)->text(), app_paths::dataDir() + u"kolvar_sys_data.mdf"_s);
        QCOMPARE(t.w->findChild<QLineEdit*>(u"eldf"_s)->text(), app_paths::dataDir() + u"kolvar_sys_log.ldf"_s);
        QVERIFY(!t.w->findChild<QCheckBox*>(u"ch_file"_s)->isChecked());
        QCOMPARE(t.w->findChild<QLineEdit*>(u"e_fsmasir"_s)->text(), u"/keep"_s);

        t.w->findChild<QCheckBox*>(u"ch_file"_s)->setChecked(true);
        t.w->findChild<QLineEdit*>(u"e_db"_s)->setText(u"kolvar_7"_s);
        t.w->findChild<QLineEdit*>(u"e_fsname"_s)->clear();
        t.w->b_refClick();
        // For other names the files sit under name/database, filestream points at name/files with
        // the name "filer", and the box stays ticked.
        QCOMPARE(t.w->findChild<QLineEdit*>(u"emdf"_s)->text(), app_paths::dataDir() + u"kolvar_7/database/kolvar_7_data.mdf"_s);
        QCOMPARE(t.w->findChild<QLineEdit*>(u"eldf"_s)->text(), app_paths::dataDir() + u"kolvar_7/database/kolvar_7_log.ldf"_s);
        QCOMPARE(t.w->findChild<QLineEdit*>(u"e_fsmasir"_s)->text(), app_paths::dataDir() + u"kolvar_7/files"_s);
        QCOMPARE(t.w->findChild<QLineEdit*>(u"e_fsname"_s)->text(), u"filer"_s);
        QVERIFY(t.w->findChild<QCheckBox*>(u"ch_file"_s)->isChecked());
    }

    void detachThenAttach()
    {
        createWithRows(u"kolvar_31"_s, {u"first"_s, u"second"_s});
        Tool t;
        t.w->b_conClick();
        t.select({u"kolvar_31"_s});
        PgSession other(u"kolvar_31"_s);
        // An open transaction holds an uncommitted row while the database is detached; afterwards
        // only the two committed rows come back.
        other.run(u"begin"_s);
        other.run(u"insert into public.t_rows (v) values ('never committed')"_s);
        t.ui->answers = {true};
        t.w->cxButton7Click();
        QCOMPARE(t.ui->questions.last(), u"آيا ديتا بس kolvar_31 پايين آورده شود؟ "_s);
        QVERIFY(!exists(u"kolvar_31"_s));
        QVERIFY(!t.listed().contains(u"kolvar_31"_s));
        const db_files::Files files = db_files::of(u"kolvar_31"_s);
        // The data file holds a custom-format dump, and the log file is not empty.
        QVERIFY(db_files::isCustomDump(files.data));
        QVERIFY(QFileInfo(files.log).size() > 0);

        // The run from 31 to 32 attaches 31 and ends at 32, whose files are missing.
        t.w->findChild<QSpinBox*>(u"att_az"_s)->setValue(31);
        t.w->findChild<QSpinBox*>(u"att_ta"_s)->setValue(32);
        t.w->findChild<QCheckBox*>(u"ch_file"_s)->setChecked(false);
        t.ui->answers = {true};
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->cxButton18Click());
        QCOMPARE(t.ui->lastNotice(), kFilesMissing);
        QCOMPARE(rowsOf(u"kolvar_31"_s), (QStringList{u"first"_s, u"second"_s}));
        // e_db is left on the last name of the run, the one whose files were missing.
        QCOMPARE(t.w->findChild<QLineEdit*>(u"e_db"_s)->text(), u"kolvar_32"_s);

        t.w->findChild<QLineEdit*>(u"e_db"_s)->setText(u"kolvar_31"_s);
        t.w->b_refClick();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->b_attClick());
        // kolvar_31 was attached by the run, so attaching it again is refused.
        QCOMPARE(t.ui->lastNotice(), kDatabaseExists);
    }

    void attachRunBackwardsDoesNothing()
    {
        Tool t;
        t.w->b_conClick();
        // Other test programs make and drop databases on the same server meanwhile: only the
        // names this run could attach count.
        const auto inRun = [&t] {
            QStringList attached = t.listed();
            attached.removeIf([](const QString& n) { return !QStringList{u"kolvar_3"_s, u"kolvar_4"_s, u"kolvar_5"_s}.contains(n); });
            return attached;
        };
        const QStringList before = inRun();
        t.ui->notices.clear();
        // A run from 5 down to 3: the question is still asked, but nothing is attached.
        t.w->findChild<QSpinBox*>(u"att_az"_s)->setValue(5);
        t.w->findChild<QSpinBox*>(u"att_ta"_s)->setValue(3);
        t.ui->answers = {true};
        t.w->cxButton18Click();
        QCOMPARE(t.ui->questions.last(), u"آيا عمليات انجام شود؟"_s);
        QCOMPARE(inRun(), before);
        // Only the relisting: no attach was tried.
        QCOMPARE(t.ui->lastNotice(), u"اتصال"_s);
        QVERIFY(!t.noticed(u"انجام شد"_s) && !t.noticed(kFilesMissing));
        QCOMPARE(t.w->findChild<QLineEdit*>(u"e_db"_s)->text(), u"kolvar_sys"_s);
    }

    void attachWithFilestreamNeedsItsFields()
    {
        Tool t;
        t.w->b_conClick();
        t.w->findChild<QCheckBox*>(u"ch_file"_s)->setChecked(true);
        // Filestream ticked with an empty path is refused with kNoFilestream.
        t.w->findChild<QLineEdit*>(u"e_fsmasir"_s)->clear();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->b_attClick());
        QCOMPARE(t.ui->lastNotice(), kNoFilestream);
    }

    void deleteOnlyInDeveloperMode()
    {
        createEmpty(u"kolvar_33"_s);
        Tool t;
        t.w->b_conClick();
        t.select({u"kolvar_33"_s});
        QVERIFY_THROWS_EXCEPTION(SilentAbort, t.w->cxButton9Click());
        // Without the developer code the delete is refused before any question, and the database
        // stays.
        QCOMPARE(t.ui->lastNotice(), kAskAdmin);
        QVERIFY(t.ui->questions.isEmpty());
        QVERIFY(exists(u"kolvar_33"_s));

        // Its files go, its folders stay, and a link is removed without what it leads to.
        const QString folder = app_paths::dataDir() + u"kolvar_33/"_s;
        writeFile(folder + u"database/kolvar_33_data.mdf"_s, "dump");
        writeFile(folder + u"report/a.fr3"_s, "<report/>");
        const QString outside = backups.filePath(u"outside/kept.txt"_s);
        writeFile(outside, "kept");
        // One link leads to a file and one to a folder outside the database's folder; both targets
        // must survive.
        QVERIFY(QFile::link(outside, folder + u"report/link.txt"_s));
        QVERIFY(QFile::link(backups.filePath(u"outside"_s), folder + u"linked_folder"_s));
        // Setting pass to the developer code allows the delete.
        t.p->pass = t.p->settings.devModeCode;
        t.ui->answers = {true};
        t.w->cxButton9Click();
        QCOMPARE(t.ui->questions.last(), u" آیا دیتابیس kolvar_33پاک شود؟"_s);
        QVERIFY(!exists(u"kolvar_33"_s));
        QVERIFY(QFileInfo(folder + u"database"_s).isDir() && QFileInfo(folder + u"report"_s).isDir());
        // QDir::System also lists broken links, so a link that was left behind would still be
        // counted.
        QCOMPARE(QDir(folder + u"database"_s).entryList(QDir::Files | QDir::System).size(), 0);
        QCOMPARE(QDir(folder + u"report"_s).entryList(QDir::Files | QDir::System).size(), 0);
        QVERIFY(QFileInfo::exists(outside));
        QCOMPARE(t.ui->lastNotice(), u"انجام شد"_s);

        // A database that never had a folder is dropped all the same, and the list follows.
        createEmpty(u"kolvar_34"_s);
        t.w->b_conClick();
        t.select({u"kolvar_34"_s});
        t.ui->answers = {true};
        t.w->cxButton9Click();
        QVERIFY(!exists(u"kolvar_34"_s));
        QVERIFY(!t.listed().contains(u"kolvar_34"_s));
    }
    // The archive: a tablespace for the first ticked database only, owned by its owner; a
    // table kept there goes back there when the database is detached and attached again.
    void archiveThenDetachAndAttach()
    {
        const std::unique_ptr<QSqlDatabase> super = clusterSuperuser(u"files_super"_s);
        QVERIFY(super->isOpen());
        const QString password = QUuid::createUuid().toString(QUuid::Id128);
        QSqlQuery q(*super);
        QVERIFY(q.exec(u"drop role if exists t_files_super"_s));
        // A superuser login made just for this test; the tool logs in with it below.
        QVERIFY(q.exec(u"create role t_files_super superuser login password '"_s + password + u"'"_s));
        for (const QString& n : {u"kolvar_32"_s, u"t_files_a"_s, u"t_files_b"_s})
            createEmpty(n);
        // The archive folder for kolvar_32 must exist, and when the test runs as root it must
        // belong to the server's user.
        const QString folder = db_files::of(u"kolvar_32"_s).filestream;
        giveToServer(folder);
        {
            Tool t;
            t.w->findChild<QLineEdit*>(u"e_name"_s)->setText(u"t_files_super"_s);
            t.w->findChild<QLineEdit*>(u"e_pass"_s)->setText(password);
            t.w->b_conClick();
            // Three databases are ticked, yet the question names kolvar_32 alone.
            t.select({u"t_files_b"_s, u"kolvar_32"_s, u"t_files_a"_s});
            t.ui->answers = {true};
            t.w->b_arrClick();
            QVERIFY2(t.ui->errors.isEmpty(), qPrintable(t.ui->errors.join(u'\n')));
            QCOMPARE(t.ui->questions.last(), u"آيا آرشيو تنظيم شود؟\rkolvar_32"_s);
            QCOMPARE(t.ui->lastNotice(), u"انجام شد"_s);
        }
        PgSession admin(u"postgres"_s);
        QCOMPARE(admin.value(u"select pg_tablespace_location(oid) from pg_tablespace where spcname = 'filer_kolvar_32'"_s)
                     .toString(),
                 folder);
        // Exactly one "filer_" tablespace exists, and it belongs to the test environment's user.
        QCOMPARE(admin.count(u"select count(*) from pg_tablespace where spcname like 'filer\\_%'"_s), 1);
        QCOMPARE(admin.value(u"select pg_get_userbyid(spcowner)::text from pg_tablespace where spcname = 'filer_kolvar_32'"_s)
                     .toString(),
                 test_env::pgServer().user);
        {
            PgSession s(u"kolvar_32"_s);
            // The table lives in the archive's tablespace, so the detach and attach must bring it
            // back there with its data.
            s.run(u"create table public.t_files (n int, body bytea) tablespace filer_kolvar_32"_s);
            s.run(u"insert into public.t_files values (1, '\\x0102')"_s);
        }

        Tool t;
        t.w->b_conClick();
        t.detachThenAttach(u"kolvar_32"_s, true);
        PgSession back(u"kolvar_32"_s);
        QCOMPARE(back.value(u"select encode(body, 'hex') from public.t_files"_s).toString(), u"0102"_s);
        QCOMPARE(back.value(u"select spcname::text from pg_class c join pg_tablespace s on s.oid = c.reltablespace "
                            u"where c.relname = 't_files'"_s)
                     .toString(),
                 u"filer_kolvar_32"_s);

        // The database is dropped before its tablespace, because a tablespace still holding
        // objects cannot be dropped.
        drop(u"kolvar_32"_s);
        QVERIFY(q.exec(u"drop tablespace filer_kolvar_32"_s));
        QVERIFY(q.exec(u"drop role t_files_super"_s));
    }
};

TAVRIX_TEST_MAIN(TestDatabaseFiles)
#include "test_database_files.moc"
