#include "core/helpAssistantModule.h"
#include "core/ChildWindows.h"
#include "core/LoginState.h"
#include "core/frmHelpAssistant.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace helpAssistantModule {

namespace {

class EventHook : public QObject {
public:
    EventHook(QWidget *widget, QEvent::Type type, std::function<void()> handler)
        : QObject(widget), type_(type), handler_(std::move(handler))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == type_ && handler_)
            handler_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> handler_;
};

bool inArea(QWidget *w, QMdiArea *area)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    return sub && area && sub->mdiArea() == area;
}

} // namespace

namespace {
HelpObserver &observer()
{
    static HelpObserver o;
    return o;
}
} // namespace

void setObserver(HelpObserver o) { observer() = std::move(o); }

void ShowHelpAssistant(const QString &title, const QString &text, const QString &style)
{
    if (observer()) {
        observer()(title, text, style);
        return;
    }
    if (GenModule::ShowHelp != QLatin1String("Yes"))
        return;
    static bool busy = false; // giving the focus back raises the field's own help call
    if (busy)
        return;
    busy = true;

    QPointer<QWidget> focused = QApplication::focusWidget();
    QMdiArea *area = ChildWindows::mdiArea();
    QPointer<QMdiSubWindow> active = area ? area->activeSubWindow() : nullptr;

    auto *help = ChildWindows::findWindow<frmHelpAssistant>(QStringLiteral("frmHelpAssistant"));
    const bool created = !help;
    if (created)
        help = new frmHelpAssistant;
    const bool adopt = area && !inArea(help, area);
    if (adopt) {
        QMdiSubWindow *sub = area->addSubWindow(help);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        help->setAttribute(Qt::WA_DeleteOnClose);
    }
    QWidget *frame = inArea(help, area) ? help->parentWidget() : help;
    if (!inArea(help, area))
        help->setAttribute(Qt::WA_ShowWithoutActivating);
    help->show();
    frame->show();
    if (created || adopt)
        help->placeInCorner();
    help->setValues(title, text, style);

    // Showing a child window activates it; the user goes on typing where he was.
    if (area && active && active != frame)
        area->setActiveSubWindow(active);
    if (focused && focused != frame && !frame->isAncestorOf(focused) && QApplication::focusWidget() != focused)
        focused->setFocus();
    frame->raise();
    busy = false;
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
