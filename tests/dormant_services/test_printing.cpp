// The fax through sendfax and the fax printer, printing through lp, the default printer,
// against stand-in CUPS and HylaFAX programs; Office documents through LibreOffice's PDF.
#include "dormant_services/office_convert.h"
#include "foundation/core/errors.h"
#include "foundation/upatern.h"
#include "standins.h"
#include "tests/support/db_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestPrinting : public QObject {
    Q_OBJECT
    DbFixture db;
    // Borrowed from db.services rather than owned; it is usable from initTestCase until db.stop in
    // cleanupTestCase.
    Tpatern* p = nullptr;
    std::unique_ptr<StandIns> s;
    QString doc;

    // The mode is pasted into the SQL unquoted, so callers pass a digit or the word null. Null
    // leaves send_printer empty, which the "no mode is mode 0" row expects to behave like 0.
    void setMode(const QString& mode) { db.exec(u"update tbl_pub_options set send_printer = "_s + mode); }
    QString temp(const QString& name) const { return Tpatern::tempdir() + name; }
    void setPrinters(const QByteArray& lines)
    {
        QFile f(s->dir.path() + u"/printers"_s);
        // Because this helper returns void, a failed open ends only the helper and records the
        // failure; the calling test goes on running.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines);
    }
    // The text of the file lp printed last, read by poppler.
    QString printedText()
    {
        // pdftotext with "-" writes the text of the copy lp kept to standard output; if it has not
        // finished within 60 s the result is an empty string.
        QProcess pdf;
        pdf.start(u"pdftotext"_s, {s->dir.path() + u"/printed"_s, u"-"_s});
        return pdf.waitForFinished(60000) ? QString::fromUtf8(pdf.readAllStandardOutput()) : QString();
    }

