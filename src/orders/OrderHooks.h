#pragma once
// The two services the order windows call in other parts of the program: the
// context-help window and the report viewer. Tests put recorders in their place.
#include <QString>
#include <functional>

namespace OrderHooks {

using HelpHandler = std::function<void(const QString &title, const QString &text, const QString &style)>;
using ReportLauncher = std::function<void(const QString &reportName, const QString &statement)>;

void setHelpHandler(HelpHandler handler);
void setReportLauncher(ReportLauncher launcher);

// Shows a context-help text in the help window.
void ShowHelpAssistant(const QString &title, const QString &text, const QString &style);
// Shows the named report over the statement in the report viewer; a VbError
// when it cannot, so that the caller's trap reports it.
void load_Reports(const QString &reportName, const QString &statement);

} // namespace OrderHooks
