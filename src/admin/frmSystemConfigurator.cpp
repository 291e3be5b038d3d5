/*
 * Runs a two-step wizard that stores the database and branch settings, and can also create the
 * database or take over one that already holds users. Next on step 1 saves the server settings and
 * turns to step 2; Next there saves the branch details and opens the login window. The button
 * beside the database name works over a connection of its own, logged on as a server
 * administrator, and saves the settings only after its work has succeeded. The administrator it
 * made, the database and the server account are kept in members until step 2, where the branch's
 * sort code is known and can be granted.
 */
#include "admin/frmSystemConfigurator.h"
#include "core/WindowKeys.h"
#include "admin/AdminCommon.h"
#include "core/ChildWindows.h"
#include "core/ConnectionSecurity.h"
#include "core/GenConnectionClass.h"
#include "core/FirstAdministrator.h"
#include "core/GenModule.h"
#include "core/SetupScript.h"
#include "core/VbError.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"

#include <QAtomicInt>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

using GenModule::ReadIni;
using GenModule::WriteIni;

namespace {

// Numbers the wizard's connections. Qt keeps connections in one list by name, and adding one under
// a name in use would push out the earlier one.
QAtomicInt setupConnections;

const QString kCreationError = QStringLiteral("Database creation error");
const QString kGeneralError = QStringLiteral("General System Configurator error");

// Prefers the database's own words and falls back on Qt's text when the driver gave none.
QString describe(const QSqlError &e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// Gives the native error code as a number. A code that is not a number, such as an empty one,
// becomes the fixed value below, so a VbError has a number in either case.
int errorNumber(const QSqlError &e)
{
    bool ok = false;
    const int n = e.nativeErrorCode().toInt(&ok);
    return ok ? n : -2147467259;
}

// A connection of the wizard's own, to the server's "mysql" database or to the
// schema it made; closed and forgotten when it goes.
class OwnConnection {
public:
    // Opens the connection at once but does not throw: the caller must test db().isOpen() and,
    // when it is closed, read lastError(). Both early returns leave the object usable for that and
    // for its destructor.
    OwnConnection(const QString &server, const QString &database, const QString &user, const QString &password)
        : name_(QStringLiteral("pelquin-setup-%1").arg(setupConnections.fetchAndAddRelaxed(1)))
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
        GenConnectionClass::useFirstAddress(db_, server);
        db_.setDatabaseName(database);
        db_.setUserName(user);
        db_.setPassword(password);
        // A server that does not answer is given up after five seconds. The security options are
        // asked for at this moment, so an Override has to exist before the object is made, as in
        // cmdGenerateDB_Click.
        db_.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;") + ConnectionSecurity::connectOptions());
        if (!db_.open())
            return;
        // A set-up sends passwords: not over a connection the settings refuse.
        if (const QString refused = ConnectionSecurity::refusal(db_); !refused.isEmpty()) {
            // Whether the connection is acceptable is judged on the open connection, so it is
            // opened first and closed again here when it is refused.
            db_.close();
            // Kept apart from db_, which opened without an error and so has none to report.
            // errorNumber() later turns the code given here into the number 2026.
            refused_ = QSqlError(refused, refused, QSqlError::ConnectionError, QStringLiteral("2026"));
            return;
        }
        // Set once for the session, before the caller runs its first statement.
        SetupScript::setSessionMode(db_);
    }
    // The order is required by Qt: removeDatabase() expects that no QSqlDatabase object still
    // refers to the name, so the member is replaced by an empty one first. For the same reason
    // callers must not keep a copy of db() or a query on it longer than this object.
    ~OwnConnection()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase &db() { return db_; }
    // A refusal comes first, since db_ itself knows nothing of it.
    QSqlError lastError() const { return refused_.isValid() ? refused_ : db_.lastError(); }

private:
    QString name_;
    QSqlDatabase db_;
    QSqlError refused_;
};

// Runs a query with its values bound in order and returns the first column of the first row. A
// failed prepare, a failed run and an empty result all throw VbError, so callers need no check of
// their own; the COUNT(*) queries used here give one row even when nothing matches.
QVariant scalar(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!ok || !q.exec() || !q.next())
        throw VbError(errorNumber(q.lastError()), describe(q.lastError()));
    return q.value(0);
}

} // namespace

