#pragma once
// The branch register: the listing family on the branches table.
#include "records/ListingWindow.h"

class frmBranchesRegister : public ListingWindow {
    Q_OBJECT
public:
    explicit frmBranchesRegister(QWidget *parent = nullptr);

    // The list statement for a search text under one of the option buttons.
    static Records::SqlStatement branchListStatement(const QString &option, const QString &searchText,
                                                     const QString &orderBy);

public slots:
    void cmdList_Click() { listButtonClick(); }
    void tblAccountTypes_ButtonClick(const QString &key) { toolbarButtonClick(key); }
    void lstBranchesRegister_DblClick() { listDoubleClick(); }
    void optAll_Click() { optionClick(); }
    void optBranch_Click() { optionClick(); }
    void optLocation_Click() { optionClick(); }
    void cmdDeleteUnused_Click();

protected:
    Records::SqlStatement listStatement() override;
    void onToolbarKey(const QString &key) override;
    void onDoubleClick() override;
};
