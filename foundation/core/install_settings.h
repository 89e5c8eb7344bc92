#pragma once
// The installation settings file appdir/data/settings.ini: the default login, the developer
// code and key, and the addresses the program reaches. The program compiles in no secret:
// without the file the secrets are empty and the addresses keep their defaults.
#include <QString>

struct InstallSettings {
    QString defaultUser;
    QString defaultPassword;
    QString devModeCode; // switches developer mode on (compared with Tpatern::pass)
    QString devKey;      // lifts the edit guard (typed into the main window)

    QString productionApi = QStringLiteral("https://tp.tax.gov.ir/");
    QString productionPortal = QStringLiteral("https://my.tax.gov.ir/");
    QString sandbox = QStringLiteral("https://sandboxrc.tax.gov.ir/");
    QString extraCaFile;
    // Minutes after a send whose outcome is unknown before the authority's "not found" is
    // taken as proof that it never arrived (0 to a year).
    int settleMinutes = 30;

    QString nationalIdInquiry;
    QString goodsServices;
    QString makerSite;
    QString makerFiles;
    QString makerContact;   // the maker's contact link on a messaging service
    QString makerSqlServer; // the maker's folder of database server installers
    QString makerRemote;    // the maker's folder of the remote-support tool

    QString makerIdentifiers; // the maker's shared folder of goods-identifier lists
    QString makerDocuments;   // the maker's shared folder of documents and news
    QString lawPage;          // a public page on the store-terminal and taxpayer-system law
    QString downloadServer;
    // The public key whose detached signature a downloaded installer must carry (Base64 DER).
    QString installerPublicKey;

    // Reads the file; on failure returns the defaults and sets `error` to a text for the user.
    static InstallSettings load(const QString& file, QString* error);
    // The file of this installation: appdir/data/settings.ini.
    static QString defaultFile();
};