// Both steps are built at once and showStep() only hides one of them, so what is typed in one step
// is still there after moving to the other.
frmSystemConfigurator::frmSystemConfigurator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSystemConfigurator"));
    // Two accepting buttons are named because each step has its own Next button.
    WindowKeys::bind(this, {QStringLiteral("cmdNextStep1"), QStringLiteral("cmdNextStep2")}, {QStringLiteral("cmdCancel")});
    setWindowTitle(QStringLiteral("System Configurator"));
    setAttribute(Qt::WA_DeleteOnClose);

    // Step 1
    fraDatabase = new QGroupBox(QStringLiteral("Database Configuration"), this);
    fraDatabase->setObjectName(QStringLiteral("fraDatabase"));
    txtServerIP = Admin::makeBox(fraDatabase, "txtServerIP");
    txtCAFile = Admin::makeBox(fraDatabase, "txtCAFile");
    txtCAFile->setToolTip(QStringLiteral("The certificate authority (PEM file) the server's TLS certificate must come "
                                         "from; empty when the server's certificate is not to be verified"));
    cboODBC = new QComboBox(fraDatabase);
    cboODBC->setObjectName(QStringLiteral("cboODBC"));
    cboODBC->addItems({QStringLiteral("Create a File DSN with any of following names"), QString(16, QLatin1Char('.')),
                       QStringLiteral("tarvo_client"), QStringLiteral("pelquin_client")});
    QPushButton *cmdODBC = Admin::makeButton(fraDatabase, "cmdODBC", "...");
    txtDatabaseName = Admin::makeBox(fraDatabase, "txtDatabaseName");
    QPushButton *cmdGenerateDB = Admin::makeButton(fraDatabase, "cmdGenerateDB", "...");
    cmdGenerateDB->setToolTip(QStringLiteral("Create the database and its first administrator"));
    cmdGenerateDB->setFixedWidth(36);
    cmdODBC->setFixedWidth(36);
    // Only for creating the database: used once and never saved.
    auto *fraServerAdmin = new QGroupBox(QStringLiteral("Server Administrator (to create the database; not saved)"),
                                         fraDatabase);
    fraServerAdmin->setObjectName(QStringLiteral("fraServerAdmin"));
    txtServerAdmin = Admin::makeBox(fraServerAdmin, "txtServerAdmin");
    txtServerAdminPassword = Admin::makeBox(fraServerAdmin, "txtServerAdminPassword", true);
    auto *serverAdminForm = new QFormLayout(fraServerAdmin);
    serverAdminForm->addRow(QStringLiteral("User Name"), txtServerAdmin);
    serverAdminForm->addRow(QStringLiteral("Password"), txtServerAdminPassword);
    // Only for a database an earlier version set up, whose users' passwords it keeps
    // under this key.
    txtPasswordKey = Admin::makeBox(fraServerAdmin, "txtPasswordKey", true);
    txtPasswordKey->setToolTip(QStringLiteral("Only for a database an earlier version set up: the PasswordKey its "
                                              "installations shared"));
    serverAdminForm->addRow(QStringLiteral("Password Key (earlier version)"), txtPasswordKey);
    // The script makes no account: the first administrator is added after it,
    // from these boxes, with a password that must be changed at the first login.
    auto *fraAdministrator = new QGroupBox(QStringLiteral("First Administrator"), fraDatabase);
    fraAdministrator->setObjectName(QStringLiteral("fraAdministrator"));
    txtAdminName = Admin::makeBox(fraAdministrator, "txtAdminName");
    txtAdminPassword = Admin::makeBox(fraAdministrator, "txtAdminPassword", true);
    txtAdminConfirm = Admin::makeBox(fraAdministrator, "txtAdminConfirm", true);
    auto *adminForm = new QFormLayout(fraAdministrator);
    adminForm->addRow(QStringLiteral("User Name"), txtAdminName);
    adminForm->addRow(QStringLiteral("One-time Password"), txtAdminPassword);
    adminForm->addRow(QStringLiteral("Confirm Password"), txtAdminConfirm);
    auto *odbcRow = new QHBoxLayout;
    odbcRow->addWidget(cboODBC, 1);
    odbcRow->addWidget(cmdODBC);
    auto *dbRow = new QHBoxLayout;
    dbRow->addWidget(txtDatabaseName, 1);
    dbRow->addWidget(cmdGenerateDB);
    auto *dbForm = new QFormLayout;
    dbForm->addRow(QStringLiteral("Server IP No."), txtServerIP);
    dbForm->addRow(QStringLiteral("TLS CA File"), txtCAFile);
    dbForm->addRow(QStringLiteral("ODBC DSN"), odbcRow);
    dbForm->addRow(QStringLiteral("Database"), dbRow);
    auto *dbLayout = new QVBoxLayout(fraDatabase);
    dbLayout->addLayout(dbForm);
    dbLayout->addWidget(fraAdministrator);
    dbLayout->addWidget(fraServerAdmin);

    fraStep1 = new QGroupBox(this);
    fraStep1->setObjectName(QStringLiteral("fraStep1"));
    cmdNextStep1 = Admin::makeButton(fraStep1, "cmdNextStep1", "Next >>");
    auto *nav1 = new QHBoxLayout(fraStep1);
    nav1->addStretch(1);
    nav1->addWidget(cmdNextStep1);

    // Step 2
    fraBranch = new QGroupBox(QStringLiteral("Branch Details"), this);
    fraBranch->setObjectName(QStringLiteral("fraBranch"));
    txtBankName = Admin::makeBox(fraBranch, "txtBankName");
    txtBankInitials = Admin::makeBox(fraBranch, "txtBankInitials");
    txtSortCode = Admin::makeBox(fraBranch, "txtSortCode");
    cboSeries = new QComboBox(fraBranch);
    cboSeries->setObjectName(QStringLiteral("cboSeries"));
    cboSeries->addItems({QStringLiteral("Account Type Running"), QStringLiteral("Individual"), QStringLiteral("Running")});
    auto *note = new QLabel(QStringLiteral("  Enter the bank branch details in the text boxes. The branch code should "
                                           "be entered as '00000' and not '00-000'. "),
                            fraBranch);
    note->setWordWrap(true);
    auto *branchForm = new QFormLayout(fraBranch);
    branchForm->addRow(note);
    branchForm->addRow(QStringLiteral("Bank Name"), txtBankName);
    branchForm->addRow(QStringLiteral("Bank Initials"), txtBankInitials);
    branchForm->addRow(QStringLiteral("Sort Code"), txtSortCode);
    branchForm->addRow(QStringLiteral("Series"), cboSeries);

    fraStep2 = new QGroupBox(this);
    fraStep2->setObjectName(QStringLiteral("fraStep2"));
    cmdPreviousStep2 = Admin::makeButton(fraStep2, "cmdPreviousStep2", "<< Previous");
    cmdNextStep2 = Admin::makeButton(fraStep2, "cmdNextStep2", "Next >>");
    auto *nav2 = new QHBoxLayout(fraStep2);
    nav2->addStretch(1);
    nav2->addWidget(cmdPreviousStep2);
    nav2->addWidget(cmdNextStep2);

    cmdCancel = Admin::makeButton(this, "cmdCancel", "Cancel");
    auto *foot = new QHBoxLayout;
    foot->addWidget(fraStep1, 1);
    foot->addWidget(fraStep2, 1);
    foot->addWidget(cmdCancel);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(fraDatabase, 1);
    outer->addWidget(fraBranch, 1);
    outer->addLayout(foot);

    // setTabOrder() links one pair at a time, so the calls form a chain through step 1, then step
    // 2, ending at Cancel. A new box must be put into the chain as the second of one pair and the
    // first of the next.
    setTabOrder(txtServerIP, txtCAFile);
    setTabOrder(txtCAFile, cboODBC);
    setTabOrder(cboODBC, cmdODBC);
    setTabOrder(cmdODBC, txtDatabaseName);
    setTabOrder(txtDatabaseName, cmdGenerateDB);
    setTabOrder(cmdGenerateDB, txtAdminName);
    setTabOrder(txtAdminName, txtAdminPassword);
    setTabOrder(txtAdminPassword, txtAdminConfirm);
    setTabOrder(txtAdminConfirm, txtServerAdmin);
    setTabOrder(txtServerAdmin, txtServerAdminPassword);
    setTabOrder(txtServerAdminPassword, txtPasswordKey);
    setTabOrder(txtPasswordKey, cmdNextStep1);
    setTabOrder(cmdNextStep1, txtBankName);
    setTabOrder(txtBankName, txtBankInitials);
    setTabOrder(txtBankInitials, txtSortCode);
    setTabOrder(txtSortCode, cboSeries);
    setTabOrder(cboSeries, cmdPreviousStep2);
    setTabOrder(cmdPreviousStep2, cmdNextStep2);
    setTabOrder(cmdNextStep2, cmdCancel);
    resize(sizeHint());

    connect(cmdNextStep1, &QPushButton::clicked, this, &frmSystemConfigurator::cmdNextStep1_Click);
    connect(cmdPreviousStep2, &QPushButton::clicked, this, &frmSystemConfigurator::cmdPreviousStep2_Click);
    connect(cmdNextStep2, &QPushButton::clicked, this, &frmSystemConfigurator::cmdNextStep2_Click);
    connect(cmdGenerateDB, &QPushButton::clicked, this, &frmSystemConfigurator::cmdGenerateDB_Click);
    connect(cmdODBC, &QPushButton::clicked, this, &frmSystemConfigurator::cmdODBC_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSystemConfigurator::cmdCancel_Click);

    // Hides the frames of step 2 before the window is first shown, then fills the boxes of both
    // steps.
    showStep(true, false);
    Form_Load();
}

