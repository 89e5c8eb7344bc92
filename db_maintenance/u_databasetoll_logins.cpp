// Tfm_database_tool: the login set-up: the program's login made a server administrator and
// the owner of the maintenance database and of each ticked database.
#include "db_maintenance/login_scripts.h"
#include "db_maintenance/maintenance_texts.h"
#include "db_maintenance/script_runner.h"
#include "db_maintenance/sql_names.h"
#include "db_maintenance/u_databasetoll.h"
#include "foundation/core/text_rules.h"
#include "foundation/upatern.h"

using namespace Qt::StringLiterals;
using namespace maintenance_texts;

namespace {

// The login's name fills the scripts' placeholders one after the other: a name that holds a
// later placeholder's text would be filled again, inside its own quotes.
const QString kLoginPlaceholders[] = {u"@u"_s, u"@vu"_s};

} // namespace

void Tfm_database_tool::bloginClick()
{
    chekcon();
    selecter(false);
    patern->checkermsg(kLoginAsk);
    const QString login = patern->sql_user;
    QString refusal = sql_names::refusal(login);
    if (refusal.isEmpty() && login.contains(kLoginPlaceholders[1]))
        refusal = kPlaceholderInName;
    if (!refusal.isEmpty())
        patern->raiser(kBadLogin + login + u"\r"_s + refusal);

    const QString loginFile = Tpatern::tempdir() + kLoginFile;
    const QString userFile = Tpatern::tempdir() + kUserFile;
    saveText(loginFile, login_scripts::loginScript());
    saveText(userFile, login_scripts::userScript());
    const QString fills[] = {sql_names::quoted(login), text::sqlQuoted(login)};
    for (const QString& file : {loginFile, userFile})
        for (int i = 0; i < 2; ++i)
            patern->replace_text_in_file(file, kLoginPlaceholders[i], fills[i]);

    connectTo(conref, u"postgres"_s);
    patern->runsql(conref, loginFile);
    // An empty password leaves the login's own as it is.
    if (!patern->sql_pass.isEmpty()) {
        const QString statement = login_scripts::passwordStatement(conref, login, patern->sql_pass);
        // Like a failing batch of the script: reported, and the set-up goes on; the statement
        // shown in its place holds nothing of the password.
        const auto report = [](const QString& e, const QString&) { patern->runnerError(e, kPasswordStatement); };
        if (statement.isEmpty())
            report(kNoVerifier, QString());
        else
            script_runner::run(conref, statement, report);
    }
    patern->runsql(conref, userFile);
    walkSelected([&](const QString& d) {
        connectTo(conref, d);
        patern->runsql(conref, userFile);
    });
    doner();
}
