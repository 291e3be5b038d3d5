#pragma once
// Test double of the dialog service: records every box and answers from a script.
#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>
#include <deque>

namespace Platform {

struct RecordedBox {
    int style = 0;
    QString title;
    QString text;
};

class EndProgramRequested {}; // thrown by endProgram() when endThrows is set

class RecordingDialogService : public DialogService {
public:
    RecordingDialogService();
    ~RecordingDialogService() override;

    // Answers for the next message boxes, in order; once used up, each box gets
    // its first button (OK, Yes or Retry).
    std::deque<int> answers;
    std::deque<QString> inputAnswers;
    std::deque<QString> fileAnswers;
    std::deque<std::optional<QColor>> colorAnswers;
    std::deque<std::optional<QFont>> fontAnswers;

    QList<RecordedBox> boxes;
    QStringList inputPrompts;
    QStringList fileCaptions;
    QStringList fileDirs; // the folder or file each file dialog offered
    int endProgramCalls = 0;
    bool endThrows = false; // lets a test stop the caller where the program would have ended

    void clear();
    QString lastText() const { return boxes.isEmpty() ? QString() : boxes.last().text; }
    QString lastTitle() const { return boxes.isEmpty() ? QString() : boxes.last().title; }
    int lastStyle() const { return boxes.isEmpty() ? -1 : boxes.last().style; }
    QStringList titles() const;

    int msgBox(const QString &text, int style, const QString &title) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    std::optional<QColor> chooseColor(const QColor &initial, const QString &title) override;
    std::optional<QFont> chooseFont(const QFont &initial, const QString &title) override;
    void endProgram() override;
};

} // namespace Platform
