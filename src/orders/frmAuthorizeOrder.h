#pragma once
// Authorisation: an officer lists the unauthorised pending orders of a branch
// (or of all branches), ticks some and authorises or deletes them.
#include "orders/OrderMoves.h"
#include "reports/ReportEngine.h"

#include <QWidget>
#include <memory>

class GenConnectionClass;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeView;
class OrderListModel;

class frmAuthorizeOrder : public QWidget {
    Q_OBJECT
public:
    explicit frmAuthorizeOrder(QWidget *parent = nullptr);
    ~frmAuthorizeOrder() override;

    // The columns the list can be sorted by.
    static const QStringList &sortColumns();
    // The statement the printed list is made from: the unauthorised orders with
    // their branch names, filtered and sorted as the list is.
    static ReportQuery printStatement(const QString &branch, const QString &search, const QString &sortBy);

    OrderListModel *listModel() const { return orders_; }
    // Returns once the listing has ended and any failure of it was told.
    void waitForRows();
    // Restarted by each keystroke while filtering as you type; the list follows
    // when it runs out.
    QTimer *typingTimer() const { return typingTimer_; }

public slots:
    void Form_Load();
    void cboBranch_Change();
    void txtSearchStr_GotFocus();
    void txtSearchStr_Change();
    void chkFilterAsYouType_Click();
    void typingPaused();
    void cmdList_Click();
    void chkSelectAll_Click();
    void cmdAuthorizeSelected_Click();
    void cmdDeleteSelected_Click();
    void cmdPrintList_Click();
    void cmdClose_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    GenConnectionClass &connection();
    // Starts the listing; a failure of it is told in a box with the title.
    void listOrders(const QString &failureTitle);
    QList<OrderMoves::Listed> tickedOrders() const;

    QGroupBox *fraListFilter;
    QComboBox *cboBranch;
    QLineEdit *txtSearchStr;
    QCheckBox *chkFilterAsYouType;
    QComboBox *cboSortBy;
    QPushButton *cmdList;
    QCheckBox *chkSelectAll;
    QPushButton *cmdAuthorizeSelected;
    QPushButton *cmdDeleteSelected;
    QPushButton *cmdPrintList;
    QPushButton *cmdClose;
    QTreeView *lstAuthorizeOrders;
    OrderListModel *orders_;
    QTimer *typingTimer_;

    bool searchFocusHandled_ = false;
    std::unique_ptr<GenConnectionClass> connection_;
};
