#pragma once
// The older pending-orders editor: a grid of every pending order, a panel of
// order fields typed by hand and a toolbar to add, delete and refresh. No command
// opens it; order entry and review do its work.
#include "orders/OrderMoves.h"

#include <QWidget>
#include <memory>

class GenConnectionClass;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolBar;

class frmPlaceOrders : public QWidget {
    Q_OBJECT
public:
    explicit frmPlaceOrders(QWidget *parent = nullptr);
    ~frmPlaceOrders() override;

    QSize sizeHint() const override;

    // The toolbar's keys, in order.
    static const QStringList &buttonKeys();

public slots:
    void Form_Load();
    void tblPlaceorders_ButtonClick(const QString &key);
    void txtSortCode_Change();
    void cmdClose_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    GenConnectionClass &connection();
    void readGrid();
    void fillList(QComboBox *list, const QString &sql);
    bool saveCachedOrder();
    void setToolbarButtons(bool add, bool edit, bool update, bool cancel, bool del, bool search, bool refresh);
    void installHelp();

    QToolBar *tblPlaceorders;
    QTabWidget *tblOrderGrid;
    QTableWidget *dtgCachedOrders;
    QTableWidget *dtgOrdersReceived;
    QTableWidget *dtgUnsentOrders;
    QLineEdit *txtSortCode;
    QComboBox *cboClientNo;
    QLineEdit *txtClientName;
    QLineEdit *txtAuthorisedBy;
    QLineEdit *txtOrderID;
    QComboBox *cboAccountType;
    QComboBox *cboCurrency;
    QDateEdit *dtpdate;
    QComboBox *cboBookSize;
    QComboBox *cboNumberOfLeaves;
    QLineEdit *txtNoOfBooks;
    QLineEdit *txtStartingLeafNo;
    QLineEdit *txtendleafno;
    QPushButton *cmdClose;

    QList<OrderMoves::Listed> gridOrders_;
    std::unique_ptr<GenConnectionClass> connection_;
};
