/*
 * Reads the installation settings through QSettings in ini format, starting from the struct's own
 * defaults and replacing a field only where the file has its key. A missing, unreadable or
 * malformed file yields those defaults with a text for the user in error; a good read clears
 * error. Base addresses pass through withSlash so that a path can be appended.
 */
#include "foundation/core/install_settings.h"

#include "foundation/core/app_paths.h"

#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// Base addresses end with "/" so that a path can follow them directly.
QString withSlash(QString s)
{
    // An empty value stays empty, so an address left unset never becomes "/".
    if (!s.isEmpty() && !s.endsWith(u'/'))
        s += u'/';
    return s;
}

} // namespace

QString InstallSettings::defaultFile()
{
    return app_paths::dataDir() + u"settings.ini"_s;
}

InstallSettings InstallSettings::load(const QString& file, QString* error)
{
    InstallSettings s;
    const QFileInfo info(file);
    // Checked before QSettings, which reads a missing file as an empty one and reports no error.
    if (!info.exists() || !info.isReadable()) {
        if (error)
            *error = u"فایل تنظیمات برنامه خوانده نشد، تنظیمات پیش فرض به کار می رود:\r%1"_s.arg(file);
        return s;
    }
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = u"فایل تنظیمات برنامه معتبر نیست، تنظیمات پیش فرض به کار می رود:\r%1"_s.arg(file);
        return s;
    }
    // A key missing from the file keeps the field's current value, which is its default.
    auto get = [&ini](const QString& key, const QString& def) { return ini.value(key, def).toString(); };
    s.defaultUser = get(u"login/default_user"_s, s.defaultUser);
    s.defaultPassword = get(u"login/default_password"_s, s.defaultPassword);
    s.devModeCode = get(u"developer/mode_code"_s, s.devModeCode);
    s.devKey = get(u"developer/key"_s, s.devKey);
    s.productionApi = withSlash(get(u"authority/production_api"_s, s.productionApi));
    s.productionPortal = withSlash(get(u"authority/production_portal"_s, s.productionPortal));
    s.sandbox = withSlash(get(u"authority/sandbox"_s, s.sandbox));
    s.extraCaFile = get(u"authority/extra_ca_file"_s, s.extraCaFile);
    bool settleRead = false;
    // A value that is not a whole number, or that lies outside 0 to 525600 (the minutes in a
    // 365-day year), keeps the default of 30.
    const int settle = ini.value(u"authority/settle_minutes"_s).toInt(&settleRead);
    if (settleRead && settle >= 0 && settle <= 525600)
        s.settleMinutes = settle;
    s.nationalIdInquiry = get(u"web/national_id_inquiry"_s, s.nationalIdInquiry);
    s.goodsServices = get(u"web/goods_services"_s, s.goodsServices);
    s.makerSite = get(u"web/maker_site"_s, s.makerSite);
    s.makerFiles = get(u"web/maker_files"_s, s.makerFiles);
    s.makerContact = get(u"web/maker_contact"_s, s.makerContact);
    s.makerSqlServer = get(u"web/maker_sql_server"_s, s.makerSqlServer);
    s.makerRemote = get(u"web/maker_remote"_s, s.makerRemote);
    s.makerIdentifiers = get(u"web/maker_identifiers"_s, s.makerIdentifiers);
    s.makerDocuments = get(u"web/maker_documents"_s, s.makerDocuments);
    s.lawPage = get(u"web/law_page"_s, s.lawPage);
    s.downloadServer = withSlash(get(u"web/download_server"_s, s.downloadServer));
    // The key is left without a slash; only base addresses get one.
    s.installerPublicKey = get(u"web/installer_public_key"_s, s.installerPublicKey);
    if (error)
        error->clear();
    return s;
}
