/*
 * Shows the rows of the groups table in a grid, puts the current one into a name field and Yes/No
 * boxes, and adds, changes or deletes groups. Data comes in through adoRecords_, a table model,
 * and mapper_, which copies its current row into the boxes. It goes out another way: storeGroup()
 * and deleteGroup() test the rights inside a transaction and then call a stored procedure on the
 * server. Toolbar clicks and the Enter key meet in tblUserGroup_ButtonClick(), where addingRow_
 * tells a new row from a stored one and browsing_ tells whether a record is open for change.
 * Form_Load() is the common way back: it drops pending rows, reads the table again and returns to
 * browsing.
 */
#include "admin/frmGroups.h"
#include "admin/AdminCommon.h"
#include "admin/frmUsers.h"
#include "core/ChildWindows.h"
#include "core/FirstAdministrator.h"
#include "core/GenModule.h"
#include "core/Transaction.h"
#include "core/VbError.h"
#include "core/helpAssistantModule.h"
#include "platform/Dialogs.h"
#include "records/RecordsCommon.h"

#include <QAction>
#include <QComboBox>
#include <QDataWidgetMapper>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Ties a column of the groups table to its box on the form. The order of kFlags sets the place in
// the grid, the tab order and the argument order of pq_save_group, so an entry moved or inserted
// here shifts the arguments sent to the server.
struct FlagBox {
    const char *column;
    // The object name by which findChild() gets the box again. The callers use the result without
    // a null test, so the name here and the one given to the box have to stay the same.
    const char *name;
    // Ends in a colon, which invalidFlag() cuts off before the label goes into a message.
    const char *label;
};

// The System Audit flag has a box of its own name, apart from Backup's.
const FlagBox kFlags[] = {
    {"Insertgrp", "cboInsertgrp", "Insertgrp:"},
    {"Updategrp", "cboUpdategrp", "Updategrp:"},
    {"Deletegrp", "cboDeletegrp", "Deletegrp:"},
    {"Printgrp", "cboPrintgrp", "Printgrp:"},
    {"Admin", "cboAdmin", "Admin:"},
    {"PlaceOrder", "cboPlaceOrder", "PlaceOrder:"},
    {"CreateReport", "cboCreateReport", "CreateReport:"},
    {"CaptureData", "cboCaptureData", "CaptureData:"},
    {"ShutDown", "cboShutDown", "ShutDown:"},
    {"Backup", "cboBackup", "Backup:"},
    {"General", "cboGeneral", "General:"},
    {"SystemAudit", "cboSystemAudit", "System Audit:"},
    {"Insertuser", "cboAddUser", "Add User:"},
    {"ClientRegister", "cboClientRegister", "Client Register:"},
    {"ConfigWindow", "cboConfigWindow", "ConfigWindows:"},
    {"BranchRegister", "cboBranchRegister", "Branch Register:"},
};

// The rights module decides what counts as set, so storeGroup() reads a box by the same rule as
// other callers of flagSet().
bool yes(const QString &value) { return Admin::UserRights::flagSet(value); }

// Why the stored group may not be deleted (members, the Administrators group,
// rights not held); details: the audit line's, of the group as it is.
Admin::Refusal deletionRefusal(GenConnectionClass &c, const QString &name, bool lock, QString *details)
{
    // With lock set, the rows behind the answer are read locked, which deleteGroup() needs; the
    // question before the confirmation box goes without. A group that cannot be read gives back
    // the unrefused result and leaves details untouched.
    Admin::Refusal refusal = Admin::groupDeletionRefusal(c, name, lock);
    Admin::UserRights::Group before;
    if (refusal.refused() || !Admin::readGroup(c, name, lock, &before))
        return refusal;
    // Filled before the rights are tested, so details can be set even when the answer is a
    // refusal; callers have to look at the refusal first.
    if (details)
        *details = Admin::UserRights::groupDetails(&before, nullptr);
    // A null group in the "after" place stands for a deletion, just as storeGroup() passes null
    // for "before" when adding. The member count is given as 0 because groupDeletionRefusal() has
    // dealt with members by now.
    return Admin::UserRights::groupRightsRefusal(Admin::loginRights(), &before, nullptr,
                                                 GenModule::firstAdministratorsGroup(), 0, QString());
}

} // namespace

