// The receipt of delivered books and the import of orders without series.
#include "ShotRegistry.h"
#include "dispatch/frmReceiveOrders.h"
#include "dispatch/frmReceiveTextOrdersWithoutSeries.h"

static ShotRegistrar receiveOrders(QStringLiteral("frmReceiveOrders"), [](ShotContext &) { return new frmReceiveOrders; });
static ShotRegistrar receiveTextOrdersWithoutSeries(QStringLiteral("frmReceiveTextOrdersWithoutSeries"),
                                                    [](ShotContext &) { return new frmReceiveTextOrdersWithoutSeries; });
