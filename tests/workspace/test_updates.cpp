// The maker's server message, the new-version check, the installer download and the database
// version check, on the logged-in main window against a download server on loopback.
#include "tests/support/recording_launcher.h"
#include "tests/support/local_http.h"
#include "tests/workspace/main_window_fixture.h"
#include "db_maintenance/u_databasetoll.h"

#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/x509.h>

using namespace main_fixture;
using local_http::LocalHttp;
using local_http::ok;

namespace {

const QString kMessage = u"پیام سازنده: ي و ك و ی و ک"_s;
const QString kProgramVersion = u"1403/01/29"_s;
const QString kNewVersion = u"نسخه ی جدید روی سرور تولید کننده قرار گرفته است"_s;
const QString kMismatch = u"عدم همخوانی نسخه ی برنامه با بانک اطلاعاتی"_s;
const QString kProgramTooOld = u"نسخه برنامه معتبر نیست آخرین نسخه را را بروز رسانی فرمایید"_s;
const QString kUpdateQuestion = u"بانک اطلاعاتی بروز شود؟"_s;
const QString kRunAgain = u"برنامه را مجددا اجرا فرمایید"_s;

// An Ed25519 key of the test: the public half as the installation pins it, and signatures.
struct SigningKey {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            EVP_PKEY_free};
    QString pinned() const
    {
        unsigned char* der = nullptr;
        const int n = i2d_PUBKEY(key.get(), &der);
        const QByteArray out(reinterpret_cast<const char*>(der), n);
        OPENSSL_free(der);
        return QString::fromLatin1(out.toBase64());
    }
    QByteArray sign(const QByteArray& data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        size_t len = 64;
        QByteArray sig(64, 0);
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        return sig.left(qsizetype(len));
    }
};

} // namespace

class TestUpdates : public QObject {
    Q_OBJECT

    QString db;
    std::unique_ptr<PgSession> s;
    QList<QUrl> urls;

    static QByteArray path(const char* name) { return QByteArray("/downlod/tavrix/") + name; }
    // The program made, pointed at the test's download server, and not yet started.
    static void pointAt(Program& prog, const LocalHttp& http) { prog.p->settings.downloadServer = http.url(u"/"_s); }
    template <typename T> static T* in(Program& prog, const char* name) { return prog.find<T>(QString::fromLatin1(name)); }
    static QString field(Program& prog, const char* name) { return in<QLineEdit>(prog, name)->text(); }
    static QWidget* page(Program& prog) { return prog.find<QTabWidget>(u"page_main"_s)->currentWidget(); }
    // Starts the program, leaving it on the page the start-up sequence ends on.
    static void startAsIs(Program& prog) { prog.w->show(); }
    static void setDatabaseVersion(PgSession& s, const QString& ver)
    {
        s.run(u"delete from tbl_pub_options"_s);
        if (!ver.isNull())
            s.run(u"insert into tbl_pub_options (ver) values (?)"_s, {ver});
    }

private slots:
    void initTestCase()
    {
        QString err;
        s = PgSession::onNewDatabase(u"updates"_s, &err, &db);
        QVERIFY2(s, qPrintable(err));
    }
    void init()
    {
        urls.clear();
        setDatabaseVersion(*s, kProgramVersion);
        main_fixture::storeLogin(db);
        QDir(Tfm_database_tool::scriptsDir()).removeRecursively();
    }

    // The start-up sequence shows the server message, lists the invoices, and checks the
    // versions: with everything current nothing more is said.
    void startUpShowsTheServerMessage()
    {
        LocalHttp http;
        http.answers.insert(path("payam.txt"), ok(kMessage.toUtf8()));
        http.answers.insert(path("ver.txt"), ok(kProgramVersion.toUtf8() + "\r\nسایر خطوط\r\n"));
        Program prog;
        pointAt(prog, http);
        startAsIs(prog);
        QVERIFY2(prog.ui->errors.isEmpty(), qPrintable(prog.ui->errors.join(u'\n')));
        QCOMPARE(page(prog), prog.find<QWidget>(u"page_payam"_s));
        QVERIFY(in<QWidget>(prog, "rg_payam")->isVisible());
        QCOMPARE(in<QPlainTextEdit>(prog, "e_payam")->toPlainText(), kMessage);
        QVERIFY(prog.header()->active());
        QCOMPARE(field(prog, "e_www_ver"), kProgramVersion);
        QCOMPARE(field(prog, "e_db_ver"), kProgramVersion);
        QVERIFY(!prog.noticed(kNewVersion) && !prog.noticed(kMismatch) && !prog.noticed(kProgramTooOld));
        QVERIFY(prog.ui->questions.isEmpty());

        in<QPushButton>(prog, "cxButton13")->click();
        QCOMPARE(page(prog), prog.find<QWidget>(u"p_sorat"_s));
    }