// Builds the widgets first, then the connections and help texts, and reads the database last. The
// object names matter: the mapper, the help and the flag loops find the boxes by them.
frmGroups::frmGroups(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmGroups"));
    setWindowTitle(Records::captionWithUser(QStringLiteral("Groups")));
    // Closing destroys the window, so the destructor runs and the window's own connection goes
    // with it.
    setAttribute(Qt::WA_DeleteOnClose);

    // Each entry is caption, key and tooltip, and the key is what tblUserGroup_ButtonClick()
    // compares. The last two look crossed: the button captioned Refresh sends "CreateUser" and the
    // one captioned Create User sends "Refresh". The handler's branches match these keys, so
    // changing one side alone would swap the two actions. The order of the entries is also the
    // order of the seven values in setGroupButtons().
    tblUserGroup = Admin::makeKeyedToolbar(
        this, QStringLiteral("tblUserGroup"),
        {{QStringLiteral("Add"), QStringLiteral("Add"), QStringLiteral("Add a new group the existing groups")},
         {QStringLiteral("Edit"), QStringLiteral("Edit"), QStringLiteral("Edit an existing group")},
         {QStringLiteral("Update"), QStringLiteral("Updategroups"), QStringLiteral("Save the chenged value for the group")},
         {QStringLiteral("Cancel"), QStringLiteral("Cancel"), QStringLiteral("Cancel the action just taken")},
         {QStringLiteral("Delete"), QStringLiteral("DeleteGroup"), QStringLiteral("Delete this active(selected)Group")},
         {QStringLiteral("Refresh"), QStringLiteral("CreateUser"), QStringLiteral("Create or view users to this system")},
         {QStringLiteral("Create User"), QStringLiteral("Refresh"), QStringLiteral("Refresh your Group")}},
        [this](const QString &key) { tblUserGroup_ButtonClick(key); });

    txtGroupName = new QLineEdit(this);
    txtGroupName->setObjectName(QStringLiteral("txtGroupName"));
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("GroupName:"), this));
    nameRow->addWidget(txtGroupName, 1);

    auto *fraPrivileges = new QGroupBox(QStringLiteral("&Group privileges"), this);
    fraPrivileges->setObjectName(QStringLiteral("fraPrivileges"));
    auto *flags = new QGridLayout(fraPrivileges);
    int i = 0;
    QWidget *previous = txtGroupName;
    for (const FlagBox &f : kFlags) {
        auto *c = new QComboBox(fraPrivileges);
        c->setObjectName(QLatin1String(f.name));
        // Editable, so that a stored value other than Yes or No can be shown as it is. The price
        // is that anything can be typed, which is why invalidFlag() runs before a store.
        c->setEditable(true);
        // Typed text stays in the edit field and does not become a new entry of the list.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems({QStringLiteral("No"), QStringLiteral("Yes")});
        // Stands until the mapper fills the box from a record; with an empty table there is none
        // and the box keeps Yes.
        c->setCurrentText(QStringLiteral("Yes"));
        // Eight flags to a column pair, label left and box right. Backup has i = 9, so it lands in
        // row 1 with its label in column 2 and its box in column 3.
        const int row = i % 8, col = (i / 8) * 2;
        flags->addWidget(new QLabel(QString::fromUtf8(f.label), fraPrivileges), row, col);
        flags->addWidget(c, row, col + 1);
        // Chains the boxes one after another from the name field on; previous ends as the last
        // box, and the tabs and Close are joined to it further down.
        setTabOrder(previous, c);
        previous = c;
        ++i;
    }

    // The data control: moves through the bound record set.
    adoGroups = new QWidget(this);
    adoGroups->setObjectName(QStringLiteral("adoGroups"));
    auto *nav = new QHBoxLayout(adoGroups);
    nav->setContentsMargins(0, 0, 0, 0);
    const char *arrows[] = {"|<", "<", ">", ">|"};
    QToolButton *moves[4];
    for (int k = 0; k < 4; ++k) {
        moves[k] = new QToolButton(adoGroups);
        moves[k]->setText(QLatin1String(arrows[k]));
        nav->addWidget(moves[k]);
        if (k == 1)
            nav->addWidget(new QLabel(QStringLiteral("Groups"), adoGroups), 1, Qt::AlignCenter);
    }

    tblGroups = new QTabWidget(this);
    tblGroups->setObjectName(QStringLiteral("tblGroups"));
    dgdGroups = new QTableView(tblGroups);
    dgdGroups->setObjectName(QStringLiteral("dgdGroups"));
    dgdGroups->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgdGroups->setSelectionMode(QAbstractItemView::SingleSelection);
    // Changes go through the boxes, where they are checked; typing into the grid would bypass
    // invalidFlag() and storeGroup().
    dgdGroups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dtgUsers = new QTableView(tblGroups);
    dtgUsers->setObjectName(QStringLiteral("dtgUsers"));
    dtgUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dtgUsers->horizontalHeader()->setStretchLastSection(true);
    tblGroups->addTab(dgdGroups, QStringLiteral(" Groups available"));
    tblGroups->addTab(dtgUsers, QStringLiteral("Users in this group"));

    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *foot = new QHBoxLayout;
    foot->addWidget(adoGroups, 1);
    foot->addStretch(1);
    foot->addWidget(cmdClose);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(tblUserGroup);
    outer->addLayout(nameRow);
    outer->addWidget(fraPrivileges);
    outer->addWidget(tblGroups, 1);
    outer->addLayout(foot);
    setTabOrder(previous, tblGroups);
    setTabOrder(tblGroups, cmdClose);
    resize(sizeHint());

    // Has to exist before the first change of the group name, since txtGroupName_Change() fills it
    // without a null test.
    usersModel_ = new QStandardItemModel(this);
    dtgUsers->setModel(usersModel_);

    connect(cmdClose, &QPushButton::clicked, this, &frmGroups::cmdClose_Click);
    // Fires for typing and also when the mapper writes the field, so the list of users follows the
    // record shown without a call of its own.
    connect(txtGroupName, &QLineEdit::textChanged, this, &frmGroups::txtGroupName_Change);
    // These four use mapper_ unchecked. It does not exist yet at this point, but Form_Load() at
    // the end of the constructor creates it before a click can arrive.
    connect(moves[0], &QToolButton::clicked, this, [this] { mapper_->toFirst(); });
    connect(moves[1], &QToolButton::clicked, this, [this] { mapper_->toPrevious(); });
    connect(moves[2], &QToolButton::clicked, this, [this] { mapper_->toNext(); });
    connect(moves[3], &QToolButton::clicked, this, [this] { mapper_->toLast(); });

    // The texts are turned into QStrings here and captured by value, because the lambda runs long
    // after the argument list is gone.
    auto onFocus = [this](const char *name, const char *title, std::initializer_list<const char *> parts) {
        const QString t = QString::fromUtf8(title);
        const QString text = Admin::paragraphs(parts);
        helpAssistantModule::onFocus(findChild<QWidget *>(QLatin1String(name)), [t, text] {
            helpAssistantModule::ShowHelpAssistant(t, text, QStringLiteral("normal"));
        });
    };
    // Takes the widget itself, unlike onFocus, which looks it up by object name.
    auto onMouse = [this](QWidget *w, const char *title, std::initializer_list<const char *> parts) {
        const QString t = QString::fromUtf8(title);
        const QString text = Admin::paragraphs(parts);
        helpAssistantModule::onMouseOver(w, [t, text] {
            helpAssistantModule::ShowHelpAssistant(t, text, QStringLiteral("normal"));
        });
    };
    onFocus("cboAdmin", "Admin Privilege",
            {"Admin Privilege will allow the administrator group(class) to make all the required changes to the "
             "system. Administrators group(class)is the most powerful group and will always have override codes to "
             "all parts of the system which other users may not be able to access.",
             "This group is able to access any part of this system and make any changes to the existing data. you "
             "should be careful when choosing who should be a member of this group."});
    onFocus("cboCaptureData", "Capture data Privilege",
            {"Select whether user in the group(class) above will be able to capture data i.e. add, edit etc.",
             "Select Yes to grant them rights capture data and No to deny them the privilege",
             "Denying this privilage to users who use the system as guests in order to prevent them from causing anyt "
             "damage to the system data.",
             "Do not deny this right to users who process data since they will carry out any data processing."});
    onFocus("cboCreateReport", "Create reports privilege",
            {"A group(class) can  either be allowed or denied the privilage of creating reports or View Reports. If "
             "you select Yes, a group(class)will able to create Reports. A No denies a group(class) from creating "
             "reports.",
             " Give this privilage to guests  who are only using the software shortly for the purposes of viewing "
             "the reports and not any data manipulation e.g the salesmen."});
    onFocus("cboDeletegrp", "Delete privilege",
            {"Here you are expected to select whether users in the group above will be able to Delete records .If you "
             "select Yes, they will be allowed to Delete records. If you select No, they will not be allowed to "
             "Delete any records. ",
             " This privilage should be denied to all system users not unless they are system administrators or they "
             "place orders. This will prevent users who use the system ocationally from deleting critical data from "
             "this system."});
    onFocus("cboGeneral", "General Privilege",
            {"General Privilege will users in a group(class) to have very minimal privileges to the system. Mostly "
             "this privilege is allocated to those users who user this system once in a while i.e guests, hence they "
             "are given minimal powers.",
             "This will prevent simple system users from deleting critical data from this system.",
             "This privilage must be granted to those users who place orders in the system."});
    onFocus("cboInsertgrp", "Insert privilege",
            {"Here you are expected to select whether users in the group above will be able to Insert records into "
             "the system.If you select Yes, they will be allowed to insert data into records. If you select No, they "
             "will not be allowed to insert data into any records. ",
             "Deny this right to the general system users to stop them from modifying data in this system. The right "
             "can be given to other users who take part in data processing and order placing."});
    onFocus("cboPlaceOrder", "Place orders privilege ",
            {"Here you are expected to select whether users in the group above will be able to Place orders.If you "
             "select Yes, they will be allowed to Print cheques. If you select No, they will not be allowed to Place "
             "orders.",
             "This privilage should never be given to guests who use this system ocationally. The privilage should "
             "only be given to those users who take part directly in the ordering process."});
    onFocus("cboPrintgrp", "Print reports  privilege",
            {"Here you are expected to select whether users in the group above will be able to Print reports from "
             "the system.If you select Yes, they will be allowed to Print cheques. If you select No, they will not be "
             "allowed to Print reports. ",
             "Limit this right to very few system users. Do not give this this right to general users it is not a "
             "good idear for the client information to be open to any system users."});
    onFocus("cboShutDown", "Shut privilege",
            {"This privilege allows users in a group to be able to shut down this application program. This "
             "privilege is granted to administrators group(class). A Yes gives them power to shut down the system "
             "and a know will deny them the right to do so.",
             " However depending on the banks policy, other users in other groups(class) may also be allowed to do "
             "so by selecting Yes. Whenever the Administrator wants to deny the this privilage, No should be "
             "selected"});
    onFocus("cboUpdategrp", "Update  privilege",
            {"Here you are expected to select whether users in the group above will be able to Update records into "
             "the system.If you select Yes, they will be allowed to Update records. If you select No, they will not "
             "be allowed to Update any records. ",
             "Grant this privilage to those users who place orders and deny this privilage those users who use this "
             "system ocationally."});
    onFocus("txtGroupName", "Group properties",
            {"A group is a collection of attributes that can be associated with a group(class) of users. e.g. a data "
             "entry personel will belong to a clerks group. This field specifies the collection name.",
             "To create a group, make sure you specify a unique and suggestive name.",
             "Group are allocated privilages to carry out different tasks in the system that are unique from one "
             "group to the other.",
             "As a result you can create as many groups as you can depending on your needs and allocate them "
             "different tasks in the system."});
    onMouse(cmdClose, "Close",
            {" Clicking this button will close the order Groups but will not shut down the application. The only "
             "shut dwn the aplication from the mdi form(mother) which is the mother. the order form is a child to the "
             "mother. The user should make sure that he/she closes the form only after ordering is over."});
    onMouse(dgdGroups, "Groups available",
            {"From this grid you will be able to view the list of Groups available and the Privileges you allocated "
             "to each and every of them.",
             "If you find that a Group is missing on this list then the Group was never registered,hence go a head "
             "and register it.",
             "It is important to give previlages correctly, Otherwise you may either over privilege a Group by "
             "giving excess privileges or under privilege the group by giving minimal privileges than intended."});
    onMouse(dtgUsers, "Users",
            {"From this grid you will be able to view the list of User Name,the Group Name to which they belong and "
             "there Status.",
             "if you find that a user is missing on this list then either the user was never registered or the user "
             "has been place under another group.",
             "It is important to place users to the right group otherwise you may either over privilege a use by "
             "placing the user under a powerful group or under privilege the user by placing the user under a "
             "powerless group than intended."});

    // Last on purpose: loading fills the boxes, selects a grid row and lists the users, so the
    // widgets, models and connections have to be in place.
    Form_Load();
}

