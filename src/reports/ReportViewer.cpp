/*
 * Shows a laid-out report in a scrolling window and lets the user page, zoom, search, print and
 * export it. viewReport() shows the first rows as soon as they are in, and the feed's signal then
 * drives rowsArrived() until the layout is complete. Searching and printing need every row and
 * call finishLayout() first, while the PDF export writes pages as rows are still being read. A
 * read that fails goes through endedShort(), which drops the layout and tells the user. After any
 * step that may finish the layout, layout_ must therefore be tested again.
 */
#include "reports/ReportViewer.h"

#include "core/VbError.h"
#include "platform/Dialogs.h"
#include "platform/System.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFeed.h"
#include "reports/ReportLayout.h"
#include "reports/ProgressBox.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

// The pages, one under another on a grey desk; only the pages in sight are drawn.
class ReportPageView : public QAbstractScrollArea {
public:
    explicit ReportPageView(ReportViewer *owner) : QAbstractScrollArea(owner), owner_(owner)
    {
        setObjectName(QStringLiteral("pageView"));
        // paintEvent() fills the desk itself, so the background is not painted first.
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(24);
        horizontalScrollBar()->setSingleStep(24);
    }

    static constexpr int Gap = 12;

    // Pixels for one layout unit. At 100% an inch of the page covers logicalDpiX() pixels.
    double scale() const { return owner_->zoom_ / 100.0 * logicalDpiX() / ReportLayout::UnitsPerInch; }
    // Rounded to whole pixels once here, so that page tops, scroll ranges and the page under the
    // view are all worked out from the same height.
    QSize pagePixels() const
    {
        const ReportLayout *l = owner_->layout();
        if (!l)
            return {};
        return QSize(int(std::lround(l->pageSize().width() * scale())), int(std::lround(l->pageSize().height() * scale())));
    }
    // With pages 1000 pixels high, page 2 (counted from 0) starts at 12 + 2 * 1012 = 2036.
    int pageTop(int page) const { return Gap + page * (pagePixels().height() + Gap); }

    // Must run after anything that changes the number of pages, the zoom or the size of the view.
    // A shorter range can move the scroll position, which in turn updates the page label.
    void updateGeometry()
    {
        const ReportLayout *l = owner_->layout();
        const QSize page = pagePixels();
        // Three pages of 1000 pixels make 12 + 3 * 1012 = 3048; in a view 700 high the bar then
        // runs from 0 to 2348.
        const int contentH = l ? Gap + l->pageCount() * (page.height() + Gap) : 0;
        const int contentW = l ? page.width() + 2 * Gap : 0;
        const QSize view = viewport()->size();
        verticalScrollBar()->setRange(0, qMax(0, contentH - view.height()));
        verticalScrollBar()->setPageStep(view.height());
        horizontalScrollBar()->setRange(0, qMax(0, contentW - view.width()));
        horizontalScrollBar()->setPageStep(view.width());
        viewport()->update();
    }