frmSystemConfigurator::~frmSystemConfigurator()
{
    // Overwrites the characters of the kept password. It is held until now because
    // giveWorkingBranch() logs on with it again at step 2, after the box itself has been cleared.
    serverAdminPassword_.fill(QLatin1Char(' '));
}

// Reuses a wizard that is already open, found by its object name, with whatever has been typed in
// it. A new one deletes itself when closed, so the returned pointer holds only as long as the
// window is open.
frmSystemConfigurator *frmSystemConfigurator::showWizard()
{
    auto *w = ChildWindows::findWindow<frmSystemConfigurator>(QStringLiteral("frmSystemConfigurator"));
    if (!w)
        w = new frmSystemConfigurator;
    ChildWindows::show(w);
    return w;
}

// Uses isHidden() and not isVisible(), because isVisible() would also be false for step 1 while
// the whole window has not been shown yet.
bool frmSystemConfigurator::onStep1() const { return !fraDatabase->isHidden(); }

// The first flag alone decides. Each step consists of two frames, its fields and its buttons,
// which must be switched together; onStep1() looks only at the frame of fields.
void frmSystemConfigurator::showStep(bool first, bool)
{
    fraStep1->setVisible(first);
    fraDatabase->setVisible(first);
    fraStep2->setVisible(!first);
    fraBranch->setVisible(!first);
}

