#pragma once
// The set-up wizard: step 1 records the database connection and can create the
// database from the set-up script; step 2 records the bank, the working branch
// and the series type, then hands over to the login window. Creating uses a
// server administrator's account typed for that alone and never kept; it makes
// the first administrator's own account. A database an earlier version set up
// has its users moved to accounts of their own with the password key typed.
#include <QWidget>

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QSqlDatabase;

class frmSystemConfigurator : public QWidget {
    Q_OBJECT
public:
    explicit frmSystemConfigurator(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {600, 380}; }
    ~frmSystemConfigurator() override;

    // The one wizard window, made when none is open, shown and brought forward.
    static frmSystemConfigurator *showWizard();

    bool onStep1() const;

public slots:
    void Form_Load();
    void cmdNextStep1_Click();
    void cmdPreviousStep2_Click();
    void cmdNextStep2_Click();
    void cmdGenerateDB_Click();
    void cmdODBC_Click();
    void cmdCancel_Click();

private:
    void showStep(bool first, bool unused);
    bool saveDatabaseSettings(); // false when a value was refused and nothing written
    // DBCAFile as typed, and DBRequireTLS=1 when the server offers TLS.
    void saveTlsSettings();
    // Step 1's values as the settings file would hold them; false (one box) when
    // one cannot be kept.
    bool step1Writable();
    // The first administrator's fields, checked before anything runs.
    bool administratorComplete();
    bool serverAdministratorTyped(); // else one box

    bool databaseNameAccepted(const QString &name); // else one box
    int runScript(QSqlDatabase &db, const QString &script);
    // Users already in schema: -1 when it has no users table (a new database).
    int existingUsers(QSqlDatabase &db, const QString &schema);
    // A database others already use: no administrator is made. Users whose
    // passwords an earlier version kept in it get accounts of their own (the
    // password key is asked for first).
    void keepExistingDatabase(QSqlDatabase &db, const QString &schema);
    bool addAdministrator(QSqlDatabase &db, const QString &schema);
    void giveWorkingBranch(const QString &sortCode);
    // The earlier version's keys that named shared accounts and passwords go.
    static void forgetSharedAccounts();

    QGroupBox *fraStep1 = nullptr;
    QGroupBox *fraDatabase = nullptr;
    QGroupBox *fraStep2 = nullptr;
    QGroupBox *fraBranch = nullptr;
    QLineEdit *txtServerIP = nullptr;
    QLineEdit *txtCAFile = nullptr; // DBCAFile: the authority the server's certificate must come from
    QComboBox *cboODBC = nullptr;
    QLineEdit *txtServerAdmin = nullptr;
    QLineEdit *txtServerAdminPassword = nullptr;
    QLineEdit *txtPasswordKey = nullptr; // of an earlier version's database; never kept
    QLineEdit *txtDatabaseName = nullptr;
    QLineEdit *txtAdminName = nullptr;
    QLineEdit *txtAdminPassword = nullptr;
    QLineEdit *txtAdminConfirm = nullptr;
    QLineEdit *txtBankName = nullptr;
    QLineEdit *txtBankInitials = nullptr;
    QLineEdit *txtSortCode = nullptr;
    QComboBox *cboSeries = nullptr;
    QPushButton *cmdNextStep1 = nullptr;
    QPushButton *cmdPreviousStep2 = nullptr;
    QPushButton *cmdNextStep2 = nullptr;
    QPushButton *cmdCancel = nullptr;

    // The administrator this wizard made, and in which database, so that step 2
    // can give it the working branch chosen there.
    QString madeAdministrator_;
    QString madeInDatabase_;
    // The server administrator typed for the set-up, in memory until the window
    // goes, for that branch.
    QString serverAdmin_;
    QString serverAdminPassword_;
};
