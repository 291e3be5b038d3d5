#pragma once
// The user window: creates, edits and deletes the accounts that may log in, and
// the branches each account may switch to.
#include "core/GenConnectionClass.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolBar;

class frmUsers : public QWidget {
    Q_OBJECT
public:
    explicit frmUsers(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {640, 460}; }
    ~frmUsers() override;

    QString mode() const { return mode_.trimmed(); }
    bool passwordTyped() const { return passwordTyped_; }
    // Edit, Add or Change began and no save, Cancel or deletion ended it.
    bool editing() const { return editing_; }

public slots:
    void Form_Load();
    void lstUsers_Click();
    void tblUsers_ButtonClick(const QString &key);
    void cmdAdd_Click();
    void lstAllowedBranches_Click();
    void txtPassword_KeyUp();
    void cmdUnload_Click();
    // The window came to the front: groups made meanwhile are offered.
    void Form_Activate();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private slots:
    void frameStateChanged(Qt::WindowStates before, Qt::WindowStates now);

private:
    void fillUserList();
    void fillGroupCombo();
    void fillBranchCombo();
    void fillAllowedBranches(const QString &userName);
    void setUserButtons(bool add, bool edit, bool update, bool cancel, bool del, bool change, bool search,
                        bool refresh);
    void beginEdit();
    void beginAdd();
    bool saveUser();
    enum class Deletion { Deleted, NotFound, Refused }; // Refused: its box was shown
    // details: the audit line's, of the account as it was.
    Deletion deleteUser(const QString &userName, QString *details);
    // Adds (or, with add false, removes every row of) a branch of the selected user.
    void changeAllowedBranch(const QString &sortCode, bool add);
    // The text of the user list's current entry; empty when none is current.
    QString selectedUser() const;
    void reload();
    GenConnectionClass &connection();

    QListWidget *lstUsers = nullptr;
    QLineEdit *txtUserName = nullptr;
    QLineEdit *txtPassword = nullptr;
    QComboBox *cboGroup = nullptr;
    QComboBox *cboStatus = nullptr;
    QCheckBox *chkAuthorize = nullptr;
    QCheckBox *chkReviewOrders = nullptr;
    QCheckBox *chkSendOrders = nullptr;
    QCheckBox *chkCanModifySeries = nullptr;
    QComboBox *cboPasswordDays = nullptr;
    QComboBox *cboBranches = nullptr;
    QPushButton *cmdAdd = nullptr;
    QListWidget *lstAllowedBranches = nullptr;
    QPushButton *cmdUnload = nullptr;
    QToolBar *tblUsers = nullptr;

    QString mode_ = QStringLiteral("    ");
    bool passwordTyped_ = false;
    bool editing_ = false;
    QString auditAction_, auditDetails_; // of the last account saveUser stored
    std::unique_ptr<GenConnectionClass> connection_;
};
