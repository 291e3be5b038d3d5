/*
 * Stands in for the real dialogs in tests: requests are answered from scripted queues, and what
 * was asked is recorded for the test to inspect. Constructing the service installs it, so code
 * calling MsgBox or dialogs() reaches it unchanged, and destroying it restores the real one.
 */
#include "platform/RecordingDialogs.h"

namespace Platform {

RecordingDialogService::RecordingDialogService() { setDialogService(this); }
RecordingDialogService::~RecordingDialogService()
{
    // A service installed later stays in place when this one goes.
    if (&dialogs() == this)
        setDialogService(nullptr);
}

void RecordingDialogService::clear()
{
    answers.clear();
    inputAnswers.clear();
    fileAnswers.clear();
    boxes.clear();
    inputPrompts.clear();
    fileCaptions.clear();
    endProgramCalls = 0;
}

QStringList RecordingDialogService::titles() const
{
    QStringList out;
    for (const auto &b : boxes)
        out << b.title;
    return out;
}

int RecordingDialogService::msgBox(const QString &text, int style, const QString &title)
{
    boxes.append({style, title, text});
    // A scripted answer is returned as it is, without checking that the box has such a button.
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    switch (style & 0x7) {
    case vbYesNo: return vbYes;
    case vbRetryCancel: return vbRetry;
    default: return vbOK;
    }
}

QString RecordingDialogService::inputBox(const QString &prompt, const QString &, const QString &defaultText)
{
    inputPrompts << prompt;
    // With no script left, the box acts as if OK was pressed on the offered text.
    if (inputAnswers.empty())
        return defaultText;
    const QString a = inputAnswers.front();
    inputAnswers.pop_front();
    return a;
}

QString RecordingDialogService::openFileName(const QString &caption, const QString &dir, const QString &)
{
    fileCaptions << caption;
    fileDirs << dir;
    if (fileAnswers.empty())
        return QString();
    const QString a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

QString RecordingDialogService::saveFileName(const QString &caption, const QString &dir, const QString &filter)
{
    // Open and save dialogs share one script and one record, in the order they are called.
    return openFileName(caption, dir, filter);
}

std::optional<QColor> RecordingDialogService::chooseColor(const QColor &, const QString &)
{
    // A used-up script and a scripted nullopt both mean cancelled.
    if (colorAnswers.empty())
        return std::nullopt;
    auto a = colorAnswers.front();
    colorAnswers.pop_front();
    return a;
}

std::optional<QFont> RecordingDialogService::chooseFont(const QFont &, const QString &)
{
    if (fontAnswers.empty())
        return std::nullopt;
    auto a = fontAnswers.front();
    fontAnswers.pop_front();
    return a;
}

void RecordingDialogService::endProgram()
{
    ++endProgramCalls;
    // Without endThrows the call returns, unlike the real one, and the caller runs on.
    if (endThrows)
        throw EndProgramRequested{};
}

} // namespace Platform
