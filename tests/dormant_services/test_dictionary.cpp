// The translation dictionary: a form's texts written for the current language, loaded back
// into its components, and texts filtered to the language's characters.
#include "foundation/core/errors.h"
#include "foundation/dataset.h"
#include "foundation/sql_counter.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

// A label of the program's own: a subclass stands for no component kind of its own.
class ProbeLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// A small form with one component of each captioned kind, one of a derived class, one that
// carries no text, and a dataset with two fields.
struct Form {
    // Root of the form: every component but the tab page is created with it as parent, so all of
    // them go when the Form goes, and lang_trans and lang_trans_loder are handed this widget to
    // walk.
    QWidget w;
    QLabel* label;
    QPushButton* button;
    QCheckBox* check;
    QGroupBox* group;
    QTabWidget* tabs;
    QWidget* page;
    QAction* action;
    QMenu* menu;
    ProbeLabel* derived;
    QLineEdit* edit;
    Dataset* ds;

    // Each object gets a name because the dictionary keys its rows by object name; a dataset's
    // fields are keyed by the dataset's name followed by the field's, as the q_probename row in
    // roundTrip shows.
    Form()
    {
        w.setObjectName(u"fm_probe"_s);
        // Generic, so each pointer keeps its own type after the name is set and the assignments
        // below can store it in the typed members.
        const auto named = [](auto* o, const QString& n) {
            o->setObjectName(n);
            return o;
        };
        label = named(new QLabel(u"نام 'مشتري'"_s, &w), u"l_name"_s);
        button = named(new QPushButton(u"ذخيره"_s, &w), u"b_save"_s);
        check = named(new QCheckBox(u"فعال"_s, &w), u"ch_active"_s);
        group = named(new QGroupBox(u"گروه"_s, &w), u"gb_main"_s);
        tabs = named(new QTabWidget(&w), u"pc"_s);
        // Created without a parent; addTab reparents it into the tab widget, so it still belongs
        // to w.
        page = named(new QWidget, u"ts_first"_s);
        tabs->addTab(page, u"صفحه اول"_s);
        action = named(new QAction(u"ارسال"_s, &w), u"b_send"_s);
        menu = named(new QMenu(u"ابزار"_s, &w), u"sm_tools"_s);
        derived = named(new ProbeLabel(u"مشتق"_s, &w), u"l_derived"_s);
        edit = named(new QLineEdit(u"متن"_s, &w), u"e_text"_s);
        ds = new Dataset(u"q_probe"_s, &w);
        ds->addFields({FieldDef::data(u"name"_s, FieldType::WideText, u"نام"_s),
                       FieldDef::data(u"amount"_s, FieldType::Float, u"مبلغ"_s)});
    }
    // Captions in a fixed order, label first and the two field display names last; roundTrip's
    // list after loading follows this order, so a new component must go in at the same place in
    // both.
    QStringList texts() const
    {
        return {label->text(), button->text(), check->text(), group->title(),
                tabs->tabText(0), action->text(), menu->title(), derived->text(),
                edit->text(), ds->fieldDef(0).displayName(), ds->fieldDef(1).displayName()};
    }
};

class TestDictionary : public QObject {
    Q_OBJECT

    DbFixture db;
    // Points into the fixture's services; it is set once in initTestCase and shared by every test,
    // which is why each test sets LANG_ID before it walks a form.
    Tpatern* p = nullptr;

    // Reads the dictionary back as "tname|ttext|tclass|passer" lines. The condition is spliced
    // into the SQL as written, "true" taking every row; ordering by language, form and then name
    // under the "C" collation gives byte order, so b_save comes before b_send and q_probeamount
    // before q_probename whatever the server's locale.
    QStringList dictionary(const QString& where = u"true"_s)
    {
        Dataset q(u"q"_s);
        q.setConnection(&p->con);
        q.setSql(u"select tname, ttext, tclass, passer from tbl_lang_forms where "_s + where +
                 u" order by lang_id, form_id, tname collate \"C\""_s);
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.field(u"tname"_s).asString() + u'|' + q.field(u"ttext"_s).asString() + u'|' +
                       q.field(u"tclass"_s).asString() + u'|' + q.field(u"passer"_s).asString();
        return out;
    }

private slots:
    void initTestCase()
    {
        // A database of its own for this test, so rows left by other runs cannot change the counts
        // compared below.
        const QString err = db.start(test_env::uniqueDatabaseName(u"dictionary"_s));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        p = db.services.get();
    }
    void cleanupTestCase() { db.stop(); }
    // Clears the scripted interface before each test so a notice from one test is not seen by the
    // next.
    void init() { db.ui->clear(); }

