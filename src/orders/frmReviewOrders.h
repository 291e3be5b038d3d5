#pragma once
// The review window: the pending orders of the working branch (or of every
// branch), where an officer deletes or rejects an order, clears all pending
// orders, corrects a series in the series editor, adds another order and exports
// the list to a spreadsheet workbook.
#include "orders/OrderMoves.h"

#include <QWidget>
#include <memory>

class GenConnectionClass;
struct VbError;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolBar;
class QTimer;
class QTreeView;
class OrderListModel;

class frmReviewOrders : public QWidget {
    Q_OBJECT
public:
    explicit frmReviewOrders(QWidget *parent = nullptr);
    ~frmReviewOrders() override;

    QSize sizeHint() const override;

    // The columns the list can be sorted by, and the two directions.
    static const QStringList &sortColumns();
    static const QStringList &sortMethods();

    OrderListModel *listModel() const { return orders_; }
    // Returns once the listing has ended and any failure of it was told.
    void waitForRows();
    // Restarted by each keystroke while filtering as you type; the list follows
    // when it runs out.
    QTimer *typingTimer() const { return typingTimer_; }

public slots:
    void Form_Load();
    // Lists with the window's search text, branch choice and sort; the series
    // editor calls it after a save.
    void cmdList_Click();
    void cmdExport_Click();
    void cmdClose_Click();
    void txtSearchStr_Change();
    void txtSearchStr_GotFocus();
    void typingPaused();
    void lstReviewOrders_DblClick();
    void tblReviewOrders_ButtonClick(const QString &key);
    void tblReviewOrders_ButtonMenuClick(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    GenConnectionClass &connection();
    void listOrders();
    OrderMoves::Listed selectedOrder() const;
    void tell(const OrderMoves::Result &result);
    void trapped(const VbError &e);
    void deleteOrder();
    void rejectOrder();
    void clearAllPending();
    void openOrderEntry();

    QLineEdit *txtSearchStr;
    QCheckBox *chkFilterAsYouType;
    QCheckBox *chkShowOtherBranches;
    QComboBox *cboSortBy;
    QComboBox *cboSortMethod;
    QPushButton *cmdList;
    QPushButton *cmdExport;
    QPushButton *cmdClose;
    QToolBar *tblReviewOrders;
    QTreeView *lstReviewOrders;
    OrderListModel *orders_;
    QTimer *typingTimer_;

    std::unique_ptr<GenConnectionClass> connection_;
};