frmGroups::~frmGroups()
{
    // Neither object was given a parent, so both are freed here, the mapper before the model it
    // reads. The connection is a member and outlives this body, so the model still has its
    // database while it is being deleted.
    delete mapper_;
    delete adoRecords_;
}

GenConnectionClass &frmGroups::connection()
{
    // Opened on first use and then shared by the table model, the user list and the stores of this
    // window.
    if (!connection_)
        connection_ = std::make_unique<GenConnectionClass>();
    return *connection_;
}

// The row in adoRecords_, not a database key. It is -1 before the first load and when the table
// has no rows, so callers test for a negative row before reading the model.
int frmGroups::currentRecord() const { return mapper_ ? mapper_->currentIndex() : -1; }

// Safe to repeat: the first call builds model, mapper and signal links, later ones only read the
// rows again. Afterwards the first group is current and no new row is pending.
void frmGroups::loadGroupRecords()
{
    // Without this guard, each reload would add another model and mapper and connect the signals
    // once more.
    if (!adoRecords_) {
        adoRecords_ = new QSqlTableModel(nullptr, connection().database());
        // Together with the mapper's manual submit this keeps typing out of the model. Nothing in
        // this class submits either of them, so adoRecords_ goes on holding the values as read,
        // and editing() and storeGroup() rely on that to find the old name and to notice changes.
        adoRecords_->setEditStrategy(QSqlTableModel::OnManualSubmit);
        adoRecords_->setTable(QStringLiteral("groups"));
        mapper_ = new QDataWidgetMapper;
        mapper_->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
        mapper_->setModel(adoRecords_);
        // The field indexes are known only after setTable(), so the mapping has to come after it.
        mapper_->addMapping(txtGroupName, adoRecords_->fieldIndex(QStringLiteral("GroupName")));
        for (const FlagBox &f : kFlags)
            mapper_->addMapping(findChild<QComboBox *>(QLatin1String(f.name)),
                                adoRecords_->fieldIndex(QLatin1String(f.column)), "currentText");
        dgdGroups->setModel(adoRecords_);
        // Connected after setModel(), which gives the view a new selection model; a link made
        // earlier would hang on the old one.
        connect(dgdGroups->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) { dgdGroups_Click(current.row()); });
        // Grid and mapper drive each other, and each side stops when the row already agrees. A
        // click on row 3 moves the mapper to 3, which signals back, finds the grid on 3 and ends
        // there.
        connect(mapper_, &QDataWidgetMapper::currentIndexChanged, this, [this](int row) {
            if (dgdGroups->currentIndex().row() != row)
                dgdGroups->selectRow(row);
        });
    }
    // Throws away a row inserted by Add and not stored. addingRow_ must go back to -1 with it, or
    // a stored group that later takes that row number would be treated as new.
    adoRecords_->revertAll();
    addingRow_ = -1;
    if (!adoRecords_->select()) {
        // The grid and the boxes show no rows; a broken connection is reported as every statement's is.
        const QSqlError e = adoRecords_->lastError();
        if (GenConnectionClass::classify(e.nativeErrorCode(), connection().isOpen())
            != GenConnectionClass::FailureKind::Other)
            connection().GetRecordSet(QStringLiteral("SELECT * FROM groups"));
    }
    // Does nothing on an empty table, so the name of the last group would stay in the field; it is
    // cleared by hand, which also empties the user list.
    mapper_->toFirst();
    if (adoRecords_->rowCount() == 0)
        txtGroupName->clear();
}

