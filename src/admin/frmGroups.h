#pragma once
// The group window: each group's name and its sixteen privilege flags, edited in
// controls bound to a record set of all groups, and the users of the group shown.
#include "core/GenConnectionClass.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QDataWidgetMapper;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QSqlTableModel;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolBar;

class frmGroups : public QWidget {
    Q_OBJECT
public:
    explicit frmGroups(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {720, 560}; }
    ~frmGroups() override;

    // The bound record set: its rows as the database returned them at the last load.
    QSqlTableModel *records() const { return adoRecords_; }
    int currentRecord() const;
    // Add or Edit began, or a shown value differs from the stored one.
    bool editing() const;

public slots:
    void Form_Load();
    void tblUserGroup_ButtonClick(const QString &key);
    void txtGroupName_Change();
    void cmdClose_Click();
    void dgdGroups_Click(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadGroupRecords();
    void setGroupButtons(bool b1, bool b2, bool b3, bool b4, bool b5, bool b6, bool b7);
    void setBrowsing(bool browsing);
    // The first flag box whose text is not Yes or No (and its label), or nullptr.
    QComboBox *invalidFlag(QString *label) const;
    // Stores the group shown with its flags (each "Yes" or "No"), or refuses a
    // right the user does not hold (its box shown); VbError on failure.
    bool storeGroup();
    void deleteGroup();
    GenConnectionClass &connection();

    QLineEdit *txtGroupName = nullptr;
    QWidget *adoGroups = nullptr;
    QTabWidget *tblGroups = nullptr;
    QTableView *dgdGroups = nullptr;
    QTableView *dtgUsers = nullptr;
    QPushButton *cmdClose = nullptr;
    QToolBar *tblUserGroup = nullptr;

    std::unique_ptr<GenConnectionClass> connection_;
    QSqlTableModel *adoRecords_ = nullptr;
    QDataWidgetMapper *mapper_ = nullptr;
    QStandardItemModel *usersModel_ = nullptr;
    bool browsing_ = true;
    int addingRow_ = -1; // the row Add appended, until a reload
};
