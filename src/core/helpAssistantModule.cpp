/*
 * Passes help texts to one of two process-wide callbacks and ties a widget's focus and hover
 * events to handlers. An observer, once set, takes the texts whatever the ShowHelp setting says;
 * without one, the presenter gets them only while that setting is exactly "Yes".
 */
#include "core/helpAssistantModule.h"
#include "core/LoginState.h"

#include <QEvent>
#include <QWidget>

namespace helpAssistantModule {

namespace {

class EventHook : public QObject {
public:
    // The widget becomes the hook's parent and deletes it, so the pointer from new need not be
    // kept.
    EventHook(QWidget *widget, QEvent::Type type, std::function<void()> handler)
        : QObject(widget), type_(type), handler_(std::move(handler))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == type_ && handler_)
            handler_();
        // False lets the event go on to the widget, which still handles it as usual.
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> handler_;
};

} // namespace

namespace {
HelpObserver &observer()
{
    static HelpObserver o;
    return o;
}
HelpObserver &presenter()
{
    static HelpObserver p;
    return p;
}
} // namespace

void setObserver(HelpObserver o) { observer() = std::move(o); }

void setPresenter(HelpObserver p) { presenter() = std::move(p); }

void ShowHelpAssistant(const QString &title, const QString &text, const QString &style)
{
    if (observer()) {
        observer()(title, text, style);
        return;
    }
    if (GenModule::ShowHelp != QLatin1String("Yes"))
        return;
    if (presenter())
        presenter()(title, text, style);
}

void onFocus(QWidget *widget, std::function<void()> handler)
{
    new EventHook(widget, QEvent::FocusIn, std::move(handler));
}

void onMouseOver(QWidget *widget, std::function<void()> handler)
{
    new EventHook(widget, QEvent::Enter, std::move(handler));
}

} // namespace helpAssistantModule
