#pragma once
// What the register and details windows share: error traps, statements with
// their bound values, the twips of the window layouts, and the two outside
// windows they call (report viewer, help assistant) through hooks.
#include "core/ChildWindows.h"
#include "core/RecordSet.h"

#include <QSize>
#include <QString>
#include <QVariantList>
#include <functional>

class GenConnectionClass;
class QStatusBar;
class QToolBar;
class QWidget;

struct NamedText {
    QString name; // objectName
    QString text; // caption
};

struct ToolbarButtonDescription {
    QString key; // also the caption; empty for a separator
    QString tip;
};

namespace Records {

struct SqlStatement {
    QString sql;
    QVariantList values;
};

// A search text as the bound value of "col LIKE ?": % and _ stay wildcards,
// a backslash matches itself.
QString likePattern(const QString &text);
// `name`, for a column or schema chosen from a list.
QString quotedIdentifier(const QString &name);

// "title - branch-<user : name>"
QString captionWithUser(const QString &title);
// A date as the lists show it: 2005-Mar,07; empty for NULL.
QString shortMonthDate(const QVariant &value);
// A number as text with the leading blank of a non-negative number; NULL
// empty, other text as it is.
QString numberWithBlank(const QVariant &value);

// One procedure's error trap: which box it shows, under which title.
struct ErrorTrap {
    enum class Kind91 {
        Description, // the information box with the description, like any failure
        NumberedBox, // the exclamation box that names the error number
        EmptyBox     // an exclamation box without text
    };
    ErrorTrap(QString title = QString(), Kind91 kind91 = Kind91::Description, bool ignore = false)
        : title(std::move(title)), kind91(kind91), ignore(ignore)
    {
    }
    QString title;             // empty: the failure goes on to the caller
    Kind91 kind91 = Kind91::Description;
    bool ignore = false;       // failures are dropped without a box

    static ErrorTrap none() { return {}; }
    static ErrorTrap ignored() { return {QString(), Kind91::Description, true}; }
};
// Runs body under the trap; false when it failed (and the trap reported it).
bool runTrapped(const ErrorTrap &trap, const std::function<void()> &body);

// Runs a statement with its bound values; nullptr after a failure.
RecordSetPtr runStatement(GenConnectionClass &connection, const SqlStatement &statement);
// The statement's record set, or VbError 91 when it gave none.
RecordSetPtr requireRecordSet(GenConnectionClass &connection, const SqlStatement &statement);
// Runs a write; a failure raises a VbError with the database's own text, and
// the number of changed rows is returned.
int requireWrite(GenConnectionClass &connection, const SqlStatement &statement);

// Window sizes in twips (15 to a pixel).
constexpr int TwipsPerPixel = 15;
struct MinimumSize {
    int belowWidth = 0, setWidth = 0, belowHeight = 0, setHeight = 0;
    QSize apply(QSize twips) const;
};
// Enlarges the window (or the MDI frame around it) when it is smaller than the rule allows.
void enforceMinimumSize(QWidget *window, const MinimumSize &rule);


// A toolbar whose buttons are told apart by their keys (each action is named by
// its key); clicked(key) is called for each click.
QToolBar *makeToolbar(QWidget *parent, const QString &objectName, const QVector<ToolbarButtonDescription> &buttons,
                      const std::function<void(const QString &key)> &clicked);

// A status bar without size grip, for the foot of a window.
QStatusBar *makeStatusBar(QWidget *parent, const QString &objectName);

// The open window of that name, or a new one.
template <class W> W *openWindow(const QString &objectName)
{
    W *w = ChildWindows::findWindow<W>(objectName);
    return w ? w : new W;
}

} // namespace Records
