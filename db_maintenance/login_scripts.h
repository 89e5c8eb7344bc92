#pragma once
// The login set-up's scripts and the password's verifier. The program's login becomes a
// server administrator (a superuser role) and the owner of each database the user script runs
// in. The password never enters a script, a statement or a file: the server is sent the
// SCRAM-SHA-256 verifier made here, which is what it keeps in place of the password.
#include <QString>

class Connection;

namespace login_scripts {

// The login script (the tool's login_er), batch by batch; "@u" stands for the login as a
// quoted identifier, "@vu" for it as a quoted literal.
QString loginScript();
// The user script (user_er), run in the maintenance database and in each ticked database.
QString userScript();

// The statement that gives the login its password, with the verifier of `password` made by
// libpq on `con`'s open link; empty when no verifier can be made.
QString passwordStatement(Connection& con, const QString& login, const QString& password);

} // namespace login_scripts
