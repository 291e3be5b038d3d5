#pragma once
// The list of pending orders that the authorisation window and the send-order
// wizard both show, with the same columns.
#include "orders/OrderListModel.h"

class QTreeView;
class QWidget;

namespace OrderList {
// A list named "lstAuthorizeOrders" with the order columns, over a model of the kind.
QTreeView *make(QWidget *parent, OrderListModel::Kind kind);
// The rows of a list made by make().
OrderListModel *model(const QTreeView *list);
} // namespace OrderList
