#include "admin/frmSystemConfigurator.h"
#include "core/WindowKeys.h"
#include "admin/AdminCommon.h"
#include "core/ChildWindows.h"
#include "core/GenConnectionClass.h"
#include "core/FirstAdministrator.h"
#include "core/GenModule.h"
#include "core/SetupScript.h"
#include "core/VbError.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"

#include <QAtomicInt>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QVBoxLayout>

using GenModule::ReadIni;
using GenModule::WriteIni;

namespace {

QAtomicInt setupConnections;

const QString kCreationError = QStringLiteral("Database creation error");
const QString kGeneralError = QStringLiteral("General System Configurator error");

QString describe(const QSqlError &e)
{
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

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
    OwnConnection(const QString &database)
        : name_(QStringLiteral("pelquin-setup-%1").arg(setupConnections.fetchAndAddRelaxed(1)))
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
        GenConnectionClass::useFirstAddress(db_, ReadIni(QStringLiteral("DBipNum"), QStringLiteral("localhost")));
        db_.setDatabaseName(database);
        db_.setUserName(ReadIni(QStringLiteral("DBUserName"), QStringLiteral("tarvoAdmin")));
        db_.setPassword(ReadIni(QStringLiteral("DBPassWord"), QString()));
        db_.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5"));
        if (db_.open())
            SetupScript::setSessionMode(db_);
    }
    ~OwnConnection()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase &db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

} // namespace

frmSystemConfigurator::frmSystemConfigurator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSystemConfigurator"));
    WindowKeys::bind(this, {QStringLiteral("cmdNextStep1"), QStringLiteral("cmdNextStep2")}, {QStringLiteral("cmdCancel")});
    setWindowTitle(QStringLiteral("System Configurator"));
    setAttribute(Qt::WA_DeleteOnClose);

    // Step 1
    fraDatabase = new QGroupBox(QStringLiteral("Database Configuration"), this);
    fraDatabase->setObjectName(QStringLiteral("fraDatabase"));
    txtServerIP = Admin::makeBox(fraDatabase, "txtServerIP");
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
    auto *credentials = new QGroupBox(QStringLiteral("Login Credentials"), fraDatabase);
    txtName = Admin::makeBox(credentials, "txtName");
    txtPassword = Admin::makeBox(credentials, "txtPassword", true);
    auto *credentialsForm = new QFormLayout(credentials);
    credentialsForm->addRow(QStringLiteral("User Name"), txtName);
    credentialsForm->addRow(QStringLiteral("Password"), txtPassword);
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
    dbForm->addRow(QStringLiteral("ODBC DSN"), odbcRow);
    dbForm->addRow(QStringLiteral("Database"), dbRow);
    auto *dbLayout = new QVBoxLayout(fraDatabase);
    dbLayout->addLayout(dbForm);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(credentials, 1);
    boxes->addWidget(fraAdministrator, 1);
    dbLayout->addLayout(boxes);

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

    setTabOrder(txtServerIP, cboODBC);
    setTabOrder(cboODBC, cmdODBC);
    setTabOrder(cmdODBC, txtDatabaseName);
    setTabOrder(txtDatabaseName, cmdGenerateDB);
    setTabOrder(cmdGenerateDB, txtName);
    setTabOrder(txtName, txtPassword);
    setTabOrder(txtPassword, txtAdminName);
    setTabOrder(txtAdminName, txtAdminPassword);
    setTabOrder(txtAdminPassword, txtAdminConfirm);
    setTabOrder(txtAdminConfirm, cmdNextStep1);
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

    showStep(true, false);
    Form_Load();
}

frmSystemConfigurator::~frmSystemConfigurator() = default;

frmSystemConfigurator *frmSystemConfigurator::showWizard()
{
    auto *w = ChildWindows::findWindow<frmSystemConfigurator>(QStringLiteral("frmSystemConfigurator"));
    if (!w)
        w = new frmSystemConfigurator;
    ChildWindows::show(w);
    return w;
}

