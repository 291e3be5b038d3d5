#pragma once
// The working branch's rejected orders with their reasons, whether the branch was
// told and whether each was resent; resending puts an order back among the
// pending orders under its identifier.
#include <QWidget>
#include <memory>

class GenConnectionClass;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class frmRejectedOrders : public QWidget {
    Q_OBJECT
public:
    explicit frmRejectedOrders(QWidget *parent = nullptr);
    ~frmRejectedOrders() override;

    QSize sizeHint() const override;

public slots:
    void Form_Load();
    void cmdRefresh_Click();
    void cmdReSendOrder_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    GenConnectionClass &connection();
    void listOrders();
    void txtSearchStr_Change();

    QTreeWidget *lstReviewOrders;
    QPushButton *cmdReSendOrder;
    QPushButton *cmdRefresh;
    QPushButton *cmdClose;
    QLineEdit *txtSearchStr;

    std::unique_ptr<GenConnectionClass> connection_;
};
