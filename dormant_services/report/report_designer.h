#pragma once
// The report designer: the template's page, its queries, bands and objects as a tree, the
// selected item's properties in a table, commands to add and remove bands of every kind, objects
// of every kind and queries, and save, which writes the template back to its file (or to one
// the user picks; a cancelled pick writes nothing).
#include <QDialog>

class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class Report;
class ReportServices;
class Tpatern;

class ReportDesigner final : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(Tpatern& p, ReportServices& s, Report& r, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return tree_; }
    QTableWidget* properties() const { return props_; }
    // Selects the page (""), a band or an object by name.
    void select(const QString& name);
    // Sets a property of the selected item as its cell would; throws RuntimeError for a bad value.
    void setProperty(const QString& key, const QString& value);

    void addBandClick(int kind);
    void addMemoClick();
    void addObjectClick(int kind);
    void addQueryClick();
    void deleteClick();
    void saveClick();

private:
    void rebuild(const QString& selectName);
    void showProperties();
    void cellEdited(int row, int column);

    Tpatern& p_;
    ReportServices& s_;
    Report& r_;
    QTreeWidget* tree_;
    QTableWidget* props_;
    bool filling_ = false;
};
