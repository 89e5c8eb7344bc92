#pragma once
// A report template as the report layer holds it: the page, its bands in print order and the
// objects of each band, with the template's own script functions. Lengths are report pixels
// (96 to the inch), measured from the page's printable area as the designer shows them.
#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace report {

constexpr double kPixelsPerMm = 96.0 / 25.4;
inline double mmToPx(double mm) { return mm * kPixelsPerMm; }

enum class BandKind { ReportTitle,
                      PageHeader,
                      MasterData,
                      ReportSummary,
                      PageFooter,
                      GroupHeader,
                      GroupFooter,
                      DetailData };
constexpr int kLastBandKind = int(BandKind::DetailData);
enum class ObjectKind { Memo,
                        Line,
                        Rect,
                        Picture,
                        CheckBox,
                        Gradient,
                        RichText,
                        Barcode,
                        Chart,
                        CrossTab };
constexpr int kLastObjectKind = int(ObjectKind::CrossTab);
enum class HAlign { Left,
                    Center,
                    Right };
enum class VAlign { Top,
                    Center,
                    Bottom };
// Text direction of a memo: from its first strong letter, or fixed.
enum class TextDir { Auto,
                     LeftToRight,
                     RightToLeft };

struct ReportFont {
    QString family = QStringLiteral("Arial");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Memo;
    QString name;
    QRectF rect;  // within its band (within the page once prepared)
    QString text; // a memo's text with [expression] parts
    // A memo's display format of the numbers its expressions give (see display_format); empty:
    // as the value is.
    QString displayFormat;
    // Once prepared: the number a memo shows when its text is that one expression alone.
    QVariant number;
    ReportFont font;
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    TextDir dir = TextDir::Auto;
    bool wordWrap = true;
    int rotation = 0; // degrees, counter-clockwise
    bool frame = false;
    QColor color = Qt::black;
    QByteArray picture; // PNG or JPEG data of a picture object
    // The settings of the other kinds by name (a bar code's type, a chart's series, a
    // gradient's end colour); a prepared chart keeps its points here too.
    QMap<QString, QString> props;
    QString prop(const QString& key, const QString& fallback = {}) const { return props.value(key, fallback); }
};

struct ReportBand {
    BandKind kind = BandKind::MasterData;
    QString name;
    double height = 20;
    QString dataset;  // a master data band's report dataset (user name)
    int rowCount = 1; // a master data band without dataset prints this many times
    std::vector<ReportObject> objects;
    QString condition; // a group header: a new group starts where this expression's value changes
    QString filter;    // a data band: only the rows where this expression holds (a detail's link to its master)
};

struct PageSetup {
    double widthMm = 210, heightMm = 297;
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;
    bool landscape = false;
    bool rightToLeft = false; // the report reads from the right: its sheets run right to left
    double paperWidthPx() const { return mmToPx(landscape ? heightMm : widthMm); }
    double paperHeightPx() const { return mmToPx(landscape ? widthMm : heightMm); }
    // The printable area's size.
    double contentWidthPx() const { return paperWidthPx() - mmToPx(leftMm + rightMm); }
    double contentHeightPx() const { return paperHeightPx() - mmToPx(topMm + bottomMm); }
};

// A function of the template's own script: its body is an expression over its parameters.
struct ScriptFunction {
    QString name;
    QStringList params;
    QString body;
};

// A dataset the template brings itself: a query over the program's connection, read only.
struct TemplateQuery {
    QString name;
    QString sql;
};

struct ReportTemplate {
    QString scriptLanguage = QStringLiteral("PascalScript");
    PageSetup page;
    std::vector<ReportBand> bands;
    std::vector<ScriptFunction> script;
    std::vector<TemplateQuery> queries;

    ReportBand* band(const QString& name);
    ReportObject* object(const QString& name);
};

// One page of a prepared report: its objects placed and their texts evaluated.
struct PreparedPage {
    PageSetup page;
    std::vector<ReportObject> objects;
};
using PreparedPages = std::vector<PreparedPage>;

QString bandKindName(BandKind k);
bool bandKindFromName(const QString& name, BandKind* out);
QString objectKindName(ObjectKind k);
bool objectKindFromName(const QString& name, ObjectKind* out);

// True when a memo's text runs right to left.
bool isRightToLeft(const ReportObject& o);

} // namespace report
