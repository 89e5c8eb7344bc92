// Tpatern: setting up and opening a connection.
#include "foundation/upatern.h"

#include "foundation/core/errors.h"
#include "foundation/patern_texts.h"

using namespace Qt::StringLiterals;
using namespace patern_texts;

void Tpatern::databesecon(Connection& cone, const QString& aserver, const QString& adatabase,
                          const QString& ausername, const QString& apass, const QString& aurthen, int port)
{
    try {
        // Closing first lets the same Connection be reopened on another database and server.
        cone.close();
        cone.setDatabase(adatabase);
        cone.setServer(aserver, port);
        // Only the "auserver" mode sets a user name and password; any other mode leaves the login
        // unset.
        if (aurthen == u"auserver"_s)
            cone.setLogin(ausername, apass);
        cone.open();
    } catch (const RuntimeError& e) {
        // On a RuntimeError the half-opened connection is closed again and the error goes to
        // showeror with the database name; other exceptions pass through.
        cone.close();
        showeror(e.message() + kCR + kDbConnectFailed + adatabase);
    }
}
