/*
 * Converts between numbers and text, leniently in Val and strictly in toNumber, and shows a caught
 * VbError in a message box.
 */
#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QRegularExpression>

namespace VbText {

QString Str(qint64 n)
{
    return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n);
}

QString Str(double n)
{
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives " 0.3".
    const QString t = QString::number(n, 'g', 15);
    return n < 0 ? t : QLatin1Char(' ') + t;
}

double Val(const QString &text)
{
    // The exponent counts only when it has digits: "1e5x" gives 100000, "1e" gives 1, and ".5 kg"
    // gives 0.5.
    static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const auto m = lead.match(text);
    if (!m.hasMatch())
        return 0;
    return m.captured(1).toDouble();
}

double toNumber(const QString &text)
{
    // Unlike Val, trailing text is refused: "12abc" throws, and so does an empty text.
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok)
        throw VbError(VbError::TypeMismatch, QStringLiteral("Type mismatch"));
    return d;
}

} // namespace VbText

namespace ErrorBoxes {

void systemObjectError(int number, const QString &title)
{
    Platform::MsgBox(QStringLiteral("There was a system object referencing error. If the problem persists, "
                                    "inform your system vendor this error number ")
                         + VbText::Str(qint64(number)),
                     Platform::vbExclamation, title);
}

void trapped(const VbError &e, const QString &title)
{
    // An unset object is told by its number; its description is not shown.
    if (e.number == VbError::ObjectNotSet)
        systemObjectError(e.number, title);
    else
        Platform::MsgBox(e.description, Platform::vbInformation, title);
}

} // namespace ErrorBoxes
