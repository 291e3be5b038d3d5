#pragma once
// Order entry: a clerk picks a registered client of the working branch, the
// window computes the order's serial, cheque series and identifier, and PLACE
// ORDER stores it as an unauthorised pending order.
#include <QWidget>
#include <memory>

class ClientPickList;
class GenConnectionClass;
class QComboBox;
class QCompleter;
class QStringListModel;
class QDateEdit;
class QLineEdit;
class QPushButton;

class frmRequestOrder : public QWidget {
    Q_OBJECT
public:
    explicit frmRequestOrder(QWidget *parent = nullptr);
    ~frmRequestOrder() override;

    // The trace and serial as last computed.
    QString orderTrace() const { return orderTrace_; }
    QString orderSerial() const { return orderSerial_; }
    bool isLoadingClient() const { return loadingClient_; }

    // The context-help text this window shows under a title; empty for a title it
    // does not use. Other windows that explain the same fields reuse it.
    static QString helpText(const QString &title);

public slots:
    void Form_Load();
    void cboClientNo_Click();
    void cboClientNo_DblClick();
    void cboAccountType_Click();
    void cboBookSize_Change();
    void cboBookSize_Click();
    void cboNumberOfLeaves_Change();
    void cboNumberOfLeaves_Click();
    void txtNoOfBooks_KeyUp();
    void cmdRequestOrders_Click();
    void cmdCancel_Click();
    void cmdClose_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    GenConnectionClass &connection();
    void loadClient();
    void computeSeries();
    void computeEndAndIdentifier();
    void applyBookSize();
    int accountSize() const;
    void showReminder();
    void fillList(QComboBox *box, const QString &sql);
    void loadClientList();
    void offerClients(const QString &typed);

    QComboBox *cboClientNo;
    QLineEdit *txtClientName;
    QLineEdit *txtAlternateAccountNo;
    QComboBox *cboAccountType;
    QComboBox *cboCurrency;
    QComboBox *cboBookSize;
    QComboBox *cboNumberOfLeaves;
    QLineEdit *txtNoOfBooks;
    QLineEdit *txtStartingLeafNo;
    QLineEdit *txtEndingLeafNo;
    QDateEdit *dtpdate;
    QLineEdit *txtOrderNumber;
    QLineEdit *txtOrderID;
    QLineEdit *txtAuthorisedBy;
    QPushButton *cmdRequestOrders;
    QPushButton *cmdCancel;
    QPushButton *cmdClose;
    ClientPickList *clientList_;
    QStringListModel *clientMatches_;
    QCompleter *clientCompleter_;

    bool loadingClient_ = false;
    QString orderTrace_;
    QString orderSerial_;
    std::unique_ptr<GenConnectionClass> connection_;
};