    // Without the download server the invoices are still listed with an empty message; the
    // new-version check reports its failed download and the database check does not run.
    void startUpWithoutTheDownloadServer()
    {
        LocalHttp http; // answers 404 to everything
        Program prog;
        pointAt(prog, http);
        setDatabaseVersion(*s, u"1400/01/01"_s);
        startAsIs(prog);
        QVERIFY(prog.header()->active());
        QVERIFY(in<QPlainTextEdit>(prog, "e_payam")->toPlainText().isEmpty());
        QVERIFY2(prog.ui->lastNotice().contains(u"Not Found"_s), qPrintable(prog.ui->lastNotice()));
        QCOMPARE(field(prog, "e_db_ver"), u"1402/05/10"_s); // never read
        QVERIFY(prog.ui->questions.isEmpty());

        // While the memo is empty every list refresh tries again; once loaded, no more.
        const qsizetype asked = http.requests.size();
        prog.trigger(u"b_refresh"_s);
        QCOMPARE(http.requests.size(), asked + 1);
        QVERIFY(http.requests.last().startsWith(QByteArray(QByteArray("GET ") + path("payam.txt"))));
        http.answers.insert(path("payam.txt"), ok("hello"));
        prog.trigger(u"b_refresh"_s);
        QCOMPARE(in<QPlainTextEdit>(prog, "e_payam")->toPlainText(), u"hello"_s);
        prog.trigger(u"b_refresh"_s);
        QCOMPARE(http.requests.size(), asked + 2);
    }

    // A download server that trickles or sends too much holds the start-up no longer than the
    // download's deadline: a trickling message is dropped and the invoices are listed; a
    // version file past its deadline or its size ends the sequence with the reason.
    void startUpPastTheBounds_data()
    {
        QTest::addColumn<QByteArray>("version"); // the version file's answer
        QTest::addColumn<int>("versionPace");    // bytes per 50 ms; 0: the default pace
        QTest::addColumn<QString>("reason");
        QTest::newRow("version trickling") << ok(kProgramVersion.toUtf8()) << 1 << u"1.5 ثانیه"_s;
        QTest::newRow("version without length, too large") << ok(QByteArray(200000, '9'), false) << 0
                                                           << u"65536 بایت"_s;
        QTest::newRow("version announcing too much") << ok(QByteArray(200000, '9')) << 0 << u"65536 بایت"_s;
    }
    void startUpPastTheBounds()
    {
        QFETCH(QByteArray, version);
        QFETCH(int, versionPace);
        QFETCH(QString, reason);
        LocalHttp http;
        http.answers.insert(path("payam.txt"), ok(kMessage.toUtf8()));
        http.paces.insert(path("payam.txt"), local_http::Pace{1, 50});
        http.answers.insert(path("ver.txt"), version);
        if (versionPace > 0)
            http.paces.insert(path("ver.txt"), local_http::Pace{versionPace, 50});
        Program prog;
        pointAt(prog, http);
        prog.p->downloadBounds.serverMessage.deadlineMs = 1500;
        prog.p->downloadBounds.versionFile.deadlineMs = 1500;
        startAsIs(prog);
        QVERIFY(prog.header()->active());
        QVERIFY(in<QPlainTextEdit>(prog, "e_payam")->toPlainText().isEmpty());
        QVERIFY(!QFile::exists(Tpatern::tempdir() + u"payam.txt"_s));
        QVERIFY2(prog.ui->lastNotice().contains(reason) && prog.ui->lastNotice().contains(u"ver.txt"_s),
                 qPrintable(prog.ui->lastNotice()));
        QVERIFY(!QFile::exists(Tpatern::tempdir() + u"ver.txt"_s));
        QCOMPARE(field(prog, "e_db_ver"), u"1402/05/10"_s); // never read
    }