// The second argument of each ReadIni is the value shown when the setting is missing: without a
// DBipNum the server box shows 127.0.0.1.
void frmSystemConfigurator::Form_Load()
{
    txtServerIP->setText(ReadIni(QStringLiteral("DBipNum"), QStringLiteral("127.0.0.1")));
    txtCAFile->setText(ReadIni(QStringLiteral("DBCAFile"), QString()));
    txtDatabaseName->setText(ReadIni(QStringLiteral("DBName"), QStringLiteral("tarvo_pelquin_client")));
    txtBankInitials->setText(ReadIni(QStringLiteral("bankInitials"), QString()));
    txtSortCode->setText(ReadIni(QStringLiteral("sortCode"), QString()));
    txtBankName->setText(ReadIni(QStringLiteral("bankName"), QString()));
    // The two lists show the values in force, so that Next does not write blanks over them.
    cboODBC->setCurrentIndex(cboODBC->findText(ReadIni(QStringLiteral("fileDSN"), QString()).trimmed()));
    // findText() gives -1 for a value the list does not hold, which leaves the list without a
    // choice; saving then writes an empty value.
    cboSeries->setCurrentIndex(cboSeries->findText(ReadIni(QStringLiteral("SeriesType"), QString()).trimmed()));
}

// Checks the boxes of step 1 without writing anything. The name is examined only when the values
// can be written. cmdGenerateDB_Click calls this as well, because it later puts the database name
// into SQL text.
bool frmSystemConfigurator::step1Writable()
{
    return GenModule::iniValuesWritable({{QStringLiteral("Server IP No."), txtServerIP->text().trimmed()},
                                         {QStringLiteral("TLS CA File"), txtCAFile->text().trimmed()},
                                         {QStringLiteral("Database"), txtDatabaseName->text().trimmed()}})
           && databaseNameAccepted(txtDatabaseName->text().trimmed());
}

