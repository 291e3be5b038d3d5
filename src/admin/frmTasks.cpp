/*
 * Fills one flat list with two headed blocks of rows from cachedorders and refreshes it for as
 * long as the window lives. Form_Load empties the model and starts one thread per block to open
 * its read; each thread posts its result to blockStarted, which hands the rows to TaskListModel.
 * From then on rowsArrived takes rows in by portions, driven by the feed's signal and a
 * zero-length timer, until both blocks are whole and listingFinished goes out. The starter threads
 * touch neither the model nor the window's own connection, and load_ tells the results of the
 * current load from late ones.
 */
#include "admin/frmTasks.h"
#include "core/WindowKeys.h"
#include "admin/AdminCommon.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "core/VbError.h"
#include "core/helpAssistantModule.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFeed.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

using namespace GenModule;

namespace {

// Rows taken in at one time on the window's thread.
constexpr int kRowsAtOnce = 8192;

// The order is fixed: a position here is the index into Block::field, and data() asks for value(0)
// to value(3) by the same positions. A name moved here would show under the wrong heading, and
// takeRows tests positions 0 and 1 for the end of a block.
const QStringList kFields = {QStringLiteral("OrderTrace"), QStringLiteral("OrderID"), QStringLiteral("AccountType"),
                             QStringLiteral("OrderDate")};

} // namespace

void TaskListModel::reset(const QString &firstKey, const QString &firstHeading, const QString &secondKey,
                          const QString &secondHeading)
{
    beginResetModel();
    blocks_ = {};
    blocks_[0].key = firstKey;
    blocks_[0].heading = firstHeading;
    blocks_[1].key = secondKey;
    blocks_[1].heading = secondHeading;
    shown_ = 1;
    endResetModel();
}

// A block that already has rows taken in needs a full model reset, because they vanish at once.
// The first block also needs one when it was whole but empty: the second heading is then listed
// below it and must go again. Otherwise nothing on view changes, and update announces the growth
// later.
void TaskListModel::setRows(int block, std::shared_ptr<const ReportData> data)
{
    Block &b = blocks_[size_t(block)];
    const bool listed = b.rows > 0 || (block == 0 && blocks_[0].done);
    if (listed)
        beginResetModel();
    b.data = std::move(data);
    b.rows = 0;
    // No data counts as read to the end, so a block whose read failed altogether does not hold up
    // the listing.
    b.done = !b.data;
    b.field.fill(-1);
    if (b.data) {
        for (size_t i = 0; i < b.field.size(); ++i)
            b.field[i] = b.data->fieldIndex(kFields[int(i)]);
    }
    if (listed) {
        shown_ = listedRows();
        endResetModel();
    }
}

// Moves b.rows forward over rows that have arrived and returns how many were taken. With 8192
// taken, 10000 arrived and most at 8192, last is min(10000, 16384) = 10000, so 1808 are taken. A
// most of 0 takes nothing but can still find the block whole.
int TaskListModel::takeRows(Block &b, int most)
{
    if (b.done || !b.data)
        return 0; // whole, or its read not yet opened
    b.data->pull();
    const int have = int(b.data->rows.size());
    const int trace = b.field[0];
    const int last = std::min(have, b.rows + most);
    int until = last;
    for (int r = b.rows; r < last; ++r) {
        // The block ends at its first failing row: a missing trace or order id.
        if (trace < 0 || b.field[1] < 0 || b.data->rows[size_t(r)].value(trace).isNull()) {
            until = r;
            break;
        }
    }
    const int taken = until - b.rows;
    b.rows = until;
    if (until < last) {
        if (b.data->feed)
            b.data->feed->cancel();
        // Being done also keeps rowsArrived from treating the cancelled read as one that broke off
        // and reading the block again.
        b.done = true;
    } else {
        b.done = until == have && b.data->complete() && int(b.data->rows.size()) == have;
    }
    return taken;
}

// Rows of the second block count only once the first is whole, though they may have been taken in
// before. With 3 rows in a whole first block and 2 so far in the second, the list has 1 + 3 + 1 +
// 2 = 7 rows.
int TaskListModel::listedRows() const
{
    int n = 1 + blocks_[0].rows;
    if (blocks_[0].done)
        n += 1 + blocks_[1].rows;
    return n;
}

// The two blocks share one allowance per call: if the first takes 8000 rows, the second may take
// 192. shown_ moves only between beginInsertRows and endInsertRows, and data() refuses rows from
// shown_ on, so the view gets no row that was not announced.
bool TaskListModel::update(bool *more)
{
    const int taken = takeRows(blocks_[0], kRowsAtOnce);
    takeRows(blocks_[1], kRowsAtOnce - taken);
    const int now = listedRows();
    if (now > shown_) {
        beginInsertRows(QModelIndex(), shown_, now - 1);
        shown_ = now;
        endInsertRows();
    }
    if (more) {
        *more = false;
        for (const Block &b : blocks_)
            if (!b.done && b.data && (b.data->rows.size() > size_t(b.rows) || (b.data->feed && b.data->feed->pending())))
                *more = true;
    }
    return blocks_[0].done && blocks_[1].done;
}