    // The current page is the one a third of the way down the view, not the topmost one showing.
    // With a step of 1012, a view 600 high and a scroll value of 900, the probe is 1100 and gives
    // page 1, though the foot of page 0 still shows.
    int currentPage() const
    {
        const ReportLayout *l = owner_->layout();
        if (!l || l->pageCount() == 0)
            return 0;
        const int step = pagePixels().height() + Gap;
        const int probe = verticalScrollBar()->value() + viewport()->height() / 3;
        return qBound(0, step > 0 ? (probe - Gap / 2) / step : 0, l->pageCount() - 1);
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QAbstractScrollArea::resizeEvent(e);
        // The zoom comes first, since the scroll ranges depend on it. updateGeometry() is still
        // needed after it, because applyFit() does nothing when the percentage stays the same.
        owner_->applyFit();
        updateGeometry();
    }

    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(viewport());
        p.fillRect(e->rect(), QColor(112, 112, 112));
        const ReportLayout *l = owner_->layout();
        if (!l)
            return;
        const QSize page = pagePixels();
        if (page.isEmpty())
            return;
        const int step = page.height() + Gap;
        const int scrollY = verticalScrollBar()->value();
        // Centred when the page is narrower than the view; otherwise it starts at the gap and
        // follows the horizontal bar.
        const int x = qMax(Gap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
        // Only pages touching the area to repaint are drawn. With a step of 1012, a scroll of 1500
        // and an area 600 high, first is 1488 / 1012 = 1 and last is 2099 / 1012 = 2.
        const int first = qMax(0, (scrollY + e->rect().top() - Gap) / step);
        const int last = qMin(l->pageCount() - 1, (scrollY + e->rect().bottom()) / step);
        const double s = scale();
        for (int i = first; i <= last; ++i) {
            const QRect r(x, pageTop(i) - scrollY, page.width(), page.height());
            p.fillRect(r.translated(3, 3), QColor(60, 60, 60));
            p.fillRect(r, Qt::white);
            p.save();
            // The shadow is painted before the clip, which then keeps the page's content off the
            // desk. After the shift and scale below, paintPage() draws in layout units.
            p.setClipRect(r);
            p.translate(r.topLeft());
            p.scale(s, s);
            l->paintPage(p, i);
            // Marks the row last found. The colour is translucent and goes on after the page, so
            // the text shows through.
            if (owner_->foundRow_ >= 0 && l->pageOfRow(owner_->foundRow_) == i) {
                for (const ReportLayout::Band &b : l->bandsOfPage(i))
                    if (b.kind == ReportLayout::Band::Detail && b.index == owner_->foundRow_)
                        p.fillRect(QRectF(0, b.y, l->pageSize().width(), b.height), QColor(255, 220, 0, 90));
            }
            p.restore();
        }
    }

private:
    ReportViewer *owner_;
};