// Returns false before the first write when a check fails, so that the file does not end up with
// half of the new values.
bool frmSystemConfigurator::saveDatabaseSettings()
{
    if (!step1Writable())
        return false;
    WriteIni(QStringLiteral("DBipNum"), txtServerIP->text().trimmed());
    WriteIni(QStringLiteral("fileDSN"), cboODBC->currentIndex() < 0 ? QString() : cboODBC->currentText().trimmed());
    WriteIni(QStringLiteral("DBName"), txtDatabaseName->text().trimmed());
    // Comes after the server address is written, because saveTlsSettings() asks for the server's
    // addresses without handing over the one in the box.
    saveTlsSettings();
    forgetSharedAccounts();
    // The boxes are filled again from the file, so that they show the values now in force.
    txtServerIP->setText(ReadIni(QStringLiteral("DBipNum"), QStringLiteral("127.0.0.1")));
    txtDatabaseName->setText(ReadIni(QStringLiteral("DBName"), QStringLiteral("tarvo_pelquin_client")));
    // Every later statement of this session goes to the database now named.
    GenModule::resetSharedConnection();
    return true;
}

// Blanks the old shared account settings. Only a setting that still holds something is written, so
// a file without them is left alone.
void frmSystemConfigurator::forgetSharedAccounts()
{
    // Each user logs on as himself: no account or password is kept in the file.
    for (const char *key : {"DBUserName", "DBPassWord", "ReportUserName", "ReportPassWord", "PasswordKey"})
        if (!ReadIni(QLatin1String(key), QString()).isEmpty())
            WriteIni(QLatin1String(key), QString());
}

void frmSystemConfigurator::saveTlsSettings()
{
    WriteIni(QStringLiteral("DBCAFile"), txtCAFile->text().trimmed());
    txtCAFile->setText(ReadIni(QStringLiteral("DBCAFile"), QString()));
    // Asked of the first address that answers; only its greeting is read. A server
    // that offers TLS is held to it: a plain one in its place later is refused.
    for (const QString &address : GenConnectionClass::serverAddresses()) {
        const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
        const auto offer = ConnectionSecurity::serverOffersTls(address.left(colon), address.mid(colon + 1).toInt());
        // An address that does not answer says nothing about TLS, so the next one is tried. When
        // none answers, DBRequireTLS stays as it was.
        if (offer == ConnectionSecurity::TlsOffer::NoAnswer)
            continue;
        // The setting is only ever turned on here: a server that offers no TLS does not take back
        // a requirement stored earlier.
        if (offer == ConnectionSecurity::TlsOffer::Offered)
            WriteIni(QStringLiteral("DBRequireTLS"), QStringLiteral("1"));
        // The first address that answers decides; the others are not asked.
        break;
    }
}

// Table and database names cannot be bound as values, so this name is later written straight into
// statements between backticks. That works only while it holds nothing but plain characters:
// "my_bank" passes, "my-bank" does not.
bool frmSystemConfigurator::databaseNameAccepted(const QString &name)
{
    if (SetupScript::isPlainDatabaseName(name))
        return true;
    Platform::MsgBox(QStringLiteral("The database name may hold only letters, digits and the underscore, at most 64 "
                                    "of them. Nothing was saved; please type another name."),
                     Platform::vbInformation, QStringLiteral("Invalid Database Name"));
    return false;
}

// Step 2 appears only after the settings were stored; when a check refuses them, the user stays on
// step 1 with his text.
void frmSystemConfigurator::cmdNextStep1_Click()
{
    if (saveDatabaseSettings())
        showStep(false, true);
}

// Going back saves nothing; the text of step 2 stays in its boxes.
void frmSystemConfigurator::cmdPreviousStep2_Click() { showStep(true, false); }

// All three typed values are checked before the first one is written, so a refusal leaves the
// stored branch details as they were.
void frmSystemConfigurator::cmdNextStep2_Click()
{
    const QString sortCode = txtSortCode->text().trimmed();
    if (!GenModule::iniValuesWritable({{QStringLiteral("Bank Name"), txtBankName->text().trimmed()},
                                       {QStringLiteral("Bank Initials"), txtBankInitials->text().trimmed()},
                                       {QStringLiteral("Sort Code"), sortCode}}))
        return;
    WriteIni(QStringLiteral("bankInitials"), txtBankInitials->text().trimmed());
    WriteIni(QStringLiteral("sortCode"), sortCode);
    WriteIni(QStringLiteral("bankName"), txtBankName->text().trimmed());
    WriteIni(QStringLiteral("SeriesType"), cboSeries->currentIndex() < 0 ? QString() : cboSeries->currentText().trimmed());
    // A failure here shows a message but does not keep the login window from opening, as the
    // settings are already stored.
    giveWorkingBranch(sortCode);
    // Opened before this window closes, so that there is no moment without a window between the
    // two.
    GenModule::showLoginWindow();
    close();
}

