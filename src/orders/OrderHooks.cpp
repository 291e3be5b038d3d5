#include "orders/OrderHooks.h"
#include "core/ChildWindows.h"
#include "core/VbError.h"
#include "core/helpAssistantModule.h"
#include "reports/frmReportsViewer.h"

namespace OrderHooks {

namespace {
HelpHandler &help()
{
    static HelpHandler h;
    return h;
}
ReportLauncher &reports()
{
    static ReportLauncher r;
    return r;
}
} // namespace

void setHelpHandler(HelpHandler handler) { help() = std::move(handler); }
void setReportLauncher(ReportLauncher launcher) { reports() = std::move(launcher); }

void ShowHelpAssistant(const QString &title, const QString &text, const QString &style)
{
    if (help())
        help()(title, text, style);
    else
        helpAssistantModule::ShowHelpAssistant(title, text, style);
}

void load_Reports(const QString &reportName, const QString &statement)
{
    if (reports()) {
        reports()(reportName, statement);
        return;
    }
    frmReportsViewer *viewer = frmReportsViewer::shared();
    viewer->load_Reports(reportName, statement);
    ChildWindows::show(viewer);
}

} // namespace OrderHooks
