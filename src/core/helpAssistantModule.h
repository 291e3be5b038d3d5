#pragma once
// Context help: windows explain a field when it gains the focus, or a button when
// the mouse comes over it, in the one shared help window.
#include <QString>
#include <functional>

class QWidget;

namespace helpAssistantModule {

// Shows title and text in the help window while the login state's ShowHelp is
// exactly "Yes"; the style ("normal") changes nothing. The field that has the
// focus keeps it.
void ShowHelpAssistant(const QString &title, const QString &text, const QString &style);

// Tests put a recorder in the help window's place; an empty one restores it.
using HelpObserver = std::function<void(const QString &title, const QString &text, const QString &style)>;
void setObserver(HelpObserver observer);
// The help window itself lives in the frame, which installs it here at start.
void setPresenter(HelpObserver presenter);

// Runs handler whenever widget gains the focus.
void onFocus(QWidget *widget, std::function<void()> handler);
// Runs handler whenever the mouse comes over widget.
void onMouseOver(QWidget *widget, std::function<void()> handler);

} // namespace helpAssistantModule
