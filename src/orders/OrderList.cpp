#include "orders/OrderList.h"

#include <QTreeWidget>

namespace OrderList {

QTreeWidget *make(QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("lstAuthorizeOrders"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels({QStringLiteral("Order ID"), QStringLiteral("Order Trace"), QStringLiteral("Sort Code"),
                           QStringLiteral("Account Number"), QStringLiteral("Account Name"),
                           QStringLiteral("Starting No"), QStringLiteral("Ending No"), QStringLiteral("Num Of Books"),
                           QStringLiteral("Order Date"), QStringLiteral("Account Type"),
                           QStringLiteral("Currency Name")});
    return list;
}

} // namespace OrderList
