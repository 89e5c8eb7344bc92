// What scripts/run asks of the program's own library, so that the script and the program
// agree on folders and on how the login is stored.
//   local_setup appdir              prints the program's home folder
//   local_setup store-login USER PORT
//                                   reads the password from standard input (never from the
//                                   command line) and stores the login of the private
//                                   database cluster in the per-user settings: sql_u, sql_p
//                                   (protected under the user's key) and port
#include "foundation/core/app_paths.h"
#include "foundation/core/process_setup.h"
#include "foundation/registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <openssl/crypto.h>

using namespace Qt::StringLiterals;

namespace {

int fail(const QString& msg)
{
    QTextStream(stderr) << "local_setup: " << msg << '\n';
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    process_setup::harden();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"belqor"_s);
    QCoreApplication::setApplicationName(u"tavrix"_s);
    const QStringList args = app.arguments();

    if (args.size() == 2 && args[1] == u"appdir"_s) {
        QTextStream(stdout) << app_paths::appDir() << '\n';
        return 0;
    }
    if (args.size() == 4 && args[1] == u"store-login"_s) {
        bool portOk = false;
        args[3].toInt(&portOk);
        if (args[2].isEmpty() || !portOk)
            return fail(u"usage: local_setup store-login USER PORT (password on standard input)"_s);
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return fail(u"cannot read standard input"_s);
        QByteArray raw = in.readAll();
        QString password = QString::fromUtf8(raw).trimmed();
        OPENSSL_cleanse(raw.data(), size_t(raw.size()));
        if (password.isEmpty())
            return fail(u"no password on standard input"_s);
        const QString& key = registry::kProgramKey;
        const bool ok = registry::write(key, u"sql_u"_s, args[2]) &&
                        registry::writeProtected(key, u"sql_p"_s, password) &&
                        registry::write(key, u"port"_s, args[3]);
        password.fill(u'\0');
        return ok ? 0 : fail(u"cannot write the per-user settings"_s);
    }
    return fail(u"usage: local_setup appdir | local_setup store-login USER PORT"_s);
}
