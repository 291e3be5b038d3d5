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
    bool validateLogin(const QString &user, const QString &password, const QString &group);
    // After the server asked for a new password and the user gave it: the login goes on.
    void passwordChanged(const QString &user, const QString &newPassword, const QString &group);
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
    std::unique_ptr<GenConnectionClass> conn_; // the user's own, from the login on
};
