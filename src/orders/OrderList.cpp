#include "orders/OrderList.h"

#include <QTreeView>
#include <memory>

namespace OrderList {

namespace {

// Widens the identifier column to the longest identifier listed, measured on
// the longest texts only, so that a long list costs one pass over their lengths.
void fitIdentifiers(QTreeView *list, OrderListModel *model, int first, int last, qsizetype &longest)
{
    QList<int> candidates;
    qsizetype most = longest;
    for (int row = first; row <= last; ++row) {
        const qsizetype n = model->text(row, 0).size();
        if (n + 3 < most)
            continue;
        most = std::max(most, n);
        candidates << row;
    }
    int width = 0;
    for (int row : std::as_const(candidates))
        if (model->text(row, 0).size() + 3 >= most)
            width = std::max(width, list->sizeHintForIndex(model->index(row, 0)).width());
    longest = most;
    if (width > list->columnWidth(0))
        list->setColumnWidth(0, width);
}

} // namespace

QTreeView *make(QWidget *parent, OrderListModel::Kind kind)
{
    auto *list = new QTreeView(parent);
    list->setObjectName(QStringLiteral("lstAuthorizeOrders"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    auto *model = new OrderListModel(kind, list);
    list->setModel(model);
    auto longest = std::make_shared<qsizetype>(0);
    QObject::connect(model, &QAbstractItemModel::modelReset, list, [longest] { *longest = 0; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list,
                     [list, model, longest](const QModelIndex &, int first, int last) {
                         fitIdentifiers(list, model, first, last, *longest);
                     });
    return list;
}

OrderListModel *model(const QTreeView *list) { return qobject_cast<OrderListModel *>(list->model()); }

} // namespace OrderList
