/*
 * Starts the program, keeps one database connection made on demand and, after a login, turns a
 * group's row into the privilege flags. The login and splash windows are reached through stored
 * launchers, so this code needs no window types. Main asks for the login window before it reads
 * the bank settings; LoadPrivileges reads three of them again and finds the branch by its sort
 * code. Privileges and audit lines share the one connection until it is reset.
 */
#include "core/GenModule.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <memory>

namespace GenModule {

namespace {
std::unique_ptr<GenConnectionClass> &sharedHolder()
{
    // Qt's list of connections and its driver are loaded first, so that they are
    // destroyed after the connection this holds when the program ends.
    static std::unique_ptr<GenConnectionClass> holder = [] {
        // This connection is never opened: adding it makes Qt load the driver, and removing it
        // frees the name again. Statics are destroyed in reverse order of construction, and holder
        // is complete only after this runs.
        QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("pelquin-driver"));
        QSqlDatabase::removeDatabase(QStringLiteral("pelquin-driver"));
        return std::unique_ptr<GenConnectionClass>();
    }();
    return holder;
}

std::function<void()> &loginLauncher()
{
    // Built at the first call, so a launcher can be installed even from another file's static
    // initialisation.
    static std::function<void()> launcher;
    return launcher;
}
std::function<void()> &splashLauncher()
{
    static std::function<void()> launcher;
    return launcher;
}
} // namespace

void setLoginWindowLauncher(std::function<void()> launcher) { loginLauncher() = std::move(launcher); }

void showLoginWindow()
{
    // Calling an empty std::function throws std::bad_function_call, so without a launcher the
    // request does nothing.
    if (loginLauncher())
        loginLauncher()();
}

void setSplashWindowLauncher(std::function<void()> launcher) { splashLauncher() = std::move(launcher); }

void showSplashWindow()
{
    if (splashLauncher())
        splashLauncher()();
}

void Main()
{
    showLoginWindow();
    bankInitials = ReadIni(QStringLiteral("bankInitials"), QString()).trimmed();
    sortCode = ReadIni(QStringLiteral("sortCode"), QString()).trimmed();
    bankName = ReadIni(QStringLiteral("bankName"), QString()).trimmed();
    SeriesType = ReadIni(QStringLiteral("SeriesType"), QStringLiteral("Individual")).trimmed();
}

GenConnectionClass &sharedConnection()
{
    // After resetSharedConnection the holder is empty and a new object is made here, so a
    // reference from an earlier call must not be kept across a reset.
    if (!sharedHolder())
        sharedHolder() = std::make_unique<GenConnectionClass>();
    return *sharedHolder();
}

void resetSharedConnection() { sharedHolder().reset(); }

void LoadPrivileges(const QString &groupName, const QString &userName)
{
    // Cleared before the query, so a group that cannot be read does not leave the previous login's
    // flags in force.
    clearPrivilegeFlags();
    try {
        RecordSetPtr rs = sharedConnection().GetRecordSet(
            QStringLiteral("SELECT * FROM groups WHERE GroupName = ?"), {groupName});
        if (!rs)
            throw VbError::objectNotSet();
        // An empty result throws NoCurrentRecord, here for an unknown group and below for an
        // unknown sort code; both lead to the set-up wizard.
        rs->moveFirst();
        // Flags are filled by column name. A NULL or absent column makes text throw another
        // number, which ends in the second box without the wizard.
        for (const auto &f : privilegeFlags())
            *f.flag = toFlag(rs->text(QLatin1String(f.column)));

        currentUser = userName.toLower();
        bankInitials = ReadIni(QStringLiteral("bankInitials"), QString());
        sortCode = ReadIni(QStringLiteral("sortCode"), QString());
        bankName = ReadIni(QStringLiteral("bankName"), QString());

        rs = sharedConnection().GetRecordSet(QStringLiteral("SELECT BranchName FROM branches WHERE SortCode = ?"),
                                             {sortCode});
        if (!rs)
            throw VbError::objectNotSet();
        rs->moveFirst();
        branchName = rs->text(QStringLiteral("BranchName"));
    } catch (const VbError &e) {
        if (e.number == VbError::NoCurrentRecord) {
            Platform::MsgBox(QStringLiteral("The system could not initialize. This is a trivial process and hence it "
                                            "will not continue. If this is your first time, please enter bank and "
                                            "branch details"),
                             Platform::vbCritical, QStringLiteral("Critical Error"));
            showSetupWizard();
        } else {
            Platform::MsgBox(QStringLiteral("The system could not initialize. This is a trivial process and hence it "
                                            "will not continue."),
                             Platform::vbCritical, QStringLiteral("Critical Error"));
        }
    }
}

QString EscapeQuotes(const QString &text)
{
    QString out = text;
    // Backslashes go first; done second, this would also double the one put before each quote.
    // O'Neil becomes O\'Neil.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return out;
}

QString PadZeros(const QString &text, int width)
{
    // The last group needs one digit, so 0* gives one back when the text is all zeros: 000 yields
    // 0, not an empty text.
    static const QRegularExpression integer(QStringLiteral("^([+-]?)0*(\\d+)$"));
    const QString t = text.trimmed();
    QString number;
    const auto m = integer.match(t);
    if (m.hasMatch()) {
        // Long account numbers stay exact: strip the zeros as text.
        const QString digits = m.captured(2);
        number = (m.captured(1) == QLatin1String("-") && digits != QLatin1String("0") ? QStringLiteral("-")
                                                                                       : QString())
                 + digits;
    } else {
        number = QString::number(VbText::toNumber(t), 'g', 15);
    }
    // Fills but never cuts: 00042 at width 4 is first 42, then 0042, while 12345 keeps its five
    // digits.
    if (number.size() < width)
        number.prepend(QString(width - number.size(), QLatin1Char('0')));
    return number;
}

void AccessDenied(const QString &controlName)
{
    Platform::MsgBox(QStringLiteral("You do not have privileges to access this application control. For further "
                                    "details, please consult your administrator"),
                     Platform::vbExclamation, QStringLiteral("Access denied on ") + controlName);
}

bool WriteLog(const QString &action, const QString &details)
{
    GenConnectionClass &c = sharedConnection();
    // The values go in as parameters, so details is passed as it is, without EscapeQuotes. The
    // name is currentUser, which LoadPrivileges sets after reading the flags.
    c.GetRecordSet(QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) VALUES (?, ?, ?)"),
                   {currentUser, action, details});
    return !c.lastFailed();
}

QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(PELQUIN_VERSION_MAJOR).arg(PELQUIN_VERSION_MINOR).arg(PELQUIN_VERSION_PATCH);
}

} // namespace GenModule
