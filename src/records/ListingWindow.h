#pragma once
// The listing window family: one register table in a report-style list, filled
// by one list procedure; a search box that relists while the user types; option
// buttons choosing the searched columns; sort column and direction; a toolbar
// told apart by its keys; a double-click into the details window; a minimum size.
// Each register describes its controls in a ListingDescription and supplies its
// statement, its toolbar actions and its details window.
#include "records/RecordList.h"
#include "records/RecordsCommon.h"

#include <QWidget>
#include <memory>

class GenConnectionClass;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

struct ListingDescription {
    QString objectName;
    QString caption;
    bool captionWithUser = false; // "caption - branch-<user : name>"

    QString listName;
    QVector<Records::ListColumn> columns;

    // The search box (none when searchLabel.name is empty) and "filter as you type".
    NamedText searchLabel;
    NamedText filterBox;
    bool trimSearch = false;
    // Option buttons choosing the searched columns, the first one chosen at opening.
    NamedText optionFrame;
    QVector<NamedText> options;
    int initialOption = 0;
    // Sort column and direction (none when the label names are empty).
    NamedText sortLabel;
    QStringList sortItems;
    QString initialSort;
    NamedText sortMethodLabel;

    QString filterFrameName; // the frame around search and sort, when the design has one
    QString toolbarName;
    QVector<ToolbarButtonDescription> toolbar;
    QVector<NamedText> buttons;   // in design order
    bool buttonsInFilterFrame = false;
    QString listButton;           // the button that lists, if any
    QString statusBarName;

    Records::MinimumSize minimumSize;
    bool listOnLoad = true;
    // Rows read on a thread of their own, so a large table does not hold the window.
    bool listOffThread = false;
    // Milliseconds the typing must pause before "filter as you type" lists; 0 lists at each change.
    int filterPause = 0;

    // Error traps of the handlers.
    Records::ErrorTrap listTrap;       // the list procedure's own (none: its callers report)
    Records::ErrorTrap listButtonTrap = Records::ErrorTrap::ignored();
    Records::ErrorTrap loadTrap = Records::ErrorTrap::ignored();
    Records::ErrorTrap searchTrap = Records::ErrorTrap::ignored();
    Records::ErrorTrap toolbarTrap = Records::ErrorTrap::ignored();
    Records::ErrorTrap doubleClickTrap = Records::ErrorTrap::ignored();
};

class ListingWindow : public QWidget {
    Q_OBJECT
public:
    ~ListingWindow() override;

    RecordList *list() const { return list_; }
    QLineEdit *searchBox() const { return search_; }
    QCheckBox *filterBox() const { return filter_; }
    QComboBox *sortBy() const { return sortBy_; }
    QComboBox *sortMethod() const { return sortMethod_; }
    QPushButton *button(const QString &name) const;
    QRadioButton *option(const QString &name) const;
    // The objectName of the chosen option button; empty when none is chosen.
    QString chosenOption() const;
    // The statement's ordering from the sort combos: only one of their items gets there.
    QString orderByClause(const QString &columnPrefix = QString()) const;
    // Restarted by each change of the search box while it filters as you type.
    QTimer *filterTimer() const { return filterTimer_; }

public slots:
    void Form_Load();
    void Form_Resize();
    // The list procedure, under its own trap.
    void runList();
    void txtSearchStr_Change();
    // The typing paused: the filter lists.
    void tmrFilter_Timer();
    void txtSearchStr_GotFocus();
    void cmdClose_Click();
    void toolbarButtonClick(const QString &key);
    void listDoubleClick();
    void listButtonClick();
    // Choosing an option moves into the search box, which empties it.
    void optionClick();

protected:
    explicit ListingWindow(ListingDescription description, QWidget *parent = nullptr);

    virtual Records::SqlStatement listStatement() = 0;
    virtual void onToolbarKey(const QString &key) = 0;
    virtual void onDoubleClick() = 0;
    // Whether the list may run now (a member may refuse with its own box).
    virtual bool listAllowed() { return true; }
    // The opening steps before the caption; by default the sort presets.
    virtual void onLoad();

    GenConnectionClass &connection();
    const ListingDescription &description() const { return description_; }
    QGridLayout *filterGrid() const { return filterGrid_; }

    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void listBody();
    void build();
    void listingFinished();

    ListingDescription description_;
    std::unique_ptr<GenConnectionClass> connection_;
    RecordList *list_ = nullptr;
    QLineEdit *search_ = nullptr;
    QCheckBox *filter_ = nullptr;
    QComboBox *sortBy_ = nullptr;
    QComboBox *sortMethod_ = nullptr;
    QGridLayout *filterGrid_ = nullptr;
    QTimer *filterTimer_ = nullptr;
    Records::SqlStatement listed_; // the statement of the read running off the thread
};