int TaskListModel::headingRow(int b) const
{
    if (b == 0)
        return 0;
    return blocks_[0].done ? 1 + blocks_[0].rows : -1;
}

int TaskListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : shown_; }

int TaskListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 5; }

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shown_)
        return QVariant();
    const int row = index.row();
    int b = 0;
    int at = row - 1; // the row within its block; -1 for the heading
    // With 3 rows in the first block, row 0 is its heading and rows 1 to 3 give at 0 to 2. Row 4
    // is the second heading, at = 4 - 3 - 2 = -1, and row 5 is the second block's row 0.
    if (row > blocks_[0].rows) {
        b = 1;
        at = row - blocks_[0].rows - 2;
    }
    const Block &block = blocks_[size_t(b)];
    if (at < 0) {
        if (role == Qt::UserRole && index.column() == 0)
            return block.key;
        if (role == Qt::FontRole && index.column() == 0) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (role == Qt::DisplayRole && index.column() == 0)
            return block.heading;
        return QVariant();
    }
    if (role == Qt::UserRole && index.column() == 0)
        return QStringLiteral("Line") + VbText::Str(qint64(row + 1));
    if (role != Qt::DisplayRole)
        return QVariant();
    auto value = [&](int field) {
        const int column = block.field[size_t(field)];
        return column < 0 ? QVariant() : block.data->rows[size_t(at)].value(column);
    };
    switch (index.column()) {
    case 0:
        return VbText::Str(qint64(row));
    case 1:
        return VbText::Str(VbText::Val(value(0).toString()));
    case 2:
        return value(1).toString();
    case 3:
    case 4: {
        const QVariant v = value(index.column() - 1);
        return v.isNull() ? QString() : v.toString();
    }
    default:
        return QVariant();
    }
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList headings = {QStringLiteral("List Index"), QStringLiteral("Order Trace"),
                                         QStringLiteral("Order ID"), QStringLiteral("Account Type"),
                                         QStringLiteral("Order Date")};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    return headings.value(section);
}

frmTasks::frmTasks(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTasks"));
    WindowKeys::bind(this, {QStringLiteral("cmdClose")}, {QStringLiteral("cmdClose")});
    setWindowTitle(QStringLiteral("Alert Tasks"));
    setAttribute(Qt::WA_DeleteOnClose);

    lstTasks = new QTreeView(this);
    lstTasks->setObjectName(QStringLiteral("lstTasks"));
    model_ = new TaskListModel(this);
    lstTasks->setModel(model_);
    lstTasks->setRootIsDecorated(false);
    lstTasks->setItemsExpandable(false);
    lstTasks->setUniformRowHeights(true); // keeps long lists fast
    lstTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Widths follow the texts of the first rows; measuring every row would hold the window.
    lstTasks->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lstTasks->header()->setResizeContentsPrecision(100);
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
    // A single shot at interval 0 fires when the event loop is next free. Starting it again while
    // it waits adds no second shot, so many arrivals end in one pass.
    takeRows_ = new QTimer(this);
    takeRows_->setSingleShot(true);
    takeRows_->setInterval(0);
    connect(takeRows_, &QTimer::timeout, this, &frmTasks::rowsArrived);
    connect(cmdClose, &QPushButton::clicked, this, &frmTasks::cmdClose_Click);
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        for (int b = 0; b < 2; ++b)
            if (const int row = model_->headingRow(b); row >= 0 && row < model_->rowCount())
                lstTasks->setFirstColumnSpanned(row, QModelIndex(), true);
    });
    // A model reset drops the view's spans, so the headings listed need theirs again.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        for (int b = 0; b < 2; ++b)
            if (const int row = model_->headingRow(b); row >= 0 && row < model_->rowCount())
                lstTasks->setFirstColumnSpanned(row, QModelIndex(), true);
    });
    helpAssistantModule::onFocus(lstTasks, [this] { lstTasks_GotFocus(); });

    Form_Load();
    tmrTasks->start();
}

frmTasks::~frmTasks()
{
    // A start still under way posts to this window: it ends before the window does.
    for (Starter &s : starters_)
        s.thread.join();
}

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

// Inside the main window this widget sits in an MDI frame; hiding the widget alone would leave an
// empty frame standing.
void frmTasks::hideSelf()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->hide();
    else
        hide();
}

