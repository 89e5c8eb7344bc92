// Tpatern: the layout files of grids and trees, per database, user, window and part.
#include "foundation/upatern.h"

#include "foundation/core/app_paths.h"
#include "foundation/core/errors.h"
#include "foundation/core/ini_file.h"
#include "foundation/core/process_setup.h"
#include "foundation/core/text_rules.h"
#include "foundation/data_grid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

void saveIni(const IniFile& ini, const QString& file)
{
    QString error;
    if (!ini.save(file, &error))
        throw RuntimeError(error);
    process_setup::makePrivate(file); // a file of an earlier version keeps its mode otherwise
}

IniFile loadIni(const QString& file)
{
    IniFile ini;
    QString error;
    if (!ini.load(file, &error))
        throw RuntimeError(error);
    return ini;
}

} // namespace

QString Tpatern::f_say_ininame(const QString& afm, const QString& apart, const QString& name)
{
    // Every name that comes from outside the code (database, user, window) is one path component.
    return app_paths::dataDir() + app_paths::safeComponent(con.database()) + u"/forms_ini/"_s +
           app_paths::safeComponent(USER_ID) + u'/' +
           app_paths::safeComponent(text::trim(afm) + u'_' + apart + name + u".ini"_s);
}

void Tpatern::iniact(const QString& Aname, const QString& afm, QObject* obj, const QString& act, const QString& part)
{
    Q_UNUSED(Aname) // every caller passes the window name twice
    const QString file = f_say_ininame(text::trim(afm), part);

    // One level at a time: the data folder itself must be there already.
    const QString dbDir = app_paths::dataDir() + app_paths::safeComponent(con.database());
    QDir dir;
    for (const QString& d : QStringList{dbDir, dbDir + u"/forms_ini"_s, QFileInfo(file).path()})
        if (!dir.exists(d))
            dir.mkdir(d);

    auto* grid = qobject_cast<GridTableView*>(obj);
    auto* tree = qobject_cast<QTreeView*>(obj);

    if (act == u"load"_s) {
        if (!QFileInfo::exists(file))
            return;
        if (part == u"grid"_s && grid) {
            grid->restoreLayout(loadIni(file));
        } else if (part == u"tree"_s && tree) {
            const IniFile ini = loadIni(file);
            tree->header()->restoreState(QByteArray::fromBase64(ini.value(u"tree"_s, u"header"_s).toLatin1()));
        } else if (part == u"filter"_s && grid) {
            ini_filter(file, grid, act);
        }
        // Other parts (forms, controls, schedulers, charts, bars, pivots, layouts) belong to
        // windows this program does not have.
    } else if (act == u"save"_s) {
        if (part == u"grid"_s && grid) {
            IniFile ini;
            grid->storeLayout(ini);
            saveIni(ini, file);
        } else if (part == u"tree"_s && tree) {
            IniFile ini;
            ini.setValue(u"tree"_s, u"header"_s, QString::fromLatin1(tree->header()->saveState().toBase64()));
            saveIni(ini, file);
        } else if (part == u"filter"_s && grid) {
            ini_filter(file, grid, act);
        }
    } else if (act == u"del"_s) {
        QFile::remove(file);
    }
}

void Tpatern::ini_filter(const QString& afile, GridTableView* aobj, const QString& act)
{
    if (!aobj)
        return;
    if (act == u"load"_s) {
        const IniFile ini = loadIni(afile);
        aobj->setFilterRowVisible(true);
        aobj->focusFilterRow();
        aobj->restoreFilter(ini);
    } else if (act == u"save"_s) {
        if (aobj->filterText().isEmpty()) {
            QFile::remove(afile);
            return;
        }
        IniFile ini;
        aobj->storeFilter(ini);
        saveIni(ini, afile);
    }
}
