#pragma once
// The line-items window `fm_riz`: the lines of the invoice current in the main list, in a
// grid and on pages of editors bound to the data module's line dataset, with the invoice's
// totals. It looks up goods-and-services identifiers in the reference lists window, checks
// the invoice and shows the findings of one line, merges the selected lines into the first
// and copies a line. Each opening is a new window that frees itself when it closes.
#include <QWidget>
#include <memory>

namespace Ui {
class Tfm_riz;
}
class GridTableView;

class Tfm_riz final : public QWidget {
    Q_OBJECT
public:
    explicit Tfm_riz(QWidget* parent = nullptr);
    ~Tfm_riz() override;

    GridTableView* table() const;

    // --- event handlers ---
    void FormShow();
    void FormClose();
    void tableCanSelectRecord();
    void b_chekerClick();
    void cxButton1Click() { b_chekerClick(); }
    void cxButton2Click() { b_chekerClick(); }
    void b_refreshClick();
    void bt_inf_namePropertiesButtonClick();
    void bt_ssttidPropertiesButtonClick();
    void bt_ssttPropertiesButtonClick();
    void tableinf_itemPropertiesButtonClick() { bt_inf_namePropertiesButtonClick(); }
    void tablesstidPropertiesButtonClick() { bt_ssttidPropertiesButtonClick(); }
    void tablessttPropertiesButtonClick() { bt_ssttPropertiesButtonClick(); }
    void b_show_ssttClick();
    void dxBarButton1Click();
    void dxBarButton2Click();
    // The toolbar's way to a new line, besides Down on the grid's last line.
    void appendLine();

    // Opens the reference lists window on its goods-and-services page, searching for `aparam`.
    void set_sstt(const QString& aparam);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildGrid();
    void bindPages();
    void connectCommands();
    void addAppendButton();

    std::unique_ptr<Ui::Tfm_riz> ui;
    bool shown_ = false;
};

// The window last opened, while it is open.
extern Tfm_riz* fm_riz;
