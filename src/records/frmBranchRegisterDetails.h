#pragma once
// One branch in boxes bound to its row of the branches table: typing goes into
// the row, which is written by Update, Save and the toolbar's Close.
#include "records/DetailsWindow.h"

class QDataWidgetMapper;
class QSqlTableModel;

class frmBranchRegisterDetails : public DetailsWindow {
    Q_OBJECT
public:
    explicit frmBranchRegisterDetails(QWidget *parent = nullptr);
    ~frmBranchRegisterDetails() override;

    // Shows the branch of that sort code, or a new blank branch for "new".
    void loadBranch(const QString &sortCode);

public slots:
    void tblDetails_ButtonClick(const QString &key) { toolbarButtonClick(key); }

protected:
    void onToolbarKey(const QString &key) override;

private:
    // Writes the current row, typing included; nothing when there is none.
    void writeRow();
    void deleteRow();
    void selectBranch(const QString &sortCode);
    // The bound row, or -1 when there is none.
    int currentRow() const;

    QString loadedSortCode_;
    bool addingRow_ = false; // the bound row is a new branch not yet stored
    QSqlTableModel *adoRecordControl = nullptr;
    QDataWidgetMapper *mapper_ = nullptr;
};
