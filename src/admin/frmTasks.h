#pragma once
// The pending-order alert window: the orders nobody has authorised yet and all
// orders not yet sent, reloaded on a timer of its own whether shown or hidden.
#include "core/GenConnectionClass.h"

#include <QWidget>
#include <memory>

class QKeyEvent;
class QTimer;
class QTreeWidget;

class frmTasks : public QWidget {
    Q_OBJECT
public:
    explicit frmTasks(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {620, 360}; }
    ~frmTasks() override;

    // The main window's two calls: load the window hidden, or show it.
    static frmTasks *loadHidden();
    static frmTasks *showTasks();

    qint16 tickCount() const { return tickCount_; }
    QTreeWidget *list() const { return lstTasks; }
    QTimer *timer() const { return tmrTasks; }

public slots:
    void Form_Load();
    void tmrTasks_Timer();
    void cmdClose_Click();
    void lstTasks_GotFocus();

private:
    void addHeading(const QString &key, const QString &text);
    void addOrders(const QString &sql);
    void hideSelf();
    GenConnectionClass &connection();

    QTreeWidget *lstTasks = nullptr;
    QTimer *tmrTasks = nullptr;
    qint16 tickCount_ = 0;
    std::unique_ptr<GenConnectionClass> connection_;
};