void frmGroups::setGroupButtons(bool b1, bool b2, bool b3, bool b4, bool b5, bool b6, bool b7)
{
    // The values go by position in the toolbar: Add, Edit, Update, Cancel, Delete, Refresh, Create
    // User.
    Admin::setButtonsEnabled(tblUserGroup, {b1, b2, b3, b4, b5, b6, b7});
}

// While a record is open, just Update and Cancel stay enabled. The arrows and the grid are locked
// because moving to another row would make the mapper overwrite the typing. The name and flag
// boxes are not locked in either state, so a record can be changed without pressing Edit, and
// editing() allows for that.
void frmGroups::setBrowsing(bool browsing)
{
    browsing_ = browsing;
    if (browsing)
        setGroupButtons(true, true, true, true, true, true, true);
    else
        setGroupButtons(false, false, true, true, false, false, false);
    adoGroups->setEnabled(browsing);
    dgdGroups->setEnabled(browsing);
    cmdClose->setEnabled(browsing);
}

// Also the reset after most toolbar actions. It goes back to the first group, not to the one that
// was current, and discards what was typed.
void frmGroups::Form_Load()
{
    loadGroupRecords();
    setBrowsing(true);
}

void frmGroups::dgdGroups_Click(int row)
{
    // The row is -1 when the grid loses its current row, as on a reload. The comparison ends the
    // exchange of signals between grid and mapper.
    if (row >= 0 && mapper_ && mapper_->currentIndex() != row)
        mapper_->setCurrentIndex(row);
}

