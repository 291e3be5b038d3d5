#pragma once
// The orders of one client of one branch that were sent to the printer, with
// their cheque series, between two dates. Read only.
#include <QWidget>
#include <memory>

class GenConnectionClass;
class QDateEdit;
class RecordList;

class frmClientSeries : public QWidget {
    Q_OBJECT
public:
    explicit frmClientSeries(QWidget *parent = nullptr);
    ~frmClientSeries() override;

    // Remembers the branch and client and lists their orders at once.
    void loadClient(const QString &sortCode, const QString &clientNo);

    RecordList *list() const { return lstClientSeries; }
    QDateEdit *fromDate() const { return dtpFrom; }
    QDateEdit *toDate() const { return dtpTo; }

public slots:
    void Form_Load();
    void cmdList_Click();
    void cmdClose_Click() { close(); }

private:
    QString sortCode_;
    QString clientNo_;
    std::unique_ptr<GenConnectionClass> connection_;
    QDateEdit *dtpFrom = nullptr;
    QDateEdit *dtpTo = nullptr;
    RecordList *lstClientSeries = nullptr;
};
