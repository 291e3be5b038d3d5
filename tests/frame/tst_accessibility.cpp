// What a screen reader finds: every input of every window has a name of its own
// (its label, not the group box around it) and read-only fields say so.
#include "LoginFixture.h"
#include "MainCommands.h"
#include "TestEnv.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "core/MainWindowHooks.h"
#include "dispatch/WatchedFolder.h"
#include "frame/frmLogin.h"
#include "frame/frmMain.h"
#include "orders/OrderListModel.h"
#include "orders/frmAuthorizeOrder.h"
#include "platform/Dialogs.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace LoginFixture;

namespace {

// Check boxes and radio buttons normally carry their own text, so they count as inputs to report
// only when Qt finds no name for them. The other roles listed here have no text of their own and
// must get a name from a label, so they count whatever they hold.
bool isInput(QAccessibleInterface *iface)
{
    switch (iface->role()) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
        return true;
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
        return iface->text(QAccessible::Name).isEmpty();
    default:
        return false;
    }
}

// The label a screen reader reads out for the field: its own name, or the label
// it is tied to (a group box's title names the box, not each field in it).
QString labelOf(QAccessibleInterface *iface)
{
    // A name set on the widget itself wins over a label tied to it. The cast gives null for an
    // interface with no widget behind it, and the lookup then goes on to the relations.
    if (auto *w = qobject_cast<QWidget *>(iface->object()); w && !w->accessibleName().isEmpty())
        return w->accessibleName();
    // Qt reports both a buddy label and the enclosing group box under the Label relation. The cast
    // to QLabel keeps only the first kind, so a field whose only relation is its group box ends up
    // with an empty result and is reported.
    for (const auto &relation : iface->relations(QAccessible::Label))
        if (qobject_cast<QLabel *>(relation.first->object()))
            if (const QString text = relation.first->text(QAccessible::Name); !text.isEmpty())
                return text;
    return QString();
}

QString describe(QAccessibleInterface *iface)
{
    // An interface need not have a QObject behind it, hence the question mark. The role is printed
    // as the number of its QAccessible::Role value.
    QObject *o = iface->object();
    return (o ? o->objectName() + QStringLiteral(" (") + QLatin1String(o->metaObject()->className()) + QLatin1Char(')')
              : QStringLiteral("?"))
           + QStringLiteral(" role %1").arg(int(iface->role()));
}

// A field for a secret, by the name its label gives it.
bool forSecret(const QString &name)
{
    // The lookahead lets go of a setting about a password's age: "Password" and "Pass word" match,
    // while "Password Days" does not, because an optional space and "days" follow. The expression
    // is static so that it is built once, not for each field visited.
    static const QRegularExpression secret(QStringLiteral("pass ?word(?! ?days)|pass ?key|secret"),
                                           QRegularExpression::CaseInsensitiveOption);
    return secret.match(name).hasMatch();
}

// Goes down the accessible tree depth first and appends a line to unnamed for each problem. The
// window argument sets the limits of the walk: widgets in another top-level window, or hidden
// relative to this one, are left out with everything below them.
void walk(QAccessibleInterface *iface, const QWidget *window, QStringList &unnamed)
{
    if (!iface || !iface->isValid())
        return;
    auto *w = qobject_cast<QWidget *>(iface->object());
    // A combo's list is a window of its own, shown only when it drops down.
    if (w && w->window() != window->window())
        return;
    // isVisibleTo asks whether the widget would show if the window did, so the result does not
    // depend on the window being on screen. Pages of a tab widget that are not selected are hidden
    // in this sense, which is why unnamedInputs() selects them one by one.
    if (w && !w->isVisibleTo(window))
        return;
    if (isInput(iface) && labelOf(iface).isEmpty())
        unnamed << describe(iface);
    // Typed with the echo off, so that nobody reads it over the user's shoulder.
    if (iface->role() == QAccessible::EditableText && forSecret(labelOf(iface)) && !iface->state().passwordEdit)
        unnamed << describe(iface) + QStringLiteral(" shows its secret");
    // The stop comes after the checks above, so the list itself still has to have a name; only its
    // contents are passed over.
    const QAccessible::Role role = iface->role();
    if (role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree)
        return; // its rows and cells, not fields
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), window, unnamed);
}

