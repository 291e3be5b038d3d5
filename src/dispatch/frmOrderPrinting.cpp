/*
 * Shows a report over a caller's statement in a viewer inside the window. loadReport checks that
 * the report file exists and hands its path, the statement and the values to a replaceable loader;
 * the default one opens the report, replaces its query and feeds it to a ReportViewer inside
 * CRViewer. The loader is one static shared by all windows of this class. CRViewer stays hidden
 * until a first load succeeds.
 */
#include "dispatch/frmOrderPrinting.h"

#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/WindowKeys.h"
#include "platform/Dialogs.h"
#include "platform/System.h"
#include "reports/ReportEngine.h"
#include "reports/ReportViewer.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace {

// The report engine's viewer inside the window's viewer area, with the display
// options the print preview uses.
void engineLoader(QWidget *area, const QString &reportPath, const QString &sql, const QVariantList &values)
{
    // Found again by its name on later loads, so the area holds one viewer. The area must already
    // have a layout, which the constructor gives CRViewer.
    auto *viewer = area->findChild<ReportViewer *>(QStringLiteral("reportViewer"));
    if (!viewer) {
        viewer = new ReportViewer(area);
        viewer->setObjectName(QStringLiteral("reportViewer"));
        viewer->setCloseButtonVisible(true);
        area->layout()->addWidget(viewer);
    }
    viewer->usePrintWindowOptions();
    viewer->setReportSource(nullptr);
    viewer->clear();
    ReportApplication application;
    std::shared_ptr<Report> report = application.openReport(reportPath);
    report->setQueryText(sql, values);
    viewer->setReportSource(report);
    viewer->viewReport();
}

frmOrderPrinting::ReportLoader &reportLoader()
{
    static frmOrderPrinting::ReportLoader loader = engineLoader;
    return loader;
}

// The window's measures are kept in twips, as its layout was drawn.
constexpr int kTwipsPerPixel = 15;

} // namespace

frmOrderPrinting::frmOrderPrinting(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOrderPrinting"));
    setWindowTitle(QStringLiteral("Order Printing"));
    CRViewer = new QWidget(this);
    CRViewer->setObjectName(QStringLiteral("CRViewer"));
    auto *inside = new QVBoxLayout(CRViewer);
    inside->setContentsMargins(0, 0, 0, 0);
    CRViewer->hide();
    WindowKeys::bind(this, {}, {QStringLiteral("cmdClose")});
    resize(900, 640);
}

void frmOrderPrinting::setReportLoader(ReportLoader loader) { reportLoader() = loader ? std::move(loader) : engineLoader; }

void frmOrderPrinting::loadReport(const QString &sql, const QVariantList &values)
{
    setWindowTitle(QStringLiteral("PRINT CURRENT ORDER(S)- ") + GenModule::branchName + QStringLiteral("-")
                   + QStringLiteral("<user : ") + GenModule::currentUser + QStringLiteral(">"));
    try {
        const QString path = Platform::programFolder() + QStringLiteral("/reports/SendAnOrder.rpt");
        // Checked before the loader is called, so a missing report is told with its path whichever
        // loader is set.
        if (!QFileInfo(path).isFile())
            throw VbError(53, QStringLiteral("File not found: ") + path);
        if (!reportLoader())
            throw VbError(429, QStringLiteral("ActiveX component can't create object: no report engine"));
        reportLoader()(CRViewer, path, sql, values);
        CRViewer->setVisible(true);
        // A resize before the first load finds no ReportViewer to give the status bar to, so the
        // placing is done once more here.
        Form_Resize();
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbExclamation, QStringLiteral("Report Error"));
    }
}

void frmOrderPrinting::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmOrderPrinting::Form_Resize()
{
    const int heightTw = height() * kTwipsPerPixel;
    const int widthTw = width() * kTwipsPerPixel;
    // Below 60 pixels of height the viewer's height computed next would be negative.
    if (heightTw < 900 || widthTw < 800)
        return; // too small: the viewer keeps its last place
    // At the starting size of 900 x 640 pixels, 13500 x 9600 twips, the viewer lies at 8, 16 (250
    // / 15 cut down) and measures 876 x 580 pixels.
    CRViewer->setGeometry(120 / kTwipsPerPixel, 250 / kTwipsPerPixel, (widthTw - 350) / kTwipsPerPixel,
                          (heightTw - 900) / kTwipsPerPixel);
    if (auto *viewer = CRViewer->findChild<ReportViewer *>())
        viewer->setDisplayOption(ReportViewer::StatusBar, true);
}