private slots:
    void initTestCase()
    {
        // Each run gets its own database name; start returns an error text, which is empty on
        // success.
        const QString err = db.start(test_env::uniqueDatabaseName(u"printing"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        db.exec(u"delete from tbl_pub_options"_s);
        // This single options row supplies fax_name and fax_no, which faxServiceJobs expects to
        // reach sendfax as -f and -S.
        db.exec(u"insert into tbl_pub_options (ver, fax_name, fax_no) values ('1', 'Belqor Sales', '+982100000')"_s);
        s = std::make_unique<StandIns>();
        QDir().mkpath(Tpatern::tempdir());
        const QString state = s->dir.path();
        // CUPS: the printers are the lines of "printers", the default the text of "default";
        // the fax and PDF printers' software write their files into the working folder.
        s->add(u"lpstat"_s, "case \"$1\" in\n"
                            "-e) cat '" +
                                state.toUtf8() + "/printers' ;;\n"
                                                 "-d) if [ -s '" +
                                state.toUtf8() + "/default' ]; then echo \"system default destination: $(cat '" +
                                state.toUtf8() + "/default')\"; else echo 'no system default destination'; fi ;;\n"
                                                 "esac");
        // lpoptions -d X writes X with no newline into "default", which lpstat -d then reports;
        // defaultPrinter checks this round trip.
        s->add(u"lpoptions"_s, "[ \"$1\" = -d ] && printf '%s' \"$2\" > '" + state.toUtf8() + "/default'");
        // The apostrophe and space check that the path reaches lp as one argument, since the
        // expected calls end with the whole path unchanged.
        doc = state + u"/doc's file.txt"_s;
        QFile d(doc);
        QVERIFY(d.open(QIODevice::WriteOnly));
        d.write("page\n");
    }
    void cleanupTestCase()
    {
        s.reset();
        db.stop();
    }
    void init()
    {
        db.ui->clear();
        s->clearLogs();
        // missingCups narrows the search path, so it is restored here before the next test.
        s->restorePath();
        // With both variables unset, lp touches no finish file unless a test sets one.
        qunsetenv("FINISH_FAX");
        qunsetenv("FINISH_PDF");
        setMode(u"null"_s);
        setDeviceSetting(u"printer_wait_seconds"_s, 120);
        setPrinters("Office_Laser\nkolvar_fax\nPDF\n");
        // Reinstalled every time because missingCups removes lp.
        addLp();
    }

    void printFile_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("lpCall"); // empty: lp is not called
        QTest::addColumn<QString>("outcome");
        QTest::newRow("small letters find capitals") << u"0"_s << u"office_laser"_s << u"-d|Office_Laser|--|"_s << QString();
        QTest::newRow("capitals find small letters") << u"0"_s << u"KOLVAR_FAX"_s << u"-d|kolvar_fax|--|"_s << QString();
        QTest::newRow("no mode is mode 0") << u"null"_s << u"pdf"_s << u"-d|PDF|--|"_s << QString();
        QTest::newRow("missing printer") << u"0"_s << u"nosuch"_s << QString() << u"abort"_s;
        // Mode 1 sends any print to kolvar_fax whatever printer is asked. Mode 2 returns without
        // calling lp and without a notice.
        QTest::newRow("mode 1 goes to the fax printer") << u"1"_s << u"Office_Laser"_s << u"-d|kolvar_fax|--|"_s << QString();
        QTest::newRow("mode 2 does nothing") << u"2"_s << u"Office_Laser"_s << QString() << QString();
    }
    void printFile()
    {
        QFETCH(QString, mode);
        QFETCH(QString, printer);
        QFETCH(QString, lpCall);
        QFETCH(QString, outcome);
        setMode(mode);
        p->SetDefaultPrinter(u"Office_Laser"_s);
        // As the outcome column shows, runCommand yields "abort" when the call aborts and an empty
        // string when it returns normally.
        QCOMPARE(runCommand([&] { p->print_file(doc, printer); }), outcome);
        // Each logged call is its arguments joined by '|', so "-d|Office_Laser|--|" plus doc means
        // lp -d Office_Laser -- doc.
        QCOMPARE(s->calls(u"lp"_s), lpCall.isEmpty() ? QStringList() : QStringList{lpCall + doc});
        if (outcome == u"abort"_s)
            QCOMPARE(db.ui->lastNotice(), u" پرينتر پيدا نشد \r"_s + printer);
        else
            QVERIFY(db.ui->notices.isEmpty());
        // The default printer is the one it was, whatever the mode.
        QCOMPARE(p->GetDefaultPrinter(), u"Office_Laser"_s);
    }

    void defaultPrinter()
    {
        // With no "default" file, lpstat -d prints "no system default destination", which
        // GetDefaultPrinter must report as an empty string.
        QFile::remove(s->dir.path() + u"/default"_s);
        QCOMPARE(p->GetDefaultPrinter(), QString());
        p->SetDefaultPrinter(u"kolvar_fax"_s);
        QCOMPARE(s->calls(u"lpoptions"_s), QStringList{u"-d|kolvar_fax"_s});
        QCOMPARE(p->GetDefaultPrinter(), u"kolvar_fax"_s);
    }

    void missingCups()
    {
        s->remove(u"lp"_s);
        // With lp deleted and the search limited by onlyStandIns, print_file must abort with a
        // notice that names lp.
        s->onlyStandIns();
        QCOMPARE(runCommand([&] { p->print_file(doc, u"Office_Laser"_s); }), u"abort"_s);
        QCOMPARE(db.ui->lastNotice(), u"برنامه پيدا نشد: lp"_s);
    }

    void printPdfWaitsForItsFile()
    {
        qputenv("FINISH_PDF", temp(u"finish_pdf.txt"_s).toUtf8());
        QFile::remove(temp(u"pdf_er.pdf"_s));
        QCOMPARE(runCommand([&] { p->print_pdf(doc); }), QString());
        QCOMPARE(s->calls(u"lp"_s), QStringList{u"-d|PDF|--|"_s + doc});
        QVERIFY(QFile::exists(temp(u"finish_pdf.txt"_s)));
    }

    void printPdfBounded()
    {
        // The PDF printer's software never answers: the wait ends with a message.
        setDeviceSetting(u"printer_wait_seconds"_s, 1);
        // Clears any pdf_er.pdf a previous test left, so only this run's printing decides the
        // outcome.
        QFile::remove(temp(u"pdf_er.pdf"_s));
        // FINISH_PDF is unset here, so lp never creates a finish file, and only this leftover
        // could end the wait early.
        QFile stale(temp(u"finish_pdf.txt"_s));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        // With a 1 s wait and no new finish file, print_pdf aborts with the timeout notice naming
        // pdf.
        QCOMPARE(runCommand([&] { p->print_pdf(doc); }), u"abort"_s);
        QCOMPARE(db.ui->lastNotice(), u"چاپگر در زمان مقرر پاسخ نداد\rpdf"_s);
        // The finish file of an earlier print was removed first, so it did not end the wait.
        QVERIFY(!stale.exists());
    }

    void faxThroughThePrinter()
    {
        qputenv("FINISH_FAX", temp(u"finisher.txt"_s).toUtf8());
        // A faxer.tif from an earlier fax must be deleted by sendfax before it prints, as checked
        // after the call.
        QFile old(temp(u"faxer.tif"_s));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QCOMPARE(runCommand([&] { p->sendfax(u"021555"_s, doc); }), QString());
        QVERIFY(!old.exists());
        QCOMPARE(s->calls(u"lp"_s), QStringList{u"-d|kolvar_fax|--|"_s + doc});
        // One notice appears while the fax is built, and one when it is queued.
        QCOMPARE(db.ui->notices.size(), 2);
        QCOMPARE(db.ui->notices[0].header, u"ساختن فکس"_s);
        QCOMPARE(db.ui->notices[0].msg, u"درحال ارسال"_s);
        QCOMPARE(db.ui->notices[1].header, u"اتمام"_s);
        QCOMPARE(db.ui->notices[1].msg, u"فاکس به صف ارسال شد"_s);
    }

    // No fax printer: every road to it says so in the program's words, not in lp's.
    void missingFaxPrinter()
    {
        // Without kolvar_fax in the list, sendfax aborts in both modes 0 and 1.
        setPrinters("Office_Laser\nPDF\n");
        for (const QString& mode : {u"0"_s, u"1"_s}) {
            setMode(mode);
            db.ui->clear();
            QCOMPARE(runCommand([&] { p->sendfax(u"021555"_s, doc); }), u"abort"_s);
            QCOMPARE(db.ui->lastNotice(), u" پرينتر پيدا نشد \rkolvar_fax"_s);
        }
        // This runs with mode 1 left over from the loop, so print_file is redirected to the
        // missing fax printer and aborts naming kolvar_fax, not Office_Laser.
        QCOMPARE(runCommand([&] { p->print_file(doc, u"Office_Laser"_s); }), u"abort"_s);
        QCOMPARE(db.ui->lastNotice(), u" پرينتر پيدا نشد \rkolvar_fax"_s);
        // Each abort happens before lp is called.
        QVERIFY(s->calls(u"lp"_s).isEmpty());
    }

    // A Word document, which CUPS refuses, is printed and faxed as the PDF LibreOffice makes.
    void officeDocumentsGoAsPdf()
    {
        if (!office_convert::available())
            QSKIP("LibreOffice is not installed");
        const QString text = s->dir.path() + u"/letter.txt"_s, docx = s->dir.path() + u"/نامه.docx"_s;
        QFile t(text);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("Invoice 4711 is attached\n");
        t.close();
        QCOMPARE(office_convert::convert(text, u"docx:MS Word 2007 XML"_s, docx, p->officeTimeoutMs), QString());

        QCOMPARE(runCommand([&] { p->print_file(docx, u"office_laser"_s); }), QString());
        QCOMPARE(s->calls(u"lp"_s).size(), 1);
        // lp receives a working copy in Tpatern's temp folder, not the docx itself.
        QVERIFY(s->calls(u"lp"_s)[0].startsWith(u"-d|Office_Laser|--|"_s + Tpatern::tempdir()));
        QVERIFY(printedText().contains(u"Invoice 4711 is attached"_s));
        // The working copy is gone once the job is handed over.
        QVERIFY(!QFile::exists(s->calls(u"lp"_s)[0].section(u'|', 3)));

        qputenv("FINISH_FAX", temp(u"finisher.txt"_s).toUtf8());
        QCOMPARE(runCommand([&] { p->sendfax(u"021555"_s, docx); }), QString());
        QVERIFY(s->calls(u"lp"_s)[1].startsWith(u"-d|kolvar_fax|--|"_s));
        QVERIFY(printedText().contains(u"Invoice 4711"_s));

        s->add(u"sendfax"_s, "for f; do :; done; head -c 4 \"$f\" | grep -q '%PDF' || exit 1\n"
                             "echo 'request id is 16 (group id 16) for host localhost (1 file)'");
        QString job;
        QCOMPARE(runCommand([&] { job = p->send_fax_to_windows(u"021555"_s, docx, u"Ali"_s, u"x"_s); }), QString());
        QCOMPARE(job, u"16"_s);
    }

    void faxWithoutNumberOrFile()
    {
        QCOMPARE(runCommand([&] { p->sendfax(QString(), doc); }), QString());
        QCOMPARE(runCommand([&] { p->sendfax(u"021555"_s, doc + u".missing"_s); }), QString());
        QVERIFY(s->calls(u"lp"_s).isEmpty());
        QVERIFY(db.ui->notices.isEmpty());
    }

    void faxServiceJobs()
    {
        // Two request lines are printed: the method must return the last id, 15, and post a notice
        // for each id.
        s->add(u"sendfax"_s, "echo 'request id is 14 (group id 14) for host localhost (1 file)'\n"
                             "echo 'request id is 15 (group id 15) for host localhost (1 file)'");
        QString job;
        QCOMPARE(runCommand([&] { job = p->send_fax_to_windows(u"021555"_s, doc, u"Ali@Home"_s, u"Invoice 7"_s); }),
                 QString());
        QCOMPARE(job, u"15"_s);
        QCOMPARE(s->calls(u"sendfax"_s),
                 QStringList{u"-n|-r|Invoice 7|-f|Belqor Sales|-S|+982100000|-d|AliHome@021555|--|"_s + doc});
        QCOMPARE(db.ui->notices.size(), 2);
        QCOMPARE(db.ui->notices[0].msg, u"شاخص وظیفه : 14"_s);
        QCOMPARE(db.ui->notices[1].msg, u"شاخص وظیفه : 15"_s);
        QCOMPARE(db.ui->notices[1].header, u"توجه"_s);
    }

    void faxServiceFailures_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no number") << QString() << u"doc"_s << u"abort"_s << u"شماره مشخص نيست"_s;
        QTest::newRow("no file") << u"021555"_s << QString() << u"abort"_s << u"فايل مشخص نيست"_s;
        QTest::newRow("missing file") << u"021555"_s << u"missing"_s << u"abort"_s << u"فايل مشخص نيست"_s;
        QTest::newRow("service refuses") << u"021555"_s << u"doc"_s << QString() << u"ارسال ناموفق \rاجراي برنامه ناموفق بود: sendfax\rsendfax: no server"_s;
        QTest::newRow("no service") << u"021555"_s << u"doc"_s << QString() << u"ارسال ناموفق \rبرنامه پيدا نشد: sendfax"_s;
    }
    void faxServiceFailures()
    {
        QFETCH(QString, number);
        QFETCH(QString, file);
        QFETCH(QString, outcome);
        QFETCH(QString, notice);
        // The "no service" row removes sendfax entirely. The other rows install one that writes an
        // error to stderr and exits 1.
        if (QString::fromLatin1(QTest::currentDataTag()) == u"no service"_s)
            s->remove(u"sendfax"_s);
        else
            s->add(u"sendfax"_s, "echo 'sendfax: no server' >&2; exit 1");
        const QString path = file == u"doc"_s ? doc : file == u"missing"_s ? doc + u".missing"_s
                                                                           : QString();
        // job starts non-empty, so the empty value checked afterwards proves a failed send
        // returned an empty string.
        QString job = u"unchanged"_s;
        QCOMPARE(runCommand([&] { job = p->send_fax_to_windows(number, path, u"Ali"_s, u"x"_s); }), outcome);
        QCOMPARE(db.ui->lastNotice(), notice);
        // Rows that abort leave job unassigned, so only rows that return normally are checked.
        if (outcome.isEmpty())
            QCOMPARE(job, QString());
    }

