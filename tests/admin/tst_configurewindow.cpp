// The settings window: what it shows on a settings file without its keys, the
// keys each button writes, the colour dialog, the wizard button, a settings
// file that stays readable by its owner only, and Enter that presses the button
// of the tab in front, never one that writes another tab's keys.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "admin/frmConfigureWindow.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "core/Settings.h"
#include "platform/RecordingDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QtTest>

using namespace LoginFixture;

// Each test builds a new frmConfigureWindow over configs.ini, fills controls by object name with
// type(), runs a button's slot or sends a key, then reads the file back through presentKeys(),
// GenModule::ReadIni() or ownerOnly(). What the window says in message boxes is read from boxes.
// env lives for the whole run, while the settings file and the recorder are renewed around every
// test by init() and cleanup().
class tst_configurewindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Owned by hand: init() creates it and cleanup() deletes it. No test hands it to a window, so
    // its mere existence is what makes the window's messages land in it, and it has to be there
    // before a button is pressed.
    Platform::RecordingDialogService *boxes = nullptr;

    // Reads a control back as text whatever its kind, so one column of a data table can name line
    // edits, combo boxes and check boxes. A check box comes back as "ticked" or "not ticked", the
    // same words type() takes.
    static QString shown(QWidget *w, const QString &name)
    {
        if (auto *e = w->findChild<QLineEdit *>(name))
            return e->text();
        if (auto *c = w->findChild<QComboBox *>(name))
            return c->currentText();
        if (auto *c = w->findChild<QCheckBox *>(name))
            return c->isChecked() ? QStringLiteral("ticked") : QStringLiteral("not ticked");
        // A misspelt object name ends the whole test program here instead of failing a single row,
        // which is why no return follows.
        qFatal("no control %s", qPrintable(name));
    }
    // The counterpart of shown(). setCurrentText() puts free text into an editable combo box, but
    // on a fixed list it only picks an entry that is already there and otherwise changes nothing.
    // For a check box, every value other than "ticked" clears the tick.
    static void type(QWidget *w, const QString &name, const QString &value)
    {
        if (auto *e = w->findChild<QLineEdit *>(name))
            e->setText(value);
        else if (auto *c = w->findChild<QComboBox *>(name))
            c->setCurrentText(value);
        else if (auto *c = w->findChild<QCheckBox *>(name))
            c->setChecked(value == QLatin1String("ticked"));
        else
            qFatal("no control %s", qPrintable(name));
    }
    // Key names in file order with duplicates kept, so that one comparison shows a missing key, an
    // extra key and a changed order alike. A file that is not there gives an empty list, which the
    // tests read as "nothing was written".
    static QStringList presentKeys()
    {
        QFile f(QStringLiteral("configs.ini"));
        QStringList keys;
        if (!f.open(QIODevice::ReadOnly))
            return keys;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                keys << QString::fromLatin1(line.left(eq));
        }
        return keys;
    }
    // True when the owner may read or write and neither the group nor others may do either.
    // rw------- passes and rw-r--r-- fails on its two extra read bits. A missing file has no
    // permission bits at all and fails too.
    static bool ownerOnly()
    {
        const auto p = QFile::permissions(QStringLiteral("configs.ini"));
        return (p & (QFileDevice::ReadOwner | QFileDevice::WriteOwner))
               && !(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                         | QFileDevice::WriteOther));
    }

