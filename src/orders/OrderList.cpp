#include "orders/OrderList.h"

#include <QTreeView>
#include <memory>

namespace OrderList {

namespace {

// Widens the identifier column to the longest identifier listed. Only a few of
// the identifiers longest in characters are measured, so that a long list costs
// one pass over their lengths.
void fitIdentifiers(QTreeView *list, OrderListModel *model, int first, int last, qsizetype &longest)
{
    constexpr int kMeasured = 16;
    QList<int> candidates;
    for (int row = first; row <= last; ++row) {
        const qsizetype n = model->text(row, 0).size();
        if (n > longest) {
            longest = n;
            candidates.clear();
        }
        if (n == longest && candidates.size() < kMeasured)
            candidates << row;
    }
    int width = 0;
    for (int row : std::as_const(candidates))
        width = std::max(width, list->sizeHintForIndex(model->index(row, 0)).width());
    // Some room for an identifier as long with wider glyphs.
    width += list->fontMetrics().averageCharWidth();
    if (!candidates.isEmpty() && width > list->columnWidth(0))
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