// Lets the administrator made in this run of the wizard work in the branch just entered. Without a
// new administrator, as with a database that already held users, or without a sort code there is
// nothing to do.
void frmSystemConfigurator::giveWorkingBranch(const QString &sortCode)
{
    if (madeAdministrator_.isEmpty() || sortCode.isEmpty())
        return;
    // The password box was cleared once the database had been made, so the account and the schema
    // come from the members kept at that time.
    OwnConnection c(ReadIni(QStringLiteral("DBipNum"), QStringLiteral("127.0.0.1")), madeInDatabase_, serverAdmin_,
                    serverAdminPassword_);
    QString error;
    // allowBranch() is reached only with an open connection. If opening failed, error is still
    // empty, and that is how the message chooses the connection's own error.
    if (!c.db().isOpen() || !GenModule::allowBranch(c.db(), madeInDatabase_, madeAdministrator_, sortCode, &error))
        Platform::MsgBox(error.isEmpty() ? describe(c.lastError()) : error, Platform::vbInformation, kCreationError);
}

// Only closes the window: settings saved by Next on step 1 and a database already created remain.
void frmSystemConfigurator::cmdCancel_Click() { close(); }

void frmSystemConfigurator::cmdODBC_Click()
{
    // There is no data source to set up: the program reaches the server itself.
    Platform::MsgBox(QStringLiteral("No ODBC data source is needed: the program connects to the database server "
                                    "directly with the server, user name, password and database of this step."),
                     Platform::vbInformation, QStringLiteral("System Configurator"));
}

// Blanks alone count as a missing password, but the two entries are compared exactly as typed:
// "abc" and "abc " differ.
bool frmSystemConfigurator::administratorComplete()
{
    if (txtAdminName->text().trimmed().isEmpty() || txtAdminPassword->text().trimmed().isEmpty()) {
        Platform::MsgBox(QStringLiteral("Please enter the first administrator's user name and one-time password "
                                        "before you create the database."),
                         Platform::vbInformation, QStringLiteral("Incomplete Request"));
        return false;
    }
    if (txtAdminPassword->text() != txtAdminConfirm->text()) {
        Platform::MsgBox(QStringLiteral("The two passwords of the first administrator differ. Please type them again."),
                         Platform::vbInformation, QStringLiteral("Incomplete Request"));
        return false;
    }
    return true;
}

// Only the name is required; whether an empty password will do is left to the server, which
// answers when the connection is opened.
bool frmSystemConfigurator::serverAdministratorTyped()
{
    if (!txtServerAdmin->text().trimmed().isEmpty())
        return true;
    Platform::MsgBox(QStringLiteral("Please enter the user name and password of a server administrator who may "
                                    "create databases and accounts. They are used once and not saved."),
                     Platform::vbInformation, QStringLiteral("Incomplete Request"));
    txtServerAdmin->setFocus();
    return false;
}

