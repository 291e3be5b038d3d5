#include "core/ChildWindows.h"

#include <QApplication>
#include <QMdiArea>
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

void show(QWidget *window)
{
    if (!window)
        return;
    if (area()) {
        QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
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
        area()->setActiveSubWindow(sub);
        sub->raise();
    } else {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

} // namespace ChildWindows
