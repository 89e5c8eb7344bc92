// Text files, Persian letters, Base64, file sizes, shortcut files, folder deletion, zip
// archives, the help viewer and the latest version on the maker's site.
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_env.h"
#include "tests/support/zip_entries.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace {
// One recorded startDetached call: the program and its argument list.
struct Started {
    QString program;
    QStringList args;
};

// Records each call the program makes through its launcher into lists owned by the test and
// answers as *refuse says; the flag is read at each call, so init and helpViewer can change it
// after the launcher is installed.
struct RecordingLauncher final : Launcher {
    QList<Started>* started;
    QList<QUrl>* urls;
    const bool* refuse; // the desktop has no program for what is opened
    RecordingLauncher(QList<Started>* s, QList<QUrl>* u, const bool* r) : started(s), urls(u), refuse(r) {}
    bool openUrl(const QUrl& url) override
    {
        *urls << url;
        return !*refuse;
    }
    bool startDetached(const QString& program, const QStringList& args) override
    {
        *started << Started{program, args};
        return !*refuse;
    }
};

// An empty array when the file cannot be opened, so a missing file fails the comparison instead of
// stopping the test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open records the failure and returns from this helper only; the calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An archive written with libzip directly, entry names exactly as given.
void writeZip(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& entries)
{
    int code = 0;
    // ZIP_TRUNCATE discards any archive already at the path, so each call starts from no entries.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(z);
    for (const auto& [name, body] : entries) {
        // With a free flag of 0 libzip does not own the bytes and reads them at zip_close, so each
        // body must outlive the close; the entries list, held by reference until then, keeps them
        // alive.
        zip_source_t* src = zip_source_buffer(z, body.constData(), zip_uint64_t(body.size()), 0);
        // Names are stored byte for byte, including "../", absolute paths and backslashes, which
        // zipEntryOutsideRefused relies on.
        QVERIFY(zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8) >= 0);
    }
    // zip_close writes the archive; 0 means it was written.
    QCOMPARE(zip_close(z), 0);
}
} // namespace

class TestFileHelpers : public QObject {
    Q_OBJECT
    std::unique_ptr<Tpatern> p;
    ScriptedUi* ui = nullptr;
    QTemporaryDir tmp;
    QList<Started> started;
    QList<QUrl> urls;
    bool refuse = false;

    // Every file of these tests lives under the temporary folder, which is removed with the test
    // object.
    QString path(const QString& name) const { return tmp.filePath(name); }

private slots:
    void initTestCase()
    {
        p = std::make_unique<Tpatern>();
        p->loadSettings();
        // The scripted interface records notices instead of showing them; init clears it before
        // each test.
        ui = ScriptedUi::install(*p);
        // Installed once; init empties the recorded lists and clears refuse before each test.
        p->setLauncher(std::make_unique<RecordingLauncher>(&started, &urls, &refuse));
    }
    void init()
    {
        ui->clear();
        started.clear();
        urls.clear();
        refuse = false;
    }

