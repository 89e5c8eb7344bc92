#pragma once
// The report's preview window: one prepared page at a time, with the buttons print, load,
// save, export, quick export (PDF), zoom, find, outline (the pages), page setup, edit and the
// navigator, and the buttons the program adds (fr_add_prew_but) where it places them.
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QToolBar;
class Report;
class ReportExportFilter;
class ReportPageView;
class ReportServices;
class Tpatern;

class ReportPreview final : public QDialog {
    Q_OBJECT
public:
    ReportPreview(Tpatern& p, ReportServices& s, Report& r, QWidget* parent = nullptr);

    int pageIndex() const { return page_; }
    double zoom() const;
    void setPage(int index);
    void setZoom(double z);

    // The buttons' handlers.
    void printClick();
    void loadClick();
    void saveClick();
    void exportClick(ReportExportFilter* f);
    void quickExportClick();
    void findClick();
    void outlineClick();
    void pageSetupClick();
    void editClick();
    void firstClick() { setPage(0); }
    void priorClick() { setPage(page_ - 1); }
    void nextClick() { setPage(page_ + 1); }
    void lastClick();

private:
    void addExtraButtons();
    void pagesChanged();
    QAction* button(const QString& name, const QString& text, void (ReportPreview::*handler)());

    Tpatern& p_;
    ReportServices& s_;
    Report& r_;
    int page_ = 0;
    QToolBar* bar_;
    QWidget* extra_;
    ReportPageView* view_;
    QListWidget* outline_;
    QLineEdit* find_;
    QSpinBox* pageBox_;
    QLabel* status_;
    std::size_t extraShown_ = 0;
};