// Creates the database, or hands over to keepExistingDatabase() when users are found. The steps
// run in a fixed order: check the boxes, connect, look for users, run the creation script, run the
// rights script, add the administrator, save the settings. The checks and helpers show their own
// messages and lead to a plain return; a thrown VbError ends in the one message at the bottom.
void frmSystemConfigurator::cmdGenerateDB_Click()
{
    // The server administrator's password, and those of the accounts made, go only
    // over TLS, verified with the CA file given.
    const ConnectionSecurity::Override tls({txtCAFile->text().trimmed(), true});
    try {
        if (!step1Writable() || !serverAdministratorTyped())
            return;
        const QString server = txtServerIP->text().trimmed();
        const QString schema = txtDatabaseName->text().trimmed();
        // Logs on to the "mysql" database because the schema named in the box need not exist yet.
        OwnConnection c(server, QStringLiteral("mysql"), txtServerAdmin->text().trimmed(),
                        txtServerAdminPassword->text());
        if (!c.db().isOpen())
            throw VbError(errorNumber(c.lastError()), describe(c.lastError()));
        // No users table (-1) and an empty one (0) both go on to the creation; one user is enough
        // to leave the database in place.
        if (existingUsers(c.db(), schema) > 0) {
            keepExistingDatabase(c.db(), schema);
            return;
        }
        // Asked only at this point, because a database that already holds users needs no first
        // administrator.
        if (!administratorComplete())
            return;

        QFile script(SetupScript::defaultPath());
        if (!script.open(QIODevice::ReadOnly)) {
            Platform::MsgBox(script.errorString(), Platform::vbInformation, kCreationError);
            // The user may point to the script himself. If he cancels, the file name is empty, the
            // second open fails and error 53 is thrown.
            script.setFileName(Platform::dialogs().openFileName(QString(), QString(), QStringLiteral("*.* (*.*)")));
            if (!script.open(QIODevice::ReadOnly))
                throw VbError(53, QStringLiteral("File not found"));
        }
        // The users' rights, held by the server, on the database just made whole.
        if (runScript(c.db(), SetupScript::withDatabaseName(Platform::decodeCp1252(script.readAll()), schema)) == 0) {
            // Reached only when the creation script returned 0, so rights are not given on tables
            // that were not all made.
            QFile rights(SetupScript::rightsPath());
            if (!rights.open(QIODevice::ReadOnly))
                throw VbError(53, QStringLiteral("File not found: ") + SetupScript::rightsPath());
            // The rights script does not pass through withDatabaseName() as the first one did, so
            // the session is switched to the new schema before it runs.
            QSqlQuery(c.db()).exec(QStringLiteral("USE `%1`").arg(schema));
            runScript(c.db(), QString::fromUtf8(rights.readAll()));
        }
        // False also when the user exists already. The message has then been shown, and the
        // settings keep naming the former database.
        if (!addAdministrator(c.db(), schema))
            return;
        // Only now that the database and its administrator exist do the settings name it.
        serverAdmin_ = txtServerAdmin->text().trimmed();
        // Kept for giveWorkingBranch(), as the box is cleared two lines further on.
        serverAdminPassword_ = txtServerAdminPassword->text();
        saveDatabaseSettings();
        txtServerAdminPassword->clear();
    } catch (const VbError &e) {
        // Number and text together, for example "53: File not found".
        Platform::MsgBox(QString::number(e.number) + QStringLiteral(": ") + e.description, Platform::vbExclamation,
                         kGeneralError);
    }
}

// Returns -1 when the schema has no users table, otherwise the number of its users, which may be
// 0. The table is looked up first because counting the rows of a missing table would be an SQL
// error, which scalar() throws.
int frmSystemConfigurator::existingUsers(QSqlDatabase &db, const QString &schema)
{
    if (scalar(db,
               QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = ? AND "
                              "table_name = 'users'"),
               {schema})
            .toInt()
        == 0)
        return -1;
    // The schema is part of the text because only values can be bound; step1Writable() has already
    // limited it to plain characters.
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM `%1`.users").arg(schema), {}).toInt();
}