namespace {

// A report's title as a file name.
QString exportName(QString title)
{
    // Replaces characters that Windows forbids in file names: "Orders 1/2: May" becomes "Orders
    // 1_2_ May". A title of blanks alone becomes "report".
    title = title.trimmed();
    title.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    return title.isEmpty() ? QStringLiteral("report") : title;
}

// One runner for all viewers. While it is empty, printReport() uses the system dialog.
ReportViewer::PrintDialogRunner &printDialogRunner()
{
    static ReportViewer::PrintDialogRunner runner;
    return runner;
}

bool systemPrintDialog(QPrinter &printer, int pageCount, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QObject::tr("Print report"));
    // Printing to a file offers the documents folder, not the working folder.
    if (auto *file = dialog.findChild<QLineEdit *>(QStringLiteral("filename")))
        file->setText(QDir(Platform::exportFolder()).filePath(exportName(printer.docName()) + QStringLiteral(".pdf")));
    // The range must hold at least one page, even for a report with none.
    dialog.setMinMax(1, qMax(1, pageCount));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

// Marks the viewer busy for a scope, also when it is left by an exception. The former value is put
// back, so an inner scope does not clear the mark of an outer one.
struct ReportViewer::Busy {
    explicit Busy(ReportViewer *v) : v_(v), was_(v->busy_) { v_->busy_ = true; }
    ~Busy() { v_->busy_ = was_; }
    ReportViewer *v_;
    bool was_;
};

void ReportViewer::setPrintDialogRunner(PrintDialogRunner runner) { printDialogRunner() = std::move(runner); }

ReportViewer::ReportViewer(QWidget *parent) : QWidget(parent)
{
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("tbrViewer"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);

    actPrint_ = toolBar_->addAction(tr("Print..."), this, &ReportViewer::printReport);
    actPrint_->setObjectName(QStringLiteral("actPrint"));
    actExport_ = toolBar_->addAction(tr("Export to PDF..."), this, &ReportViewer::exportReport);
    actExport_->setObjectName(QStringLiteral("actExport"));
    actRefresh_ = toolBar_->addAction(tr("Refresh"), this, &ReportViewer::refreshReport);
    actRefresh_->setObjectName(QStringLiteral("actRefresh"));
    toolBar_->addSeparator();
    toolBar_->addAction(tr("|<"), this, &ReportViewer::firstPage)->setToolTip(tr("First page"));
    toolBar_->addAction(tr("<"), this, &ReportViewer::previousPage)->setToolTip(tr("Previous page"));
    lblPage_ = new QLabel(this);
    lblPage_->setObjectName(QStringLiteral("lblPage"));
    lblPage_->setMinimumWidth(70);
    lblPage_->setAlignment(Qt::AlignCenter);
    toolBar_->addWidget(lblPage_);
    toolBar_->addAction(tr(">"), this, &ReportViewer::nextPage)->setToolTip(tr("Next page"));
    toolBar_->addAction(tr(">|"), this, &ReportViewer::lastPage)->setToolTip(tr("Last page"));
    toolBar_->addSeparator();
    cboZoom_ = new QComboBox(this);
    cboZoom_->setObjectName(QStringLiteral("cboZoom"));
    cboZoom_->setEditable(true);
    cboZoom_->setAccessibleName(tr("Zoom"));
    cboZoom_->addItem(tr("Page Width"));
    for (int z : {50, 75, 94, 100, 125, 150, 200})
        cboZoom_->addItem(QString::number(z) + QLatin1Char('%'));
    cboZoom_->setCurrentText(tr("Page Width"));
    // This signal comes only from the user's choice, so the text setZoom() writes into the box
    // does not come back as a new zoom.
    connect(cboZoom_, &QComboBox::textActivated, this, &ReportViewer::onZoomText);
    toolBar_->addWidget(cboZoom_);
    toolBar_->addSeparator();
    txtSearch_ = new QLineEdit(this);
    txtSearch_->setObjectName(QStringLiteral("txtSearch"));
    txtSearch_->setPlaceholderText(tr("Find"));
    txtSearch_->setMaximumWidth(180);
    connect(txtSearch_, &QLineEdit::returnPressed, this, &ReportViewer::findNext);
    // A new text starts again from the page in view instead of after the last hit.
    connect(txtSearch_, &QLineEdit::textChanged, this, [this] { foundRow_ = -1; });
    // A widget in a tool bar is shown and hidden through its action, so the action is kept for
    // setDisplayOption().
    searchBoxAction_ = toolBar_->addWidget(txtSearch_);
    actSearch_ = toolBar_->addAction(tr("Find Next"), this, &ReportViewer::findNext);
    actSearch_->setObjectName(QStringLiteral("actFind"));
    // Takes up the spare width and so pushes Close to the right edge.
    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);
    actClose_ = toolBar_->addAction(tr("&Close"), this, [this] {
        // The window the viewer is part of: the child of its frame in the main
        // window, or the window by itself.
        QWidget *w = this;
        // Climbs until it reaches a window or a widget placed directly in an MDI frame.
        while (w->parentWidget() && !w->isWindow() && !qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            w = w->parentWidget();
        w->close();
    });
    actClose_->setObjectName(QStringLiteral("actClose"));
    toolBar_->widgetForAction(actClose_)->setObjectName(QStringLiteral("cmdClose"));
    actClose_->setVisible(false);

    trvGroups_ = new QTreeWidget(this);
    trvGroups_->setObjectName(QStringLiteral("trvGroups"));
    trvGroups_->setHeaderHidden(true);
    connect(trvGroups_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { onGroupClicked(item); });

    pages_ = new ReportPageView(this);
    // Catches every way of scrolling, wheel and dragging included, not just the page buttons.
    connect(pages_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updatePageInfo(); });

    auto *split = new QSplitter(this);
    split->addWidget(trvGroups_);
    split->addWidget(pages_);
    // Extra width goes to the pages; the group tree keeps its size.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 600});

    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setContentsMargins(6, 2, 6, 2);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(toolBar_);
    box->addWidget(split, 1);
    box->addWidget(lblStatus_);
    updatePageInfo();
}

ReportViewer::~ReportViewer() = default;

void ReportViewer::usePrintWindowOptions()
{
    setDisplayOption(GroupTree, false);
    setDisplayOption(SearchBox, false);
    setDisplayOption(RefreshButton, false);
    setDisplayOption(StatusBar, false);
    setDisplayOption(ExportButton, true);
}

