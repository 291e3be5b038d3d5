#pragma once
// One client's order history in the working branch, one row per order trace,
// sorted by a column of the history the user picks.
#include <QStringList>
#include <QWidget>
#include <memory>

class DataGrid;
class GenConnectionClass;
class QComboBox;
class QLabel;
class QPushButton;

class frmSpecificClientOrderHistory : public QWidget {
    Q_OBJECT
public:
    explicit frmSpecificClientOrderHistory(QWidget *parent = nullptr);
    ~frmSpecificClientOrderHistory() override;

    QSize sizeHint() const override { return {900, 520}; }
    DataGrid *grid() const { return dtgSpecificClientOrderHistory; }

public slots:
    void Form_Load();
    void cmdDisplay_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    GenConnectionClass &connection();

    QLabel *Label1 = nullptr;
    QComboBox *cboClientNumber = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *cboSortBy = nullptr;
    QPushButton *cmdDisplay = nullptr;
    DataGrid *dtgSpecificClientOrderHistory = nullptr;
    // The history's column names as the server listed them: the only names a
    // sort may use.
    QStringList sortColumns_;
    // The branch listed: the stored one, else the working branch (left as it is).
    QString sortCode_;
    std::unique_ptr<GenConnectionClass> connection_;
};