    void persianLetters_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Only the two letters the row name gives are replaced; the third row's digits and letters
        // pass through unchanged.
        QTest::newRow("yeh and kaf") << u"علي كريمي"_s << u"علی کریمی"_s;
        QTest::newRow("already Persian") << u"علی کریمی"_s << u"علی کریمی"_s;
        QTest::newRow("other letters and digits") << u"abc ١٢٣ ى ة"_s << u"abc ١٢٣ ى ة"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void persianLetters()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Tpatern::utf8_str(in), out);
    }

    void base64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << QString() << QString();
        // One byte gives two characters and two padding signs.
        QTest::newRow("one byte padded") << u"a"_s << u"YQ=="_s;
        // The text is encoded as UTF-8: four letters of two bytes each make 8 bytes, three groups
        // of four characters with one padding sign.
        QTest::newRow("persian as utf-8") << u"سلام"_s << u"2LPZhNin2YU="_s;
        // 57 bytes make exactly one 76-character line: no break after it.
        QTest::newRow("one full line") << QString(57, u'x') << u"eHh4"_s.repeated(19);
        // 58 bytes: the first 57 fill one 76-character line, a CR LF follows, and the last byte
        // becomes eA== with two padding signs.
        QTest::newRow("two lines") << QString(58, u'x') << QString(u"eHh4"_s.repeated(19) + u"\r\neA=="_s);
    }
    void base64()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(Tpatern::encode_64(text), encoded);
        // Decoding must give back the text, line break and all.
        QCOMPARE(Tpatern::decode_64(encoded), text);
    }

    void textFiles()
    {
        const QString f = path(u"t.txt"_s);
        // text_to_file writes UTF-8 without a byte-order mark and ends the text with CR LF.
        p->text_to_file(u"یک خط"_s, f);
        QCOMPARE(readAll(f), u"یک خط\r\n"_s.toUtf8());
        // texttofile turns LF, CR LF and a lone CR each into CR LF, and a text already ending in a
        // line break gets no second one.
        p->texttofile(u"a\nb\r\nc\rd\r\n"_s, f);
        QCOMPARE(readAll(f), QByteArray("a\r\nb\r\nc\r\nd\r\n"));
        // filetotext drops the final line break.
        QCOMPARE(p->filetotext(f), u"a\r\nb\r\nc\r\nd"_s);

        // Without a byte-order mark: UTF-8 when it is, else the Arabic code page.
        writeAll(f, QByteArray("  \xD3\xE1\xC7\xE3\r\n\r\n"));
        QCOMPARE(p->filetotext(f), u"سلام"_s);
        // A little-endian UTF-16 byte-order mark switches the reading to UTF-16.
        writeAll(f, QByteArray("\xFF\xFE") + QByteArray("h\0i\0", 4));
        QCOMPARE(p->filetotext(f), u"hi"_s);

        // A missing file and a folder that does not exist both throw RuntimeError.
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->filetotext(path(u"missing.txt"_s)));
        QVERIFY_THROWS_EXCEPTION(RuntimeError, p->text_to_file(u"x"_s, path(u"no/such/folder/x.txt"_s)));
    }

    void utf8File()
    {
        const QString f = path(u"u.txt"_s);
        writeAll(f, u"علي\nكتاب"_s.toUtf8());
        // utf8_file rewrites the file in place: byte-order mark first, the letters replaced as
        // utf8_str does, LF made CR LF and a final CR LF added.
        p->utf8_file(f);
        QCOMPARE(readAll(f), QByteArray("\xEF\xBB\xBF") + u"علی\r\nکتاب\r\n"_s.toUtf8());
    }

    void fileSize()
    {
        writeAll(path(u"k2.bin"_s), QByteArray(2048, 'x'));
        writeAll(path(u"k1.bin"_s), QByteArray(1000, 'x'));
        // Sizes are in KB: 2048 bytes give 2.0, and 1000 bytes give 1000/1024 = 0.9765625, rounded
        // to four places, 0.9766.
        QCOMPARE(Tpatern::FileSize(path(u"k2.bin"_s)), 2.0);
        QCOMPARE(Tpatern::FileSize(path(u"k1.bin"_s)), 0.9766);
        // k1.bin and k2.bin both match; k1.bin sorts first, so its size is returned.
        QCOMPARE(Tpatern::FileSize(path(u"k*.bin"_s)), 0.9766); // the first by name
        QCOMPARE(Tpatern::FileSize(path(u"nothing.bin"_s)), -1.0);
    }

    void driveShortcut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("address");
        // The url value is returned; another extension, the same extension in capitals, or a body
        // with fewer than four double quotes gives an empty string.
        const QByteArray doc = R"({"url": "https://docs.example/d/1", "doc_id": "1"})";
        QTest::newRow("gdoc") << u"a.gdoc"_s << doc << u"https://docs.example/d/1"_s;
        QTest::newRow("gsheet") << u"a.gsheet"_s << doc << u"https://docs.example/d/1"_s;
        QTest::newRow("other extension") << u"a.txt"_s << doc << QString();
        QTest::newRow("extension in capitals") << u"a.GDOC"_s << doc << QString();
        QTest::newRow("fewer than four quotes") << u"b.gdoc"_s << QByteArray(R"({"url": x})") << QString();
    }
    void driveShortcut()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QFETCH(QString, address);
        writeAll(path(name), body);
        QCOMPARE(p->google_drive_text(path(name)), address);
    }

    void deleteDirectory()
    {
        // appdir ends with a separator, which the concatenations below rely on.
        const QString home = Tpatern::appdir();
        const QString inside = home + u"old_reports/"_s;
        QVERIFY(QDir().mkpath(inside + u"deep"_s));
        writeAll(inside + u"deep/r.txt"_s, "r");
        // A link inside the folder to a folder outside it: the link goes, its target stays.
        const QString outside = path(u"keep"_s);
        QVERIFY(QDir().mkpath(outside));
        writeAll(outside + u"/k.txt"_s, "k");
        // A link inside the folder to a folder outside it.
        QVERIFY(QFile::link(outside, inside + u"link"_s));
        p->DeleteDirectory(inside);
        QVERIFY(!QFileInfo::exists(inside));
        QVERIFY(QFileInfo::exists(outside + u"/k.txt"_s));
        p->DeleteDirectory(home + u"never_there"_s); // nothing to delete: no failure
    }

    void deleteDirectoryRefused_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << u"  "_s;
        QTest::newRow("root") << u"/"_s;
        QTest::newRow("home") << QDir::homePath();
        QTest::newRow("program folder") << Tpatern::appdir();
        QTest::newRow("outside") << tmp.path();
        // Resolves above the program folder although it starts inside it.
        QTest::newRow("climbing out") << Tpatern::appdir() + u"data/../.."_s;
    }
    void deleteDirectoryRefused()
    {
        QFETCH(QString, dir);
        // A file in the folders of our own shows that nothing was deleted.
        const bool ours = dir == Tpatern::appdir() || dir == tmp.path();
        const QString guard = QDir(dir).absoluteFilePath(u".keep_me"_s);
        if (ours)
            writeAll(guard, "k");
        // A refused folder throws SilentAbort after a notice that starts with the fixed text below
        // and names the folder.
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->DeleteDirectory(dir));
        QVERIFY(ui->lastNotice().startsWith(u"این پوشه حذف نمی شود: "_s));
        if (ours) {
            QVERIFY(QFileInfo::exists(guard));
            QFile::remove(guard);
        }
    }

    void zipRoundTrip()
    {
        const QString src = path(u"zsrc"_s);
        QVERIFY(QDir().mkpath(src));
        writeAll(src + u"/a.txt"_s, "alpha");
        writeAll(src + u"/فاکتور.txt"_s, u"متن"_s.toUtf8());
        writeAll(src + u"/skip.log"_s, "not matched");
        const QString archive = path(u"out.zip"_s);
        // An older archive of that name is replaced, never added to.
        writeZip(archive, {{"old.txt", "old"}});
        // Only the two .txt files match; skip.log stays out.
        p->zip_file(src + u"/*.txt"_s, archive);
        QCOMPARE(ui->notices.last().header, u"توجه"_s);
        // The notice holds a leading text, CR, the archive path, CR and the size, ending in " mb".
        QVERIFY(ui->lastNotice().startsWith(u" فایل فشرده شد \r"_s + archive + u"\r"_s));
        QVERIFY(ui->lastNotice().endsWith(u" mb"_s));

        const QString dest = path(u"zdest"_s);
        // The destination does not exist yet; the file list below shows unzip_file made it and
        // that old.txt from the replaced archive is not there.
        p->unzip_file(archive, dest);
        QCOMPARE(QDir(dest).entryList(QDir::Files, QDir::Name), QStringList({u"a.txt"_s, u"فاکتور.txt"_s}));
        QCOMPARE(readAll(dest + u"/a.txt"_s), QByteArray("alpha"));
        QCOMPARE(readAll(dest + u"/فاکتور.txt"_s), u"متن"_s.toUtf8());
    }

    // Only * and ? are wildcards; brackets are letters of the name.
    void masks_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("matched");
        QTest::addColumn<double>("size"); // of the first match, in KB
        // a[12].txt is a literal name of 3072 bytes, giving 3.0 KB.
        QTest::newRow("brackets are letters") << u"a[12].txt"_s << QStringList{u"a[12].txt"_s} << 3.0;
        QTest::newRow("no wildcard, brackets") << u"inv[1].txt"_s << QStringList{u"inv[1].txt"_s} << 2.0;
        // The star matches a1, a2 and a[12]; the size is a1.txt's, 1024 bytes, the first by name.
        QTest::newRow("star") << u"a*.txt"_s << QStringList{u"a1.txt"_s, u"a2.txt"_s, u"a[12].txt"_s} << 1.0;
        // One character only, so a[12].txt, with four, is not matched.
        QTest::newRow("question mark") << u"a?.txt"_s << QStringList{u"a1.txt"_s, u"a2.txt"_s} << 1.0;
        QTest::newRow("a dot is no wildcard") << u"a1.tx."_s << QStringList{} << -1.0;
        QTest::newRow("letter case ignored") << u"A2.TXT"_s << QStringList{u"a2.txt"_s} << 2.0;
        // inv1.txt exists yet is not matched: the brackets are not a set.
        QTest::newRow("a set matches none of its letters") << u"inv[0-9].txt"_s << QStringList{} << -1.0;
    }
    void masks()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, matched);
        QFETCH(double, size);
        const QString folder = path(u"masks"_s);
        QVERIFY(QDir().mkpath(folder));
        writeAll(folder + u"/a1.txt"_s, QByteArray(1024, '1'));
        writeAll(folder + u"/a2.txt"_s, QByteArray(2048, '2'));
        writeAll(folder + u"/a[12].txt"_s, QByteArray(3072, '3'));
        writeAll(folder + u"/inv[1].txt"_s, QByteArray(2048, 'i'));
        writeAll(folder + u"/inv1.txt"_s, QByteArray(10, 'x'));
        // FileSize and zip_file apply the same mask rules to the same folder.
        QCOMPARE(Tpatern::FileSize(folder + u'/' + mask), size);
        const QString archive = path(u"masked.zip"_s);
        p->zip_file(folder + u'/' + mask, archive);
        QCOMPARE(zip_entries::read(archive).keys(), matched);
    }

    // A mask that matches nothing leaves an empty archive, in place of any older one.
    void zipOfNothing()
    {
        const QString archive = path(u"nothing.zip"_s);
        writeZip(archive, {{"old.txt", "old"}});
        p->zip_file(path(u"zsrc"_s) + u"/*.none"_s, archive);
        int code = 0;
        // ZIP_CHECKCONS makes libzip check the archive's consistency on opening, so the empty
        // archive must be a well-formed zip file, not just an empty file.
        zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        QVERIFY2(z, qPrintable(u"archive unreadable, libzip error %1"_s.arg(code)));
        QCOMPARE(zip_get_num_entries(z, 0), zip_int64_t(0));
        zip_discard(z);
        // The notice still names the archive, with a size of 0 mb.
        QCOMPARE(ui->lastNotice(), u" فایل فشرده شد \r"_s + archive + u"\r0 mb"_s);
    }

    void zipEntryOutsideRefused_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("parent") << QByteArray("../evil.txt");
        QTest::newRow("nested parent") << QByteArray("sub/../../evil.txt");
        QTest::newRow("absolute") << QByteArray("/tmp/evil.txt");
        QTest::newRow("backslashes") << QByteArray("..\\evil.txt");
    }
    void zipEntryOutsideRefused()
    {
        QFETCH(QByteArray, entry);
        const QString archive = path(u"evil.zip"_s);
        // The fine entry comes first: the empty destination below shows every name is checked
        // before anything is written.
        writeZip(archive, {{"fine.txt", "fine"}, {entry, "evil"}});
        // Nested one level so that "../evil.txt" would land in evil_dest, where the last check
        // looks.
        const QString dest = path(u"evil_dest/inner"_s);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->unzip_file(archive, dest));
        QVERIFY(ui->lastNotice().contains(QString::fromUtf8(entry)));
        // Nothing was written, not even the entries before the bad one.
        QVERIFY(QDir(dest).isEmpty());
        QVERIFY(!QFileInfo::exists(path(u"evil_dest/evil.txt"_s)));
    }

    // The help viewer on the path opens the page; without one the desktop's program for the
    // file opens it; when nothing can, the user is told.
    void helpViewer_data()
    {
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<bool>("desktopOpens");
        QTest::newRow("viewer installed") << true << true;
        QTest::newRow("the desktop's program") << false << true;
        QTest::newRow("nothing to show it") << false << false;
    }
    void helpViewer()
    {
        QFETCH(bool, viewer);
        QFETCH(bool, desktopOpens);
        // A folder of its own for each case, so the viewer script is on PATH only in the first
        // row.
        const QString bin = path(viewer ? u"bin-viewer"_s : u"bin-none"_s);
        QVERIFY(QDir().mkpath(bin));
        const QString xchm = bin + u"/xchm"_s;
        if (viewer) {
            writeAll(xchm, "#!/bin/sh\n");
            // The owner must be able to run it for it to be found as a program on PATH.
            QFile(xchm).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray pathVar = qgetenv("PATH");
        // PATH is reduced to that folder and restored before any check, since a failed QVERIFY
        // returns at once and would leave it changed.
        qputenv("PATH", QFile::encodeName(bin));
        refuse = !desktopOpens;
        const QString chm = u"/opt/help/tavrix.chm"_s;
        // An empty page starts nothing and opens nothing.
        p->showhelppart(chm, QString());
        const bool nothingForNoPage = started.isEmpty() && urls.isEmpty();
        p->showhelppart(chm, u"send"_s);
        qputenv("PATH", pathVar);
        QVERIFY(nothingForNoPage);
        if (viewer) {
            QCOMPARE(started.size(), 1);
            QCOMPARE(started[0].program, xchm);
            // The argument joins the help file, "#xchm:/", the page and ".htm".
            QCOMPARE(started[0].args, QStringList{u"/opt/help/tavrix.chm#xchm:/send.htm"_s});
            QVERIFY(urls.isEmpty());
        } else {
            QVERIFY(started.isEmpty());
            // Without the viewer the help file itself is opened, not its page.
            QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(chm)});
        }
        if (desktopOpens) {
            QVERIFY(ui->notices.isEmpty());
        } else {
            QCOMPARE(ui->lastNotice(), u"برنامه ای برای نمایش راهنما نصب نیست\r"_s + chm);
            QCOMPARE(ui->notices.last().header, u"توجه"_s);
        }
    }

    void startFiles()
    {
        // The parameters become arguments; a text that a shell would run stays text.
        const QString tool = path(u"tool.sh"_s);
        writeAll(tool, "#!/bin/sh\n");
        QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The parameters are split into words as a shell would, quotes keeping "two words"
        // together, but the semicolon, rm, -rf and ~ reach the tool as plain arguments.
        p->showfile_ex(u"open"_s, tool, u"-x \"two words\" ; rm -rf ~"_s, 1);
        QCOMPARE(started.size(), 1);
        // The program is given by its absolute path.
        QCOMPARE(started[0].program, QFileInfo(tool).absoluteFilePath());
        QCOMPARE(started[0].args, QStringList({u"-x"_s, u"two words"_s, u";"_s, u"rm"_s, u"-rf"_s, u"~"_s}));
        const QString doc = path(u"doc.pdf"_s);
        writeAll(doc, "%PDF");
        // A file that is not a program goes to the desktop through openUrl.
        p->showfile_ex(u"open"_s, doc, QString(), 1);
        QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(doc)});
    }

    void latestVersion()
    {
        // A local server on a free port, answering each request with answer once the blank line
        // ending its headers arrives.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray answer;
        QByteArray asked;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [&, s] {
                asked += s->readAll();
                if (asked.contains("\r\n\r\n")) {
                    s->write(answer);
                    s->disconnectFromHost();
                }
            });
        });
        // Host and port with no scheme.
        p->iniapp_www = u"127.0.0.1:%1"_s.arg(server.serverPort());
        answer = "HTTP/1.1 200 OK\r\nContent-Length: 22\r\nConnection: close\r\n\r\n  1403/05/01  \r\nnotes\r\n";
        // Only the first line of the body, trimmed, is returned.
        QCOMPARE(p->www_ver(), u"1403/05/01"_s);
        QVERIFY(asked.startsWith("GET /downlod/ver.txt "));
        answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        asked.clear();
        // A 404 answer gives an empty string.
        QCOMPARE(p->www_ver(), QString());
        QVERIFY(ui->notices.isEmpty()); // a failed download is never reported
    }
};

TAVRIX_TEST_MAIN(TestFileHelpers)
#include "test_file_helpers.moc"
