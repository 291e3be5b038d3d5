/*
 * Shows a named report file over a statement handed in by the caller, in one window that is used
 * again for each report. Reports::load_Reports passes the request to an installed launcher if
 * there is one, and otherwise to the shared window. That window drops its previous report, opens
 * the new file, gives it the statement and only then attaches it to the viewer. Form_Resize keeps
 * the viewer fitted to the window by hand.
 */
#include "reports/frmReportsViewer.h"

#include "core/ChildWindows.h"
#include "core/LoginState.h"
#include "core/Settings.h"
#include "core/WindowKeys.h"
#include "platform/System.h"
#include "reports/ReportEngine.h"
#include "reports/ReportViewer.h"

#include <QDir>
#include <QMdiSubWindow>

namespace {

constexpr int TwipsPerPixel = 15;
const QString kDesignCaption = QStringLiteral("Report viewer");

} // namespace

frmReportsViewer::frmReportsViewer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmReportsViewer"));
    setWindowTitle(kDesignCaption);
    CRViewer = new ReportViewer(this);
    CRViewer->setObjectName(QStringLiteral("CRViewer"));
    CRViewer->setGeometry(100 / TwipsPerPixel, 100 / TwipsPerPixel, 880, 560);
    CRViewer->setCloseButtonVisible(true);
    WindowKeys::bind(this, {}, {QStringLiteral("cmdClose")});
    resize(900, 640);
}

// Defaulted here because the header only forward-declares ReportApplication, and unique_ptr needs
// the complete type to delete it.
frmReportsViewer::~frmReportsViewer() = default;

// The lookup goes by the object name the constructor sets, so the two strings must stay equal or
// each call would make another window.
frmReportsViewer *frmReportsViewer::shared()
{
    auto *w = ChildWindows::findWindow<frmReportsViewer>(QStringLiteral("frmReportsViewer"));
    return w ? w : new frmReportsViewer;
}

void frmReportsViewer::load_Reports(const QString &reportName, const QString &statement, const QVariantList &values)
{
    ChildWindows::show(this);
    setWindowTitle(kDesignCaption + QStringLiteral(" - ") + reportName + QStringLiteral("<user : ")
                   + GenModule::currentUser + QStringLiteral(">"));
    GenModule::sortCode = GenModule::ReadIni(QStringLiteral("sortCode"), QString()).trimmed();

    CRViewer->usePrintWindowOptions();

    // The previous report goes first, so that a failure leaves the viewer empty
    // rather than showing another report under this caption.
    CRViewer->setReportSource(nullptr);
    CRViewer->clear();
    report_.reset();
    application_ = std::make_unique<ReportApplication>();
    report_ = application_->openReport(QDir(Platform::programFolder()).filePath(QStringLiteral("reports/") + reportName
                                                                                 + QStringLiteral(".rpt")));
    // An error thrown here or by openReport leaves the viewer without a source, because the new
    // report is attached only afterwards.
    report_->setQueryText(statement, values);

    CRViewer->setReportSource(report_);
    CRViewer->viewReport();
    CRViewer->setVisible(true);
}

void frmReportsViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmReportsViewer::Form_Resize()
{
    // Measured on the whole window, frame included, as the layout rule expects.
    const auto *frame = qobject_cast<const QMdiSubWindow *>(parentWidget());
    const QSize outer = frame ? frame->size() : frameGeometry().size();
    const int height = outer.height() * TwipsPerPixel;
    const int width = outer.width() * TwipsPerPixel;
    // Below these limits the subtractions could give a tiny or negative size, so the viewer keeps
    // its last place. An outer size of 900 by 640 pixels is 13500 by 9600 twips and gives a viewer
    // of 880 by 586 pixels.
    if (height < 900 || width < 800)
        return;
    CRViewer->setGeometry(100 / TwipsPerPixel, 100 / TwipsPerPixel, (width - 300) / TwipsPerPixel,
                          (height - 800) / TwipsPerPixel);
    CRViewer->setDisplayOption(ReportViewer::StatusBar, true);
}

namespace Reports {

namespace {
ReportsLauncher &launcher()
{
    static ReportsLauncher l;
    return l;
}
} // namespace

void setReportsLauncher(ReportsLauncher l) { launcher() = std::move(l); }

void load_Reports(const QString &reportName, const QString &statement, const QVariantList &values)
{
    if (launcher()) {
        launcher()(reportName, statement, values);
        return;
    }
    frmReportsViewer *viewer = frmReportsViewer::shared();
    viewer->load_Reports(reportName, statement, values);
    ChildWindows::show(viewer);
}

} // namespace Reports
