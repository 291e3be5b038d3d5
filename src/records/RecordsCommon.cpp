/*
 * Gives the register windows their common parts: text and SQL formatting, running statements,
 * trapping errors, the minimum size rule and the bars. Failures travel as VbError:
 * requireRecordSet and requireWrite turn a null result into one, and runTrapped decides whether it
 * is swallowed, shown or passed on.
 */
#include "records/RecordsCommon.h"

#include "core/Transaction.h"
#include "core/GenConnectionClass.h"
#include "core/LoginState.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"

#include <QDate>
#include <QLocale>
#include <QAction>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

namespace Records {

// LIKE takes the backslash as its escape character, so it is doubled to be matched as itself: a\b
// becomes %a\\b%.
QString likePattern(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

// A backtick inside the name is doubled so that it cannot end the quoting: a`b becomes `a``b`. The
// whole text becomes one identifier, so a table prefix has to stay outside.
QString quotedIdentifier(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + n + QLatin1Char('`');
}

QString captionWithUser(const QString &title)
{
    return title + QStringLiteral(" - ") + GenModule::branchName + QStringLiteral("-<user : ") + GenModule::currentUser
           + QLatin1Char('>');
}

// The C locale keeps the month names English whatever the system's language. A value that is no
// date comes back as its own text.
QString shortMonthDate(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const QDate d = value.toDate();
    return d.isValid() ? QLocale::c().toString(d, QStringLiteral("yyyy-MMM,dd")) : value.toString();
}

// Only whole numbers are reformatted; "12.5" fails the conversion and is returned as it was.
QString numberWithBlank(const QVariant &value)
{
    if (value.isNull())
        return QString();
    bool ok = false;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? VbText::Str(n) : value.toString();
}

// Returns true only when the body ran to its end. Ignoring wins over a title, and a trap with
// neither throws the error again for an outer trap. Exceptions other than VbError pass straight
// through.
bool runTrapped(const ErrorTrap &trap, const std::function<void()> &body)
{
    try {
        body();
        return true;
    } catch (const VbError &e) {
        if (trap.ignore)
            return false;
        if (trap.title.isEmpty())
            throw;
        // Error 91 has its own forms: its description, a numbered box, or a box without text, as
        // kind91 says. Other errors show their description.
        if (e.number != VbError::ObjectNotSet || trap.kind91 == ErrorTrap::Kind91::Description)
            Platform::MsgBox(e.description, Platform::vbInformation, trap.title);
        else if (trap.kind91 == ErrorTrap::Kind91::NumberedBox)
            ErrorBoxes::systemObjectError(e.number, trap.title);
        else
            Platform::MsgBox(QString(), Platform::vbExclamation, trap.title);
        return false;
    }
}

// The result can be null, which callers must test for or leave to the require functions below.
RecordSetPtr runStatement(GenConnectionClass &connection, const SqlStatement &statement)
{
    return statement.values.isEmpty() ? connection.GetRecordSet(statement.sql)
                                      : connection.GetRecordSet(statement.sql, statement.values);
}

RecordSetPtr requireRecordSet(GenConnectionClass &connection, const SqlStatement &statement)
{
    RecordSetPtr rs = runStatement(connection, statement);
    if (!rs)
        throw VbError::objectNotSet();
    return rs;
}

int requireWrite(GenConnectionClass &connection, const SqlStatement &statement)
{
    RecordSetPtr rs = runStatement(connection, statement);
    if (!rs) {
        // The database refused the write: the caller must not go on as if it was stored.
        throw VbError(-2147467259, Transaction::failureText(connection));
    }
    // The count is returned unjudged; a caller that needs a row to have changed must check it.
    return rs->rowsAffected();
}

// Width and height are judged separately, and the trigger and the new size are separate values:
// with belowWidth 6000 and setWidth 6200, 5900 becomes 6200 while 6000 stays.
QSize MinimumSize::apply(QSize twips) const
{
    if (twips.width() < belowWidth)
        twips.setWidth(setWidth);
    if (twips.height() < belowHeight)
        twips.setHeight(setHeight);
    return twips;
}

void enforceMinimumSize(QWidget *window, const MinimumSize &rule)
{
    const QSize now = window->size() * TwipsPerPixel;
    const QSize wanted = rule.apply(now);
    if (wanted == now)
        return;
    // Rounded up, so the result does not fall short of the rule: at 15 twips to the pixel, 6010
    // twips give 401 pixels, where plain division would give 400, only 6000 twips.
    const QSize px((wanted.width() + TwipsPerPixel - 1) / TwipsPerPixel,
                   (wanted.height() + TwipsPerPixel - 1) / TwipsPerPixel);
    // Inside an MDI area the surrounding frame is resized by the difference, which leaves room for
    // its borders and title.
    QWidget *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()) ? window->parentWidget() : window;
    frame->resize(frame->size() + (px - window->size()));
}

QToolBar *makeToolbar(QWidget *parent, const QString &objectName, const QVector<ToolbarButtonDescription> &buttons,
                      const std::function<void(const QString &key)> &clicked)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(objectName);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const ToolbarButtonDescription &b : buttons) {
        // An empty key stands for a separator.
        if (b.key.isEmpty()) {
            bar->addSeparator();
            continue;
        }
        QAction *a = bar->addAction(b.key);
        a->setObjectName(b.key);
        a->setToolTip(b.tip.isEmpty() ? b.key : b.tip);
        // The handler keeps its own copy of the key, since it runs long after the loop and its
        // reference are gone.
        const QString key = b.key;
        QObject::connect(a, &QAction::triggered, bar, [clicked, key] { clicked(key); });
    }
    return bar;
}

QStatusBar *makeStatusBar(QWidget *parent, const QString &objectName)
{
    auto *bar = new QStatusBar(parent);
    bar->setObjectName(objectName);
    bar->setSizeGripEnabled(false);
    return bar;
}

} // namespace Records
