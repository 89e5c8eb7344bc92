#pragma once
// The report's preview window: one prepared page at a time, with the buttons print, load,
// save, export, quick export (PDF), zoom, find, outline (the pages), page setup, tools (the
// hand and magnifier, page width and whole page), edit and the navigator, and the buttons the
// program adds (fr_add_prew_but) where it places them.
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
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

    // What a drag or click on the page does: nothing, move the page, or zoom in (out with the
    // right button).
    enum class Tool { Select,
                      Hand,
                      Magnifier };
    Tool tool() const { return tool_; }
    void setTool(Tool t);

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
    void pageWidthClick();
    void wholePageClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void addExtraButtons();
    void addToolsButton();
    void pagesChanged();
    QAction* button(const QString& name, const QString& text, void (ReportPreview::*handler)());

    Tpatern& p_;
    ReportServices& s_;
    Report& r_;
    int page_ = 0;
    QToolBar* bar_;
    QWidget* extra_;
    ReportPageView* view_;
    QScrollArea* scroll_;
    Tool tool_ = Tool::Select;
    QPoint dragFrom_;
    QListWidget* outline_;
    QLineEdit* find_;
    QSpinBox* pageBox_;
    QLabel* status_;
    std::size_t extraShown_ = 0;
};
