#pragma once
// Who is logged in, for which bank and working branch, with which group
// privileges and order rights. Lives for the whole run; never saved.
#include <QString>
#include <array>

namespace GenModule {

// The sixteen privilege flags: the lower-case value of the group's column,
// three characters ("yes" or "no "), blank before the first good login.
extern QString Insertgrp, Updategrp, Deletegrp, Printgrp, Admin, PlaceOrder, CreateReport, CaptureData,
    ShutDown, Backup, General, SystemAudit, Insertuser, ClientRegister, ConfigWindow, BranchRegister;

extern QString currentUser;
extern QString ShowHelp;
extern QString bankInitials;
extern QString sortCode;
extern QString bankName;
extern QString SeriesType;
extern QString branchName;
extern QString allowedBranches;

// The branch some windows list: the value "sortCode" of the section "Settings" of
// the per-user settings store, which nothing in the program writes, else the
// working branch. The working branch itself stays as it is.
QString storedOrWorkingSortCode();

extern bool CanReviewOrders, CanAuthorize, CanSendOrders, CanModifySeries;

struct PrivilegeFlag {
    const char *column; // as in the groups table
    QString *flag;
};
// The flags in the column order of the groups table.
const std::array<PrivilegeFlag, 16> &privilegeFlags();

// A flag grants its right only when, without trailing blanks, it is "yes".
bool isYes(const QString &flag);
bool isNo(const QString &flag);
// A column value as a flag holds it: lower case, blank-filled or cut to three.
QString toFlag(const QString &value);

// Each login begins from no rights, so a second login never keeps the first's.
void clearPrivilegeFlags();
void clearOrderRights();

} // namespace GenModule
