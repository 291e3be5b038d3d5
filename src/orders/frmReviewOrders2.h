#pragma once
// The older review window: the pending orders of the working branch in a grid.
// No command opens it; the review window does its work.
#include <QWidget>
#include <memory>

class GenConnectionClass;
class QPushButton;
class QTableWidget;

class frmReviewOrders2 : public QWidget {
    Q_OBJECT
public:
    explicit frmReviewOrders2(QWidget *parent = nullptr);
    ~frmReviewOrders2() override;

    QSize sizeHint() const override;

public slots:
    void cmdList_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    GenConnectionClass &connection();

    QTableWidget *msfReviewOrders;
    QPushButton *cmdList;
    QPushButton *cmdClose;
    std::unique_ptr<GenConnectionClass> connection_;
};
