#include "dispatch/frmOrderPrinting.h"

#include "core/GenModule.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace {

frmOrderPrinting::ReportLoader &reportLoader()
{
    static frmOrderPrinting::ReportLoader loader;
    return loader;
}

// The window's measures are kept in twips, as its layout was drawn.
constexpr int kTwipsPerPixel = 15;

} // namespace

frmOrderPrinting::frmOrderPrinting(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOrderPrinting"));
    setWindowTitle(QStringLiteral("Order Printing"));
    CRViewer = new QWidget(this);
    CRViewer->setObjectName(QStringLiteral("CRViewer"));
    auto *inside = new QVBoxLayout(CRViewer);
    inside->setContentsMargins(0, 0, 0, 0);
    CRViewer->hide();
    resize(900, 640);
}

void frmOrderPrinting::setReportLoader(ReportLoader loader) { reportLoader() = std::move(loader); }

void frmOrderPrinting::loadReport(const QString &sql)
{
    setWindowTitle(QStringLiteral("PRINT CURRENT ORDER(S)- ") + GenModule::branchName + QStringLiteral("-")
                   + QStringLiteral("<user : ") + GenModule::currentUser + QStringLiteral(">"));
    try {
        const QString path = Platform::programFolder() + QStringLiteral("/reports/SendAnOrder.rpt");
        if (!QFileInfo(path).isFile())
            throw VbError(53, QStringLiteral("File not found: ") + path);
        if (!reportLoader())
            throw VbError(429, QStringLiteral("ActiveX component can't create object: no report engine"));
        reportLoader()(CRViewer, path, sql);
        CRViewer->setVisible(true);
        Form_Resize();
    } catch (const VbError &e) {
        Platform::MsgBox(e.description, Platform::vbExclamation, QStringLiteral("Report Error"));
    }
}

QString frmOrderPrinting::pendingOrdersStatement()
{
    const bool branchOnly =
        VbText::Val(GenModule::ReadIni(QStringLiteral("Send For This Branch Only"), QStringLiteral("1"))) == 1;
    const QString branch = branchOnly ? GenModule::ReadIni(QStringLiteral("sortCode"), QString()) : QString();
    QString schema = GenModule::sharedConnection().databaseName();
    schema.replace(QLatin1Char('`'), QLatin1String("``"));
    const QString db = QLatin1Char('`') + schema + QLatin1Char('`');
    // A report's query is text, so the setting goes in as an escaped literal.
    return QStringLiteral("SELECT cachedorders1.OrderTrace, cachedorders1.AuthorisedBy, cachedorders1.OrderID, "
                          "cachedorders1.AccountType, cachedorders1.CurrencyName, cachedorders1.OrderDate, "
                          "cachedorders1.NoofBooks, cachedorders1.NoOfLeaves, cachedorders1.BookSize, "
                          "cachedorders1.StartingChequeNo, cachedorders1.EndChequeNo, cachedorders1.ClientName, "
                          "cachedorders1.ClientNo, cachedorders1.AlternateClientNo, branches1.SortCode, "
                          "branches1.BranchName FROM %1.cachedorders cachedorders1, %1.branches branches1 "
                          "WHERE cachedorders1.Sortcode = branches1.SortCode AND cachedorders1.Sortcode LIKE '%%2%' "
                          "ORDER BY branches1.SortCode ASC, cachedorders1.OrderDate ASC, cachedorders1.AccountType ASC, "
                          "cachedorders1.StartingChequeNo ASC")
        .arg(db, GenModule::EscapeQuotes(branch));
}

void frmOrderPrinting::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmOrderPrinting::Form_Resize()
{
    const int heightTw = height() * kTwipsPerPixel;
    const int widthTw = width() * kTwipsPerPixel;
    if (heightTw < 900 || widthTw < 800)
        return; // too small: the viewer keeps its last place
    CRViewer->setGeometry(120 / kTwipsPerPixel, 250 / kTwipsPerPixel, (widthTw - 350) / kTwipsPerPixel,
                          (heightTw - 900) / kTwipsPerPixel);
}
