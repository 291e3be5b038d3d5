/*
 * A window directly inside a QMdiSubWindow closes through that frame, another one by itself.
 */
#include "orders/ChildWindowClose.h"

#include <QMdiSubWindow>
#include <QWidget>

namespace OrderWindows {
void closeChildWindow(QWidget *window)
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        frame->close();
    else
        window->close();
}
} // namespace OrderWindows