void ReportViewer::setDisplayOption(DisplayOption option, bool on)
{
    options_[option] = on;
    switch (option) {
    case GroupTree:
        trvGroups_->setVisible(on);
        // A hidden tree is not filled when a report is shown, so it has to be filled when it
        // appears.
        if (on)
            fillGroupTree();
        break;
    case SearchBox:
        searchBoxAction_->setVisible(on);
        actSearch_->setVisible(on);
        break;
    case RefreshButton: actRefresh_->setVisible(on); break;
    case StatusBar: lblStatus_->setVisible(on); break;
    case ExportButton: actExport_->setVisible(on); break;
    }
}

bool ReportViewer::displayOption(DisplayOption option) const { return options_[option]; }

void ReportViewer::setCloseButtonVisible(bool on) { actClose_->setVisible(on); }

// Only keeps the source; nothing changes on screen until viewReport() runs.
void ReportViewer::setReportSource(std::shared_ptr<Report> report) { source_ = std::move(report); }

void ReportViewer::clear()
{
    // Goes first, because the calls below read the layout and must find none. A late signal from
    // the old feed is then turned away by rowsArrived().
    layout_.reset();
    foundRow_ = -1;
    lastWanted_ = false;
    trvGroups_->clear();
    pages_->updateGeometry();
    pages_->verticalScrollBar()->setValue(0);
    updatePageInfo();
}

namespace {
// Rows a viewer waits for before it shows a report that is still being read:
// far more than a page holds, and read in a few milliseconds.
constexpr int kFirstRows = 1000;
} // namespace

void ReportViewer::viewReport()
{
    clear();
    if (!source_)
        return;
    Busy busy(this);
    // Held apart until the first rows are in, so a throw here leaves the viewer with no report
    // instead of a half-prepared one.
    auto layout = source_->layOut(source_->start());
    layout->waitForRows(kFirstRows);
    layout_ = std::move(layout);
    // The read has already failed; the user has been told and the view cleared.
    if (endedShort())
        return;
    // Needs layout_, since the fit is taken from the page width.
    applyFit();
    if (ReportFeed *feed = layout_->data().feed.get(); feed && !layout_->isComplete()) {
        connect(feed, &ReportFeed::arrived, this, [this, feed] { rowsArrived(feed); });
        // Rows that came before the connection sent their word to no one.
        rowsArrived(feed);
    }
    pages_->updateGeometry();
    pages_->verticalScrollBar()->setValue(0);
    if (options_[GroupTree])
        fillGroupTree();
    updatePageInfo();
}

namespace {
// Rows laid out at one turn of the event loop: a few milliseconds' work, so
// that a burst of rows does not hold the window.
constexpr int kRowsATurn = 20000;
} // namespace

void ReportViewer::rowsArrived(ReportFeed *feed)
{
    // The feed is only compared, never followed, so a call left over from an earlier report ends
    // here without touching it.
    if (!layout_ || layout_->data().feed.get() != feed || !layout_->advance(kRowsATurn))
        return;
    // At most one further turn is queued, however many signals arrive. The zero timer lets
    // painting and input go between turns: 50,000 waiting rows take three.
    if (layout_->behind() && !moreQueued_) {
        moreQueued_ = true;
        QTimer::singleShot(0, this, [this, feed] {
            // Cleared before the call, so that this turn can queue the next.
            moreQueued_ = false;
            rowsArrived(feed);
        });
    }
    // The scroll range must grow before showPage(), as the bar would cut the new position down to
    // the old range.
    pages_->updateGeometry();
    // The user asked for the last page while rows were still coming, so the view follows the end
    // as it moves.
    if (lastWanted_)
        showPage(pageCount() - 1);
    updatePageInfo();
    if (!layout_->isComplete())
        return;
    lastWanted_ = false;
    // The tree is filled again from the whole report once the last row is laid out.
    if (!endedShort() && options_[GroupTree])
        fillGroupTree();
}

// Lays out all that remains before returning. If the read failed, layout_ is empty afterwards, so
// callers must test it again.
void ReportViewer::finishLayout()
{
    if (!layout_ || layout_->isComplete())
        return;
    Busy busy(this);
    layout_->layOutAll();
    if (!endedShort())
        layoutFinished();
}