// Every input of the window, on each page of its tabs: unnamed, or showing a secret.
QStringList unnamedInputs(QWidget *window)
{
    QStringList unnamed;
    // This first walk covers everything outside the tabs and the page each tab widget has in
    // front.
    walk(QAccessible::queryAccessibleInterface(window), window, unnamed);
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            // The page must be selected before it is walked, since walk() turns back at a widget
            // that is hidden within the window.
            tabs->setCurrentIndex(i);
            walk(QAccessible::queryAccessibleInterface(tabs->widget(i)), window, unnamed);
        }
        // Put back as it was, so that the window is left on the page it opened with.
        tabs->setCurrentIndex(shown);
    }
    // The page that was in front is walked twice, once with the window and once as a page, so its
    // problems would be listed twice. Two inputs with the same object name, class and role also
    // become one line.
    unnamed.removeDuplicates();
    // The messages of several windows are joined into one failure text, so each line needs to say
    // which window it belongs to.
    for (QString &u : unnamed)
        u.prepend(window->objectName() + QStringLiteral(": "));
    return unnamed;
}

// The first object of the role that a screen reader names so, below root.
QAccessibleInterface *findNamed(QAccessibleInterface *root, QAccessible::Role role, const QString &name)
{
    // Depth first, in child order, and the first match wins. The null result is passed on by
    // typeInto() and press() as false, so a control that cannot be found fails the QVERIFY around
    // the call.
    if (!root || !root->isValid())
        return nullptr;
    // A step of a wizard not shown has its own buttons of the same names; the
    // menus are reached while closed, as a reader's user opens them.
    if (root->state().invisible && root->role() != QAccessible::PopupMenu && root->role() != QAccessible::MenuItem)
        return nullptr;
    // Either name will do: the one the interface reports or the one labelOf() works out. The
    // comparison is exact, so "Client No:" must be asked for with its colon.
    if (root->role() == role && (root->text(QAccessible::Name) == name || labelOf(root) == name))
        return root;
    // Checked after the match above, so a table or tree can be found by name, but its cells are
    // never searched.
    if (root->role() == QAccessible::Table || root->role() == QAccessible::Tree)
        return nullptr;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface *found = findNamed(root->child(i), role, name))
            return found;
    return nullptr;
}

// Types as a reader's user does: into the field's value (a combo's typing box).
bool typeInto(QAccessibleInterface *field, const QString &text)
{
    // A combo's typing box is a child of the combo with the role EditableText, and the text has to
    // go there. A combo that cannot be typed into has no such child, stays a ComboBox and is
    // refused below.
    if (field && field->role() == QAccessible::ComboBox)
        for (int i = 0; i < field->childCount(); ++i)
            if (field->child(i)->role() == QAccessible::EditableText)
                field = field->child(i);
    if (!field || field->role() != QAccessible::EditableText)
        return false;
    field->setText(QAccessible::Value, text);
    // A password field reads back as placeholder characters, so its text cannot be compared and
    // the length is taken instead: "Good#Pass1" must come back as ten characters.
    return field->text(QAccessible::Value) == text || field->text(QAccessible::Value).size() == text.size();
}