    // The message's encoding comes from its byte-order mark; without one it is UTF-8 when it
    // is valid UTF-8, else Windows-1256. A failed download keeps what the memo showed.
    void serverMessageEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto encode = [](QStringConverter::Encoding e, bool bom) {
            QStringEncoder enc(e, bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
            return QByteArray(enc.encode(kMessage));
        };
        QTest::newRow("UTF-8 with a mark") << encode(QStringConverter::Utf8, true);
        QTest::newRow("UTF-8 without a mark") << encode(QStringConverter::Utf8, false);
        QTest::newRow("UTF-16 little-endian") << encode(QStringConverter::Utf16LE, true);
        QTest::newRow("UTF-16 big-endian") << encode(QStringConverter::Utf16BE, true);
        QStringEncoder arabic("windows-1256");
        QTest::newRow("Windows-1256") << QByteArray(arabic.encode(u"پيام سازنده: ي و ك"_s));
    }
    void serverMessageEncodings()
    {
        QFETCH(QByteArray, bytes);
        LocalHttp http;
        Program prog;
        prog.start();
        pointAt(prog, http);
        auto* memo = in<QPlainTextEdit>(prog, "e_payam");
        http.answers.insert(path("payam.txt"), ok(bytes));
        prog.trigger(u"b_srv_notice"_s);
        QCOMPARE(page(prog), prog.find<QWidget>(u"page_payam"_s));
        const QString expected = QString::fromLatin1(QTest::currentDataTag()) == u"Windows-1256"_s
                                     ? u"پيام سازنده: ي و ك"_s
                                     : kMessage;
        QCOMPARE(memo->toPlainText(), expected);

        prog.ui->clear();
        http.answers.remove(path("payam.txt"));
        in<QPushButton>(prog, "b_load_payam")->click();
        QCOMPARE(memo->toPlainText(), expected);
        QVERIFY(prog.ui->notices.isEmpty() && prog.ui->errors.isEmpty());
        QVERIFY(!QFile::exists(Tpatern::tempdir() + u"payam.txt"_s));
    }

