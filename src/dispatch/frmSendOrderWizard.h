#pragma once
// The send-order wizard: lists the authorised pending orders, moves them into the
// sent registers with the order file for the security printer, then mails it.
#include "core/RecordSet.h"
#include "core/VbError.h"
#include "dispatch/OrderSending.h"

#include <QWidget>
#include <functional>
#include <future>
#include <memory>

class GenConnectionClass;
class QCloseEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;

class frmSendOrderWizard : public QWidget {
    Q_OBJECT
public:
    explicit frmSendOrderWizard(QWidget *parent = nullptr);
    ~frmSendOrderWizard() override;

    // The path of a special folder by its classic number (5: the documents folder).
    QString fGetSpecialFolder(int folder) const;

    // Called after each order of the batch is moved, with its position from 0
    // and the window's connection.
    std::function<void(int, GenConnectionClass &)> afterEachOrder;
    // Called as each run of the send's transaction starts, with its number from 1
    // and the window's connection, before the run's first statement.
    std::function<void(int, GenConnectionClass &)> atAttemptStart;

    QString batchTrace() const { return batchTrace_; }
    QString orderFilePath() const { return orderFilePath_; }

public slots:
    void cmdContinueStep1_Click();
    void cmdBackStep2_Click();
    void cmdContinueStep2_Click();
    void cmdBackStep3_Click();
    void cmdFinish_Click();
    void cmdCancel_Click();
    void cmdClose_Click();
    void tmrTimer_Timer();

protected:
    // A send under way is stopped, not left running in a closed window.
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Load();
    void showWizardStep(int step);
    // warnUnauthorised: the "Unauthorised Orders" box, which a listing refreshed
    // after a refused send leaves to that send's own box.
    void listOrders(bool warnUnauthorised = true);
    GenConnectionClass &connection();
    // The branch's pending orders, authorised or not (read false when the count failed).
    struct PendingCount {
        bool read = false;
        qlonglong all = 0;
        qlonglong authorised = 0;
    };
    PendingCount countPending(const QString &sql, const QVariantList &values);
    // The listed rows, once all are in, as the send reads them.
    RecordSetPtr takeListing();
    // The one question before the listed orders are stored; true to go on.
    bool confirmSend(GenConnectionClass &c, const OrderSending::BatchInputs &inputs);
    // Step 3 once the orders are stored: their file, and nothing to undo.
    void showSent();

    QFrame *fraStep1 = nullptr, *fraStep1Buttons = nullptr;
    QFrame *fraStep2 = nullptr, *fraStep2Buttons = nullptr;
    QFrame *fraStep3 = nullptr, *fraStep3Buttons = nullptr;
    QLineEdit *txtAuthoriser = nullptr;
    QLineEdit *txtNote = nullptr;
    QTreeView *lstAuthorizeOrders = nullptr;
    QLabel *lblProgress = nullptr;
    QLabel *lblOrderFile = nullptr;
    QProgressBar *pbProgress = nullptr;
    QTimer *tmrTimer = nullptr;

    std::unique_ptr<GenConnectionClass> connection_;
    RecordSetPtr listedOrders_;
    // Why the listing stopped at a row, when it did.
    std::shared_ptr<VbError> listingFailure_;
    QString batchTrace_;
    QString orderFilePath_;
    int sentCount_ = 0;
    // Set once the listed orders are moved; a second Continue must not move them again.
    bool batchSent_ = false;
    // While the orders are being moved; Cancel, Escape and closing then stop the
    // send before its COMMIT.
    bool sending_ = false;
    bool stopAsked_ = false;
};
