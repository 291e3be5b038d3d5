/*
 * Holds the state of the current login as globals, with the rules for reading it. One table pairs
 * each privilege column with the address of its flag, so loading and clearing walk the same list.
 * Flags are kept at three characters and compared without their trailing blanks. A cleared flag is
 * neither yes nor no, so isNo is not the opposite of isYes.
 */
#include "core/LoginState.h"

#include "platform/Dialogs.h"
#include "platform/System.h"

namespace GenModule {

QString Insertgrp, Updategrp, Deletegrp, Printgrp, Admin, PlaceOrder, CreateReport, CaptureData, ShutDown, Backup,
    General, SystemAudit, Insertuser, ClientRegister, ConfigWindow, BranchRegister;
QString currentUser;
// Empty until the main window reads the setting.
QString ShowHelp;
QString bankInitials;
QString sortCode;
QString bankName;
QString SeriesType = QStringLiteral("Individual");
QString branchName;
QString allowedBranches;
bool CanReviewOrders = false, CanAuthorize = false, CanSendOrders = false, CanModifySeries = false;

const std::array<PrivilegeFlag, 16> &privilegeFlags()
{
    // The entries point at the globals above, so writing through one changes the flag itself.
    // LoadPrivileges uses the names to look up columns, and a name the result lacks makes it fail.
    static const std::array<PrivilegeFlag, 16> flags = {{
        {"Insertgrp", &Insertgrp}, {"Updategrp", &Updategrp}, {"Deletegrp", &Deletegrp},
        {"Printgrp", &Printgrp}, {"Admin", &Admin}, {"PlaceOrder", &PlaceOrder},
        {"CreateReport", &CreateReport}, {"CaptureData", &CaptureData}, {"ShutDown", &ShutDown},
        {"Backup", &Backup}, {"General", &General}, {"SystemAudit", &SystemAudit},
        {"Insertuser", &Insertuser}, {"ClientRegister", &ClientRegister}, {"ConfigWindow", &ConfigWindow},
        {"BranchRegister", &BranchRegister},
    }};
    return flags;
}

namespace {
QString withoutTrailingBlanks(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}
} // namespace

bool isYes(const QString &flag) { return withoutTrailingBlanks(flag) == QLatin1String("yes"); }
bool isNo(const QString &flag) { return withoutTrailingBlanks(flag) == QLatin1String("no"); }

// Yes becomes "yes" and No becomes "no " with one blank, which isNo drops again.
QString toFlag(const QString &value) { return value.toLower().leftJustified(3, QLatin1Char(' '), true); }

void clearPrivilegeFlags()
{
    for (const auto &f : privilegeFlags())
        *f.flag = QString();
}

void clearOrderRights() { CanReviewOrders = CanAuthorize = CanSendOrders = CanModifySeries = false; }

QString storedOrWorkingSortCode()
{
    const QString stored =
        Platform::GetSetting(Platform::appTitle(), QStringLiteral("Settings"), QStringLiteral("sortCode")).trimmed();
    // The stored value is already trimmed, so one made only of blanks counts as unset.
    return stored.isEmpty() ? sortCode.trimmed() : stored;
}

} // namespace GenModule
