#include "orders/OrderHooks.h"
#include "core/VbError.h"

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
}

void load_Reports(const QString &reportName, const QString &statement)
{
    if (!reports())
        throw VbError(VbError::ObjectNotSet, QStringLiteral("The report viewer is not available."));
    reports()(reportName, statement);
}

} // namespace OrderHooks