void frmGroups::txtGroupName_Change()
{
    // clear() removes the headings along with the rows, so they are set again each time, before
    // the query, and stand even when it brings nothing.
    usersModel_->clear();
    usersModel_->setHorizontalHeaderLabels(
        {QStringLiteral("userName"), QStringLiteral("GroupName"), QStringLiteral("Status")});
    // Runs for every letter typed. The name is trimmed as storeGroup() trims it, so the list
    // matches the name that would be stored.
    RecordSetPtr rs = connection().GetRecordSet(
        QStringLiteral("SELECT userName, GroupName, Status FROM users WHERE GroupName = ?"),
        {txtGroupName->text().trimmed()});
    // A query that gave no record set leaves the list empty.
    if (!rs)
        return;
    for (; !rs->eof(); rs->moveNext()) {
        QList<QStandardItem *> row;
        for (const char *column : {"userName", "GroupName", "Status"})
            row << new QStandardItem(rs->textOrEmpty(QLatin1String(column)));
        usersModel_->appendRow(row);
    }
}

// Returns the first box, in kFlags order, that holds neither Yes nor No, and null when there is
// none; label is written only in the first case. Case and outer blanks do not count: " yes "
// passes, "Y" does not.
QComboBox *frmGroups::invalidFlag(QString *label) const
{
    for (const FlagBox &f : kFlags) {
        auto *c = findChild<QComboBox *>(QLatin1String(f.name));
        const QString v = c->currentText().trimmed();
        if (v.compare(QLatin1String("Yes"), Qt::CaseInsensitive) != 0
            && v.compare(QLatin1String("No"), Qt::CaseInsensitive) != 0) {
            *label = QString::fromUtf8(f.label).chopped(1);
            return c;
        }
    }
    return nullptr;
}

