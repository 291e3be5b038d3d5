#include "admin/frmTasks.h"
#include "core/WindowKeys.h"
#include "admin/AdminCommon.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/helpAssistantModule.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace GenModule;

frmTasks::frmTasks(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTasks"));
    WindowKeys::bind(this, {QStringLiteral("cmdClose")}, {QStringLiteral("cmdClose")});
    setWindowTitle(QStringLiteral("Alert Tasks"));
    setAttribute(Qt::WA_DeleteOnClose);

    lstTasks = new QTreeWidget(this);
    lstTasks->setObjectName(QStringLiteral("lstTasks"));
    lstTasks->setRootIsDecorated(false);
    lstTasks->setColumnCount(5);
    lstTasks->setHeaderLabels({QStringLiteral("List Index"), QStringLiteral("Order Trace"), QStringLiteral("Order ID"),
                               QStringLiteral("Account Type"), QStringLiteral("Order Date")});
    lstTasks->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lstTasks->header()->setStretchLastSection(true);
    auto *lblTasks = new QLabel(
        QStringLiteral("  This list view lists all task that are awaiting in the cached orders. Unauthorised orders "
                       "show all orders that have been placed but have not yet been authorised for printing. unsent "
                       "show all orders that have ben placed but have nor been sent to the printing firm."),
        this);
    lblTasks->setObjectName(QStringLiteral("lblTasks"));
    lblTasks->setWordWrap(true);
    auto *cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *foot = new QHBoxLayout;
    foot->addWidget(lblTasks, 1);
    foot->addWidget(cmdClose, 0, Qt::AlignBottom);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(lstTasks, 1);
    outer->addLayout(foot);
    resize(sizeHint());

    tmrTasks = new QTimer(this);
    tmrTasks->setObjectName(QStringLiteral("tmrTasks"));
    tmrTasks->setInterval(60000);
    connect(tmrTasks, &QTimer::timeout, this, &frmTasks::tmrTasks_Timer);
    connect(cmdClose, &QPushButton::clicked, this, &frmTasks::cmdClose_Click);
    helpAssistantModule::onFocus(lstTasks, [this] { lstTasks_GotFocus(); });

    Form_Load();
    tmrTasks->start();
}

frmTasks::~frmTasks() = default;

frmTasks *frmTasks::loadHidden()
{
    auto *w = ChildWindows::findWindow<frmTasks>(QStringLiteral("frmTasks"));
    return w ? w : new frmTasks;
}

frmTasks *frmTasks::showTasks()
{
    frmTasks *w = loadHidden();
    ChildWindows::show(w);
    // A window that hid itself while it stood alone is hidden inside its frame too.
    w->show();
    return w;
}

GenConnectionClass &frmTasks::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

void frmTasks::hideSelf()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->hide();
    else
        hide();
}

void frmTasks::Form_Load()
{
    setWindowTitle(QStringLiteral("Alerts - ") + branchName);
    sortCode = ReadIni(QStringLiteral("sortCode"), QString());
    if (ReadIni(QStringLiteral("Alert"), QStringLiteral("No")) == QLatin1String("No"))
        hideSelf();
    lstTasks->clear();
    addHeading(QStringLiteral("Unauthorised"), QStringLiteral("Unauthorised Orders"));
    // An order waits for authorisation while AuthorisedBy is empty or NULL.
    addOrders(QStringLiteral("SELECT OrderTrace,OrderID,AccountType,CurrencyName,OrderDate FROM cachedorders "
                             "WHERE AuthorisedBy='' OR AuthorisedBy IS NULL"));
    addHeading(QStringLiteral("Unsent"), QStringLiteral("Unsent Orders"));
    addOrders(QStringLiteral("SELECT OrderTrace,OrderID,AccountType,CurrencyName,OrderDate FROM cachedorders"));
}

void frmTasks::addHeading(const QString &key, const QString &text)
{
    auto *row = new QTreeWidgetItem(lstTasks, {text});
    row->setData(0, Qt::UserRole, key);
    QFont bold = row->font(0);
    bold.setBold(true);
    row->setFont(0, bold);
    row->setFirstColumnSpanned(true);
}

void frmTasks::addOrders(const QString &sql)
{
    RecordSetPtr rs = connection().GetRecordSet(sql);
    if (!rs)
        return;
    try {
        for (; !rs->eof(); rs->moveNext()) {
            const int position = lstTasks->topLevelItemCount() + 1;
            auto *row = new QTreeWidgetItem(lstTasks);
            row->setData(0, Qt::UserRole, QStringLiteral("Line") + VbText::Str(qint64(position)));
            row->setText(0, VbText::Str(qint64(position - 1)));
            row->setText(1, VbText::Str(VbText::Val(rs->text(QStringLiteral("OrderTrace")))));
            row->setText(2, rs->text(QStringLiteral("OrderID")));
            row->setText(3, rs->textOrEmpty(QStringLiteral("AccountType")));
            row->setText(4, rs->textOrEmpty(QStringLiteral("OrderDate")));
        }
    } catch (const VbError &) {
        // The block ends at its first failing row.
    }
}

void frmTasks::tmrTasks_Timer()
{
    ++tickCount_;
    if (tickCount_ == 5) {
        tickCount_ = 1;
        Form_Load();
    }
}

void frmTasks::cmdClose_Click() { close(); }

void frmTasks::lstTasks_GotFocus()
{
    helpAssistantModule::ShowHelpAssistant(
        QStringLiteral("Alerts & Schedules"),
        Admin::paragraphs(
            {"This has been designed specifically assist the systems administrator and user to monitor the movement "
             "of Unauthorised orders and Unsent Orders.",
             "A users may make an order only for the system administrator to erroniously forget to authorise the "
             "order for it to be sent. Several days later the systems user may call Kandrels limited raising many "
             "questions why the her Cheques books are not being delivered while in the order request and sending "
             "process was not completed at all.",
             "At the end of the day, it may cause un necessarily generated heat between the sales team in Kandrels "
             "limited and the system user at the Bank or between the technical surport team and the IT team at the "
             "bank for apparently no good reason.",
             "In order to avoid such issue cropping up, once the first order is made, the system will start firing "
             "the alert and schedule for ever after thirty seconds. It can be disabled using the system configarator "
             "but it's not advisable at all, It's a great risk."}),
        QStringLiteral("normal"));
}
