#pragma once
// The list of pending orders that the authorisation window and the send-order
// wizard both show, with the same columns.
class QTreeWidget;
class QWidget;

namespace OrderList {
// A list named "lstAuthorizeOrders" with the order columns.
QTreeWidget *make(QWidget *parent);
} // namespace OrderList