// True once a record is open through Add or Edit, and while browsing as soon as a box differs from
// the stored row. The comparison is exact, so "yes" typed over a stored "Yes" counts as a change.
bool frmGroups::editing() const
{
    if (!browsing_)
        return true;
    const int row = currentRecord();
    if (row < 0)
        return false;
    // Reads the model, which still has the values from the last load, not what is in the boxes.
    auto stored = [this, row](const char *column) {
        return adoRecords_->data(adoRecords_->index(row, adoRecords_->fieldIndex(QLatin1String(column)))).toString();
    };
    if (txtGroupName->text() != stored("GroupName"))
        return true;
    for (const FlagBox &f : kFlags)
        if (findChild<QComboBox *>(QLatin1String(f.name))->currentText() != stored(f.column))
            return true;
    return false;
}

// Returns true once the server has stored the group and false when it was refused and the user has
// been told, so that the caller can keep the typing. Other failures leave as a VbError. The
// transaction writes nothing: it locks, decides on a refusal and prepares the audit text. The
// write is the procedure call after it.
bool frmGroups::storeGroup()
{
    GenConnectionClass &c = connection();
    const int row = currentRecord();
    // With no record at all both numbers are -1, so a name typed into the empty form is stored as
    // a new group too.
    const bool adding = row == addingRow_;
    // The name as stored, which finds the row even when the field now holds a new name.
    const QString original =
        adding ? QString()
               : adoRecords_->data(adoRecords_->index(row, adoRecords_->fieldIndex(QStringLiteral("GroupName")))).toString();
    Admin::UserRights::Group after;
    after.name = txtGroupName->text().trimmed();
    QStringList columns;
    // Columns and values grow in one loop, so the same index means the same flag in both. Whatever
    // spelling was typed, exactly "Yes" or "No" is sent.
    for (const FlagBox &f : kFlags) {
        columns << QLatin1String(f.column);
        after.values << (yes(findChild<QComboBox *>(QLatin1String(f.name))->currentText()) ? QStringLiteral("Yes")
                                                                                           : QStringLiteral("No"));
    }

    Admin::Refusal refusal;
    QString details;
    const Transaction::Outcome outcome = Transaction::run(c, [&] {
        // What the group holds now, locked, is what the rights are checked and audited against.
        Admin::UserRights::Group before;
        int members = 0;
        if (!adding) {
            RecordSetPtr rs = Admin::exec(
                c,
                QStringLiteral("SELECT GroupName, %1 FROM groups WHERE GroupName = ? FOR UPDATE").arg(columns.join(u',')),
                {original});
            // Someone else may have deleted or renamed the group since the grid was loaded. The
            // exception ends the transaction and reaches the toolbar handler, which reloads.
            if (rs->eof())
                throw VbError(VbError::NoCurrentRecord,
                              QStringLiteral("The group %1 no longer exists.").arg(original));
            before.name = rs->textOrEmpty(QStringLiteral("GroupName"));
            // Read in the order of columns, so before.values and after.values can be compared
            // index by index.
            for (const QString &column : columns)
                before.values << rs->textOrEmpty(column);
            // Nobody joins the group while its name is changed.
            members = Admin::exec(c, QStringLiteral("SELECT COUNT(*) AS n FROM users WHERE GroupName = ? "
                                                    "LOCK IN SHARE MODE"),
                                  {original})
                          ->field(QStringLiteral("n"))
                          .toInt();
        }
        // The rights test also gets the group of the user who is logged in, or an empty name when
        // the users table has no such user.
        RecordSetPtr own = Admin::exec(c, QStringLiteral("SELECT GroupName FROM users WHERE UserName = ?"),
                                       {GenModule::currentUser});
        refusal = Admin::UserRights::groupRightsRefusal(
            Admin::loginRights(), adding ? nullptr : &before, &after, GenModule::firstAdministratorsGroup(), members,
            own->eof() ? QString() : own->textOrEmpty(QStringLiteral("GroupName")));
        if (refusal.refused())
            return false;
        details = Admin::UserRights::groupDetails(adding ? nullptr : &before, &after);
        return true;
    });
    // Looked at before the outcome, because a refused run was ended with false as well and would
    // otherwise be taken for a broken transaction.
    if (refusal.refused()) {
        refusal.show();
        return false;
    }
    // The empty description is a signal to tblUserGroup_ButtonClick(), which shows no second box
    // for this number when the text is empty.
    if (outcome != Transaction::Outcome::Committed)
        throw VbError(Transaction::kBroken, QString());
    // The server stores the group after checking the same rules on its own tables,
    // and gives its members the rights it now holds.
    QVariantList bound{adding ? QVariant() : QVariant(original), after.name};
    // The list now holds the old name, null for a new group, then the new name and the flags. With
    // the sixteen entries of kFlags that makes 18 values for the 18 placeholders built below.
    for (const QString &v : after.values)
        bound << v;
    try {
        Admin::exec(c, QStringLiteral("CALL pq_save_group(?, ?%1)").arg(QStringLiteral(", ?").repeated(columns.size())),
                    bound);
    } catch (const VbError &e) {
        // Other errors go on to the toolbar handler, which shows their number and reloads; this
        // one keeps the form as it is.
        if (e.number != 1644)
            throw;
        // The server's own refusal, in its words.
        Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Group not changed"));
        return false;
    }
    // Written after the call has succeeded, so a refused change leaves no audit line. Empty
    // details skip the line, yet the store still counts as done.
    if (!details.isEmpty())
        GenModule::WriteLog(QString::fromUtf8(adding ? AuditAction::AddedGroup : AuditAction::UpdatedGroup), details);
    return true;
}

