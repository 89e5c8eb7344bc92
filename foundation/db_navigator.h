#pragma once
// A dataset navigator: buttons that move to the first, prior, next and last row and insert,
// delete, edit, save, cancel and refresh, each enabled only when the dataset's state allows it,
// and only the buttons a window asks for, in its order. Over a grid it moves through the rows
// as the grid shows them (sorted and filtered), and it can carry the grid's filter button and
// an info text with the row count and the current row's position.
#include <QList>
#include <QPointer>
#include <QWidget>

class Dataset;
class GridTableView;
class QHBoxLayout;
class QLabel;
class QToolButton;

class DbNavigator final : public QWidget {
    Q_OBJECT
public:
    enum class Button { First,
                        Prior,
                        Next,
                        Last,
                        Insert,
                        Delete,
                        Edit,
                        Post,
                        Cancel,
                        Refresh,
                        Filter };

    explicit DbNavigator(QWidget* parent = nullptr);
    ~DbNavigator() override;

    // Moves through the dataset's own row order.
    void setDataset(Dataset* ds);
    // Moves through the rows the grid shows and follows the grid's dataset.
    void setGrid(GridTableView* grid);
    Dataset* dataset() const;

    // The buttons shown, in this order; the others are hidden.
    void setButtons(const QList<Button>& buttons);
    QList<Button> buttons() const { return shown_; }
    QToolButton* button(Button b) const;
    void setButtonStyle(Qt::ToolButtonStyle style);

    // The info text: "[RecordCount]" and "[RecordIndex]" (from 1; 0 when no row is current)
    // are replaced; empty hides it.
    void setInfoPattern(const QString& pattern);
    QString infoText() const;

    // What a click on the button does (also when the button is hidden or disabled).
    void click(Button b);
    // Enables the buttons as the dataset's state now is.
    void updateState();

    static QString caption(Button b);
    static QString hint(Button b);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow(Dataset* ds);
    void run(Button b);
    // The current row's position among the rows moved through, and their count.
    int position() const;
    int count() const;
    void moveToPosition(int pos);
    // The grid's cell editor that has the focus, if one is open.
    QWidget* openCellEditor() const;

    QPointer<Dataset> ds_;
    QPointer<GridTableView> grid_;
    QList<QMetaObject::Connection> dsConnections_, gridConnections_;
    QList<QToolButton*> all_;
    QList<Button> shown_;
    QHBoxLayout* layout_ = nullptr;
    QLabel* info_ = nullptr;
    QString infoPattern_;
};