// Leaves the data of an existing database in place and moves users with stored passwords to
// accounts of their own. With no such passwords, or without the key, it only shows a message and
// saves nothing. Otherwise it runs the upgrade and rights scripts, moves the users, reports how
// many were moved and saves the settings.
void frmSystemConfigurator::keepExistingDatabase(QSqlDatabase &db, const QString &schema)
{
    // Users whose passwords an earlier version kept, encrypted under the key its
    // installations shared, have no account of their own yet.
    const bool kept = scalar(db,
                             QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = ? "
                                            "AND table_name = 'users' AND column_name = 'PassWord'"),
                             {schema})
                          .toInt()
                      > 0;
    // Counts the users whose password is still stored. Without the column the answer is 0 and no
    // query is sent, since naming a missing column would fail. It is called before and after the
    // move, and the difference is the number of users moved.
    const auto waiting = [&] {
        return kept ? scalar(db, QStringLiteral("SELECT COUNT(*) FROM `%1`.users WHERE PassWord IS NOT NULL").arg(schema),
                             {})
                          .toInt()
                    : 0;
    };
    const int before = waiting();
    if (before == 0) {
        Platform::MsgBox(QStringLiteral("The database %1 already holds users, so nothing was created and no "
                                        "administrator was added. Its users log on with their own accounts; press "
                                        "Next to use it.")
                             .arg(schema),
                         Platform::vbInformation, QStringLiteral("Existing Database"));
        return;
    }
    // Taken as typed, without trimming, so a blank at either end counts as part of the key.
    const QString key = txtPasswordKey->text();
    if (key.isEmpty()) {
        Platform::MsgBox(QStringLiteral("The database %1 was set up by an earlier version and keeps the passwords of "
                                        "%2 users. To give each of them an account of his own with his present "
                                        "password, type the password key (PasswordKey) of the installations that "
                                        "share it in the box Password Key and press the button again. Nothing was "
                                        "changed.")
                             .arg(schema)
                             .arg(before),
                         Platform::vbInformation, QStringLiteral("Existing Database"));
        txtPasswordKey->setFocus();
        return;
    }
    // The tables and the rights of this version first, then each user's account.
    for (const QString &path :
         {QFileInfo(SetupScript::defaultPath()).dir().filePath(QStringLiteral("Upgrade.sql")), SetupScript::rightsPath()}) {
        // Upgrade.sql is looked for in the folder of the creation script. Each file is opened and
        // run in turn, so a missing rights file is noticed only after the upgrade has run.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw VbError(53, QStringLiteral("File not found: ") + path);
        // The session was opened on "mysql", so the script needs the schema made current first.
        QSqlQuery(db).exec(QStringLiteral("USE `%1`").arg(schema));
        // Any result but 0 ends the work before a password is moved and before the settings are
        // saved; runScript() has already shown the errors.
        if (runScript(db, QString::fromUtf8(f.readAll())) != 0)
            return;
    }
    QSqlQuery move(db);
    // The key is bound as a value, so quotes or backslashes in it need no escaping.
    move.prepare(QStringLiteral("CALL pq_move_users_over(?)"));
    move.addBindValue(key);
    if (!move.exec())
        throw VbError(errorNumber(move.lastError()), describe(move.lastError()));
    // Cleared even when some users could not be moved; for another try the key has to be typed
    // again.
    txtPasswordKey->clear();
    const int after = waiting();
    // With 12 passwords stored before and 3 after the call, the text says that 9 of the 12 users
    // now have their own accounts, and the addition below speaks of the other 3.
    QString text = QStringLiteral("%1 of the %2 users of the database %3 now log on with accounts of their own and "
                                  "their present passwords; their passwords are no longer kept in it.")
                       .arg(before - after)
                       .arg(before)
                       .arg(schema);
    if (after > 0)
        text += QStringLiteral(" The key did not open the passwords of the other %1: type the right key and press the "
                               "button again, or give them new passwords in the Users window.")
                    .arg(after);
    Platform::MsgBox(text, Platform::vbInformation, QStringLiteral("Existing Database"));
    // Saved even when some users are still waiting: those already moved can log on, and the button
    // can be pressed again for the rest.
    saveDatabaseSettings();
}

// Splits the text into statements and runs them, showing a message box for each error reported.
// The result of the run is handed back, and the callers take 0 as complete success.
int frmSystemConfigurator::runScript(QSqlDatabase &db, const QString &script)
{
    return SetupScript::run(db, SetupScript::statements(script), [](const QString &, const QSqlError &e) {
        Platform::MsgBox(describe(e), Platform::vbInformation, kCreationError);
    });
}

// Returns true only when the account was newly added. With an existing user or a failure it shows
// the reason and returns false, on which cmdGenerateDB_Click stops without saving the settings.
bool frmSystemConfigurator::addAdministrator(QSqlDatabase &db, const QString &schema)
{
    GenModule::FirstAdministrator admin;
    admin.userName = txtAdminName->text().trimmed();
    // Not trimmed, just as administratorComplete() compared it, so blanks typed at the ends belong
    // to the password.
    admin.password = txtAdminPassword->text();
    // This box belongs to step 2, so at this point it holds the stored sort code or one typed
    // before going back, and may be empty. That is why giveWorkingBranch() grants the branch
    // later.
    admin.sortCode = txtSortCode->text().trimmed();
    QString error;
    switch (GenModule::addFirstAdministrator(db, schema, admin, &error)) {
    case GenModule::FirstAdministratorResult::Added:
        // Remembered only for an account this run has made; giveWorkingBranch() does nothing while
        // the name is empty.
        madeAdministrator_ = admin.userName;
        madeInDatabase_ = schema;
        // The one-time password does not stay on the screen.
        txtAdminPassword->clear();
        txtAdminConfirm->clear();
        return true;
    case GenModule::FirstAdministratorResult::Exists:
        Platform::MsgBox(QStringLiteral("The user ") + admin.userName
                             + QStringLiteral(" exists already; its password was not changed."),
                         Platform::vbInformation, QStringLiteral("Existing User"));
        return false;
    case GenModule::FirstAdministratorResult::Failed:
        Platform::MsgBox(error, Platform::vbInformation, kCreationError);
        return false;
    }
    // The three results above each return; this line answers for a value outside them, so that the
    // function returns on every path.
    return false;
}