// Runs at construction and again from the timer. Hiding the window does not stop the load. load_
// goes up before the starts so that each carries the new number, and whatever an earlier load
// still posts is dropped in blockStarted.
void frmTasks::Form_Load()
{
    setWindowTitle(QStringLiteral("Alerts - ") + branchName);
    sortCode = ReadIni(QStringLiteral("sortCode"), QString());
    if (ReadIni(QStringLiteral("Alert"), QStringLiteral("No")) == QLatin1String("No"))
        hideSelf();
    // An order waits for authorisation while AuthorisedBy is empty or NULL.
    sql_ = {QStringLiteral("SELECT OrderTrace,OrderID,AccountType,CurrencyName,OrderDate FROM cachedorders "
                           "WHERE AuthorisedBy='' OR AuthorisedBy IS NULL"),
            QStringLiteral("SELECT OrderTrace,OrderID,AccountType,CurrencyName,OrderDate FROM cachedorders")};
    listing_ = true;
    ++load_;
    model_->reset(QStringLiteral("Unauthorised"), QStringLiteral("Unauthorised Orders"), QStringLiteral("Unsent"),
                  QStringLiteral("Unsent Orders"));
    startBlock(0, sql_[0]);
    startBlock(1, sql_[1]);
}

void frmTasks::startBlock(int block, const QString &sql)
{
    // Only starters that have finished are joined here, so a reload does not wait for one still
    // held up by the server.
    std::erase_if(starters_, [](Starter &s) {
        if (!s.done->load())
            return false;
        s.thread.join();
        return true;
    });
    // Opening a read waits for the server, so it is done on a thread of its own;
    // a statement that cannot be read there runs on the window's own connection,
    // which reports its failure.
    auto done = std::make_shared<std::atomic<bool>>(false);
    QThread *home = thread();
    std::thread t([this, load = load_, block, sql, done, home] {
        std::shared_ptr<const ReportData> rows;
        try {
            rows = streamRows(sql);
        } catch (const VbError &) {
        }
        // Qt lets an object be pushed to another thread only from the one it lives in, so the feed
        // is handed over here, before the window sees it.
        if (rows && rows->feed)
            rows->feed->moveToThread(home);
        QMetaObject::invokeMethod(
            this, [this, load, block, rows] { blockStarted(load, block, rows); }, Qt::QueuedConnection);
        // Set last, after the result is posted, so joining a starter whose flag is up waits for
        // nothing but the thread's own end.
        done->store(true);
    });
    starters_.push_back({std::move(t), std::move(done)});
}

void frmTasks::blockStarted(quint64 load, int block, std::shared_ptr<const ReportData> rows)
{
    if (load != load_)
        return; // a later load lists its own rows
    if (!rows)
        return readHere(block);
    if (rows->feed)
        connect(rows->feed.get(), &ReportFeed::arrived, takeRows_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    model_->setRows(block, std::move(rows));
    // Rows may have arrived before the signal was connected, and data without a feed sends no
    // signal, so one pass is run by hand.
    rowsArrived();
}

// Reads the whole statement at once and holds the window meanwhile. The old feed is disconnected
// first so that it starts no more passes. Without a record set the model gets nullptr, which
// closes the block with no rows.
void frmTasks::readHere(int block)
{
    if (const auto &old = model_->block(block).data; old && old->feed)
        disconnect(old->feed.get(), nullptr, takeRows_, nullptr);
    std::shared_ptr<ReportData> here;
    if (RecordSetPtr rs = connection().GetRecordSet(sql_[size_t(block)])) {
        here = std::make_shared<ReportData>();
        here->fields = rs->fieldNames();
        here->rows = ReportRows::from(rs->rows());
    }
    model_->setRows(block, std::move(here));
}

void frmTasks::rowsArrived()
{
    if (!listing_)
        return;
    for (int b = 0; b < 2; ++b) {
        const auto &data = model_->block(b).data;
        // A read that broke off lists what the window's own connection reads, or nothing.
        if (data && data->feed && !model_->block(b).done && data->complete() && !data->failure().isEmpty())
            readHere(b);
    }
    bool more = false;
    if (model_->update(&more)) {
        listing_ = false;
        emit listingFinished();
    } else if (more) {
        // Rows are waiting, so another pass is booked behind the other events. When none wait,
        // nothing is started and the feed's signal brings the next pass.
        takeRows_->start();
    }
}

// Joining the starters first makes sure their blockStarted calls are posted, and sendPostedEvents
// then runs them, so each block has data or is done before the loop; a block with neither would
// keep it spinning. A pass still takes at most 8192 rows: 20000 in one block need three, the last
// taking 3616.
void frmTasks::waitForRows()
{
    for (Starter &s : starters_)
        s.thread.join();
    starters_.clear();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    while (listing_) {
        for (int b = 0; b < 2; ++b)
            if (const auto &data = model_->block(b).data; data && !model_->block(b).done)
                data->pullAll();
        rowsArrived();
    }
}

// The count restarts at 1, not 0. The first reload therefore comes at the fifth tick, five minutes
// after the start, and the later ones every four ticks, as the count runs 2, 3, 4, 5.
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
