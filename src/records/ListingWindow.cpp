/*
 * Builds a register window out of a ListingDescription and keeps its list filled. Opening, the
 * list button and typing in the search box lead to runList, which runs listBody under the list's
 * own trap. listBody takes a statement from the derived class, then either has the list's model
 * stream it on a reader thread or reads it on the window's connection. A streamed read reports its
 * end later through listingFinished. Construction only makes the controls; Form_Load applies the
 * presets and does the first listing, and has to come after construction because it calls the
 * derived class's overrides.
 */
#include "records/ListingWindow.h"
#include "core/WindowKeys.h"

#include "core/GenConnectionClass.h"
#include "core/VbError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using Records::runTrapped;

ListingWindow::ListingWindow(ListingDescription description, QWidget *parent) : QWidget(parent), description_(std::move(description))
{
    setObjectName(description_.objectName);
    WindowKeys::bind(this, {QStringLiteral("cmdList"), QStringLiteral("cmdListClients")}, {QStringLiteral("cmdClose")});
    setWindowTitle(description_.caption);
    // Closing deletes the window, so it must be created with new and pointers to it end with
    // close().
    setAttribute(Qt::WA_DeleteOnClose);
    build();
    // With a pause of 0 no timer exists, and txtSearchStr_Change takes the null pointer as the
    // sign to list at once.
    if (description_.filterPause > 0) {
        filterTimer_ = new QTimer(this);
        filterTimer_->setObjectName(QStringLiteral("tmrFilter"));
        filterTimer_->setSingleShot(true);
        filterTimer_->setInterval(description_.filterPause);
        connect(filterTimer_, &QTimer::timeout, this, &ListingWindow::tmrFilter_Timer);
    }
    // The minimum size is held in twips while resize takes pixels, hence the division.
    resize(description_.minimumSize.setWidth / Records::TwipsPerPixel + 40,
           description_.minimumSize.setHeight / Records::TwipsPerPixel + 60);
}

// Defined here because the header only forward-declares GenConnectionClass, and unique_ptr needs
// the complete type to delete it.
ListingWindow::~ListingWindow() = default;

namespace {

QLabel *addLabel(QWidget *parent, const NamedText &t)
{
    auto *l = new QLabel(t.text, parent);
    l->setObjectName(t.name);
    return l;
}

QComboBox *addCombo(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    return c;
}

} // namespace