// True only for a complete layout whose data reports a failure. The caller must then stop, as the
// layout is gone and the user has been told.
bool ReportViewer::endedShort()
{
    if (!layout_ || !layout_->isComplete() || layout_->data().failure().isEmpty())
        return false;
    // Both facts are taken before clear() drops the layout they come from.
    const QString why = layout_->data().failure();
    const bool tooLarge = layout_->data().tooLarge();
    // The rows read so far go with the layout.
    clear();
    if (teller_)
        teller_(why, tooLarge);
    else
        tellReadEnded(why, tooLarge);
    return true;
}

void ReportViewer::tellReadEnded(const QString &why, bool tooLarge)
{
    Platform::MsgBox(why, tooLarge ? Platform::vbInformation : Platform::vbExclamation, tr("Report"));
}

void ReportViewer::layoutFinished()
{
    pages_->updateGeometry();
    updatePageInfo();
    if (options_[GroupTree])
        fillGroupTree();
}

int ReportViewer::pageCount() const { return layout_ ? layout_->pageCount() : 0; }
int ReportViewer::currentPage() const { return pages_->currentPage(); }

void ReportViewer::showPage(int page)
{
    if (!layout_)
        return;
    // The buttons may ask for a page before the first or after the last; it is held to the range
    // here.
    page = qBound(0, page, pageCount() - 1);
    // Leaves the gap visible above the page. With a step of 1012, page 2 scrolls to 2036 - 12 =
    // 2024.
    pages_->verticalScrollBar()->setValue(pages_->pageTop(page) - ReportPageView::Gap);
    // Needed even after setValue(), which sends no signal when the position does not change.
    updatePageInfo();
}

void ReportViewer::firstPage()
{
    // Any deliberate move stops the view from following the end of a report that is still being
    // read.
    lastWanted_ = false;
    showPage(0);
}
void ReportViewer::previousPage()
{
    lastWanted_ = false;
    showPage(currentPage() - 1);
}
void ReportViewer::nextPage()
{
    lastWanted_ = false;
    showPage(currentPage() + 1);
}
void ReportViewer::lastPage()
{
    // The last page is known with the last row: until then the last one laid
    // out shows, and the window goes on while the rest is read.
    lastWanted_ = layout_ && !layout_->isComplete();
    showPage(pageCount() - 1);
}

void ReportViewer::zoom(int percent)
{
    // Cleared before setZoom(), which reads it to choose the text in the zoom box.
    fitWidth_ = false;
    setZoom(percent);
}

void ReportViewer::fitToWidth()
{
    fitWidth_ = true;
    applyFit();
}

void ReportViewer::setZoom(int percent)
{
    // At the top the first page stays in front, however many pages the old zoom
    // fitted into the view.
    const int page = pages_->verticalScrollBar()->value() == 0 ? 0 : currentPage();
    // Comes after the page was noted, because currentPage() measures with the zoom in force.
    // Values outside 10 to 400 are held to those limits.
    zoom_ = qBound(10, percent, 400);
    cboZoom_->setCurrentText(fitWidth_ ? tr("Page Width") : QString::number(zoom_) + QLatin1Char('%'));
    // The new range must be set before showPage() scrolls within it.
    pages_->updateGeometry();
    if (layout_)
        showPage(page);
    updatePageInfo();
}

void ReportViewer::applyFit()
{
    if (!fitWidth_ || !layout_)
        return;
    // The room a page has whether or not the vertical scroll bar shows, so that
    // the fit does not change when the bar comes and goes.
    const int bar = pages_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, pages_);
    const int room = pages_->maximumViewportSize().width() - bar - 2 * ReportPageView::Gap;
    const double fullWidth = layout_->pageSize().width() * pages_->logicalDpiX() / ReportLayout::UnitsPerInch;
    if (room <= 0 || fullWidth <= 0)
        return;
    // Rounded down so the page does not come out wider than the room: 800 pixels for a page 816
    // wide at 100% gives 98.
    const int percent = int(std::floor(room * 100.0 / fullWidth));
    // An unchanged percentage ends here, so a resize set off by the scroll bar appearing does not
    // zoom again.
    if (percent != zoom_)
        setZoom(percent);
}