    // The base language sends nothing and changes nothing.
    void baseLanguage()
    {
        Form f;
        const QStringList before = f.texts();
        Dataset rows(u"q_rows"_s);
        rows.setConnection(&p->con);
        rows.setSql(u"select 'l_name' as tname, 'x' as trans"_s);
        // Language 1 is the base: neither the walk nor the loader may send a statement, which the
        // counter taken on the next line proves, nor change a caption, nor open the rows they were
        // given.
        p->LANG_ID = u"1"_s;
        const long long sent = sql_counter::statements;
        p->lang_trans(&f.w, u"7"_s);
        p->lang_trans_loder(&f.w, &rows);
        QCOMPARE(sql_counter::statements.load(), sent);
        QCOMPARE(f.texts(), before);
        QVERIFY(!rows.active());
    }

    // Written, walked again without a component, translated and loaded back.
    void roundTrip()
    {
        p->LANG_ID = u"2"_s;
        auto f = std::make_unique<Form>();
        // Writes language 2, form 7; the nine rows below are in the order dictionary() returns
        // them, each with passer 1.
        p->lang_trans(&f->w, u"7"_s);
        const QStringList written = {
            u"b_save|ذخيره|TcxButton|1"_s,
            u"b_send|ارسال|TdxBarButton|1"_s,
            u"ch_active|فعال|TcxCheckBox|1"_s,
            u"gb_main|گروه|TcxGroupBox|1"_s,
            u"l_name|نام 'مشتري'|TLabel|1"_s,
            u"q_probeamount|مبلغ|TFloatField|1"_s,
            u"q_probename|نام|TWideStringField|1"_s,
            u"sm_tools|ابزار|TdxBarSubItem|1"_s,
            u"ts_first|صفحه اول|TcxTabSheet|1"_s,
        };
        // The float field is not a kind that carries a translatable label.
        QStringList expected = written;
        // Index 5 of that byte-ordered list is the q_probeamount row, so eight rows remain.
        expected.removeAt(5);
        QCOMPARE(dictionary(), expected);

        // Another form and another language keep their rows when this form is walked again.
        p->LANG_ID = u"3"_s;
        // Copies of the same form under language 3 and under form 8, so the rewalk of language 2,
        // form 7 below can be shown to leave them alone.
        p->lang_trans(&f->w, u"7"_s);
        p->LANG_ID = u"2"_s;
        p->lang_trans(&f->w, u"8"_s);
        // Deleting the check box takes it out of w's children; the next walk no longer sees it and
        // its row must go, while the label's changed text must replace its old row.
        delete f->check;
        f->label->setText(u"نام"_s);
        p->lang_trans(&f->w, u"7"_s);
        QStringList again = expected;
        // Dropping ch_active at index 2 puts l_name at index 3 (b_save, b_send, gb_main, l_name),
        // which is why the label's new row is set there.
        again.removeAt(2);
        again[3] = u"l_name|نام|TLabel|1"_s;
        QCOMPARE(dictionary(u"lang_id = 2 and form_id = 7"_s), again);
        // Still eight rows each: the rewalk touched only its own language and form.
        QCOMPARE(dictionary(u"lang_id = 3 and form_id = 7"_s).size(), expected.size());
        QCOMPARE(dictionary(u"lang_id = 2 and form_id = 8"_s).size(), expected.size());

        // Translated rows are found whatever their letter case; a derived class stays.
        db.exec(u"update tbl_lang_forms set trans = upper(tname) || '*' where lang_id = 2 and form_id = 7"_s);
        // Only b_save's name is upper-cased, after its translation B_SAVE* was made from the
        // lower-case name, so the button still getting B_SAVE* shows the loader matches names
        // without regard to letter case.
        db.exec(u"update tbl_lang_forms set tname = upper(tname) where lang_id = 2 and form_id = 7 "
                u"and tname = 'b_save'"_s);
        db.exec(u"insert into tbl_lang_forms (lang_id, form_id, tname, trans) values (2, 7, 'l_derived', 'X')"_s);
        // A fresh form, so every caption without a row keeps its original text: the check box and
        // the amount field have none, and the line edit was never written.
        Form g;
        Dataset rows(u"q_rows"_s);
        rows.setConnection(&p->con);
        rows.setSql(u"select tname, trans from tbl_lang_forms where lang_id = 2 and form_id = 7"_s);
        // The rows are handed over unopened; the captions changing shows the loader runs the query
        // itself.
        p->lang_trans_loder(&g.w, &rows);
        QCOMPARE(g.texts(), (QStringList{u"L_NAME*"_s, u"B_SAVE*"_s, u"فعال"_s, u"GB_MAIN*"_s, u"TS_FIRST*"_s,
                                         u"B_SEND*"_s, u"SM_TOOLS*"_s, u"مشتق"_s, u"متن"_s, u"Q_PROBENAME*"_s,
                                         u"مبلغ"_s}));
    }