// Deletes the current stored group by the name in the model, not by the text in the field. The
// caller has asked for confirmation and reloads afterwards.
void frmGroups::deleteGroup()
{
    const int row = currentRecord();
    if (row < 0 || row == addingRow_) // nothing stored to delete
        return;
    const QString name =
        adoRecords_->data(adoRecords_->index(row, adoRecords_->fieldIndex(QStringLiteral("GroupName")))).toString();
    GenConnectionClass &c = connection();
    Admin::Refusal refusal;
    QString details;
    // Means "go ahead" once the checks pass and "done" after the procedure call; the steps between
    // can take it back.
    bool deleted = false;
    const Transaction::Outcome outcome = Transaction::run(c, [&] {
        // The members read locked, so that nobody joins the group before it goes.
        refusal = deletionRefusal(c, name, true, &details);
        if (refusal.refused())
            return false;
        deleted = true;
        return true;
    });
    refusal.show();
    // Passing the checks is not enough: if the transaction did not commit, they do not hold and
    // the procedure is not called. Unlike storeGroup(), this raises no exception.
    if (outcome != Transaction::Outcome::Committed || refusal.refused())
        deleted = false;
    if (deleted) {
        // The server deletes it after checking the same rules on its own tables.
        try {
            Admin::exec(c, QStringLiteral("CALL pq_delete_group(?)"), {name});
        } catch (const VbError &e) {
            // Any error of the call is shown in its own words and handled here, so the handler's
            // number box does not appear for it.
            Platform::MsgBox(e.description, Platform::vbInformation, QStringLiteral("Group not deleted"));
            deleted = false;
        }
    }
    // Uses the details collected before the deletion, since the group can no longer be read.
    if (deleted)
        GenModule::WriteLog(QString::fromUtf8(AuditAction::DeletedGroup), details);
}

