#include "core/ChildWindows.h"
#include "core/Accessibility.h"

#include <QApplication>
#include <QMargins>
#include <QScreen>
#include <QMdiArea>
#include <QLayout>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

namespace ChildWindows {

namespace {
QPointer<QMdiArea> &area()
{
    static QPointer<QMdiArea> a;
    return a;
}
} // namespace

void setMdiArea(QMdiArea *a) { area() = a; }
QMdiArea *mdiArea() { return area(); }

QWidget *find(const QString &objectName)
{
    if (area()) {
        for (QMdiSubWindow *sub : area()->subWindowList())
            if (sub->widget() && sub->widget()->objectName() == objectName)
                return sub->widget();
    }
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName)
            return w;
    return nullptr;
}

namespace {

// A new frame in the main window never reaches past its edges: the area places
// it after the last one, which may be far to the right or below.
void fitInArea(QMdiSubWindow *sub)
{
    const QSize room = area()->viewport()->size();
    if (room.isEmpty())
        return;
    QRect r = sub->geometry();
    // Never below the window's least size, where its fields would run into each
    // other: the area scrolls to what it cannot show.
    r.setSize(r.size().boundedTo(room).expandedTo(sub->minimumSize()));
    r.moveLeft(qMax(0, qMin(r.left(), room.width() - r.width())));
    r.moveTop(qMax(0, qMin(r.top(), room.height() - r.height())));
    if (r != sub->geometry())
        sub->setGeometry(r);
}

} // namespace

QSize leastSize(QWidget *window)
{
    QLayout *layout = window->layout();
    if (!layout)
        return window->minimumSize();
    layout->activate();
    QSize least = layout->totalMinimumSize().expandedTo(window->minimumSize());
    // A label that wraps its lines needs more height the narrower the window.
    if (layout->hasHeightForWidth())
        least.setHeight(qMax(least.height(), layout->totalHeightForWidth(least.width())));
    return least;
}

void keepLeastSize(QMdiSubWindow *sub)
{
    QWidget *w = sub->widget();
    if (!w)
        return;
    // The frame's title bar and borders: known once it is shown.
    const QSize decoration = sub->size() - w->size();
    sub->setMinimumSize(sub->minimumSizeHint().expandedTo(leastSize(w) + decoration));
}

void placeOnScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    QWidget *main = area() ? area()->window() : nullptr;
    if (main == window)
        main = nullptr;
    QScreen *screen = main ? main->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    // The window manager's frame: known once the window was shown, else a usual
    // title bar and border.
    QMargins frame(4, 30, 4, 4);
    const QRect outerNow = window->frameGeometry(), inner = window->geometry();
    if (window->isVisible() && outerNow != inner)
        frame = QMargins(inner.left() - outerNow.left(), inner.top() - outerNow.top(),
                         outerNow.right() - inner.right(), outerNow.bottom() - inner.bottom());
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize least = leastSize(window).boundedTo(free.size() - frameSize);
    if (window->layout())
        window->setMinimumSize(least);
    window->resize(window->size().expandedTo(least).boundedTo(free.size() - frameSize));
    QRect outer(window->pos(), window->size() + frameSize);
    if (!window->testAttribute(Qt::WA_Moved))
        outer.moveCenter(main && main->isVisible() ? main->frameGeometry().center() : free.center());
    outer.moveLeft(qMax(free.left(), qMin(outer.left(), free.right() + 1 - outer.width())));
    outer.moveTop(qMax(free.top(), qMin(outer.top(), free.bottom() + 1 - outer.height())));
    window->move(outer.topLeft());
}

void show(QWidget *window)
{
    if (!window)
        return;
    if (area()) {
        QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
        const bool added = !sub;
        if (!sub) {
            sub = area()->addSubWindow(window);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            window->setAttribute(Qt::WA_DeleteOnClose);
            // A window that closes itself takes its frame with it.
            QObject::connect(window, &QObject::destroyed, sub, [sub] { sub->deleteLater(); });
        }
        if (sub->isMinimized())
            sub->showNormal();
        sub->show();
        if (added) {
            keepLeastSize(sub);
            fitInArea(sub);
        }
        area()->setActiveSubWindow(sub);
        sub->raise();
        Accessibility::nameFields(window);
    } else {
        if (!window->isVisible())
            placeOnScreen(window);
        window->show();
        window->raise();
        window->activateWindow();
    }
}

} // namespace ChildWindows
