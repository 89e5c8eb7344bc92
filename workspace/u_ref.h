#pragma once
// The reference-lists window `fm_ref`: the authority's code tables of the data module in
// editable grids, and the goods-and-services identifiers of its own dataset with their search,
// rate change, workbook export and import, download of the general list and clearing. Each
// opening creates a new window, which frees itself when closed.
#include <QMainWindow>
#include <QPointer>
#include <memory>

namespace Ui {
class Tfm_ref;
}
class Dataset;
class GridTableView;

class Tfm_ref final : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfm_ref(QWidget* parent = nullptr);
    ~Tfm_ref() override;

    // The window's identifiers, first the first 100 rows of tbl_sstt.
    Dataset* tbl_sstt = nullptr;
    GridTableView* tssstt() const;
    // Shows the window on its goods page with the identifiers of every kind that match `text`.
    void showGoodsSearch(const QString& text);

    // --- event handlers ---
    void b_refreshClick();
    void b_searchClick();
    void cxButton1Click();
    void cxButton2Click();
    void dxBarButton10Click();
    void dxBarButton4Click();
    void b_amomiClick();
    void dxBarButton5Click();
    void dxBarButton1Click();
    void dxBarButton3Click();
    void dxBarButton2Click();
    void dxBarButton6Click();
    void dxBarButton8Click();
    void FormClose() {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void defineIdentifierFields();
    void setUpGrids();
    void buildToolbar();
    void connectCommands();
    // Grid mode for every grid of the window: the light mode unless `ch_full` is ticked.
    void applyGridMode();

    std::unique_ptr<Ui::Tfm_ref> ui;
};

// The window opened last.
extern QPointer<Tfm_ref> fm_ref;
