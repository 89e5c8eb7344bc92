// The action log, row stamps, rights, form captions, the user's role, the bar buttons a
// user may use and the form made after its show right, against the database's own objects.
#include "foundation/core/errors.h"
#include "foundation/dataset.h"
#include "foundation/sql_counter.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QSysInfo>
#include <QtTest>

using namespace Qt::StringLiterals;

// A form class as the windows name theirs.
class Tfm_rights_probe final : public QWidget {
    Q_OBJECT
public:
    explicit Tfm_rights_probe(QWidget* parent = nullptr) : QWidget(parent) {}
};

// The slots share one database seeded in initTestCase, and they restore user, language, role table
// and developer mode after changing them.
class TestRights : public QObject {
    Q_OBJECT

    DbFixture db;
    Tpatern* p = nullptr;

    // Runs sql on p's connection and returns each row as its field strings joined by "|". A NULL
    // therefore shows as empty text between bars; for example, a row with three NULL columns after
    // id 1 gives "1|||".
    QStringList rows(const QString& sql)
    {
        Dataset q(u"q"_s);
        q.setConnection(&p->con);
        q.setSql(sql);
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.fieldCount(); ++i)
                cells << q.field(i).asString();
            out << cells.join(u'|');
        }
        return out;
    }

    // Developer mode holds when pass equals settings.devModeCode. Both are set here, so each slot
    // states the mode it runs in.
    void developer(bool on)
    {
        p->settings.devModeCode = u"70594"_s;
        p->pass = on ? u"70594"_s : QString();
    }

    // Runs fn and tells whether it ended the command through the failure exit.
    template <typename Fn>
    bool ends(Fn fn)
    {
        // Only SilentAbort counts as the failure exit. Any other exception propagates out of the
        // slot, and a normal return gives false.
        try {
            fn();
        } catch (const SilentAbort&) {
            return true;
        }
        return false;
    }