void ReportViewer::onZoomText(const QString &text)
{
    // Takes the first run of digits: "125%" gives 125 and "12.5" gives 12. A number too long for
    // an int gives 0, which setZoom() raises to 10. Text without digits is replaced by the zoom in
    // force.
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const auto m = digits.match(text);
    if (text == tr("Page Width"))
        fitToWidth();
    else if (m.hasMatch())
        zoom(m.captured().toInt());
    else
        cboZoom_->setCurrentText(fitWidth_ ? tr("Page Width") : QString::number(zoom_) + QLatin1Char('%'));
}

void ReportViewer::updatePageInfo()
{
    const int pages = pageCount();
    // Pages are counted from 0 inside and from 1 for the user; without pages the label reads "0 /
    // 0".
    const QString page = pages ? QString::number(currentPage() + 1) : QStringLiteral("0");
    lblPage_->setText(page + QStringLiteral(" / ") + QString::number(pages));
    lblStatus_->setText(layout_ ? tr("Page %1 of %2    Rows: %3    Zoom: %4%")
                                      .arg(page).arg(pages).arg(layout_->rowCount()).arg(zoom_)
                                : tr("No report"));
}

void ReportViewer::fillGroupTree()
{
    trvGroups_->clear();
    if (!layout_)
        return;
    // The open branch of the tree, one item for each level down to the last one added.
    std::vector<QTreeWidgetItem *> parents;
    for (const ReportLayout::GroupEntry &g : layout_->groupEntries()) {
        // Cuts the branch back to the entry's ancestors, so its last item is the parent. After
        // levels 0 and 1, another entry of level 1 goes under the same level 0 item. If a level
        // was skipped, the added slot is null and the entry goes to the top.
        parents.resize(size_t(g.level));
        QTreeWidgetItem *item = parents.empty() || !parents.back() ? new QTreeWidgetItem(trvGroups_)
                                                                   : new QTreeWidgetItem(parents.back());
        item->setText(0, g.text);
        // onGroupClicked() reads the page back from here.
        item->setData(0, Qt::UserRole, g.page);
        parents.push_back(item);
    }
}

void ReportViewer::onGroupClicked(QTreeWidgetItem *item)
{
    lastWanted_ = false;
    if (item)
        showPage(item->data(0, Qt::UserRole).toInt());
}

void ReportViewer::findNext()
{
    if (!layout_ || txtSearch_->text().isEmpty())
        return;
    // The search covers the whole report, so the rest is laid out first; a failed read leaves no
    // layout to search.
    finishLayout();
    if (!layout_)
        return;
    const QString text = txtSearch_->text();
    // Goes on after the last hit. A first search starts at the first detail row of the page in
    // view, or at row 0 if the page has none.
    int from = foundRow_ >= 0 ? foundRow_ + 1 : 0;
    if (foundRow_ < 0)
        for (const ReportLayout::Band &b : layout_->bandsOfPage(currentPage()))
            if (b.kind == ReportLayout::Band::Detail) {
                from = b.index;
                break;
            }
    int row = layout_->findRow(text, from);
    // Wraps round to the start, so a text that occurs once is found again at the same row.
    if (row < 0 && from > 0)
        row = layout_->findRow(text, 0);
    if (row < 0) {
        Platform::MsgBox(tr("\"%1\" was not found in the report.").arg(text), Platform::vbInformation, tr("Find"));
        return;
    }
    foundRow_ = row;
    lastWanted_ = false;
    showPage(layout_->pageOfRow(row));
    // The new hit may be on the page already in view, where no scrolling would cause a repaint.
    pages_->viewport()->update();
}

