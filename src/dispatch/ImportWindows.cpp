/*
 * Turns a user's choice into the text of a delimiter or file box; the last file name lives in the
 * caller's string, and a VbError is reported here instead of reaching the caller.
 */
#include "dispatch/ImportWindows.h"

#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QLineEdit>

namespace ImportWindows {

void delimiterChosen(const QComboBox *choice, QLineEdit *delimiter)
{
    try {
        const QString text = choice->currentText();
        if (text == QLatin1String("Custom")) {
            // The text is left alone, so the character of an earlier choice stays until it is
            // typed over.
            delimiter->setEnabled(true);
        } else if (text == QLatin1String("Pipe") || text == QLatin1String("Space") || text == QLatin1String("Tab")) {
            delimiter->setEnabled(false);
            // Disabling the box stops typing only; setText still changes it.
            delimiter->setText(text == QLatin1String("Pipe")    ? QStringLiteral("|")
                               : text == QLatin1String("Space") ? QStringLiteral(" ")
                                                                : QStringLiteral("\t"));
        }
    } catch (const VbError &e) {
        ErrorBoxes::systemObjectError(e.number, QStringLiteral("Loading Error"));
    }
}

void browse(QLineEdit *file, QString &lastChosen)
{
    try {
        const QString chosen =
            Platform::dialogs().openFileName(QStringLiteral("Select the file to load"), QString(), QString());
        if (!chosen.isEmpty())
            lastChosen = chosen;
        // Runs after a cancel too: whatever the box held is replaced by lastChosen.
        file->setText(lastChosen);
    } catch (const VbError &e) {
        ErrorBoxes::systemObjectError(e.number, QStringLiteral("Loading Error"));
    }
}

} // namespace ImportWindows
