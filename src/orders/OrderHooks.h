#pragma once
// The context-help window as the order windows reach it; tests put a recorder
// in its place.
#include <QString>
#include <functional>

namespace OrderHooks {

using HelpHandler = std::function<void(const QString &title, const QString &text, const QString &style)>;

void setHelpHandler(HelpHandler handler);

// Shows a context-help text in the help window.
void ShowHelpAssistant(const QString &title, const QString &text, const QString &style);

} // namespace OrderHooks