// False covers a missing layout, a file that could not be opened or restricted, a stop and a
// failed read. After a failed read layout_ is also empty, which is how exportReport() knows the
// user has been told.
bool ReportViewer::exportPdf(const QString &path, const std::function<bool(int rowsDone, int rowsRead)> &progress)
{
    if (!layout_)
        return false;
    Busy busy(this);
    QFile file(path);
    // A report lists clients and their orders: its owner's only, from the start.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !Platform::makeOwnerOnly(path))
        return false;
    bool ok = false;
    // Pages go out while the last rows are read; the viewer learns of them after.
    const bool wasComplete = layout_->isComplete();
    bool stopped = false;
    ReportLayout::Progress told;
    // Notes that the caller asked to stop, because writePdf()'s result alone does not tell a stop
    // from a write error.
    if (progress)
        told = [&](int done, int read) { return progress(done, read) || (stopped = true, false); };
    ok = layout_->writePdf(&file, layout_->definition().title, QStringLiteral("Pelquin"), told);
    // Closed before the checks, so that a failure to write out the last buffered bytes shows in
    // file.error() below.
    file.close();
    if (stopped) {
        // Half a report would pass for the whole.
        file.remove();
        return false;
    }
    if (endedShort()) {
        // Its pages end where the read stopped, as if that were all.
        file.remove();
        return false;
    }
    // Writing the PDF also laid out the remaining rows, so scroll range, page label and group tree
    // are brought up to date.
    if (!wasComplete)
        layoutFinished();
    return ok && file.error() == QFileDevice::NoError;
}

bool ReportViewer::print(QPrinter &printer, const std::function<bool(int pagesDone, int pages)> &progress)
{
    finishLayout();
    if (!layout_)
        return false;
    Busy busy(this);
    int from = 0, to = layout_->pageCount() - 1;
    // The printer counts pages from 1 and uses 0 for none. A choice of 3 to 5 gives from 2, to 4
    // and three pages; without an end page, printing runs to the last.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = printer.toPage() > 0 ? printer.toPage() - 1 : to;
    }
    from = qMax(0, from);
    to = qMin(layout_->pageCount() - 1, to);
    const int pages = to - from + 1;
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const QSizeF size = layout_->pageSize();
    // The smaller ratio keeps the whole page on the sheet without distortion. A sheet of 4960 by
    // 7016 and a page of 1000 by 1400 give 4.96, not 5.01.
    const double scale = qMin(printer.width() / size.width(), printer.height() / size.height());
    for (int page = from; page <= to; ++page) {
        // Told before each page with the number already done, so a stop falls between pages.
        if (progress && !progress(page - from, pages)) {
            printer.abort();
            p.end();
            return false;
        }
        // Starting the painter has already opened the first sheet, so a new one is asked for only
        // from the second page on.
        if (page > from && !printer.newPage()) {
            p.end();
            return false;
        }
        // Restored after each page, or the scale would multiply from one page to the next.
        p.save();
        p.scale(scale, scale);
        layout_->paintPage(p, page);
        p.restore();
    }
    // The answer is ignored, since there is nothing left to stop.
    if (progress)
        progress(pages, pages);
    return p.end();
}