private:
    // lp as CUPS: an unknown printer and a document it cannot read are refused; the fax and
    // PDF printers' software write their files where the test says; a copy of the file
    // printed last is kept.
    void addLp()
    {
        const QByteArray state = s->dir.path().toUtf8();
        // $2 is the printer after -d and $4 the file after --. The exact, case-sensitive grep
        // refuses unlisted spellings, and the PK check refuses zip files such as docx. kolvar_fax
        // is matched in one spelling only, while PDF is matched in any case.
        s->add(u"lp"_s, "grep -qx \"$2\" '" + state + "/printers' || { echo 'lp: The printer or class does not exist.' >&2; exit 1; }\n"
                                                      "head -c 2 \"$4\" | grep -q PK && { echo 'lp: Unsupported document-format \"application/zip\".' >&2; exit 1; }\n"
                                                      "cp \"$4\" '" +
                            state + "/printed'\n"
                                    "case \"$2\" in\n"
                                    "kolvar_fax) [ -n \"$FINISH_FAX\" ] && touch \"$FINISH_FAX\" ;;\n"
                                    "[Pp][Dd][Ff]) [ -n \"$FINISH_PDF\" ] && touch \"$FINISH_PDF\" ;;\n"
                                    "esac\necho \"request id is $2-1 (1 file(s))\"");
    }
};

TAVRIX_TEST_MAIN(TestPrinting)
#include "test_printing.moc"