bool frmSystemConfigurator::onStep1() const { return !fraDatabase->isHidden(); }

void frmSystemConfigurator::showStep(bool first, bool)
{
    fraStep1->setVisible(first);
    fraDatabase->setVisible(first);
    fraStep2->setVisible(!first);
    fraBranch->setVisible(!first);
}

void frmSystemConfigurator::Form_Load()
{
    txtServerIP->setText(ReadIni(QStringLiteral("DBipNum"), QStringLiteral("127.0.0.1")));
    txtDatabaseName->setText(ReadIni(QStringLiteral("DBName"), QStringLiteral("tarvo_pelquin_client")));
    txtName->setText(ReadIni(QStringLiteral("DBUserName"), QStringLiteral("tarvoAdmin")));
    txtPassword->setText(ReadIni(QStringLiteral("DBPassWord"), QString()));
    txtBankInitials->setText(ReadIni(QStringLiteral("bankInitials"), QString()));
    txtSortCode->setText(ReadIni(QStringLiteral("sortCode"), QString()));
    txtBankName->setText(ReadIni(QStringLiteral("bankName"), QString()));
    // The two lists show the values in force, so that Next does not write blanks over them.
    cboODBC->setCurrentIndex(cboODBC->findText(ReadIni(QStringLiteral("fileDSN"), QString()).trimmed()));
    cboSeries->setCurrentIndex(cboSeries->findText(ReadIni(QStringLiteral("SeriesType"), QString()).trimmed()));
}

bool frmSystemConfigurator::saveDatabaseSettings()
{
    if (!GenModule::iniValuesWritable({{QStringLiteral("Server IP No."), txtServerIP->text().trimmed()},
                                       {QStringLiteral("User Name"), txtName->text().trimmed()},
                                       {QStringLiteral("Password"), txtPassword->text().trimmed()},
                                       {QStringLiteral("Database"), txtDatabaseName->text().trimmed()}}))
        return false;
    if (!databaseNameAccepted(txtDatabaseName->text().trimmed()))
        return false;
    WriteIni(QStringLiteral("DBipNum"), txtServerIP->text().trimmed());
    WriteIni(QStringLiteral("fileDSN"), cboODBC->currentIndex() < 0 ? QString() : cboODBC->currentText().trimmed());
    WriteIni(QStringLiteral("DBUserName"), txtName->text().trimmed());
    WriteIni(QStringLiteral("DBPassWord"), txtPassword->text().trimmed());
    WriteIni(QStringLiteral("DBName"), txtDatabaseName->text().trimmed());
    txtServerIP->setText(ReadIni(QStringLiteral("DBipNum"), QStringLiteral("127.0.0.1")));
    txtDatabaseName->setText(ReadIni(QStringLiteral("DBName"), QStringLiteral("tarvo_pelquin_client")));
    txtName->setText(ReadIni(QStringLiteral("DBUserName"), QStringLiteral("tarvoAdmin")));
    txtPassword->setText(ReadIni(QStringLiteral("DBPassWord"), QString()));
    return true;
}

bool frmSystemConfigurator::databaseNameAccepted(const QString &name)
{
    if (SetupScript::isPlainDatabaseName(name))
        return true;
    Platform::MsgBox(QStringLiteral("The database name may hold only letters, digits and the underscore, at most 64 "
                                    "of them. Nothing was saved; please type another name."),
                     Platform::vbInformation, QStringLiteral("Invalid Database Name"));
    return false;
}

void frmSystemConfigurator::cmdNextStep1_Click()
{
    if (saveDatabaseSettings())
        showStep(false, true);
}

void frmSystemConfigurator::cmdPreviousStep2_Click() { showStep(true, false); }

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
    giveWorkingBranch(sortCode);
    GenModule::showLoginWindow();
    close();
}