// True means that the control offered the press action and that it was carried out. What the press
// led to is for the caller to check, often with QTRY because the effect may come later.
bool press(QAccessibleInterface *control)
{
    if (!control || !control->actionInterface()
        || !control->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    control->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// Qt keeps the interface in its own cache and owns it, so callers must not delete what they get
// here.
QAccessibleInterface *of(QWidget *w) { return QAccessible::queryAccessibleInterface(w); }

// A list of rows and columns, read as a table or a tree.
QAccessibleInterface *findList(QAccessibleInterface *root, const QString &name)
{
    // Qt gives a table view the role Table and a tree view the role Tree. Trying both keeps the
    // tests independent of which one a window uses; null means that neither was found.
    QAccessibleInterface *list = findNamed(root, QAccessible::Table, name);
    return list ? list : findNamed(root, QAccessible::Tree, name);
}

// The column of a list by the heading a reader says for it; -1 when none.
int columnOf(QAccessibleTableInterface *table, const QString &heading)
{
    // The tests find a column by what the user hears, so moving a column does not break them. The
    // column of ticks is the exception and is taken to be column 0.
    for (int c = 0; c < table->columnCount(); ++c)
        if (table->columnDescription(c) == heading)
            return c;
    return -1;
}

} // namespace

// One TestEnv serves all the tests, from initTestCase() to cleanupTestCase(). Windows and the
// recorder of message boxes are made anew for each data row, by open() or by the test itself, and
// cleanup() removes them, so no row sees the windows of another.
class tst_accessibility : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned here: made before the windows that may raise boxes and deleted in cleanup(). A test
    // puts its replies in answers before the step that asks, and reads the boxes raised
    // afterwards.
    Platform::RecordingDialogService *boxes = nullptr;


    // Opens the window of the command (the login window for an empty one) and
    // returns the windows it showed.
    QList<QWidget *> open(const QString &command)
    {
        TestEnv::resetProgramState();
        boxes = new Platform::RecordingDialogService;
        if (command.isEmpty()) {
            auto *login = new frmLogin;
            login->show();
            return {login};
        }
        MainCommands::grantEverything();
        frmMain *main = frmMain::load();
        main->show();
        // Taken once the main window is on screen, so that only top-level windows which appear
        // after the command are counted as opened by it.
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        // A command that opens a modal dialog does not return from trigger() until the dialog
        // closes. The timer still fires inside the dialog's own event loop and rejects it, and
        // goes on firing in case another follows.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        // An interval of zero fires each time the event loop has dealt with its waiting events. It
        // has to be started before the trigger, because nothing after that line runs while a
        // dialog is open.
        closer.start(0);
        if (auto *action = main->findChild<QAction *>(command))
            action->trigger();
        // Gives windows that are shown through the event loop their chance to appear, while the
        // timer is still there to close a modal one.
        QCoreApplication::processEvents();
        closer.stop();
        QList<QWidget *> shown;
        // Windows inside the MDI area are not top-level widgets, so they are collected here; the
        // loop after this one collects those standing on their own by comparing with the earlier
        // list.
        for (QMdiSubWindow *sub : main->mdiArea()->subWindowList())
            if (sub->widget() && sub->isVisible())
                shown << sub->widget();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->isVisible() && w != main)
                shown << w;
        return shown;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("accessibility"));
        REQUIRE_ENV(*env);
        QVERIFY(MainCommands::prepare(*env));
        env->setSetting(QStringLiteral("ShowHelp"), QStringLiteral("No"));
        // Qt leaves accessibility inactive until an assistive tool asks for it. None runs during
        // the test, so it is switched on by hand.
        QAccessible::setActive(true);
    }
    void cleanupTestCase()
    {
        // The reverse of the setup: MainCommands::prepare() was given the environment, so it is
        // released while the environment still exists.
        MainCommands::release();
        env.reset();
    }
    void cleanup()
    {
        // Runs after each data row, also when a check has failed and left the test early. The
        // windows go before the recorder, so that it is still there while they close.
        disposeWindows();
        delete boxes;
        boxes = nullptr;
    }

    void everyInputNamed_data()
    {
        QTest::addColumn<QString>("command"); // empty: the login window
        TestEnv::resetProgramState();
        // The list of commands is read from a real main window, and each one becomes a row. The
        // QPointer turns null if the window is destroyed by other means, which keeps the delete
        // below harmless.
        QPointer<frmMain> main = frmMain::load();
        const QStringList commands = MainCommands::windowCommands(main);
        delete main;
        disposeWindows();
        QTest::newRow("login") << QString();
        for (const QString &command : commands)
            QTest::newRow(qPrintable(command)) << command;
    }
    void everyInputNamed()
    {
        QFETCH(QString, command);
        const QList<QWidget *> windows = open(command);
        QStringList unnamed;
        // Problems from all windows are gathered before the verdict, so one run names them all
        // instead of stopping at the first.
        for (QWidget *w : windows)
            unnamed << unnamedInputs(w);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    // Each field is named by its own label, and those the user cannot change say so.
    void fieldNames_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnly");
        const QString order = QStringLiteral("mnuOrderControlsPlaceOrder");
        // An empty command means the login window. The names are compared exactly, so a colon or
        // full stop in a label belongs to the expected text, as in "Client No:" against
        // "Currency".
        QTest::newRow("login: user name") << "" << "txtUserName" << "User Name" << false;
        QTest::newRow("login: password") << "" << "txtPassword" << "Password" << false;
        QTest::newRow("login: group") << "" << "cboGroup" << "Group" << false;
        QTest::newRow("order: client number") << order << "cboClientNo" << "Client No:" << false;
        QTest::newRow("order: client name") << order << "txtClientName" << "Client Name:" << true;
        QTest::newRow("order: alternate account") << order << "txtAlternateAccountNo" << "Alternate Acc" << false;
        QTest::newRow("order: account type") << order << "cboAccountType" << "Account Type:" << false;
        QTest::newRow("order: currency") << order << "cboCurrency" << "Currency" << false;
        QTest::newRow("order: date") << order << "dtpdate" << "Order Date:" << false;
        QTest::newRow("order: trace") << order << "txtOrderNumber" << "Order Trace" << true;
        QTest::newRow("order: identifier") << order << "txtOrderID" << "Order Id:" << true;
        QTest::newRow("order: authorised by") << order << "txtAuthorisedBy" << "Authorised By:" << true;
        QTest::newRow("order: book size") << order << "cboBookSize" << "Book Size:" << false;
        QTest::newRow("order: leaves") << order << "cboNumberOfLeaves" << "No of Leaves:" << false;
        QTest::newRow("order: books") << order << "txtNoOfBooks" << "No of Books:" << false;
        QTest::newRow("order: first leaf") << order << "txtStartingLeafNo" << "Starting leaf No" << true;
        QTest::newRow("order: last leaf") << order << "txtEndingLeafNo" << "End Leave No." << true;
    }
    void fieldNames()
    {
        QFETCH(QString, command);
        QFETCH(QString, field);
        QFETCH(QString, name);
        QFETCH(bool, readOnly);
        QWidget *widget = nullptr;
        // The command may show several windows; the first that contains a child of this name
        // supplies the field.
        for (QWidget *w : open(command))
            if (!widget)
                widget = w->findChild<QWidget *>(field);
        QVERIFY(widget);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        QCOMPARE(labelOf(iface), name);
        // What the reader says: a text box's own name; a combo's typing box likewise.
        QAccessibleInterface *text = iface;
        // In an editable combo the typing box is what gets read out, and it has a name and a
        // read-only state of its own, so it is checked in place of the combo. Without one, the
        // combo itself is checked.
        if (iface->role() == QAccessible::ComboBox)
            for (int i = 0; i < iface->childCount(); ++i)
                if (iface->child(i)->role() == QAccessible::EditableText)
                    text = iface->child(i);
        QCOMPARE(text->text(QAccessible::Name), name);
        // The state is a bit field, and QCOMPARE needs both sides to have the same type, hence the
        // conversion to bool.
        QCOMPARE(bool(text->state().readOnly), readOnly);
    }

    // The login, an order's entry, its authorisation and its sending, found and
    // driven by the names and actions a screen reader offers; a combo's choice by
    // the arrow key the reader's user presses in it.
    void loginAndOrderThroughTheReader()
    {
        QVERIFY(addGroup(*env, QStringLiteral("Clerks"),
                         {QStringLiteral("PlaceOrder"), QStringLiteral("General"), QStringLiteral("Insertgrp")}));
        User u;
        u.name = QStringLiteral("mwansa");
        u.password = QStringLiteral("Good#Pass1");
        // The same user enters, authorises and sends the order below, so he needs both rights as
        // well as the group's.
        u.canAuthorize = u.canSend = true;
        QVERIFY(addUser(*env, u));
        // The server lets him write in his workstation's branch only when it is one of his.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_allowed_branches (UserName, SortCode) VALUES "
                                         "('mwansa', '10001')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO accounttypes (AccountType, AccountTypeAlias, "
                                         "AccountTypeIdentifier, IsEnabled) VALUES ('Current', 'CA', 1, 1)")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO currencies (CurrencyName) VALUES ('ZMW')")));
        // The client's branch, account type and currency repeat the values set up just above, and
        // the client number is the key by which the order is looked up later.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO clientdetails (ClientNo, ClientName, SortCode, AccountType, PreferedCurrency, "
            "PreferedBookSize, AlternateClientNo, LastChequeNo) VALUES "
            "('0001234567', 'Mwansa Trading', '10001', 'Current', 'ZMW', 'Medium', 'ALT-1', '100')")));
        env->setSetting(QStringLiteral("bankInitials"), QStringLiteral("EB"));
        TestEnv::resetProgramState();
        // Set after resetProgramState(), so that the reset cannot undo it.
        GenModule::bankInitials = QStringLiteral("EB");
        boxes = new Platform::RecordingDialogService;

        auto *login = new frmLogin;
        login->show();
        QVERIFY(QTest::qWaitForWindowExposed(login));
        QVERIFY(typeInto(findNamed(of(login), QAccessible::EditableText, QStringLiteral("User Name")),
                         QStringLiteral("mwansa")));
        QVERIFY(typeInto(findNamed(of(login), QAccessible::EditableText, QStringLiteral("Password")),
                         QStringLiteral("Good#Pass1")));
        QVERIFY(typeInto(findNamed(of(login), QAccessible::ComboBox, QStringLiteral("Group")), QStringLiteral("Clerks")));
        QVERIFY(press(findNamed(of(login), QAccessible::Button, QStringLiteral("OK"))));
        // The press may take effect only after more events have run, so the check is repeated
        // until it holds or the time is up.
        QTRY_COMPARE(GenModule::currentUser, QStringLiteral("mwansa"));
        frmMain *main = frmMain::instance();
        QVERIFY(main && main->isVisible());
        // A recorded box would mean that the login had something to say; its title then goes into
        // the failure text.
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->titles().join(QLatin1Char('|'))));

        // The menu has not been opened: findNamed() lets closed menus and their items through its
        // visibility check.
        QVERIFY(press(findNamed(of(main), QAccessible::MenuItem, QStringLiteral("Place an order"))));
        QCoreApplication::processEvents();
        QWidget *order = ChildWindows::find(QStringLiteral("frmRequestOrder"));
        QVERIFY(order);
        QAccessibleInterface *client = findNamed(of(order), QAccessible::ComboBox, QStringLiteral("Client No:"));
        QVERIFY(client);
        QTest::keyClick(qobject_cast<QWidget *>(client->object()), Qt::Key_Down);
        // Nobody typed this name. It comes from the client's record, which shows that the arrow
        // key really made a choice in the combo.
        QCOMPARE(findNamed(of(order), QAccessible::EditableText, QStringLiteral("Client Name:"))->text(QAccessible::Value),
                 QStringLiteral("Mwansa Trading"));
        boxes->answers = {Platform::vbNo}; // no other order
        QVERIFY(press(findNamed(of(order), QAccessible::Button, QStringLiteral("PLACE ORDER"))));
        QTRY_COMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("ClientNo = '0001234567'")), 1);

        // Authorised: the row's check box ticked through the list a reader sees.
        QVERIFY(press(findNamed(of(main), QAccessible::MenuItem, QStringLiteral("Authorize Orders"))));
        QTRY_VERIFY(ChildWindows::find(QStringLiteral("frmAuthorizeOrder")));
        QWidget *authorise = ChildWindows::find(QStringLiteral("frmAuthorizeOrder"));
        QVERIFY(typeInto(findNamed(of(authorise), QAccessible::ComboBox, QStringLiteral("Branch")), QStringLiteral("All")));
        QVERIFY(press(findNamed(of(authorise), QAccessible::Button, QStringLiteral("List"))));
        QAccessibleInterface *list = findList(of(authorise), QStringLiteral("Authorize Order"));
        QVERIFY(list && list->tableInterface());
        QAccessibleTableInterface *rows = list->tableInterface();
        QTRY_COMPARE(rows->rowCount(), 1);
        const int idColumn = columnOf(rows, QStringLiteral("Order ID"));
        QVERIFY(idColumn >= 0);
        // The identifier is read from the list as the user would hear it, then used as the key for
        // the database checks that follow. The count on the next line proves that it names a real
        // order.
        const QString orderId = rows->cellAt(0, idColumn)->text(QAccessible::Name);
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID = '%1'").arg(orderId)), 1);
        QAccessibleInterface *tick = rows->cellAt(0, 0);
        QVERIFY(tick->state().checkable);
        QVERIFY(!tick->state().checked);
        QVERIFY(tick->actionInterface());
        QVERIFY(tick->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // The cell is fetched again, so the check reads the list's present state.
        QVERIFY(rows->cellAt(0, 0)->state().checked);
        QVERIFY(press(findNamed(of(authorise), QAccessible::Button, QStringLiteral("Authorize Selected"))));
        QTRY_COMPARE(env->count(QStringLiteral("cachedorders"),
                                QStringLiteral("OrderID = '%1' AND AuthorisedBy = 'mwansa'").arg(orderId)),
                     1);
        // An authorised order leaves the list of those waiting.
        QTRY_COMPARE(rows->rowCount(), 0);

        // Sent: each step of the wizard by its buttons, the questions answered as
        // boxes are: no print first, yes to the send, the file not mailed. The
        // order file's folders are the test's own.
        QTemporaryDir documents;
        QVERIFY(documents.isValid());
        Platform::setDocumentsFolderOverride(documents.path());
        // Clears the override even when a check fails and returns early. Being declared after the
        // temporary folder, it is destroyed first, so the override never points to a folder
        // already removed.
        const auto ownDocuments = qScopeGuard([] { Platform::setDocumentsFolderOverride(QString()); });
        boxes->answers = {Platform::vbNo};
        QVERIFY(press(findNamed(of(main), QAccessible::MenuItem, QStringLiteral("Send Order"))));
        QTRY_VERIFY(ChildWindows::find(QStringLiteral("frmSendOrderWizard")));
        QWidget *wizard = ChildWindows::find(QStringLiteral("frmSendOrderWizard"));
        QVERIFY(press(findNamed(of(wizard), QAccessible::Button, QStringLiteral("Continue >>"))));
        QAccessibleInterface *listed = nullptr;
        // The search is repeated until the second step is on screen, because findNamed() passes
        // over steps that are hidden. The inner parentheses keep the assignment a single condition
        // for the macro.
        QTRY_VERIFY((listed = findList(of(wizard), QStringLiteral("Send Order Wizard"))));
        QVERIFY(listed->tableInterface());
        QTRY_COMPARE(listed->tableInterface()->rowCount(), 1);
        QCOMPARE(listed->tableInterface()
                     ->cellAt(0, columnOf(listed->tableInterface(), QStringLiteral("Order ID")))
                     ->text(QAccessible::Name),
                 orderId);
        boxes->answers = {Platform::vbYes};
        // The button has the same name as the one pressed before; the visibility check in
        // findNamed() makes sure the one on the step now shown is used.
        QVERIFY(press(findNamed(of(wizard), QAccessible::Button, QStringLiteral("Continue >>"))));
        QTRY_COMPARE(env->count(QStringLiteral("sentorders"), QStringLiteral("OrderID = '%1'").arg(orderId)), 1);
        QVERIFY(boxes->titles().contains(QStringLiteral("Send confirmation")));
        // Sending moves the order: gone from cachedorders, present in orders with its authoriser
        // kept, and noted in sentorders.
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID = '%1'").arg(orderId)), 0);
        QCOMPARE(env->count(QStringLiteral("orders"),
                            QStringLiteral("OrderID = '%1' AND AuthorisedBy = 'mwansa'").arg(orderId)),
                 1);
        boxes->answers = {Platform::vbNo};
        QVERIFY(press(findNamed(of(wizard), QAccessible::Button, QStringLiteral("Finish"))));
        QTRY_VERIFY(boxes->titles().contains(QStringLiteral("Order requisition done")));
        // The file the user is told to note down holds the batch.
        QString told;
        for (const Platform::RecordedBox &b : boxes->boxes)
            if (b.title == QLatin1String("Order File"))
                told = b.text;
        const QString prefix = QStringLiteral("The encrypted order file is ");
        const QString suffix = QStringLiteral(" Please note it down");
        // Both ends are checked first because the next step cuts the path out by their lengths, 28
        // and 20 characters: from a text of 60, the 12 characters starting at position 28.
        QVERIFY2(told.startsWith(prefix) && told.endsWith(suffix), qPrintable(told));
        // QFileInfo gives a size of 0 for a file that does not exist, so this covers both a
        // missing file and an empty one.
        QVERIFY(QFileInfo(told.mid(prefix.size(), told.size() - prefix.size() - suffix.size())).size() > 0);
    }

    // The authorisation list as a reader walks it: headings first, then the
    // cells row by row (where the list's focus events point), and the ticks a
    // reader toggles are the ones the window acts on.
    void authorisationListTicks_data()
    {
        QTest::addColumn<QList<int>>("toggled"); // rows, in the order toggled
        QTest::addColumn<QList<int>>("ticked");
        QTest::newRow("one row") << QList<int>{1} << QList<int>{1};
        QTest::newRow("toggled twice is unticked") << QList<int>{1, 1} << QList<int>{};
        // The ticked rows are read from the top down, so toggling 2 and then 0 is expected back as
        // 0, 2.
        QTest::newRow("first and last") << QList<int>{2, 0} << QList<int>{0, 2};
    }
    void authorisationListTicks()
    {
        QFETCH(QList<int>, toggled);
        QFETCH(QList<int>, ticked);
        // Set up before the insert, so the orders are deleted however the test ends. The next data
        // row inserts the same identifiers again and expects exactly three.
        const auto tidy = qScopeGuard([this] { env->exec(QStringLiteral("DELETE FROM cachedorders WHERE OrderID LIKE 'TK-%'")); });
        // seq_1_to_3 is MariaDB's built-in sequence table and yields 1, 2 and 3. For 2 the order
        // is TK-2, for client 0000000002, with cheques 000200 to 000249, which makes the 50 leaves
        // stated.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderTrace, SortCode, AuthorisedBy, OrderID, AccountType, CurrencyName, "
            "OrderDate, NoofBooks, NoOfLeaves, BookSize, StartingChequeNo, EndChequeNo, ClientName, ClientNo, "
            "AlternateClientNo) SELECT '3', '10001', '', CONCAT('TK-', seq), 'Current', 'ZMW', '2026-12-01', '1', "
            "'50', 'Medium', LPAD(seq * 100, 6, '0'), LPAD(seq * 100 + 49, 6, '0'), CONCAT('Client ', seq), "
            "LPAD(seq, 10, '0'), '' FROM seq_1_to_3")));
        QWidget *window = nullptr;
        for (QWidget *w : open(QStringLiteral("mnuOrderControlsAuthorize")))
            if (w->objectName() == QLatin1String("frmAuthorizeOrder"))
                window = w;
        QVERIFY(window);
        QVERIFY(typeInto(findNamed(of(window), QAccessible::ComboBox, QStringLiteral("Branch")), QStringLiteral("All")));
        // Narrows the list to the orders inserted above, so that others in the table cannot change
        // the row count.
        QVERIFY(typeInto(findNamed(of(window), QAccessible::EditableText, QStringLiteral("Search String")),
                         QStringLiteral("TK-")));
        QVERIFY(press(findNamed(of(window), QAccessible::Button, QStringLiteral("List"))));
        QAccessibleInterface *list = findList(of(window), QStringLiteral("Authorize Order"));
        QVERIFY(list && list->tableInterface());
        QAccessibleTableInterface *table = list->tableInterface();
        QTRY_COMPARE(table->rowCount(), 3);
        const int columns = table->columnCount();
        QVERIFY(columns > 1);
        // One row of headings and three of orders, all as direct children of the list: with 8
        // columns that would be 32.
        QCOMPARE(list->childCount(), columns * 4);
        const int idColumn = columnOf(table, QStringLiteral("Order ID"));
        QVERIFY(idColumn >= 0);
        for (int c = 0; c < columns; ++c) {
            QCOMPARE(list->child(c)->role(), QAccessible::ColumnHeader);
            QCOMPARE(list->child(c)->text(QAccessible::Name), table->columnDescription(c));
        }
        for (int r = 0; r < 3; ++r) {
            // The expected rows of the data function are positions, so the order of the list
            // matters: TK-1 has to be row 0.
            QCOMPARE(table->cellAt(r, idColumn)->text(QAccessible::Name), QStringLiteral("TK-%1").arg(r + 1));
            for (int c = 0; c < columns; ++c) {
                QAccessibleInterface *cell = table->cellAt(r, c);
                // The headings take the first places, which shifts each order down by one row:
                // with 8 columns, row 1 and column 2 is child 18. The pointers are compared, so
                // both ways of reaching a cell must give the same object.
                QCOMPARE(list->child((r + 1) * columns + c), cell);
                QCOMPARE(list->indexOfChild(cell), (r + 1) * columns + c);
                QCOMPARE(cell->parent(), list);
                QCOMPARE(cell->tableCellInterface()->rowIndex(), r);
                QCOMPARE(cell->tableCellInterface()->columnIndex(), c);
                // value(0) gives null for an empty list of headings, which fails the comparison
                // instead of reading past the end.
                QCOMPARE(cell->tableCellInterface()->columnHeaderCells().value(0), list->child(c));
            }
        }

        for (int row : toggled)
            table->cellAt(row, 0)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QList<int> seen;
        for (int r = 0; r < 3; ++r)
            if (table->cellAt(r, 0)->state().checked)
                seen << r;
        QCOMPARE(seen, ticked);
        // What the window acts on.
        QCOMPARE(static_cast<frmAuthorizeOrder *>(window)->listModel()->checkedRows(), ticked);
    }
};

QTEST_MAIN(tst_accessibility)
#include "tst_accessibility.moc"
