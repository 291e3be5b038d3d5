/*
 * Registers the text orders window, photographed just as it is constructed.
 */
#include "ShotRegistry.h"
#include "dispatch/frmReceiveTextOrders.h"

static ShotRegistrar receiveTextOrders(QStringLiteral("frmReceiveTextOrders"),
                                       [](ShotContext &) { return new frmReceiveTextOrders; });
