#pragma once
// The modal dialog for one client account of one branch: shows, adds, edits
// and deletes it by statements of its own. Made anew for each use.
#include "records/DetailsWindow.h"

class frmClientRegisterDetails : public DetailsWindow {
    Q_OBJECT
public:
    explicit frmClientRegisterDetails(QWidget *parent = nullptr);

    // Shows the client of that number in that branch, in view mode.
    void loadClient(const QString &clientNo, const QString &sortCode);
    // Prepares the dialog for a new client of that branch, in add mode.
    void addClient(const QString &sortCode);

    bool clientNoChanged() const { return clientNoChanged_; }
    QString loadedClientNo() const { return loadedClientNo_; }
    // Whether an Update of this dialog changed a stored row.
    bool updatedClient() const { return updatedClient_; }
    // The dialog's own session; tests give it a short lock wait.
    using DetailsWindow::connection;

public slots:
    void Form_Load();
    void tblDetails_ButtonClick(const QString &key) { toolbarButtonClick(key); }
    void txtClientNo_Change() { clientNoChanged_ = true; }

protected:
    void onToolbarKey(const QString &key) override;

private:
    QString typed(const QString &box, bool trimmed) const;
    QString dateText() const;
    void toView();
    void updateClient();
    void deleteClient();
    void saveClient();

    QString loadedClientNo_;
    QString branchSortCode_;
    RecordSetPtr loadedRow_;
    bool clientNoChanged_ = false;
    bool updatedClient_ = false;
    // What Update and Delete expect to find: a client was loaded, with this last
    // cheque number, and was not deleted by this window.
    bool loaded_ = false;
    QString loadedLastChequeNo_;
    bool deletedHere_ = false;
};
