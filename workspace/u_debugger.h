#pragma once
// The validation-findings window `fm_debugger`: the findings its opener loaded into the data
// module's dataset tbl_debugger, in a grid, with the focused finding's whole text below it
// for long texts. It does not reload them; it frees itself when closed.
#include <QWidget>
#include <memory>

namespace Ui {
class Tfm_debugger;
}
class GridTableView;

class Tfm_debugger final : public QWidget {
    Q_OBJECT
public:
    explicit Tfm_debugger(QWidget* parent = nullptr);
    ~Tfm_debugger() override;

    GridTableView* grid() const;
    void FormClose() {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showFocusedText();

    std::unique_ptr<Ui::Tfm_debugger> ui;
};
