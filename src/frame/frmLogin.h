#pragma once
// The first window of every run: the user logs on to the database server with his
// own account (the server checks the password), three checks at most; the window
// then fills the login state and opens the splash and main windows.
#include "core/GenConnectionClass.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmLogin : public QWidget {
    Q_OBJECT
public:
    explicit frmLogin(QWidget *parent = nullptr);

    int loginAttempts() const { return loginAttempts_; }

public slots:
    void cmdOkey_Click();
    void cmdCancel_Click();
    void txtUserName_GotFocus();

private:
    void Form_Load();
    void loadGroups();
    // Selects the group the user name is known to have (the only group there is,
    // when the name is not known).
    void preselectGroup();
    // The group left empty becomes the user's own once the server let him on.
    bool validateLogin(const QString &user, const QString &password, QString &group);
    // After the server asked for a new password and the user gave it: the login goes on.
    void passwordChanged(const QString &user, const QString &newPassword, QString group);
    void finishLogin(const QString &user, const QString &group);
    void announceRejectedOrders();

    QLabel *lblUserName = nullptr;
    QLabel *lblPassword = nullptr;
    QLabel *lblGroup = nullptr;
    QLineEdit *txtUserName = nullptr;
    QLineEdit *txtPassword = nullptr;
    QComboBox *cboGroup = nullptr;
    QPushButton *cmdOkey = nullptr;
    QPushButton *cmdCancel = nullptr;
    QLabel *lblSoftwareVersion = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image2 = nullptr;

    int loginAttempts_ = 0;
    bool groupPreselected_ = false;
    std::unique_ptr<GenConnectionClass> conn_; // the user's own, from the login on
};
