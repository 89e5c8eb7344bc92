/*
 * Shows one prepared page of the Report at a time in a ReportPageView inside a scroll area, with a
 * toolbar whose actions call the click handlers, a strip for buttons the program adds, an optional
 * page list and a status line. page_ is the one current index. setPage clamps it and passes it to
 * the view, the spin box and the status line, and the view repaints from r_.prepared at
 * view_->zoom. pagesChanged runs on the Report's preparedChanged signal; it rebuilds the page list
 * and clamps the page again. Handlers may throw RuntimeError: actions made by button() reach them
 * through onSignal, and the lambdas reach them through guard.
 */
#include "dormant_services/report/report_preview.h"

#include "dormant_services/report/report_render.h"
#include "dormant_services/report/report_services.h"
#include "dormant_services/report/report_xml.h"
#include "foundation/core/errors.h"
#include "foundation/guard.h"
#include "foundation/upatern.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The shown page at the preview's zoom, with the last found object marked.
class ReportPageView final : public QWidget {
public:
    // The view keeps a reference to the Report and reads r_.prepared on every refit and paint, so
    // it holds no copy of the pages.
    explicit ReportPageView(Report& r) : r_(r) { setObjectName(u"page_view"_s); }
    // Device pixels per report pixel. ReportPreview::setZoom keeps it within 0.1 to 8.
    double zoom = 1;
    int page = 0;
    // -1 marks nothing. setPage resets it to -1, so findClick must set it after changing the page.
    int found = -1; // object of the page found last