void ReportViewer::printReport()
{
    // The dialog needs the final page count, so the layout is completed before it opens.
    finishLayout();
    if (!layout_)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(layout_->pageLayout());
    // Makes the printer's width and height cover the whole sheet, which print() relies on for its
    // scale.
    printer.setFullPage(true);
    printer.setDocName(layout_->definition().title);
    const PrintDialogRunner &runner = printDialogRunner();
    const bool accepted = runner ? runner(printer, pageCount(), this) : systemPrintDialog(printer, pageCount(), this);
    if (!accepted)
        return;
    // Empty unless the output is a PDF file; the messages below use it to tell a file from a
    // printer.
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    ProgressBox progress(this, QStringLiteral("dlgPrintProgress"), tr("Print"), tr("Printing..."));
    int pages = 0, pagesDone = 0;
    const bool printed = print(printer, [&](int done, int total) {
        // Kept for the messages after the box has closed.
        pages = total;
        pagesDone = done;
        // The last page is shown done before the box closes.
        return progress.tell(
            done, total, [&] { return tr("Printing: %L1 of %L2 pages.").arg(done).arg(total); }, done == total);
    });
    progress.close();
    // A stop that came after the last page stopped nothing.
    if (!printed && progress.stopped()) {
        if (!file.isEmpty()) {
            // Some pages would pass for the whole report.
            QFile::remove(file);
            Platform::MsgBox(tr("The printing was stopped. Nothing was written to %1.").arg(QDir::toNativeSeparators(file)),
                             Platform::vbInformation, tr("Print"));
        } else {
            Platform::MsgBox(tr("The printing was stopped after %L1 of %L2 pages; the others were not sent to the "
                                "printer %3.")
                                 .arg(pagesDone)
                                 .arg(pages)
                                 .arg(printer.printerName()),
                             Platform::vbInformation, tr("Print"));
        }
        return;
    }
    if (!printed) {
        // A read that ended early has been told already.
        if (layout_)
            Platform::MsgBox(tr("The report could not be printed."), Platform::vbExclamation, tr("Print"));
        return;
    }
    if (!file.isEmpty()) {
        // The printer created this file itself, so access can be narrowed only once it is written.
        Platform::makeOwnerOnly(file);
        Platform::MsgBox(tr("The report was printed to the file %1.").arg(QDir::toNativeSeparators(file)),
                         Platform::vbInformation, tr("Print"));
    } else {
        Platform::MsgBox(tr("%L1 page(s) of the report were sent to the printer %2.").arg(pages).arg(printer.printerName()),
                         Platform::vbInformation, tr("Print"));
    }
}

void ReportViewer::exportReport()
{
    // An incomplete layout is enough here, as exportPdf() handles the rows still to come.
    if (!layout_)
        return;
    const QString name = exportName(layout_->definition().title);
    QString path = Platform::dialogs().saveFileName(tr("Export report to PDF"),
                                                    QDir(Platform::exportFolder()).filePath(name + QStringLiteral(".pdf")),
                                                    tr("PDF files (*.pdf)"));
    if (path.isEmpty())
        return;
    // "orders" becomes "orders.pdf", while "orders.PDF" stays as typed.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    // Rows done of those read, a few times a second; Cancel or Escape stops.
    ProgressBox progress(this, QStringLiteral("dlgExportProgress"), tr("Export"), tr("Writing the PDF..."));
    int rows = 0;
    const auto tell = [&](int done, int read) {
        rows = read;
        return progress.tell(done, read, [&] {
            // Pages can be finished while rows still arrive, so the total is called final only
            // when the data is complete.
            return layout_ && layout_->data().complete()
                       ? tr("Writing the PDF: %L1 of %L2 rows.").arg(done).arg(read)
                       : tr("Writing the PDF: %L1 of %L2 rows read so far.").arg(done).arg(read);
        });
    };
    const bool written = exportPdf(path, tell);
    progress.close();
    const bool stopped = progress.stopped();
    // Tested first, because a stopped export also counts as not written and would otherwise be
    // reported as an error.
    if (stopped) {
        Platform::MsgBox(tr("The export was stopped. Nothing was written to %1.").arg(QDir::toNativeSeparators(path)),
                         Platform::vbInformation, tr("Export"));
    } else if (!written) {
        // Without a layout the read itself failed, and endedShort() has already said so.
        if (layout_)
            Platform::MsgBox(tr("The report could not be written to %1.").arg(QDir::toNativeSeparators(path)),
                             Platform::vbExclamation, tr("Export"));
    } else {
        Platform::MsgBox(tr("Export Completed. %L1 rows were saved as %2.")
                             .arg(layout_ ? layout_->rowCount() : rows)
                             .arg(QDir::toNativeSeparators(path)),
                         Platform::vbInformation, tr("Export"));
    }
}

void ReportViewer::refreshReport()
{
    if (!source_)
        return;
    // Dropped before viewing, so that the report is not shown again from the saved data.
    source_->discardSavedData();
    try {
        viewReport();
    } catch (const VbError &e) {
        // viewReport() clears the old pages first, so an error while the source starts leaves the
        // window with no report.
        Platform::MsgBox(e.description, Platform::vbExclamation, tr("Refresh"));
    }
}