private slots:
    // Runs as user 5 with role 2 and language 1.
    void initTestCase()
    {
        const QString err = db.start(test_env::uniqueDatabaseName(u"rights"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
        p->USER_ID = u"5"_s;
        p->ROLE_ID = u"2"_s;
        p->LANG_ID = u"1"_s;
        // The second form name has an apostrophe, to test quoting in lookups.
        db.exec(u"insert into tbl_sys_forms (form_name, form_cap) values ('fm_sys','پنجره ارسال'),"
                u"('fm_o''hara','فرم اوهارا')"_s);
        // Role 2 gets an allowed show, a refused edit, an allowed del on the apostrophe form, and
        // a refused show for the probe form that showForm later allows.
        db.exec(u"insert into tbl_sys_acses (role_id, form_name, act, alow) values (2,'fm_sys','show',true),"
                u"(2,'fm_sys','edit',false),(2,'fm_o''hara','del',true),(2,'fm_rights_probe','show',false)"_s);
        // User 5's list holds one lower-case and one upper-case b_fm name. User 6's entry must not
        // leak to other users.
        db.exec(u"insert into tbl_sys_user_but (user_id, but) values (5,'b_fm_sys_send'),(5,'B_FM_REF'),(6,'b_fm_x')"_s);
        db.exec(u"create table dbo.t_users (uid integer primary key, role integer, skin varchar(200))"_s);
        db.exec(u"insert into t_users values (5, 2, null)"_s);
        db.exec(u"create table dbo.t_stamped (id integer primary key, u integer, d varchar(10), t varchar(8))"_s);
        db.exec(u"insert into t_stamped values (1, null, null, null), (2, null, null, null)"_s);
    }
    void cleanupTestCase() { db.stop(); }
    // Each slot and each data row starts with an empty notice list and developer mode off.
    void init()
    {
        db.ui->clear();
        developer(false);
    }

    // Nothing is logged in developer mode, nor when the third argument is false. The three later
    // calls show the act codes stored: show gives 1, del gives 5, and rep gives an empty code. The
    // computer name, the user id and the description are stored as given.
    void logger()
    {
        db.exec(u"truncate tbl_sys_logger"_s);
        developer(true);
        p->logger(u"edit"_s, u"12"_s, true, u"در حالت توسعه"_s);
        developer(false);
        p->logger(u"edit"_s, u"12"_s, false, u"بی اجازه"_s);
        QCOMPARE(rows(u"select id from tbl_sys_logger"_s), QStringList{});

        // USER, else LOGNAME. If both are empty, win_user is only required to be non-empty.
        const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
        p->logger(u"show"_s, u"12"_s, true, u"o'hara"_s);
        p->logger(u"del"_s, u"12"_s, true, QString());
        p->logger(u"rep"_s, u"12"_s, true, u"no code"_s);
        const QStringList logged = rows(u"select form_id, act_code, user_id, computer_name, sharh from tbl_sys_logger "
                                        u"order by id"_s);
        const QString host = Tpatern::GetComputerNetName();
        QCOMPARE(logged, (QStringList{u"12|1|5|"_s + host + u"|o'hara"_s, u"12|5|5|"_s + host + u"|"_s,
                                      u"12||5|"_s + host + u"|no code"_s}));
        const QStringList users = rows(u"select distinct win_user from tbl_sys_logger"_s);
        QCOMPARE(users.size(), 1);
        QVERIFY(!users.first().isEmpty());
        if (!user.isEmpty())
            QCOMPARE(users.first(), user);
    }

    void userEvent()
    {
        // Stamps only the row whose id is 2, writing the current user id, a date of the form
        // 13xx/14xx and an hh:mm:ss time into the named columns. Row 1 stays NULL.
        p->setuserevent(u"t_stamped"_s, u"u"_s, u"d"_s, u"t"_s, u"id"_s, 2);
        const QStringList stamped = rows(u"select id, u, d, t from t_stamped order by id"_s);
        QCOMPARE(stamped.first(), u"1|||"_s);
        const QStringList parts = stamped.last().split(u'|');
        QCOMPARE(parts.value(1), u"5"_s);
        QVERIFY2(QRegularExpression(u"^1[34][0-9]{2}/[01][0-9]/[0-3][0-9]$"_s).match(parts.value(2)).hasMatch(),
                 qPrintable(parts.value(2)));
        QVERIFY2(QRegularExpression(u"^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$"_s).match(parts.value(3)).hasMatch(),
                 qPrintable(parts.value(3)));

        // A name that is no plain name never reaches the server.
        const long long before = sql_counter::statements;
        // A table name carrying a statement, and a column list carrying an assignment, both end
        // through the failure exit.
        QVERIFY(ends([&] { p->setuserevent(u"t_stamped; drop table t_stamped"_s, u"u"_s, u"d"_s, u"t"_s, u"id"_s, 1); }));
        QVERIFY(ends([&] { p->setuserevent(u"t_stamped"_s, u"u=1,d"_s, u"d"_s, u"t"_s, u"id"_s, 1); }));
        QCOMPARE(sql_counter::statements.load(), before);
        // The notice names the rejected column text.
        QVERIFY(db.ui->lastNotice().contains(u"u=1,d"_s));
    }

    // The rights table: allowed, refused, no right at all (NULL), and developer mode.
    void rights_data()
    {
        // acseser looks up tbl_sys_acses for the current role and matches form names regardless of
        // letter case. A missing row, or an act the table never names, counts as refused. The
        // refusal text is built as " فاقد مجوز " plus the act word plus " در فرم " plus the
        // caption. An unknown act leaves out the act word, and an unknown form uses its own name
        // as the caption.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("act");
        QTest::addColumn<bool>("dev");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("allowed") << u"fm_sys"_s << u"show"_s << false << true << QString();
        QTest::newRow("allowed, name in other case") << u"FM_SYS"_s << u"show"_s << false << true << QString();
        QTest::newRow("refused edit") << u"fm_sys"_s << u"edit"_s << false << false
                                      << u" فاقد مجوز  ويرايش  در فرم پنجره ارسال"_s;
        QTest::newRow("no right is refused") << u"fm_sys"_s << u"del"_s << false << false
                                             << u" فاقد مجوز  حذف  در فرم پنجره ارسال"_s;
        QTest::newRow("action outside the table") << u"fm_sys"_s << u"print"_s << false << false
                                                  << u" فاقد مجوز  در فرم پنجره ارسال"_s;
        QTest::newRow("apostrophe in the form name") << u"fm_o'hara"_s << u"del"_s << false << true << QString();
        QTest::newRow("unknown form: its name as caption") << u"fm_none"_s << u"xls"_s << false << false
                                                           << u" فاقد مجوز  ارسال به اکسل  در فرم fm_none"_s;
        QTest::newRow("developer mode") << u"fm_sys"_s << u"edit"_s << true << true << QString();
    }
    void rights()
    {
        QFETCH(QString, form);
        QFETCH(QString, act);
        QFETCH(bool, dev);
        QFETCH(bool, allowed);
        QFETCH(QString, refusal);
        developer(dev);
        // Only checked outside developer mode.
        if (!dev)
            QCOMPARE(p->acseser(form, act), allowed);
        const long long before = sql_counter::statements;
        QCOMPARE(ends([&] { p->check_action(form, act); }), !allowed);
        QCOMPARE(db.ui->lastNotice(), refusal);
        if (!allowed)
            QCOMPARE(p->LAST_EROR, refusal);
        // In developer mode, check_action allows without sending any statement.
        if (dev)
            QCOMPARE(sql_counter::statements.load(), before);
    }

    void formCaption()
    {
        const long long before = sql_counter::statements;
        // An empty name returns an empty caption without querying.
        QCOMPARE(p->ref_form(QString()), QString());
        QCOMPARE(sql_counter::statements.load(), before);
        QCOMPARE(p->ref_form(u"fm_o'hara"_s), u"فرم اوهارا"_s);
        // The dictionary's translation of the form for the language, else its caption.
        db.exec(u"insert into tbl_lang_forms (lang_id, form_id, tname, trans) "
                u"select 2, id, 'fm_sys', 'Sender' from tbl_sys_forms where form_name = 'fm_sys'"_s);
        // With a row in tbl_lang_forms for language 2, that translation wins. Language 1 has no
        // row, so it falls back to form_cap.
        p->LANG_ID = u"2"_s;
        QCOMPARE(p->ref_form(u"fm_sys"_s), u"Sender"_s);
        p->LANG_ID = u"1"_s;
        QCOMPARE(p->ref_form(u"fm_sys"_s), u"پنجره ارسال"_s);
    }

    // id_role reads the frole_id column of table trole for the row whose fuid equals USER_ID. User
    // 5 has role 2.
    void role()
    {
        p->trole = u"t_users"_s;
        p->frole_id = u"role"_s;
        p->fuid = u"uid"_s;
        QCOMPARE(p->id_role(), 2);
        // Names from the state are checked before they reach the statement.
        const long long before = sql_counter::statements;
        // A column name carrying extra SQL, and an empty table name, both end through the failure
        // exit before any statement is counted.
        p->frole_id = u"role from t_users; --"_s;
        QVERIFY(ends([&] { p->id_role(); }));
        p->frole_id = u"role"_s;
        p->trole.clear();
        QVERIFY(ends([&] { p->id_role(); }));
        QCOMPARE(sql_counter::statements.load(), before);
        p->trole = u"t_users"_s;
    }

    // Buttons named b_fm... show only when a listed name begins with theirs, letter case
    // counting; every other button shows whatever the list holds.
    void paintButtons_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("dev");
        QTest::addColumn<QStringList>("shown");
        const QStringList all = {u"b_fm_sys"_s, u"b_fm_sys_send"_s, u"b_fm_ref"_s, u"b_fm_tree"_s, u"b_other"_s,
                                 u"B_fm_x"_s};
        // For user 5, b_fm_sys shows because the listed b_fm_sys_send begins with it. b_fm_ref
        // stays hidden because the listed name is B_FM_REF, and case counts. b_fm_tree has no
        // match. b_other and B_fm_x are not lower-case b_fm names, so they show.
        QTest::newRow("user 5") << u"5"_s << false
                                << QStringList{u"b_fm_sys"_s, u"b_fm_sys_send"_s, u"b_other"_s, u"B_fm_x"_s};
        // User 9 has no list, so only the buttons that are not b_fm show.
        QTest::newRow("empty list") << u"9"_s << false << QStringList{u"b_other"_s, u"B_fm_x"_s};
        QTest::newRow("developer mode") << u"9"_s << true << all;
    }
    // Every action starts hidden and is a child of a form named fm_sys, so only paint_but can make
    // one visible. The vis() dataset is left holding the query for ft_pub_paint_but with one
    // parameter.
    void paintButtons()
    {
        QFETCH(QString, user);
        QFETCH(bool, dev);
        QFETCH(QStringList, shown);
        developer(dev);
        p->USER_ID = user;
        QWidget form;
        form.setObjectName(u"fm_sys"_s);
        QStringList names = {u"b_fm_sys"_s, u"b_fm_sys_send"_s, u"b_fm_ref"_s, u"b_fm_tree"_s, u"b_other"_s,
                             u"B_fm_x"_s};
        QList<QAction*> actions;
        for (const QString& n : names) {
            auto* a = new QAction(n, &form);
            a->setObjectName(n);
            a->setVisible(false);
            actions << a;
        }
        // paint_but finds the actions among the form's children and sets each one's visibility.
        p->paint_but(&form);
        QStringList visible;
        for (QAction* a : actions)
            if (a->isVisible())
                visible << a->objectName();
        QCOMPARE(visible, shown);
        // Restores user 5 for the data rows and slots that follow.
        QCOMPARE(p->vis().sql(), u"select * from ft_pub_paint_but(?)"_s);
        p->USER_ID = u"5"_s;
    }

    // The form name is taken from the class name, so Tfm_rights_probe is checked against
    // fm_rights_probe.
    void showForm()
    {
        // Tfm_rights_probe checks the show right of "fm_rights_probe": refused here.
        QVERIFY(ends([&] { delete p->showform<Tfm_rights_probe>(); }));
        QCOMPARE(db.ui->lastNotice(), u" فاقد مجوز  نمايش  در فرم fm_rights_probe"_s);
        db.exec(u"update tbl_sys_acses set alow = true where form_name = 'fm_rights_probe'"_s);
        // Once the show right is allowed, showform returns a new form that the caller owns, which
        // is why it is held in unique_ptr.
        std::unique_ptr<Tfm_rights_probe> f(p->showform<Tfm_rights_probe>());
        QVERIFY(f);
        // The form comes back built but not yet shown.
        QVERIFY(!f->isVisible());
    }
};

TAVRIX_TEST_MAIN(TestRights)
#include "test_rights.moc"