void frmSystemConfigurator::giveWorkingBranch(const QString &sortCode)
{
    if (madeAdministrator_.isEmpty() || sortCode.isEmpty())
        return;
    OwnConnection c(madeInDatabase_);
    QString error;
    if (!c.db().isOpen() || !GenModule::allowBranch(c.db(), madeInDatabase_, madeAdministrator_, sortCode, &error))
        Platform::MsgBox(error.isEmpty() ? describe(c.db().lastError()) : error, Platform::vbInformation, kCreationError);
}

void frmSystemConfigurator::cmdCancel_Click() { close(); }

void frmSystemConfigurator::cmdODBC_Click()
{
    // There is no data source to set up: the program reaches the server itself.
    Platform::MsgBox(QStringLiteral("No ODBC data source is needed: the program connects to the database server "
                                    "directly with the server, user name, password and database of this step."),
                     Platform::vbInformation, QStringLiteral("System Configurator"));
}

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

void frmSystemConfigurator::cmdGenerateDB_Click()
{
    try {
        if (!saveDatabaseSettings() || !administratorComplete())
            return;
        OwnConnection c(QStringLiteral("mysql"));
        if (!c.db().isOpen())
            throw VbError(errorNumber(c.db().lastError()), describe(c.db().lastError()));

        QFile script(SetupScript::defaultPath());
        if (!script.open(QIODevice::ReadOnly)) {
            Platform::MsgBox(script.errorString(), Platform::vbInformation, kCreationError);
            script.setFileName(Platform::dialogs().openFileName(QString(), QString(), QStringLiteral("*.* (*.*)")));
            if (!script.open(QIODevice::ReadOnly))
                throw VbError(53, QStringLiteral("File not found"));
        }
        const QString schema = ReadIni(QStringLiteral("DBName"), QStringLiteral("tarvo_pelquin_client"));
        runScript(c.db(), SetupScript::withDatabaseName(Platform::decodeCp1252(script.readAll()), schema));
        addAdministrator(c.db(), schema);
    } catch (const VbError &e) {
        Platform::MsgBox(QString::number(e.number), Platform::vbExclamation, kGeneralError);
    }
}

void frmSystemConfigurator::runScript(QSqlDatabase &db, const QString &script)
{
    SetupScript::run(db, SetupScript::statements(script), [](const QString &, const QSqlError &e) {
        Platform::MsgBox(describe(e), Platform::vbInformation, kCreationError);
    });
}

QString frmSystemConfigurator::passwordKeyForNewDatabase()
{
    QString key = ReadIni(QStringLiteral("PasswordKey"), QString());
    if (!key.isEmpty())
        return key;
    for (int i = 0; i < 16; ++i)
        key += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
    if (!GenModule::WriteIniChecked(QStringLiteral("PasswordKey"), key))
        return QString();
    return key;
}

void frmSystemConfigurator::addAdministrator(QSqlDatabase &db, const QString &schema)
{
    GenModule::FirstAdministrator admin;
    admin.userName = txtAdminName->text().trimmed();
    admin.password = txtAdminPassword->text();
    admin.passwordKey = passwordKeyForNewDatabase();
    admin.sortCode = txtSortCode->text().trimmed();
    if (admin.passwordKey.isEmpty()) {
        Platform::MsgBox(QStringLiteral("The password key could not be stored in configs.ini, so no administrator "
                                        "was made."),
                         Platform::vbInformation, kCreationError);
        return;
    }
    QString error;
    switch (GenModule::addFirstAdministrator(db, schema, admin, &error)) {
    case GenModule::FirstAdministratorResult::Added:
        madeAdministrator_ = admin.userName;
        madeInDatabase_ = schema;
        // The one-time password does not stay on the screen.
        txtAdminPassword->clear();
        txtAdminConfirm->clear();
        break;
    case GenModule::FirstAdministratorResult::Exists:
        Platform::MsgBox(QStringLiteral("The user ") + admin.userName
                             + QStringLiteral(" exists already; its password was not changed."),
                         Platform::vbInformation, QStringLiteral("Existing User"));
        break;
    case GenModule::FirstAdministratorResult::Failed:
        Platform::MsgBox(error, Platform::vbInformation, kCreationError);
        break;
    }
}