    // Sizes the widget to the paper at the zoom; for example, a 794 px wide paper at zoom 1.25
    // gives qRound(992.5) = 993 px. With no such page the old size stays and only a repaint is
    // asked for.
    void refit()
    {
        if (page < int(r_.prepared.size())) {
            const auto& s = r_.prepared[std::size_t(page)].page;
            setFixedSize(qRound(s.paperWidthPx() * zoom), qRound(s.paperHeightPx() * zoom));
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // White is filled first, so a report with no pages still shows a blank sheet.
        p.fillRect(rect(), Qt::white);
        if (page >= int(r_.prepared.size()))
            return;
        const report::PreparedPage& pg = r_.prepared[std::size_t(page)];
        // paintPage puts the paper's top-left corner at the painter's origin, and the zoom serves
        // as its scale.
        report_render::paintPage(p, pg, zoom);
        if (found >= 0 && found < int(pg.objects.size())) {
            // Object rects are measured from the page's margins, so the mark adds the left and top
            // margins in report pixels before zooming, the same origin paintPage uses.
            const QPointF origin(report::mmToPx(pg.page.leftMm), report::mmToPx(pg.page.topMm));
            const QRectF r = pg.objects[std::size_t(found)].rect.translated(origin);
            // A translucent box over the object's unrotated rect, drawn over the page's content.
            p.fillRect(QRectF(r.topLeft() * zoom, r.size() * zoom), QColor(255, 200, 0, 90));
        }
    }

private:
    Report& r_;
};

// The children are made in the initializer list; view_ gets no parent there and is handed to the
// scroll area further down.
ReportPreview::ReportPreview(Tpatern& p, ReportServices& s, Report& r, QWidget* parent)
    : QDialog(parent), p_(p), s_(s), r_(r), bar_(new QToolBar(this)), extra_(new QWidget(this)),
      view_(new ReportPageView(r)), scroll_(new QScrollArea(this)), outline_(new QListWidget(this)), find_(new QLineEdit(this)),
      pageBox_(new QSpinBox(this)), status_(new QLabel(this))
{
    setObjectName(u"report_preview"_s);
    setWindowTitle(s.res(u"prvTitle"_s, u"پیش نمایش گزارش"_s));
    resize(900, 700);
    bar_->setObjectName(u"preview_bar"_s);
    // Each button() call appends to bar_, so the order of these calls is the toolbar's order.
    button(u"b_print"_s, s.res(u"prvPrint"_s, u"چاپ"_s), &ReportPreview::printClick);
    button(u"b_load"_s, s.res(u"prvOpen"_s, u"باز کردن"_s), &ReportPreview::loadClick);
    button(u"b_save"_s, s.res(u"prvSave"_s, u"ذخیره"_s), &ReportPreview::saveClick);
    auto* exportMenu = new QMenu(this);
    // One menu entry per filter that is a direct child of the services. The lambda keeps the raw
    // pointer f, and the services object that owns the filter keeps it alive.
    for (ReportExportFilter* f : s.filters()) {
        QAction* a = exportMenu->addAction(f->caption());
        a->setObjectName(f->objectName());
        connect(a, &QAction::triggered, this, [this, f] { guard([&] { exportClick(f); }); });
    }
    auto* exportButton = new QToolButton(this);
    exportButton->setObjectName(u"b_export"_s);
    exportButton->setText(s.res(u"prvExport"_s, u"صدور"_s));
    exportButton->setMenu(exportMenu);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    bar_->addWidget(exportButton);
    // Quick export takes the same path as the menu, through exportClick, with the services' pdfer
    // filter.
    button(u"b_quick_export"_s, u"PDF"_s, &ReportPreview::quickExportClick);
    // A null handler makes button() connect nothing, so the zoom lambdas are connected here. Each
    // step is a factor of 1.25 (1, 1.25, 1.5625 and so on), clamped by setZoom.
    connect(button(u"b_zoom_in"_s, u"+"_s, nullptr), &QAction::triggered, this, [this] { setZoom(zoom() * 1.25); });
    connect(button(u"b_zoom_out"_s, u"-"_s, nullptr), &QAction::triggered, this, [this] { setZoom(zoom() / 1.25); });
    find_->setObjectName(u"find_text"_s);
    find_->setPlaceholderText(s.res(u"prvFind"_s, u"جستجو"_s));
    bar_->addWidget(find_);
    button(u"b_find"_s, s.res(u"prvFind"_s, u"جستجو"_s), &ReportPreview::findClick);
    button(u"b_outline"_s, s.res(u"prvOutline"_s, u"فهرست"_s), &ReportPreview::outlineClick);
    button(u"b_page_setup"_s, s.res(u"prvPageSetup"_s, u"تنظیم صفحه"_s), &ReportPreview::pageSetupClick);
    addToolsButton();
    button(u"b_edit"_s, s.res(u"prvEdit"_s, u"ویرایش"_s), &ReportPreview::editClick);
    button(u"b_first"_s, u"|<"_s, &ReportPreview::firstClick);
    button(u"b_prior"_s, u"<"_s, &ReportPreview::priorClick);
    pageBox_->setObjectName(u"page_no"_s);
    // The spin box counts from 1 while page_ counts from 0, so valueChanged subtracts 1.
    pageBox_->setMinimum(1);
    bar_->addWidget(pageBox_);
    // setPage writes the value back under a QSignalBlocker, so this connection does not call it a
    // second time.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) { setPage(v - 1); });
    button(u"b_next"_s, u">"_s, &ReportPreview::nextClick);
    button(u"b_last"_s, u">|"_s, &ReportPreview::lastClick);
    // The program's own buttons keep the left position and width they were given.
    extra_->setObjectName(u"preview_extra"_s);
    // The fixed height also sets the height of every extra button, because addExtraButtons sizes
    // them to extra_->height().
    extra_->setFixedHeight(28);
    outline_->setObjectName(u"outline"_s);
    outline_->setVisible(false);
    outline_->setMaximumWidth(160);
    // -1 arrives when pagesChanged clears the list; it is skipped, and pagesChanged sets the page
    // itself after refilling.
    connect(outline_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            setPage(row);
    });
    scroll_->setWidget(view_);
    // Lets eventFilter receive the page's mouse events for the hand and magnifier tools.
    view_->installEventFilter(this);
    scroll_->setAlignment(Qt::AlignHCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    auto* middle = new QHBoxLayout;
    middle->addWidget(outline_);
    middle->addWidget(scroll_, 1);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(bar_);
    lay->addWidget(extra_);
    lay->addLayout(middle, 1);
    lay->addWidget(status_);
    status_->setObjectName(u"status"_s);
    // previewButtonAdded shows buttons that are added while the dialog is open.
    connect(&r, &Report::preparedChanged, this, &ReportPreview::pagesChanged);
    connect(&r, &Report::previewButtonAdded, this, &ReportPreview::addExtraButtons);
    // Called once here for buttons and pages that already exist.
    addExtraButtons();
    pagesChanged();
}

// Appends an action with the given text and object name. With a null handler the caller connects
// the returned action itself.
QAction* ReportPreview::button(const QString& name, const QString& text, void (ReportPreview::*handler)())
{
    QAction* a = bar_->addAction(text);
    a->setObjectName(name);
    if (handler)
        onSignal(a, &QAction::triggered, this, handler);
    return a;
}

// extraShown_ counts the entries already shown, so each call only makes widgets for entries
// appended since the last one; if the list shrinks, nothing new is made.
void ReportPreview::addExtraButtons()
{
    for (; extraShown_ < r_.previewButtons.size(); ++extraShown_) {
        const ReportPreviewButton& b = r_.previewButtons[extraShown_];
        auto* tb = new QToolButton(extra_);
        tb->setText(b.caption);
        // Absolute placement inside the strip, at the entry's left and width, not managed by a
        // layout.
        tb->setGeometry(b.left, 0, b.width, extra_->height());
        tb->show();
        // The click is copied, so the lambda holds its own callable and not a reference into
        // r_.previewButtons.
        const auto click = b.click;
        connect(tb, &QToolButton::clicked, this, [click] { guard(click); });
    }
}

void ReportPreview::pagesChanged()
{
    // The page list is rebuilt with one entry per prepared page, using the prvPage text and the
    // page's 1-based number.
    const int n = int(r_.prepared.size());
    outline_->clear();
    for (int i = 0; i < n; ++i)
        outline_->addItem(s_.res(u"prvPage"_s, u"صفحه"_s) + u' ' + QString::number(i + 1));
    // At least 1, so with no pages the spin box range is 1 to 1.
    pageBox_->setMaximum(qMax(1, n));
    // Keeps the current page if it still exists; for example, page_ 7 with 5 pages becomes 4, and
    // with no pages it becomes 0.
    setPage(qBound(0, page_, qMax(0, n - 1)));
}

double ReportPreview::zoom() const { return view_->zoom; }

void ReportPreview::setZoom(double z)
{
    // For example, a zoom of 10 becomes 8 and 0.05 becomes 0.1.
    view_->zoom = qBound(0.1, z, 8.0);
    view_->refit();
}

void ReportPreview::setPage(int index)
{
    const int n = int(r_.prepared.size());
    // For example, index -1 becomes 0, index 3 with 3 pages becomes 2, and with no pages the index
    // is 0 and the view is left blank.
    page_ = qBound(0, index, qMax(0, n - 1));
    view_->page = page_;
    // Clears the mark so an object marked on the old page is not highlighted on the new one.
    view_->found = -1;
    const QSignalBlocker b(pageBox_);
    pageBox_->setValue(page_ + 1);
    // For example "3 / 10"; with no pages it reads "1 / 0".
    status_->setText(u"%1 / %2"_s.arg(page_ + 1).arg(n));
    view_->refit();
}

// With no pages the -1 is clamped to 0 by setPage.
void ReportPreview::lastClick() { setPage(int(r_.prepared.size()) - 1); }

void ReportPreview::printClick()
{
    // Prints with the print dialog shown; whether the user cancelled is not used here.
    s_.print(r_, true, this);
}

void ReportPreview::loadClick()
{
    // An empty name means the dialog was cancelled.
    const QString f = p_.op_file(u"*.fp3"_s, QString());
    if (f.isEmpty())
        return;
    QFile in(f);
    if (!in.open(QIODevice::ReadOnly))
        throw RuntimeError(u"Cannot open file \"%1\". %2"_s.arg(f, in.errorString()));
    // unpack throws for a wrong or missing password or a damaged file, before r_.prepared is
    // touched, so a failed load keeps the current pages.
    r_.prepared = report_xml::readPrepared(report_prepared_file::unpack(in.readAll(), s_.preparedFile.password));
    r_.pagesChanged();
}

void ReportPreview::saveClick()
{
    const QString f = p_.sd_file(u"*.fp3"_s);
    if (f.isEmpty())
        return;
    // The pages are written as XML, then packed with the services' compression and password
    // settings.
    report_export::writeFile(f, report_prepared_file::pack(report_xml::writePrepared(r_.prepared), s_.preparedFile));
}

void ReportPreview::exportClick(ReportExportFilter* f)
{
    // The filter's own file name is used unless the filter asks for the dialog or has no name; the
    // dialog then filters on "*." plus the filter's extension.
    QString file = f->fileName;
    if (f->showDialog || file.isEmpty())
        file = p_.sd_file(u"*."_s + f->extension());
    if (file.isEmpty())
        return;
    s_.exportPages(r_, *f, file);
}

void ReportPreview::quickExportClick()
{
    exportClick(s_.pdfer);
}

// Searches case-insensitively from the object after the one found last, then the following pages
// in turn, wrapping back to the first. For example, with 3 pages and page_ 1, k=0 searches page 1
// from found+1, k=1 page 2, k=2 page 0, and k=3 page 1 again from object 0. Objects before the
// last match on the current page are therefore reached last.
void ReportPreview::findClick()
{
    const QString what = find_->text();
    if (what.isEmpty())
        return;
    // From the object after the one found last, through the pages that follow, round again.
    const int n = int(r_.prepared.size());
    int startObject = view_->found + 1;
    for (int k = 0; k <= n; ++k) {
        const int pg = (page_ + k) % qMax(1, n);
        const auto& objects = r_.prepared[std::size_t(pg)].objects;
        for (int i = k == 0 ? startObject : 0; i < int(objects.size()); ++i)
            if (objects[std::size_t(i)].text.contains(what, Qt::CaseInsensitive)) {
                // setPage resets found, so the match is stored after it and the view is repainted
                // to show the mark.
                setPage(pg);
                view_->found = i;
                view_->update();
                return;
            }
        startObject = 0;
    }
    // The message stays until the next setPage rewrites the status line.
    status_->setText(s_.res(u"prvNotFound"_s, u"یافت نشد"_s));
}

void ReportPreview::outlineClick()
{
    outline_->setVisible(!outline_->isVisible());
}

void ReportPreview::pageSetupClick()
{
    // The printer is loaded with the template's page setup in millimetres, so the dialog opens on
    // the current values.
    QPrinter printer;
    report::PageSetup& ps = r_.tmpl.page;
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(ps.widthMm, ps.heightMm), QPageSize::Millimeter),
                                      ps.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(ps.leftMm, ps.topMm, ps.rightMm, ps.bottomMm), QPageLayout::Millimeter));
    QPageSetupDialog d(&printer, this);
    if (d.exec() != QDialog::Accepted)
        return;
    const QPageLayout l = printer.pageLayout();
    const QSizeF size = l.pageSize().size(QPageSize::Millimeter);
    const QMarginsF m = l.margins(QPageLayout::Millimeter);
    // Assigned in PageSetup's member order: width, height, left, top, right and bottom in mm, then
    // landscape.
    ps = {size.width(), size.height(), m.left(), m.top(), m.right(), m.bottom(), l.orientation() == QPageLayout::Landscape};
    // The pages are prepared again so the new paper and margins show.
    r_.prepareReport();
}

void ReportPreview::editClick()
{
    // The designer runs first; the report is then prepared again so the edits show in the preview.
    s_.design(r_, this);
    r_.prepareReport();
}