    // The latest version on the server against the program's, compared as texts after trim.
    void newVersionCheck_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("newer");
        QTest::newRow("newer") << QByteArray("1403/02/01\n") << true;
        QTest::newRow("newer, with spaces and CR") << QByteArray(" 1403/01/30 \r\n1403/01/01") << true;
        QTest::newRow("equal") << QByteArray("1403/01/29") << false;
        QTest::newRow("older") << QByteArray("1402/12/29\n") << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }
    void newVersionCheck()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, newer);
        LocalHttp http;
        Program prog;
        prog.start();
        pointAt(prog, http);
        http.answers.insert(path("ver.txt"), ok(file));
        prog.ui->clear();
        QWidget* before = page(prog);
        in<QPushButton>(prog, "b_www_ver")->click();
        QCOMPARE(field(prog, "e_www_ver"), QString::fromUtf8(file).section(u'\n', 0, 0).remove(u'\r'));
        QCOMPARE(in<QPlainTextEdit>(prog, "log")->toPlainText(), QString::fromUtf8(file).remove(u'\r'));
        QCOMPARE(prog.noticed(kNewVersion), newer);
        QCOMPARE(page(prog), newer ? prog.find<QWidget>(u"p_lock"_s) : before);
    }

    // The database's version against the program's: older asks to update (No: the mismatch),
    // newer and empty say the program is not valid, equal says nothing; a version that cannot
    // be read offers nothing.
    void databaseVersionCheck_data()
    {
        QTest::addColumn<QString>("stored"); // null: no row
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("older") << u"1402/06/01"_s << true << QStringList{kMismatch};
        QTest::newRow("older, padded") << u"1402/06/01   "_s << true << QStringList{kMismatch};
        QTest::newRow("newer") << u"1403/05/01"_s << false << QStringList{kProgramTooOld};
        QTest::newRow("equal") << kProgramVersion << false << QStringList{};
        QTest::newRow("no row") << QString() << true << QStringList{kMismatch, kProgramTooOld};
    }
    void databaseVersionCheck()
    {
        QFETCH(QString, stored);
        QFETCH(bool, asked);
        QFETCH(QStringList, notices);
        Program prog;
        prog.start();
        setDatabaseVersion(*s, stored);
        prog.ui->clear();
        prog.ui->answers = {false};
        in<QPushButton>(prog, "b_db_up")->click();
        QCOMPARE(field(prog, "e_db_ver"), stored);
        QCOMPARE(prog.ui->questions, asked ? QStringList{kUpdateQuestion} : QStringList{});
        QStringList shown;
        for (const auto& n : prog.ui->notices)
            shown << n.msg;
        QCOMPARE(shown, notices);
        QVERIFY(!prog.exited);
    }
    void unreadableDatabaseVersion()
    {
        Program prog;
        prog.start();
        setDatabaseVersion(*s, u"1402/06/01"_s);
        in<QPushButton>(prog, "b_db_ver")->click();
        QCOMPARE(field(prog, "e_db_ver"), u"1402/06/01"_s);
        s->run(u"alter table tbl_pub_options rename to tbl_pub_options_away"_s);
        prog.ui->clear();
        prog.ui->answers = {true};
        in<QPushButton>(prog, "b_db_up")->click();
        s->run(u"alter table tbl_pub_options_away rename to tbl_pub_options"_s);
        QVERIFY(!prog.ui->notices.isEmpty()); // the failed read's notice
        QVERIFY(prog.ui->questions.isEmpty());
        QCOMPARE(field(prog, "e_db_ver"), u"1402/06/01"_s);
        QVERIFY(!prog.exited);
    }

    // The installer is started only when its detached signature verifies against the pinned
    // key; the update scripts are removed only then. Otherwise nothing is started or kept.
    void installerDownload_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("started");
        QTest::newRow("signed") << u"signed"_s << true;
        QTest::newRow("tampered") << u"tampered"_s << false;
        QTest::newRow("signed by another key") << u"other key"_s << false;
        QTest::newRow("no signature on the server") << u"no signature"_s << false;
        QTest::newRow("no key pinned") << u"no key"_s << false;
    }
    void installerDownload()
    {
        QFETCH(QString, how);
        QFETCH(bool, started);
        const SigningKey key, other;
        const QByteArray installer(300000, 'i');
        LocalHttp http;
        http.answers.insert(path("tavrixiyat.exe"), ok(how == u"tampered"_s ? installer + "x" : installer));
        if (how != u"no signature"_s)
            http.answers.insert(path("tavrixiyat.exe.sig"),
                                ok((how == u"other key"_s ? other : key).sign(installer)));
        Program prog;
        prog.start();
        pointAt(prog, http);
        prog.p->settings.installerPublicKey = how == u"no key"_s ? QString() : key.pinned();
        prog.p->setLauncher(std::make_unique<RecordingLauncher>(&urls));
        const QString scripts = Tfm_database_tool::scriptsDir(), exe = Tpatern::appdir() + u"tavrixiyat.exe"_s;
        QVERIFY(QDir().mkpath(scripts + u"sub"_s));
        QFile script(scripts + u"sub/002_table.sql"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.close();

        prog.ui->clear();
        prog.ui->answers = {true};
        in<QPushButton>(prog, "b_inf_ver")->click();
        QCOMPARE(prog.ui->questions.size(), 1);
        QCOMPARE(prog.exited, started);
        QCOMPARE(QFile::exists(scripts + u"sub/002_table.sql"_s), !started);
        QCOMPARE(QFile::exists(exe), started);
        if (started) {
            QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(exe)});
        } else {
            QVERIFY(urls.isEmpty());
            QVERIFY(!QFile::exists(exe + u".sig"_s));
            QCOMPARE(prog.ui->notices.size(), 1);
        }
        QFile::remove(exe);
        QFile::remove(exe + u".sig"_s);

        // Refused at the question: nothing is fetched.
        prog.ui->answers = {false};
        const qsizetype asked = http.requests.size();
        in<QPushButton>(prog, "b_inf_ver")->click();
        QCOMPARE(http.requests.size(), asked);
    }

    // On consent the database tool runs every script of the program's scripts folder on the
    // program's database; then the program asks to be started again and ends. (Last: opening
    // the tool from the main window leaves developer mode on.)
    void updateOnConsent()
    {
        const QString dir = Tfm_database_tool::scriptsDir();
        QVERIFY(QDir().mkpath(dir));
        QFile script(dir + u"001_up.sql"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("update tbl_pub_options set ver = '1403/01/29'\r\nGO\r\n");
        script.close();
        Program prog;
        prog.start();
        setDatabaseVersion(*s, u"1402/06/01"_s);
        prog.ui->clear();
        prog.ui->answers = {true, true};
        in<QPushButton>(prog, "b_db_up")->click();
        QCOMPARE(prog.ui->questions.value(0), kUpdateQuestion);
        QVERIFY(open_windows::fm_database_tool);
        QCOMPARE(s->value(u"select ver from tbl_pub_options"_s).toString(), kProgramVersion);
        QCOMPARE(prog.ui->messages, QStringList{kRunAgain});
        QVERIFY(prog.exited);
        delete open_windows::fm_database_tool.data();
        QDir(dir).removeRecursively();
    }
};

TAVRIX_TEST_MAIN(TestUpdates)
#include "test_updates.moc"