// An empty name in the description means the control is not made and its pointer stays null, which
// is why the other methods test search_, filter_, sortBy_ and sortMethod_ before use. The order in
// which parts join the outer layout is their order on screen.
void ListingWindow::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(Records::makeToolbar(this, description_.toolbarName, description_.toolbar,
                                          [this](const QString &key) { toolbarButtonClick(key); }));

    // The filter controls get filterHost as parent, and their grid goes into filterOuter. Without
    // a filter frame these are the window and its outer layout.
    QWidget *filterHost = this;
    QLayout *filterOuter = outer;
    if (!description_.filterFrameName.isEmpty()) {
        auto *frame = new QGroupBox(this);
        frame->setObjectName(description_.filterFrameName);
        outer->addWidget(frame);
        filterHost = frame;
        filterOuter = new QVBoxLayout(frame);
    }
    filterGrid_ = new QGridLayout;
    // The cast holds because filterOuter is a QVBoxLayout in both cases.
    static_cast<QBoxLayout *>(filterOuter)->addLayout(filterGrid_);

    // Row 0 is left to the member's own controls.
    if (!description_.searchLabel.name.isEmpty()) {
        search_ = new QLineEdit(filterHost);
        search_->setObjectName(QStringLiteral("txtSearchStr"));
        // The line edit is not subclassed, so eventFilter is where its focus changes are seen.
        search_->installEventFilter(this);
        filterGrid_->addWidget(addLabel(filterHost, description_.searchLabel), 1, 0);
        filterGrid_->addWidget(search_, 1, 1, 1, 3);
        connect(search_, &QLineEdit::textChanged, this, &ListingWindow::txtSearchStr_Change);
    }
    if (!description_.filterBox.name.isEmpty()) {
        filter_ = new QCheckBox(description_.filterBox.text, filterHost);
        filter_->setObjectName(description_.filterBox.name);
        filter_->setChecked(true);
        filterGrid_->addWidget(filter_, 1, 4);
    }
    if (!description_.options.isEmpty()) {
        auto *frame = new QGroupBox(description_.optionFrame.text, filterHost);
        frame->setObjectName(description_.optionFrame.name);
        auto *row = new QHBoxLayout(frame);
        for (int i = 0; i < description_.options.size(); ++i) {
            auto *o = new QRadioButton(description_.options[i].text, frame);
            o->setObjectName(description_.options[i].name);
            // Radio buttons with the same parent exclude one another, so the frame keeps at most
            // one checked. An initialOption outside the list checks none, and chosenOption then
            // returns an empty string. The signal used below is clicked, which setChecked does not
            // send, so presetting an option does not empty the search box.
            o->setChecked(i == description_.initialOption);
            row->addWidget(o);
            connect(o, &QRadioButton::clicked, this, &ListingWindow::optionClick);
        }
        filterGrid_->addWidget(frame, 2, 0, 1, 5);
    }
    if (!description_.sortLabel.name.isEmpty()) {
        filterGrid_->addWidget(addLabel(filterHost, description_.sortLabel), 3, 0);
        sortBy_ = addCombo(filterHost, QStringLiteral("cboSortBy"), description_.sortItems);
        filterGrid_->addWidget(sortBy_, 3, 1);
    }
    if (!description_.sortMethodLabel.name.isEmpty()) {
        filterGrid_->addWidget(addLabel(filterHost, description_.sortMethodLabel), 3, 2);
        sortMethod_ = addCombo(filterHost, QStringLiteral("cboSortMethod"),
                               {QStringLiteral("ASC"), QStringLiteral("DESC")});
        filterGrid_->addWidget(sortMethod_, 3, 3);
    }
    filterGrid_->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QWidget *buttonHost = description_.buttonsInFilterFrame ? filterHost : this;
    for (const NamedText &b : description_.buttons) {
        auto *pb = new QPushButton(b.text, buttonHost);
        pb->setObjectName(b.name);
        buttons->addWidget(pb);
        // Only the list and close buttons are wired here; a derived class can reach the others by
        // name through button().
        if (b.name == description_.listButton)
            connect(pb, &QPushButton::clicked, this, &ListingWindow::listButtonClick);
        else if (b.name == QLatin1String("cmdClose"))
            connect(pb, &QPushButton::clicked, this, &ListingWindow::cmdClose_Click);
    }
    if (description_.buttonsInFilterFrame)
        static_cast<QBoxLayout *>(filterOuter)->addLayout(buttons);

    list_ = new RecordList(description_.listName, description_.columns, this);
    outer->addWidget(list_, 1);
    connect(list_, &QAbstractItemView::doubleClicked, this, &ListingWindow::listDoubleClick);
    // Both objects live on the same thread, so this slot runs directly inside the model's end().
    connect(list_->listModel(), &RecordListModel::listingFinished, this, &ListingWindow::listingFinished);
    if (!description_.buttonsInFilterFrame)
        outer->addLayout(buttons);

    if (!description_.statusBarName.isEmpty())
        outer->addWidget(Records::makeStatusBar(this, description_.statusBarName));
}

// Finds the button by the objectName that build() gave it; null when the description has no such
// button.
QPushButton *ListingWindow::button(const QString &name) const { return findChild<QPushButton *>(name); }

QRadioButton *ListingWindow::option(const QString &name) const { return findChild<QRadioButton *>(name); }

QString ListingWindow::chosenOption() const
{
    for (const NamedText &o : description_.options)
        if (QRadioButton *b = option(o.name); b && b->isChecked())
            return o.name;
    return QString();
}

// The clause starts with a blank so that it can be appended to a statement. With prefix "t.", sort
// item Name and direction DESC it gives " ORDER BY t.`Name` DESC". The prefix is inserted as
// given, outside the quoting. An empty result means there is no sort combo or nothing is chosen in
// it.
QString ListingWindow::orderByClause(const QString &columnPrefix) const
{
    if (!sortBy_ || sortBy_->currentIndex() < 0)
        return QString();
    // The combos are lists to choose from: their items are the only words that reach the statement.
    QString clause = QStringLiteral(" ORDER BY ") + columnPrefix + Records::quotedIdentifier(sortBy_->currentText());
    if (sortMethod_ && sortMethod_->currentIndex() >= 0)
        clause += QLatin1Char(' ') + sortMethod_->currentText();
    return clause;
}