private slots:
    void initTestCase()
    {
        // Built once, ahead of the first init(), and shared by every test, so a test that needs
        // certain rows in the database, such as newClientChoicesFromTheRegisters(), has to empty
        // and fill those tables itself.
        env = std::make_unique<TestEnv>(QStringLiteral("configwin"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        // Removed before the test as well as after it, so a file left by a run that was broken off
        // cannot supply keys to tests that count on an absent file.
        QFile::remove(QStringLiteral("configs.ini"));
        boxes = new Platform::RecordingDialogService;
    }
    void cleanup()
    {
        // The windows go first and the recorder second, so that no window outlives the object that
        // takes its messages.
        disposeWindows();
        delete boxes;
        boxes = nullptr;
        QFile::remove(QStringLiteral("configs.ini"));
        // Every test hands env on with the administrator's account in use, whatever the test
        // itself did with it.
        env->useAdminAccount();
    }
    // Comes after the last cleanup(), which still needs env for useAdminAccount().
    void cleanupTestCase() { env.reset(); }

    // Each row names one control and what it shows while configs.ini does not exist. The mailbox
    // rows take the expected text from the window's own static functions, so they check which
    // default lands in which field and not the wording of an address: the copy field gets the
    // order mailbox as well, the blind copy the backup one.
    void defaultsOnAnEmptyFile_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::newRow("server") << "txtDatabaseIP" << "127.0.0.1";
        QTest::newRow("data source") << "txtDSN" << "tarvo_client";
        QTest::newRow("series") << "cboSeries" << "Individual";
        QTest::newRow("bank") << "txtBankName" << "";
        QTest::newRow("initials") << "txtBankInitials" << "";
        QTest::newRow("sort code") << "txtSortCode" << "";
        QTest::newRow("account size") << "txtAccountNumberSize" << "10";
        QTest::newRow("append zeros") << "chkAppendZeros" << "ticked";
        QTest::newRow("this branch only") << "chkSendForThisBranchOnly" << "ticked";
        QTest::newRow("watched folder") << "chkAutomateOrders" << "ticked";
        QTest::newRow("order mailbox") << "txtPelqEmail" << frmConfigureWindow::defaultOrderMailbox();
        QTest::newRow("copy") << "txtCCFields" << frmConfigureWindow::defaultOrderMailbox();
        QTest::newRow("blind copy") << "txtBCCFields" << frmConfigureWindow::defaultBackupMailbox();
        QTest::newRow("help shown") << "cboShowAss" << "Yes";
        QTest::newRow("help corner") << "cboPosition" << "Bottom Left";
        QTest::newRow("alerts") << "cboAlert" << "No";
    }
    void defaultsOnAnEmptyFile()
    {
        QFETCH(QString, control);
        QFETCH(QString, value);
        // Created without a parent and not deleted in the test, here and below: the windows are
        // left to disposeWindows() in cleanup().
        auto *w = new frmConfigureWindow;
        QCOMPARE(shown(w, control), value);
        // init() removed the file, so its absence now shows that building the window reads the
        // settings without storing the defaults it displays.
        QVERIFY(!QFile::exists(QStringLiteral("configs.ini")));
    }

    // The texts the window is built with. kind: "label" (the form label beside
    // the named control), "text" (a button's or check box's own), "tip", "tab"
    // (by index), "frame" and "note" (a frame title or label anywhere).
    void staticCaptions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("text");
        // Compared letter for letter, with the & that marks the shortcut letter: "O&K" answers to
        // Alt+K. The middle entry is an object name, a tab index written as digits, or empty where
        // the text itself is searched for.
        const char *const rows[][3] = {
            {"tab", "0", "&Database settings"},
            {"tab", "1", "He&lp and Assistance"},
            {"tab", "2", "Branch details"},
            {"tab", "3", "Other Details"},
            {"frame", "", "Database Configurations"},
            {"frame", "", "Pelquin assistant"},
            {"frame", "", "Bank and Branch"},
            {"frame", "", "Series and ordering"},
            {"note", "", "Choose how order series is calculated."},
            {"label", "txtDatabaseIP", "Database IP Number"},
            {"label", "txtDSN", "File DSN Name"},
            {"label", "cboShowAss", "Show help assistant?"},
            {"label", "cboPosition", "Postion"},
            {"label", "cboAlert", "Show alert window"},
            {"label", "txtBankName", "Bank Name"},
            {"label", "txtBankInitials", "Bank Initials"},
            {"label", "txtSortCode", "Sort Code"},
            {"label", "txtAccountNumberSize", "Account Number Size"},
            {"label", "txtPelqEmail", "Pelq Email"},
            {"label", "txtCCFields", "CC Fields"},
            {"label", "txtBCCFields", "BCC Fields"},
            {"text", "chkAppendZeros", "Append Zeros '0' s"},
            {"text", "chkSendForThisBranchOnly", "Send Orders In This Branch Only"},
            {"text", "chkAutomateOrders", "Automate Orders Receiving Without Series"},
            {"text", "cmdAcceptDB", "&Accept"},
            {"text", "cmdAccept", "&Accept"},
            {"text", "cmdAcceptBank", "&Accept"},
            {"text", "cmdSeriesAccept", "Accept"},
            {"text", "cmdUseWizard", "Use Wizard"},
            {"text", "cmdColor", "+"},
            {"text", "cmdOk", "O&K"},
            {"tip", "txtDatabaseIP", "Enter the IP number of the computer the database is residing"},
            {"tip", "cboShowAss", "Do you wish to show the help assistant?"},
            {"tip", "cboPosition", "This will display the office assistant at this position in the MDI"},
        };
        // All three entries go into the row name because the frame rows share an empty object
        // name; without the text they could not be told apart in a test report.
        for (const auto &r : rows)
            QTest::addRow("%s %s %s", r[0], r[1], r[2])
                << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]) << QString::fromLatin1(r[2]);
    }
    void staticCaptions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, object);
        QFETCH(QString, text);
        auto *w = new frmConfigureWindow;
        // Stays empty until something matches, so a missing frame or label fails the last
        // comparison with an empty string against the wanted text.
        QString shown;
        if (kind == QLatin1String("tab")) {
            shown = w->findChild<QTabWidget *>(QStringLiteral("stbWindowConfiguration"))->tabText(object.toInt());
        } else if (kind == QLatin1String("frame")) {
            for (const QGroupBox *f : w->findChildren<QGroupBox *>())
                if (f->title() == text)
                    shown = text;
        } else if (kind == QLatin1String("note")) {
            for (const QLabel *l : w->findChildren<QLabel *>())
                if (l->text() == text)
                    shown = text;
        } else {
            QWidget *target = w->findChild<QWidget *>(object);
            QVERIFY2(target, qPrintable(object));
            // The text property is read through the meta-object, which serves push buttons and
            // check boxes alike. A form label is reached from its control: each form layout is
            // asked for the label beside it, and a form that does not hold the control answers
            // null, which qobject_cast passes on to the if.
            if (kind == QLatin1String("tip"))
                shown = target->toolTip();
            else if (kind == QLatin1String("text"))
                shown = target->property("text").toString();
            else
                for (QFormLayout *form : w->findChildren<QFormLayout *>())
                    if (auto *label = qobject_cast<QLabel *>(form->labelForField(target)))
                        shown = label->text();
        }
        QCOMPARE(shown, text);
    }

    // The keys go into the file before the window is built. The first three values differ from the
    // defaults of their controls (0 against ticked, Yes against No, Top Right against Bottom
    // Left), so a window that ignored the file would fail on them.
    void shownAsStored()
    {
        env->setSetting(QStringLiteral("Automate Orders Receiving Without Series"), QStringLiteral("0"));
        env->setSetting(QStringLiteral("Alert"), QStringLiteral("Yes"));
        env->setSetting(QStringLiteral("HelpPosition"), QStringLiteral("Top Right"));
        env->setSetting(QStringLiteral("PelqEmail"), QStringLiteral("orders@printer.example"));
        auto *w = new frmConfigureWindow;
        QCOMPARE(shown(w, QStringLiteral("chkAutomateOrders")), QStringLiteral("not ticked"));
        QCOMPARE(shown(w, QStringLiteral("cboAlert")), QStringLiteral("Yes"));
        QCOMPARE(shown(w, QStringLiteral("cboPosition")), QStringLiteral("Top Right"));
        QCOMPARE(shown(w, QStringLiteral("txtPelqEmail")), QStringLiteral("orders@printer.example"));
    }

    // OK is pressed on a window nobody typed in and without a settings file, so the defaults on
    // show are what gets stored; a tick is stored as "1". The fallback "absent" tells a key that
    // is missing from one that is stored empty.
    void okWritesTheShownValues()
    {
        auto *w = new frmConfigureWindow;
        QPointer<frmConfigureWindow> open = w;
        w->cmdOk_Click();
        for (const char *key : {"AppendZeros", "Send For This Branch Only", "Automate Orders Receiving Without Series"})
            QCOMPARE(GenModule::ReadIni(QLatin1String(key), QStringLiteral("absent")), QStringLiteral("1"));
        QCOMPARE(GenModule::ReadIni(QStringLiteral("AccountSize")), QStringLiteral("10"));
        QCOMPARE(GenModule::ReadIni(QStringLiteral("PelqEmail")), frmConfigureWindow::defaultOrderMailbox());
        QVERIFY(ownerOnly());
        // A deletion queued with deleteLater() waits for the event loop, which does not turn
        // inside a test. Sending the DeferredDelete events by hand carries it out, and the
        // QPointer then reads null if the window is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!open); // OK closes the window
    }

    // The new clients of the import without series: chosen from the bank's
    // account types and currencies and the book sizes, today's values shown
    // when nothing is set; OK writes the choice.
    void newClientChoicesFromTheRegisters()
    {
        env->useAdminAccount();
        // The rows put in below hold neither CURRENT nor KENYA SHILLINGS, so when both turn up in
        // the lists they come from the window's defaults and not from the tables.
        env->truncate({QStringLiteral("accounttypes"), QStringLiteral("currencies")});
        QVERIFY(env->exec("INSERT INTO accounttypes (AccountType, AccountTypeAlias, AccountTypeIdentifier) VALUES "
                          "('SAVINGS', 'SB', 1), ('LOAN', '', 2)"));
        QVERIFY(env->exec("INSERT INTO currencies (CurrencyName) VALUES ('KWACHA'), ('US DOLLAR')"));
        GenModule::resetSharedConnection();
        const auto items = [](QComboBox *c) {
            QStringList list;
            for (int i = 0; i < c->count(); ++i)
                list << c->itemText(i);
            return list;
        };
        auto *w = new frmConfigureWindow;
        auto *type = w->findChild<QComboBox *>(QStringLiteral("cboImportAccountType"));
        auto *currency = w->findChild<QComboBox *>(QStringLiteral("cboImportCurrency"));
        auto *size = w->findChild<QComboBox *>(QStringLiteral("cboImportBookSize"));
        QVERIFY(type && currency && size);
        // A shown value the register lacks stands ahead of the register's own entries: CURRENT
        // first, then LOAN and SAVINGS, which were inserted the other way round.
        QCOMPARE(items(type), (QStringList{"CURRENT", "LOAN", "SAVINGS"}));
        QCOMPARE(type->currentText(), QStringLiteral("CURRENT"));
        QCOMPARE(items(currency), (QStringList{"KENYA SHILLINGS", "KWACHA", "US DOLLAR"}));
        QCOMPARE(currency->currentText(), QStringLiteral("KENYA SHILLINGS"));
        QCOMPARE(items(size), (QStringList{"Very Small", "Small", "Medium", "Large"}));
        QCOMPARE(size->currentText(), QStringLiteral("Large"));
        // A fixed list, so only offered entries can be chosen. The setCurrentText() calls on the
        // account type below work because SAVINGS is one of them.
        QVERIFY(!type->isEditable());

        type->setCurrentText(QStringLiteral("SAVINGS"));
        currency->setCurrentText(QStringLiteral("US DOLLAR"));
        size->setCurrentText(QStringLiteral("Medium"));
        w->cmdOk_Click();
        QCOMPARE(GenModule::ReadIni(QStringLiteral("ImportAccountType")), QStringLiteral("SAVINGS"));
        QCOMPARE(GenModule::ReadIni(QStringLiteral("ImportCurrency")), QStringLiteral("US DOLLAR"));
        QCOMPARE(GenModule::ReadIni(QStringLiteral("ImportBookSize")), QStringLiteral("Medium"));

        // Opened again, the stored choice is shown, the register's order kept.
        auto *again = new frmConfigureWindow;
        auto *typeAgain = again->findChild<QComboBox *>(QStringLiteral("cboImportAccountType"));
        // SAVINGS is now the stored value and is in the register already, so nothing is added in
        // front and the list has two entries instead of three. CURRENT is offered only while it is
        // the value to show.
        QCOMPARE(items(typeAgain), (QStringList{"LOAN", "SAVINGS"}));
        QCOMPARE(typeAgain->currentText(), QStringLiteral("SAVINGS"));
        GenModule::resetSharedConnection();
    }

    // Controls and values run side by side, and so do keys and stored, but the two pairs may
    // differ in length because a button also writes what nobody typed. The "help" row fills three
    // boxes and expects four keys, HelpColor with its untouched value; "other details" fills eight
    // and expects ten, account type and currency with their defaults.
    void acceptButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QStringList>("values"); // typed, with blanks around where they are trimmed
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("stored");

        QTest::newRow("database") << "cmdAcceptDB"
                                  << QStringList{"txtDatabaseIP", "txtDSN"}
                                  << QStringList{" 10.1.2.3 ", " pelquin_client "}
                                  << QStringList{"DBipNum", "fileDSN"}
                                  << QStringList{"10.1.2.3", "pelquin_client"};
        QTest::newRow("help") << "cmdAccept" << QStringList{"cboShowAss", "cboPosition", "cboAlert"}
                              << QStringList{"No", "Top Left", "Yes"}
                              << QStringList{"ShowHelp", "HelpPosition", "HelpColor", "Alert"}
                              << QStringList{"No", "Top Left", "-2147483624", "Yes"};
        QTest::newRow("bank") << "cmdAcceptBank" << QStringList{"txtBankInitials", "txtSortCode", "txtBankName"}
                              << QStringList{" EB ", "10001", "Example Bank "}
                              << QStringList{"bankInitials", "sortCode", "bankName"}
                              << QStringList{"EB", "10001", "Example Bank"};
        // This row needs a combo box that takes free text: on a fixed list the padded text would
        // match no entry and the value shown before would be stored. The blanks are gone from the
        // file.
        QTest::newRow("series") << "cmdSeriesAccept" << QStringList{"cboSeries"} << QStringList{" Running "}
                                << QStringList{"SeriesType"} << QStringList{"Running"};
        // An emptied field is still written: BCCFields must be in the file with an empty value,
        // not left out. Cleared ticks are stored as "0".
        QTest::newRow("other details")
            << "cmdOk"
            << QStringList{"txtPelqEmail", "txtCCFields", "txtBCCFields", "txtAccountNumberSize", "chkAppendZeros",
                           "chkSendForThisBranchOnly", "chkAutomateOrders", "cboImportBookSize"}
            << QStringList{" a@x.example ", "b@x.example", "", "12", "not ticked", "ticked", "not ticked", "Small"}
            << QStringList{"PelqEmail", "CCFields", "BCCFields", "AccountSize", "AppendZeros",
                           "Send For This Branch Only", "Automate Orders Receiving Without Series",
                           "ImportAccountType", "ImportCurrency", "ImportBookSize"}
            << QStringList{"a@x.example", "b@x.example", "", "12", "0", "1", "0", "CURRENT", "KENYA SHILLINGS", "Small"};
    }
    void acceptButtons()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, controls);
        QFETCH(QStringList, values);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, stored);
        auto *w = new frmConfigureWindow;
        for (int i = 0; i < controls.size(); ++i)
            type(w, controls[i], values[i]);
        // The slot is called by its name, cmdAcceptDB becoming cmdAcceptDB_Click. invokeMethod()
        // returns false when the window has no such slot, so a renamed one fails the row.
        QVERIFY(QMetaObject::invokeMethod(w, qPrintable(button + QStringLiteral("_Click"))));
        QCOMPARE(presentKeys(), keys); // those keys, in this order, and no others
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(GenModule::ReadIni(keys[i], QStringLiteral("absent")), stored[i]);
        QVERIFY(ownerOnly());
        // A save that works is silent; the window speaks up only about a refused value.
        QVERIFY(boxes->boxes.isEmpty());
    }

    // In the "bank name" row the text after the break, sortCode=99999, has the form of a line for
    // a key the same button writes. A lone carriage return counts as a break as much as a line
    // feed does. The Cyrillic rows hold no break and lead to the other message. The label column
    // is the control's name as the message words it.
    void unkeepableValueIsRefusedAndSaid_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("data source") << "cmdAcceptDB" << "txtDSN" << "pq\r\nDBName=chosen" << "File DSN Name";
        QTest::newRow("help corner") << "cmdAccept" << "cboPosition" << "Top\nLeft" << "Position";
        QTest::newRow("bank name") << "cmdAcceptBank" << "txtBankName" << "Example\nsortCode=99999" << "Bank Name";
        QTest::newRow("sort code") << "cmdAcceptBank" << "txtSortCode" << "10001\r99999" << "Sort Code";
        QTest::newRow("series") << "cmdSeriesAccept" << "cboSeries" << "Running\r\nAlert=Yes" << "Series";
        QTest::newRow("order mailbox") << "cmdOk" << "txtPelqEmail" << "a@x.example\nCCFields=b@x.example"
                                       << "Pelq Email";
        QTest::newRow("Cyrillic bank name") << "cmdAcceptBank" << "txtBankName" << "Банк" << "Bank Name";
        QTest::newRow("Cyrillic data source") << "cmdAcceptDB" << "txtDSN" << "источник" << "File DSN Name";
    }
    void unkeepableValueIsRefusedAndSaid()
    {
        // Written as typed, the text after a line break became a key of its own, and
        // a character the file lacks came back as "?".
        QFETCH(QString, button);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, label);
        // With one known key stored beforehand, the comparison at the end is made against real
        // content and not against an absent file.
        env->setSetting(QStringLiteral("bankName"), QStringLiteral("Example Bank"));
        QFile f(QStringLiteral("configs.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        auto *w = new frmConfigureWindow;
        QPointer<frmConfigureWindow> open = w;
        type(w, control, value);
        QVERIFY(QMetaObject::invokeMethod(w, qPrintable(button + QStringLiteral("_Click"))));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Settings not saved")});
        QCOMPARE(boxes->lastStyle(), 48);
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
            QCOMPARE(boxes->lastText(), QStringLiteral("The ") + label
                                            + QStringLiteral(" holds a line break, which the settings file configs.ini "
                                                             "cannot keep. Nothing was saved; please type it on one line."));
        else
            QCOMPARE(boxes->lastText(), QStringLiteral("The ") + label
                                            + QStringLiteral(" holds characters that the settings file configs.ini "
                                                             "cannot keep. Nothing was saved; please type it with "
                                                             "Western European letters, digits and signs only."));
        // Opened anew to read what is on disk now. cmdAcceptBank writes bankInitials and sortCode
        // ahead of bankName, so with a bad bank name the bytes can only stay the same if all of
        // the button's values are checked before the first is written.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before); // none of the button's keys, not only the refused one
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(open); // the window stays open to mend the value
    }

    // The file starts as rw-r--r--. One save of two other keys has to take the read right from the
    // group and from others, and keep the key that was there.
    void aFileMadeByHandIsClosedToOthers()
    {
        env->setSetting(QStringLiteral("bankName"), QStringLiteral("Example Bank"));
        QVERIFY(QFile::setPermissions(QStringLiteral("configs.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                          | QFileDevice::ReadGroup
                                                                          | QFileDevice::ReadOther));
        auto *w = new frmConfigureWindow;
        w->cmdAcceptDB_Click(); // writes the database password
        QVERIFY(ownerOnly());
        QCOMPARE(GenModule::ReadIni(QStringLiteral("bankName")), QStringLiteral("Example Bank"));
    }

    void colourDialog()
    {
        auto *w = new frmConfigureWindow;
        // Used up in order: a colour for the first press, no colour, as from a cancelled dialog,
        // for the second.
        boxes->colorAnswers = {QColor(0x12, 0x34, 0x56), std::nullopt};
        w->cmdColor_Click();
        // 0x12 + 0x34 * 256 + 0x56 * 65536 = 18 + 13312 + 5636096 = 5649426.
        QCOMPARE(w->helpColourText(), QStringLiteral("5649426")); // red in the lowest byte
        w->cmdColor_Click();                                        // cancelled
        QCOMPARE(w->helpColourText(), QStringLiteral("5649426"));
        w->cmdAccept_Click();
        QCOMPARE(GenModule::ReadIni(QStringLiteral("HelpColor")), QStringLiteral("5649426"));
    }

    void enterPressesTheTabsButton_data()
    {
        QTest::addColumn<QString>("field");  // where the focus is put, on its own tab
        QTest::addColumn<int>("front");      // the tab in front when Enter is pressed
        QTest::addColumn<QStringList>("keys"); // what Enter writes
        QTest::addColumn<bool>("closes");
        const QStringList database{"DBipNum", "fileDSN"};
        const QStringList ok{"PelqEmail", "CCFields", "BCCFields", "AccountSize", "AppendZeros",
                             "Send For This Branch Only", "Automate Orders Receiving Without Series",
                             "ImportAccountType", "ImportCurrency", "ImportBookSize"};
        QTest::newRow("database tab") << "txtDSN" << 0 << database << false;
        QTest::newRow("help tab") << "cboPosition" << 1 << QStringList{"ShowHelp", "HelpPosition", "HelpColor", "Alert"}
                                  << false;
        QTest::newRow("branch tab, bank") << "txtBankName" << 2 << QStringList{"bankInitials", "sortCode", "bankName"}
                                          << false;
        QTest::newRow("branch tab, series") << "cboSeries" << 2 << QStringList{"SeriesType"} << false;
        // O&K writes these with the other details tab's mailboxes: Enter leaves them.
        QTest::newRow("branch tab, account size") << "txtAccountNumberSize" << 2 << QStringList{} << false;
        QTest::newRow("branch tab, a switch") << "chkAutomateOrders" << 2 << QStringList{} << false;
        QTest::newRow("other details tab") << "txtPelqEmail" << 3 << QStringList{} << false;
        // The focus was last on a field of the database tab, yet with the fourth tab in front
        // Enter must not store DBipNum and fileDSN.
        QTest::newRow("typed on the database tab, then another tab in front")
            << "txtDSN" << 3 << QStringList{} << false;
        // A button that has the focus is pressed itself, whichever tab is in front: the ten keys
        // of OK are written and the window closes.
        QTest::newRow("a button with the focus") << "cmdOk" << 0 << ok << true;
    }
    void enterPressesTheTabsButton()
    {
        QFETCH(QString, field);
        QFETCH(int, front);
        QFETCH(QStringList, keys);
        QFETCH(bool, closes);
        auto *w = new frmConfigureWindow;
        QPointer<frmConfigureWindow> open = w;
        w->show();
        auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("stbWindowConfiguration"));
        auto *target = w->findChild<QWidget *>(field);
        QVERIFY(target);
        // A field on a hidden tab cannot take the focus, so its own tab is brought forward first.
        // A control that lies on no tab matches none, and the loop leaves the tabs as they are.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(target))
                tabs->setCurrentIndex(i);
        target->setFocus();
        tabs->setCurrentIndex(front);
        // focusWidget() gives the window's own focused child even when the window is not the
        // active one on the desktop. With none, the key goes to the window itself.
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
        QCOMPARE(presentKeys(), keys);
        QVERIFY(boxes->boxes.isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(!open, closes);
    }

    // The wizard opens beside the settings window and not in its place, so both must be found by
    // name afterwards.
    void useWizardOpensTheWizard()
    {
        auto *w = new frmConfigureWindow;
        w->cmdUseWizard_Click();
        QVERIFY(ChildWindows::find(QStringLiteral("frmSystemConfigurator")));
        QVERIFY(ChildWindows::find(QStringLiteral("frmConfigureWindow")));
    }
};

// Supplies main() with an application object and runs the private slots in the order they are
// declared, each with the rows of its _data function. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_configurewindow)
#include "tst_configurewindow.moc"
