#pragma once
// Records the cheque books that the printer delivered: lists the sent orders of a
// branch not yet received and receives the ticked ones.
#include "core/GenConnectionClass.h"
#include "dispatch/ReceiveOrders.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class frmReceiveOrders : public QWidget {
    Q_OBJECT
public:
    explicit frmReceiveOrders(QWidget *parent = nullptr);

    // The filter of the first frame shown, in the order trace, dates, client, all.
    ReceiveOrders::Filter currentFilter() const;

public slots:
    void cboSortCode_Click();
    void cboListBy_Click();
    void cboClient_Change();
    void cmdList_Click();
    void cmdPrint_Click();
    void cmdReceiveSelected_Click();
    void cmdClose_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool receiptProgress(int done, int total);
    void showReceipt(const ReceiveOrders::ReceiptResult &r);
    void Form_Load();
    RecordSetPtr run(const ReceiveOrders::Statement &s);

    GenConnectionClass conn;
    QLabel *lblSortCode, *lblListBy, *Label1, *Label2, *Label3, *lblClient, *lblDeliveryNoteNo;
    QComboBox *cboSortCode, *cboListBy, *cboOrderTrace, *cboClient;
    QGroupBox *fraOrderTrace, *fraDates, *fraClient, *fraListAll, *fraButtons;
    QDateEdit *dtpFrom, *dtpTo;
    QPushButton *cmdList, *cmdPrint, *cmdClose, *cmdReceiveSelected, *cmdCancel;
    QProgressBar *pgbReceive;
    QTreeWidget *lstReceiveOrders;
    QLineEdit *txtDeliveryNoteNo;
    bool clientListLoaded = false;
    bool traceListLoaded = false;
    bool receiving_ = false;
    bool cancelAsked_ = false;
};