// Made on first use and then kept for the window's life, so a window whose reads are streamed need
// not open one for listing.
GenConnectionClass &ListingWindow::connection()
{
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

// setCurrentText on a combo that is not editable picks the matching item and leaves the choice
// alone when there is none.
void ListingWindow::onLoad()
{
    if (sortMethod_)
        sortMethod_->setCurrentText(QStringLiteral("ASC"));
    if (sortBy_)
        sortBy_->setCurrentText(description_.initialSort);
}

// The presets come before the listing because the statement may be ordered by the sort combos. An
// error in onLoad skips the caption and the listing too.
void ListingWindow::Form_Load()
{
    runTrapped(description_.loadTrap, [this] {
        onLoad();
        setWindowTitle(description_.captionWithUser ? Records::captionWithUser(description_.caption) : description_.caption);
        if (description_.listOnLoad)
            runList();
    });
}

void ListingWindow::Form_Resize() { Records::enforceMinimumSize(this, description_.minimumSize); }

// Enforcing the minimum may resize the window and so bring another resize event; that ends once
// the size satisfies the rule.
void ListingWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void ListingWindow::listBody()
{
    if (filterTimer_)
        filterTimer_->stop(); // this listing serves the typing too
    // A refusal leaves the rows already listed in place.
    if (!listAllowed())
        return;
    const Records::SqlStatement statement = listStatement();
    // When stream() returns false it has emptied the list and started nothing, so the same
    // statement is read below on the window's connection.
    if (description_.listOffThread && list_->listModel()->stream(statement)) {
        // Storing the statement after the start is early enough: the model handles arriving rows
        // through queued calls, so listingFinished cannot run before this method returns.
        listed_ = statement;
        return;
    }
    list_->listRows(Records::runStatement(connection(), statement));
}

void ListingWindow::listingFinished()
{
    // The ending is reported under the list's trap, as when the rows were read here.
    auto report = [this](const std::function<void()> &body) {
        // The inner trap shows the error in the list's own way. If that trap has no title it
        // throws again, and the outer one swallows the error, since no handler of this window is
        // left above to catch it and it must not escape into Qt's event loop.
        runTrapped(Records::ErrorTrap::ignored(), [&] { runTrapped(description_.listTrap, body); });
    };
    switch (list_->listModel()->ending()) {
    case RecordListModel::Ending::None:
        break;
    // listRows empties the list first, so rows that came before the failure are not doubled by the
    // second read.
    case RecordListModel::Ending::ReadFailed:
        // Read again on the window's own connection, which shows the failure's boxes.
        report([this] { list_->listRows(Records::runStatement(connection(), listed_)); });
        break;
    // The rows up to the limit stay listed; only the error is still to be raised, the same one
    // fill() throws.
    case RecordListModel::Ending::Overflow:
        report([] { throw VbError(6, QStringLiteral("Overflow")); });
        break;
    case RecordListModel::Ending::UnknownColumn:
        report([] {
            throw VbError(VbError::ItemNotFound, QStringLiteral("Item cannot be found in the collection "
                                                                "corresponding to the requested name or ordinal."));
        });
        break;
    }
}

// A list trap with neither title nor ignore lets the error through, so the handlers in this window
// call this inside a trap of their own.
void ListingWindow::runList()
{
    runTrapped(description_.listTrap, [this] { listBody(); });
}

void ListingWindow::listButtonClick()
{
    runTrapped(description_.listButtonTrap, [this] { runList(); });
}

// Without a filter box, or with it unchecked, typing lists nothing. Starting a running timer
// restarts its count: with a pause of 300, changes at 0 and 200 ms give one listing at about 500
// ms.
void ListingWindow::txtSearchStr_Change()
{
    if (!filter_ || !filter_->isChecked())
        return;
    if (filterTimer_)
        filterTimer_->start(); // lists once the typing pauses
    else
        runTrapped(description_.searchTrap, [this] { runList(); });
}

// The slot is public, so it may be called while the timer still runs; stopping it keeps the
// pending timeout from listing a second time.
void ListingWindow::tmrFilter_Timer()
{
    if (filterTimer_)
        filterTimer_->stop();
    runTrapped(description_.searchTrap, [this] { runList(); });
}

void ListingWindow::txtSearchStr_GotFocus()
{
    if (search_)
        search_->setText(QString()); // a change of its own when it held text
}

// In an active window setFocus sends a FocusIn event, and eventFilter empties the box. Otherwise
// the handler is called directly, so the outcome is the same.
void ListingWindow::optionClick()
{
    if (!search_)
        return;
    search_->setFocus(Qt::OtherFocusReason);
    if (!search_->hasFocus()) // the window is not active, so no focus event comes
        txtSearchStr_GotFocus();
}

bool ListingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == search_ && event->type() == QEvent::FocusIn)
        txtSearchStr_GotFocus();
    // The event is passed on, so the line edit still does its own focus handling.
    return QWidget::eventFilter(watched, event);
}

void ListingWindow::cmdClose_Click() { close(); }

void ListingWindow::toolbarButtonClick(const QString &key)
{
    runTrapped(description_.toolbarTrap, [&] { onToolbarKey(key); });
}

void ListingWindow::listDoubleClick()
{
    runTrapped(description_.doubleClickTrap, [this] { onDoubleClick(); });
}