// Branches that reach Form_Load() end in browsing with fresh rows; those that return early leave
// the form as the user had it. VbErrors from the methods called here are caught at the end.
void frmGroups::tblUserGroup_ButtonClick(const QString &key)
{
    QString label;
    try {
        if (key == QLatin1String("Add")) {
            // Appends behind the last row: with five groups in rows 0 to 4, the new one is row 5
            // and addingRow_ becomes 5. The row exists in the model alone until storeGroup()
            // succeeds.
            const int row = adoRecords_->rowCount();
            adoRecords_->insertRow(row);
            addingRow_ = row;
            // A new group starts with no rights, as the table's defaults say.
            for (const FlagBox &f : kFlags)
                adoRecords_->setData(adoRecords_->index(row, adoRecords_->fieldIndex(QLatin1String(f.column))),
                                     QStringLiteral("No"));
            // Moves after the flags are set, so the boxes come up with No and the name empty.
            mapper_->setCurrentIndex(row);
            setBrowsing(false);
            txtGroupName->setFocus();
        } else if (key == QLatin1String("Edit")) {
            // Nothing to load: the mapper already shows the current record, so it is enough to
            // open it and lock the navigation.
            setBrowsing(false);
        } else if (key == QLatin1String("Updategroups")) {
            // The order counts: storeGroup() is called as the last condition, so it runs only with
            // a name present and valid flags. A blank name goes on to Form_Load() below and loses
            // the typing, while the other two failures return.
            if (txtGroupName->text().isEmpty()) {
                Platform::MsgBox(QStringLiteral("This action is not allowed because you cannot update a blank record. "
                                                "Please enter all details before you click update button."));
            } else if (QComboBox *bad = invalidFlag(&label)) {
                // Only Yes and No mean anything to the privilege tests; anything else is not stored.
                Platform::MsgBox(QStringLiteral("A privilege can only be Yes or No. Please choose Yes or No for ")
                                     + label + QStringLiteral(" before you click update button."),
                                 Platform::vbInformation, QStringLiteral("Invalid privilege"));
                bad->setFocus();
                return; // the typing stays, for the user to correct
            } else if (!storeGroup()) {
                return; // the typing stays, for the user to correct
            } else {
                Platform::MsgBox(QStringLiteral("Changes successfully made"));
            }
            Form_Load();
        } else if (key == QLatin1String("Cancel")) {
            Form_Load();
        } else if (key == QLatin1String("DeleteGroup")) {
            const int row = currentRecord();
            // Empty when there is no record or the row was never stored; the rights question is
            // then skipped, and deleteGroup() returns at once for the same rows.
            const QString stored =
                row < 0 || row == addingRow_
                    ? QString()
                    : adoRecords_->data(adoRecords_->index(row, adoRecords_->fieldIndex(QStringLiteral("GroupName"))))
                          .toString();
            // Asked only when the answer can count; the deletion asks the database again.
            const Admin::Refusal members =
                stored.isEmpty() ? Admin::Refusal{} : deletionRefusal(connection(), stored, false, nullptr);
            if (txtGroupName->text().isEmpty()) {
                Platform::MsgBox(QStringLiteral("This action is not allowed because you cannot delete a blank record. "
                                                "Please select a record then click Delete button."));
            } else if (members.refused()) {
                members.show();
                return;
            } else if (Platform::MsgBox(QStringLiteral("Are you sure You want to Delete this Group"),
                                        Platform::vbYesNo + Platform::vbQuestion,
                                        QStringLiteral("Deletion confirmation"))
                       == Platform::vbYes) {
                // Time passes while the confirmation box is open, so deleteGroup() repeats the
                // checks, this time with locks.
                deleteGroup();
            } else {
                Platform::MsgBox(QStringLiteral("Deletion cancelled"), Platform::vbInformation,
                                 QStringLiteral("Deletion cancelled"));
            }
            Form_Load();
        } else if (key == QLatin1String("Refresh")) {
            // Reloads the rows without touching the buttons, which are already in the browsing
            // state when this one can be clicked. An open users window is brought up again instead
            // of creating a second one.
            loadGroupRecords();
            if (Admin::mayManageUsers()) {
                auto *w = ChildWindows::findWindow<frmUsers>(QStringLiteral("frmUsers"));
                ChildWindows::show(w ? w : new frmUsers);
            }
        } else if (key == QLatin1String("CreateUser")) {
            // Captioned "Refresh": reloads the groups as they are in the database.
            Form_Load();
        }
    } catch (const VbError &e) {
        // A broken connection had its box already.
        if (e.number != Transaction::kBroken || !e.description.isEmpty())
            Platform::MsgBox(QString::number(e.number), Platform::vbExclamation, QStringLiteral("User group error"));
        // After an error the form may not match the database any more, so it starts again from a
        // fresh read, and the typing is lost.
        Form_Load();
    }
}

void frmGroups::cmdClose_Click()
{
    // Escape gets here without a click, so the disabled state has to be tested by hand; while a
    // record is open, Escape therefore does nothing.
    if (cmdClose->isEnabled())
        close();
}

void frmGroups::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cmdClose_Click();
        return;
    }
    // Handled here whether or not anything is stored, so Enter is not passed on to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With nothing being edited, Update would only store the group as it is.
        if (editing())
            tblUserGroup_ButtonClick(QStringLiteral("Updategroups"));
        return;
    }
    QWidget::keyPressEvent(event);
}
