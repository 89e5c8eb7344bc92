#pragma once
// What the shared services and the data module reach of the main window: the developer-key
// field, the counters of the current invoice and the progress bar. The main window sets
// itself here when it is created; the services work without it (tests, tools).
#include <QString>

class QProgressBar;

class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    // Text of the developer-key field `e_gpass`.
    virtual QString developerKeyText() const = 0;
    // Caption of a counter item: "c_payams_pro", "c_payams_api", "c_riz" or "c_tree".
    virtual void setCounterCaption(const QString& item, const QString& caption) = 0;
    // The progress bar `e_level`; null when there is none.
    virtual QProgressBar* progressBar() = 0;
    // The connection page's server, port and password fields (econ, e_port, e_pass).
    struct LoginFields {
        QString server, port, password;
    };
    virtual LoginFields loginFields() const { return {}; }
    // The main window's optimisation of the system and the working database (b_set_temp_win).
    virtual void b_set_temp_winClick() {}
};

// The main window, or null before it exists.
extern MainWindowLink* main_window_link;
