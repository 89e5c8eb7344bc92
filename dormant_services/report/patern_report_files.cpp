// Tpatern: report templates kept as files per database and as blob fields.
#include "foundation/upatern.h"

#include "dormant_services/report/report_export.h"
#include "dormant_services/report/report_texts.h"
#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/patern_texts.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// One folder per database under the application's data folder, for example
// appdir/data/<db>/report, with the database name made a safe path component.
QString reportFolder(const Tpatern& p)
{
    return Tpatern::appdir() + u"data/"_s + app_paths::safeComponent(p.con.database()) + u"/report"_s;
}

// A null field and an empty blob both come back empty, which the callers treat as nothing stored.
QByteArray blob(const Field& f) { return f.isNull() ? QByteArray() : f.value().toByteArray(); }

} // namespace

// For example, fms "frm" and inf 3 give ".../report/frm_3.fr3".
QString Tpatern::sayreportname(const QString& fms, int inf)
{
    return reportFolder(*this) + u'/' + app_paths::safeComponent(fms + u'_' + QString::number(inf) + u".fr3"_s);
}

void Tpatern::rep_loder(const QString& fm, int no, const Field& repfield)
{
    const QByteArray data = blob(repfield);
    if (data.isEmpty())
        raiser(report_texts::kEmptyStored);
    QDir().mkpath(reportFolder(*this));
    report_export::writeFile(sayreportname(fm, no), data);
}

void Tpatern::reporter_fild(const QString& cmt, const QString& filln)
{
    // Only the last level is made, as the folders above it belong to the installation.
    QDir().mkdir(reportFolder(*this));
    // The dataset is made without query text; activedataset then runs cmt on the program's
    // connection.
    Dataset q(QString{});
    q.setConnection(&con);
    activedataset(&q, cmt);
    // No row or an empty blb field returns before the old file is removed, so that file stays as
    // it was.
    if (q.isEmpty())
        return;
    const QByteArray data = blob(q.field(u"blb"_s));
    if (data.isEmpty())
        return;
    QFile::remove(filln);
    report_export::writeFile(filln, data);
}

void Tpatern::rep_save(const Field& af, const QString& Aname)
{
    const QByteArray data = blob(af);
    if (data.isEmpty())
        raiser(report_texts::kNothingStored);
    const QString folder = op_folder();
    if (folder.isEmpty())
        return; // a cancelled choice writes nothing
    report_export::writeFile(folder + app_paths::safeComponent(Aname + u".fr3"_s), data);
    open_explorer(folder);
    traybaloon(report_texts::kSaved + patern_texts::kCR + Aname, patern_texts::kAttention);
}

void Tpatern::rep_caption(QAction* abut, const QString& acap)
{
    butpaint(abut, acap);
}
