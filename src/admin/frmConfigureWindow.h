#pragma once
// The settings window: edits configs.ini without a text editor. Each tab's
// button writes its own keys; nothing here touches the database.
#include <QColor>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTabWidget;

class frmConfigureWindow : public QWidget {
    Q_OBJECT
public:
    explicit frmConfigureWindow(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {560, 400}; }

    // The help window's colour as the HelpColor key holds it.
    QString helpColourText() const { return helpColour_; }

    // The defaults of the order e-mail addresses.
    static QString defaultOrderMailbox();
    static QString defaultBackupMailbox();

public slots:
    void Form_Load();
    void cmdAcceptDB_Click();
    void cmdAccept_Click();
    void cmdAcceptBank_Click();
    void cmdSeriesAccept_Click();
    void cmdOk_Click();
    void cmdColor_Click();
    void cmdUseWizard_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showHelpColour();
    // The account types and currencies of the bank's registers, and the value in
    // force even when the register no longer holds it.
    void fillNewClientChoices();
    // What Enter presses: the button with the focus, else the Accept of the tab
    // in front (on the branch tab, of the frame with the focus); nullptr when
    // there is none, as on the tabs whose keys O&K writes with another tab's.
    QPushButton *enterButton() const;

    QTabWidget *stbWindowConfiguration = nullptr;
    QLineEdit *txtDatabaseIP = nullptr;
    QLineEdit *txtDSN = nullptr;
    QComboBox *cboShowAss = nullptr;
    QComboBox *cboPosition = nullptr;
    QLineEdit *txtColor = nullptr;
    QComboBox *cboAlert = nullptr;
    QLineEdit *txtBankName = nullptr;
    QLineEdit *txtBankInitials = nullptr;
    QLineEdit *txtSortCode = nullptr;
    QComboBox *cboSeries = nullptr;
    QLineEdit *txtAccountNumberSize = nullptr;
    QCheckBox *chkAppendZeros = nullptr;
    QCheckBox *chkSendForThisBranchOnly = nullptr;
    QCheckBox *chkAutomateOrders = nullptr;
    QLineEdit *txtPelqEmail = nullptr;
    QLineEdit *txtCCFields = nullptr;
    QLineEdit *txtBCCFields = nullptr;
    // What the import without series registers its new clients with.
    QComboBox *cboImportAccountType = nullptr;
    QComboBox *cboImportCurrency = nullptr;
    QComboBox *cboImportBookSize = nullptr;
    QPushButton *cmdOk = nullptr;
    QPushButton *cmdAcceptDB = nullptr;
    QPushButton *cmdAccept = nullptr;
    QPushButton *cmdAcceptBank = nullptr;
    QPushButton *cmdSeriesAccept = nullptr;
    QGroupBox *bankFrame = nullptr;
    QGroupBox *seriesFrame = nullptr;

    QString helpColour_;
};
