#pragma once
// Message boxes, input boxes and the common dialogs, and ending the program,
// all through one replaceable service so that tests can script and record them.
#include <QString>
#include <QColor>
#include <QFont>
#include <optional>

namespace Platform {

// Message-box styles and answers by their classic numbers.
enum MsgStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton2 = 256
};
enum MsgResult : int { vbOK = 1, vbCancel = 2, vbRetry = 4, vbYes = 6, vbNo = 7 };

QString appTitle(); // "Pelquin": the title of boxes given without one

class DialogService {
public:
    virtual ~DialogService() = default;
    // Returns the button pressed (MsgResult).
    virtual int msgBox(const QString &text, int style, const QString &title) = 0;
    // Empty text when cancelled, as the classic input box does.
    virtual QString inputBox(const QString &prompt, const QString &title, const QString &defaultText) = 0;
    // Empty path when cancelled.
    virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual std::optional<QColor> chooseColor(const QColor &initial, const QString &title) = 0;
    virtual std::optional<QFont> chooseFont(const QFont &initial, const QString &title) = 0;
    // Ends the program at once, without closing windows one by one.
    virtual void endProgram() = 0;
};

DialogService &dialogs();
// Installs a service (nullptr restores the real one); the caller keeps ownership.
void setDialogService(DialogService *service);

// Boxes always open on the window's thread. Called from another thread, a box
// that only informs is queued there and MsgBox returns vbOK at once; a question
// waits for its answer.
int MsgBox(const QString &text, int style = vbOKOnly, const QString &title = QString());
// Shows the informing boxes queued by other threads that are not shown yet; on
// the window's thread only.
void showQueuedMessages();
QString InputBox(const QString &prompt, const QString &title = QString(), const QString &defaultText = QString());
void EndProgram();

// The service that shows real Qt dialogs.
class QtDialogService : public DialogService {
public:
    int msgBox(const QString &text, int style, const QString &title) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    std::optional<QColor> chooseColor(const QColor &initial, const QString &title) override;
    std::optional<QFont> chooseFont(const QFont &initial, const QString &title) override;
    void endProgram() override;
};

} // namespace Platform