    // A failure in the walk ends the command before the rows not seen are removed.
    void failedWalkKeepsRows()
    {
        p->LANG_ID = u"4"_s;
        Form f;
        p->lang_trans(&f.w, u"9"_s);
        const qsizetype n = dictionary(u"lang_id = 4"_s).size();
        // NOT VALID leaves the rows already there unchecked; only a row written with the text
        // FORBIDDEN fails, which the changed button caption then causes during the walk.
        db.exec(u"alter table tbl_lang_forms add constraint ck_probe check (ttext is distinct from 'FORBIDDEN') "
                u"not valid"_s);
        f.button->setText(u"FORBIDDEN"_s);
        QVERIFY_THROWS_EXCEPTION(SilentAbort, p->lang_trans(&f.w, u"9"_s));
        db.exec(u"alter table tbl_lang_forms drop constraint ck_probe"_s);
        // The same number of rows as before the failed walk: none were removed.
        QCOMPARE(dictionary(u"lang_id = 4"_s).size(), n);
        // Yet some rows now carry passer 0, where the first walk left 1: the failed walk had reset
        // them and stopped before the rows it had not seen again were removed.
        QVERIFY(dictionary(u"lang_id = 4 and passer = 0"_s).size() > 0);
    }

    void langStr_data()
    {
        QTest::addColumn<bool>("use");
        QTest::addColumn<QString>("chars");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        const QString letters = u"abcdefghijklmnopqrstuvwxyz"_s;
        QTest::newRow("empty") << true << letters << QString() << QString();
        // Characters outside lang_chars are dropped while a blank and a carriage return stay:
        // "ab-cd ef" loses only its hyphen, "ab\r\ncd" only its line feed, and the Persian row
        // keeps its blank but loses the comma and the x; with use_lang_chars false the text comes
        // back untouched.
        QTest::newRow("hyphen dropped, blank kept") << true << letters << u"ab-cd ef"_s << u"abcd ef"_s;
        QTest::newRow("line feeds go, returns stay") << true << letters << u"ab\r\ncd"_s << u"ab\rcd"_s;
        QTest::newRow("persian letters") << true << u"سلام"_s << u"سلام، x"_s << u"سلام "_s;
        QTest::newRow("filtering off") << false << letters << u"ab-cd\n"_s << u"ab-cd\n"_s;
    }
    void langStr()
    {
        QFETCH(bool, use);
        QFETCH(QString, chars);
        QFETCH(QString, text);
        QFETCH(QString, result);
        // Empties the language table so the single row inserted next, id 1, is the one lang_str
        // reads.
        db.exec(u"truncate tbl_lng_lang"_s);
        QSqlQuery q(p->con.db());
        // Bound values put the characters in as given, whatever quotes they contain.
        q.prepare(u"insert into tbl_lng_lang (id, lang_name, lang_chars, use_lang_chars) values (1, 'base', ?, ?)"_s);
        q.addBindValue(chars);
        q.addBindValue(use);
        QVERIFY(q.exec());
        Dataset& lang = p->tbl_lang();
        // Reopens the language table after its row was replaced; the display-name check shows the
        // program's own labels were put on its fields.
        p->activedataset(&lang, QString());
        QCOMPARE(lang.fieldDef(lang.fieldIndex(u"lang_name"_s)).displayName(), u"نام زبان"_s);
        QCOMPARE(p->lang_str(text), result);
    }
};

TAVRIX_TEST_MAIN(TestDictionary)
#include "test_dictionary.moc"
