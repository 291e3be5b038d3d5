#include "orders/OrderList.h"

#include <QTreeView>

namespace OrderList {

QTreeView *make(QWidget *parent, OrderListModel::Kind kind)
{
    auto *list = new QTreeView(parent);
    list->setObjectName(QStringLiteral("lstAuthorizeOrders"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setModel(new OrderListModel(kind, list));
    return list;
}

OrderListModel *model(const QTreeView *list) { return qobject_cast<OrderListModel *>(list->model()); }

} // namespace OrderList
