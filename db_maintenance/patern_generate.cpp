// Tpatern: a query's generated statements written as an update file.
#include "db_maintenance/dbfiles_texts.h"
#include "foundation/core/errors.h"
#include "foundation/dataset.h"
#include "foundation/patern_texts.h"
#include "foundation/service_texts.h"
#include "foundation/upatern.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

void Tpatern::db_sc_generate(Connection& conf, const QString& ad, const QString& sc_file, bool ago)
{
    // The file of an earlier run goes first: a query without rows leaves no file behind.
    if (!sc_file.isEmpty())
        QFile::remove(sc_file);
    if (sc_file.isEmpty())
        raiser(dbfiles_texts::kNoScriptFile);
    if (!conf.connected())
        raiser(dbfiles_texts::kNotLinked);
    Dataset q(QString{});
    q.setConnection(&conf);
    activedataset(&q, ad);
    QStringList lines;
    for (q.first(); !q.eof(); q.next()) {
        lines << q.field(u"sc"_s).asString();
        if (ago)
            lines << u"\r GO \r"_s;
        QCoreApplication::processEvents();
    }
    if (lines.isEmpty())
        return;
    QSaveFile f(sc_file);
    const QByteArray bytes = "\xEF\xBB\xBF" + lines.join(u"\r\n"_s).toUtf8() + "\r\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) < 0 || !f.commit())
        throw RuntimeError(service_texts::kFileNotWritten + sc_file + patern_texts::kCR + f.errorString());
    // Read back and written again with CR LF line ends, so that each GO stands on a line of
    // its own. The letter yeh is kept as the model has it.
    replace_text_in_file(sc_file, u"ي"_s, u"ي"_s);
}
