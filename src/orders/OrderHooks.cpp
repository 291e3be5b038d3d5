/*
 * Passes help texts to the handler set by setHelpHandler() or, while none is set, to the real help
 * window; an empty handler restores the latter.
 */
#include "orders/OrderHooks.h"
#include "core/helpAssistantModule.h"

namespace OrderHooks {

namespace {
HelpHandler &help()
{
    static HelpHandler h;
    return h;
}
} // namespace

void setHelpHandler(HelpHandler handler) { help() = std::move(handler); }

void ShowHelpAssistant(const QString &title, const QString &text, const QString &style)
{
    if (help())
        help()(title, text, style);
    else
        helpAssistantModule::ShowHelpAssistant(title, text, style);
}

} // namespace OrderHooks
