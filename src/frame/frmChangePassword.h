#pragma once
// The logged-in user changes the own password. After a forced change the main
// window is enabled again; a forced change cannot be left except by leaving the
// program.

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class frmChangePassword : public QWidget {
    Q_OBJECT
public:
    explicit frmChangePassword(QWidget *parent = nullptr);

    // Opens the window for a password that was never changed or has expired.
    static frmChangePassword *showForced();
    // Opens it for a user the server lets in only to change his password (new, reset
    // or expired), before the login; done gets the new password once it is stored.
    static frmChangePassword *showExpired(const QString &user, std::function<void(const QString &)> done);
    bool isForced() const { return forced_; }
    // The caption names the working branch and the user; a forced change opens
    // before the login has set them, so the login sets it again at its end.
    void setCaptionFromLogin();

    // At least eight characters with a digit, a lower-case and an upper-case
    // letter and one of ! @ # $ % ^ & + =.
    static bool isStrongPassword(const QString &text);

public slots:
    void cmdChange_Click();
    void cmdCancel_Click();
    void txtOldPass_GotFocus();
    void txtNewPass_GotFocus();
    void txtConfirmPass_GotFocus();
    void cmdChange_MouseMove();
    void cmdCancel_MouseMove();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    // True when the user chose to leave the program.
    bool offerToLeave();

    QLabel *Label1 = nullptr;
    QLineEdit *txtOldPass = nullptr;
    QLineEdit *txtNewPass = nullptr;
    QLineEdit *txtConfirmPass = nullptr;
    QPushButton *cmdChange = nullptr;
    QPushButton *cmdCancel = nullptr;
    QLabel *Image1 = nullptr;

    bool forced_ = false;
    bool done_ = false;
    QString expiredUser_; // set while nobody is logged in yet
    std::function<void(const QString &)> onExpiredChanged_;
};
