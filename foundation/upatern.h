#pragma once
// The shared services object: one instance, `patern`, never shown. It owns the program's
// connection `con` and the login state, and every window calls it for SQL access, notices
// and questions, registry settings, folders, files and progress.
#include "foundation/connection.h"
#include "foundation/core/install_settings.h"
#include "foundation/dataset.h"
#include "foundation/providers.h"

#include <QDateTime>
#include <QObject>
#include <memory>

class ShDateEdit;

class Tpatern final : public QObject {
    Q_OBJECT
public:
    explicit Tpatern(QObject* parent = nullptr);
    ~Tpatern() override;

    // --- login and diagnostic state ---
    QString reg_addr;
    QString sql_user;
    QString sql_pass;
    QString main_database;
    QString USER_ID;
    QString pass; // developer-mode key
    QString LAST_EROR;
    QString last_cmd_sql;
    QString last_eror_sql;

    Connection con{QStringLiteral("con")};
    InstallSettings settings;

    // Reads appdir/data/settings.ini; a file that cannot be read gives a notice and the defaults.
    void loadSettings();

    // --- screen providers ---
    UiProvider& ui() { return *ui_; }
    // Takes ownership; tests put a scripted provider here.
    void setUi(std::unique_ptr<UiProvider> ui);

    // --- failure exit, notices, questions ---
    [[noreturn]] void abortSilently();
    void raiser(const QString& msg);
    void showeror(const QString& e);
    void traybaloon(const QString& msg, const QString& header, bool new_window = false);
    bool chmsg(const QString& msg);
    void checkermsg(const QString& msg);
    void checkfield_val(const Field& af);
    void checkreadonly(const Dataset& adata);
    void formcl(Dataset& adataset);
    bool is_debuger() const;
    void show_err_dialog() {}

    // --- waits ---
    void sys_waiter(bool app_pros);
    void sys_sleep(int dahom, bool app_pros);

    // --- SQL access ---
    void activedataset(Dataset* dataset, const QString& cmt, bool if_active = false,
                       const QVariantList& params = {});
    void execsql(const QString& cmt, const QVariantList& params = {});
    QString datasetretunstr(const QString& cmt, const QVariantList& params = {});
    qint64 datasetretunadad(const QString& cmt, const QVariantList& params = {});
    static QString isnull(const QString& v, const QString& kh);
    void datasetpost(Dataset& adataset);
    QString serverdate();
    static QString shstr(const QDateTime& tarikh);
    QString say_rangedate_controls(const QString& af, const ShDateEdit* eaz, const ShDateEdit* eta,
                                   const QString& param);
    static QString say_rangedate_str(const QString& af, const QString& az, const QString& ta, const QString& param);

    // --- connection ---
    void databesecon(Connection& cone, const QString& aserver, const QString& adatabase, const QString& ausername,
                     const QString& apass, const QString& aurthen, int port);

    // --- registry and folders ---
    QString regread(const QString& addr, const QString& akey);
    void regwrite(const QString& addr, const QString& akey, const QString& aval);
    static QString appdir();
    static QString tempdir();

private:
    // The failure exit for a failed query or statement, in or out of developer mode.
    [[noreturn]] void sqlFailure(const QString& error, const QString& described);
    // Opens a temporary query for a single value.
    QVariant singleValue(const QString& cmt, const QVariantList& params, const QString& column);

    std::unique_ptr<UiProvider> ui_;
};

extern Tpatern* patern;
