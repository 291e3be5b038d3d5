// The two account renumbering wizards: the renumbering file read line by line,
// the transfer file stored and applied, pairs applied in turn across loads, and a
// connection that breaks half-way.
#include "RecordsTestCase.h"
#include "core/GenConnectionClass.h"
#include "platform/System.h"
#include "records/AccountRenumbering.h"
#include "records/frmChangeAccountNumbers2.h"
#include "records/frmFixClientsLastChequeNo.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

// Drives the two wizard windows by filling child widgets found by object name and calling their
// click handlers, then compares the lists they show, the message boxes raised and the rows left in
// the database. Before each case init refills the tables with five clients in two branches, so a
// case relies on those numbers and not on an earlier case. A slot ending in _data supplies the
// rows for the slot of the same name without that ending. Input passes through writeFile, and
// renumber turns a finished or refused run into plain strings to compare. The stored branch and
// the midway observer outlive a window, so init resets both.
class tst_renumbering : public RecordsTestCase {
    Q_OBJECT

    QTemporaryDir files_;
    // Holds the settings written during the run. initTestCase points XDG_CONFIG_HOME below it, so
    // the settings of the user running the tests stay out of play.
    QTemporaryDir home_;
    // Counts on through the whole run and is not reset by init, so two files never share a name,
    // even when one case writes several.
    int fileCount_ = 0;

    // Returns the path of a new file holding exactly these bytes, or an empty string when it
    // cannot be opened or takes fewer bytes. The QFile is closed, and so flushed, when the method
    // returns, before a wizard opens the path.
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = files_.filePath(QStringLiteral("accounts%1.txt").arg(++fileCount_));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    // Each client as "number|former number|name", by branch and name.
    QStringList clientsOf(const QString &sortCode) const
    {
        // IFNULL turns a former number that was never set into an empty part, so an unmoved client
        // reads "111||Alpha". Sorting by name keeps a client at the same place in the list after
        // its number changes. The sort code is pasted into the statement, so pass plain codes
        // only.
        return rowsOf(QStringLiteral("SELECT ClientNo, IFNULL(OldClientNo, ''), ClientName FROM clientdetails "
                                     "WHERE SortCode = '%1' ORDER BY ClientName")
                          .arg(sortCode));
    }
    // Joins the first columns of the top-level items with bars, in the order shown. An empty cell
    // still gets its bar, so old number 111 with an empty new number reads "111|".
    static QStringList pairsIn(const QTreeWidget *list, int columns = 2)
    {
        QStringList pairs;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList texts;
            for (int c = 0; c < columns; ++c)
                texts << list->topLevelItem(i)->text(c);
            pairs << texts.join(QLatin1Char('|'));
        }
        return pairs;
    }
    static QStringList itemsIn(const QListWidget *list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }
    // Writes the setting that branchChosen checks through renumberingBranch. It outlasts the
    // window and the case, which is why init writes it again each time.
    static void setStoredBranch(const QString &sortCode)
    {
        Platform::SaveSetting(Platform::appTitle(), QStringLiteral("Settings"), QStringLiteral("sortCode"), sortCode);
    }

    // What the renumbering window showed after one press of Next. The texts are copies, so a Run
    // stays valid after its window is gone.
    struct Run {
        QStringList converted, unconverted;
        QStringList unconvertedWhy; // old|new|reason
        // Read from the caption of the Next button. Refused lines do not prevent it: a run that
        // changes no account can still be finished.
        bool finished = false;
    };
    // Runs the renumbering wizard over a file and leaves it open.
    Run renumber(frmChangeAccountNumbers2 &w, const QByteArray &text, const QString &delimiter = QStringLiteral("|"))
    {
        w.findChild<QLineEdit *>(QStringLiteral("txtInputFileName"))->setText(writeFile(text));
        w.findChild<QComboBox *>(QStringLiteral("cboDelimiter"))->setEditText(delimiter);
        // The handler is called directly and the lists are read straight after it, so the whole
        // run has to be done by the time it returns.
        w.cmdNext_Click();
        Run run;
        run.converted = pairsIn(w.findChild<QTreeWidget *>(QStringLiteral("lstConverted")));
        run.unconverted = pairsIn(w.findChild<QTreeWidget *>(QStringLiteral("lstNotConverted")));
        // The same list as the line before, read with its third column, which gives the reason for
        // the refusal.
        run.unconvertedWhy = pairsIn(w.findChild<QTreeWidget *>(QStringLiteral("lstNotConverted")), 3);
        run.finished = w.findChild<QPushButton *>(QStringLiteral("cmdNext"))->text() == QLatin1String("&Finish !!");
        return run;
    }
    // For cases that need only the outcome: the window lives just for this call. Use the other
    // overload when the window has to be pressed again or looked at afterwards.
    Run renumber(const QByteArray &text, const QString &delimiter = QStringLiteral("|"))
    {
        frmChangeAccountNumbers2 w;
        return renumber(w, text, delimiter);
    }

    // Branch 10002 as init leaves it. Echo has the number 111, as Alpha does in branch 10001, so a
    // renumbering that forgot the branch would show up here.
    const QStringList otherBranch{"555||Delta", "111||Echo"};
    // Branch 10001 as init leaves it, expected wherever a file must change nothing.
    const QStringList untouched{"111||Alpha", "333||Bravo", "777||Charlie"};

private slots:
    void initTestCase()
    {
        // The settings store of a home of our own.
        qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/.config")).toLocal8Bit());
        openEnv(QStringLiteral("renumbering"));
        REQUIRE_ENV(*env);
    }
    void init()
    {
        beginCase();
        setStoredBranch(QString());
        // An observer left over from another case would act in the middle of this one's run.
        AccountRenumbering::setMidwayObserver({});
        // Emptied before the inserts below, as rows from the previous case would otherwise clash
        // with or add to the five clients and their transfers.
        env->truncate({QStringLiteral("branches"), QStringLiteral("clientdetails"), QStringLiteral("accountstransfers")});
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Cairo Road'), "
                                         "('10002', 'Arcades')")));
        // OldClientNo is not given, so a former number seen later was written by the case itself.
        // The number 111 occurs in both branches on purpose.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, ClientName, SortCode) VALUES "
                                         "('111', 'Alpha', '10001'), ('333', 'Bravo', '10001'), "
                                         "('777', 'Charlie', '10001'), ('555', 'Delta', '10002'), "
                                         "('111', 'Echo', '10002')")));
    }
    void cleanup()
    {
        // Runs after a failed case too. The observer set in brokenConnectionHalfWayChangesNothing
        // holds this object and uses env, so it must not stay behind.
        AccountRenumbering::setMidwayObserver({});
        endCase();
    }
    void cleanupTestCase() { env.reset(); }

    void renumberingLines_data()
    {
        // Fields are counted from the first delimiter: in "|x|CA|y|111|211|" field 1 is x, field 2
        // the type CA, field 4 the old number 111 and field 5 the new number 211. The expected
        // clients are those of branch 10001; the other branch must stay the same in every row.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("converted");
        QTest::addColumn<QStringList>("unconverted");
        QTest::addColumn<QString>("boxText"); // a part of the one field box; empty: no box
        QTest::addColumn<QStringList>("clients");

        const QString bar = QStringLiteral("|");
        QTest::newRow("CA line") << QByteArray("|x|CA|y|111|211|\r\n") << bar << QStringList{"111|211"}
                                 << QStringList{} << "" << QStringList{"211|111|Alpha", "333||Bravo", "777||Charlie"};
        QTest::newRow("SB line, LF ends") << QByteArray("|x|SB|y|111|211|\n") << bar << QStringList{"111|211"}
                                          << QStringList{} << ""
                                          << QStringList{"211|111|Alpha", "333||Bravo", "777||Charlie"};
        // The type is compared with regard to case, so this line is passed over silently instead
        // of being listed as refused.
        QTest::newRow("lower-case ca is skipped")
            << QByteArray("|x|ca|y|111|211|\r\n") << bar << QStringList{} << QStringList{} << "" << untouched;
        QTest::newRow("other types are listed nowhere")
            << QByteArray("|x|XX|y|111|211|") << bar << QStringList{} << QStringList{} << "" << untouched;
        // 555 is Delta's number in branch 10002. The search keeps to the working branch 10001, so
        // the line is refused as if the number did not exist.
        QTest::newRow("number held only in another branch")
            << QByteArray("|x|CA|y|555|655|") << bar << QStringList{} << QStringList{"555|655"} << "" << untouched;
        QTest::newRow("unknown number")
            << QByteArray("|x|CA|y|999|911|") << bar << QStringList{} << QStringList{"999|911"} << "" << untouched;
        // The line closes after 111, which is field 4. The run raises a box, lists the line with
        // an empty new number and still finishes.
        QTest::newRow("four fields: field 5 cannot be read")
            << QByteArray("|x|CA|y|111|\r\n") << bar << QStringList{} << QStringList{"111|"}
            << "An error occured in processing field value\nLine 1 of the file" << untouched;
        // The bad line raises a box but appears in neither list, since no number could be read
        // from it. The next line is still carried out, so one bad line does not stop the file.
        QTest::newRow("a line without delimiters names no account")
            << QByteArray("no fields here\r\n|x|CA|y|111|211|\r\n") << bar << QStringList{"111|211"} << QStringList{}
            << "field 2 is not closed by the delimiter \"|\". No account of this line was changed."
            << QStringList{"211|111|Alpha", "333||Bravo", "777||Charlie"};
        // The second line ends with the file instead of a line break and must still be applied.
        QTest::newRow("last line without line end")
            << QByteArray("|x|CA|y|111|211|\r\n|x|CA|y|333|433|") << bar << QStringList{"111|211", "333|433"}
            << QStringList{} << "" << QStringList{"211|111|Alpha", "433|333|Bravo", "777||Charlie"};
        // 777 belongs to Charlie, who is not renumbered in this file, so Alpha keeps 111.
        QTest::newRow("new number held by a client that stays")
            << QByteArray("|x|CA|y|111|777|") << bar << QStringList{} << QStringList{"111|777"} << "" << untouched;
        // After the first line Alpha is 211, so the second line finds no 111 left in the branch.
        QTest::newRow("old number twice: the first line wins")
            << QByteArray("|x|CA|y|111|211|\n|x|CA|y|111|212|\n") << bar << QStringList{"111|211"}
            << QStringList{"111|212"} << "" << QStringList{"211|111|Alpha", "333||Bravo", "777||Charlie"};
        // After the first line Alpha holds 211, so Bravo cannot take it and stays 333.
        QTest::newRow("new number twice: the first line wins")
            << QByteArray("|x|CA|y|111|211|\n|x|CA|y|333|211|\n") << bar << QStringList{"111|211"}
            << QStringList{"333|211"} << "" << QStringList{"211|111|Alpha", "333||Bravo", "777||Charlie"};
        // The word TAB in the delimiter box stands for the tab character.
        QTest::newRow("TAB item") << QByteArray("\tx\tCA\ty\t111\t211\t") << "TAB" << QStringList{"111|211"}
                                  << QStringList{} << "" << QStringList{"211|111|Alpha", "333||Bravo", "777||Charlie"};
        // Blanks around a typed delimiter are dropped, so " ^ " splits at "^".
        QTest::newRow("typed delimiter with blanks") << QByteArray("^x^CA^y^111^211^") << " ^ " << QStringList{"111|211"}
                                                     << QStringList{} << ""
                                                     << QStringList{"211|111|Alpha", "333||Bravo", "777||Charlie"};
        // Field 5 is present here but empty, so the line is refused without a box. The four-field
        // row above, where the field is not there at all, does raise one.
        QTest::newRow("empty new number") << QByteArray("|x|CA|y|111||") << bar << QStringList{}
                                          << QStringList{"111|"} << "" << untouched;
        QTest::newRow("new number the same as the old")
            << QByteArray("|x|CA|y|111|111|") << bar << QStringList{} << QStringList{"111|111"} << "" << untouched;
        // 31 digits, one more than the 30 characters named in the transfer wizard's message. The
        // number must be refused whole, not cut to fit.
        const QByteArray tooLong(31, '9');
        QTest::newRow("new number longer than the column holds")
            << QByteArray("|x|CA|y|111|" + tooLong + "|") << bar << QStringList{}
            << QStringList{"111|" + QString::fromLatin1(tooLong)} << "" << untouched;
        // A single blank is nothing once blanks are dropped. The box appears, both lists stay
        // empty and the wizard still moves to its last step.
        QTest::newRow("no delimiter") << QByteArray("|x|CA|y|111|211|") << " " << QStringList{} << QStringList{}
                                      << "No field delimiter is given" << untouched;
    }
    void renumberingLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, converted);
        QFETCH(QStringList, unconverted);
        QFETCH(QString, boxText);
        QFETCH(QStringList, clients);

        const Run run = renumber(text, delimiter);
        // Holds for every row, also those with a box or with nothing converted.
        QVERIFY(run.finished);
        QCOMPARE(run.converted, converted);
        QCOMPARE(run.unconverted, unconverted);
        if (boxText.isEmpty()) {
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->lastText()));
        } else {
            // Exactly one box is expected, so a message repeated for the same line would fail
            // here.
            QCOMPARE(boxes->boxes.size(), 1);
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Error in field value"));
            QCOMPARE(boxes->lastStyle(), int(Platform::vbCritical));
            QVERIFY2(boxes->lastText().contains(boxText), qPrintable(boxes->lastText()));
        }
        QCOMPARE(clientsOf(QStringLiteral("10001")), clients);
        // Checked for every row, as a number such as 111 could be changed in the wrong branch
        // while the lists look right.
        QCOMPARE(clientsOf(QStringLiteral("10002")), otherBranch);
    }

    // Lines are applied one after another: a later line moves on the account an
    // earlier one moved, and a number still held when its line comes is refused.
    void linesAppliedInTurn_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("converted");
        QTest::addColumn<QStringList>("unconverted"); // old|new|reason
        QTest::addColumn<QStringList>("clients");
        // Alpha goes from 111 to 222, and the second line then finds it under 222 and moves it to
        // 232. The former number is the last one left, 222, not the 111 it began with.
        QTest::newRow("on from a free number")
            << QByteArray("|x|CA|y|111|222|\r\n|x|CA|y|222|232|\r\n") << QStringList{"111|222", "222|232"}
            << QStringList{} << QStringList{"232|222|Alpha", "333||Bravo", "777||Charlie"};
        // Bravo still holds 333 when the first line comes, so Alpha is refused. Bravo then leaves
        // for 444, but the refused line is not tried again and Alpha stays 111.
        QTest::newRow("onto a number that leaves later")
            << QByteArray("|x|CA|y|111|333|\r\n|x|CA|y|333|444|\r\n") << QStringList{"333|444"}
            << QStringList{"111|333|333 is held by another account"}
            << QStringList{"111||Alpha", "444|333|Bravo", "777||Charlie"};
        // The same two lines in the other order: Bravo frees 333 first, so both go through. The
        // order of lines in the file decides the outcome.
        QTest::newRow("onto a number that left before")
            << QByteArray("|x|CA|y|333|444|\r\n|x|CA|y|111|333|\r\n") << QStringList{"333|444", "111|333"}
            << QStringList{} << QStringList{"333|111|Alpha", "444|333|Bravo", "777||Charlie"};
        // Both numbers are taken when their lines come. A swap would need a free number in
        // between, as a line is not held back until a later one has run.
        QTest::newRow("a swap is refused both ways")
            << QByteArray("|x|CA|y|111|333|\r\n|x|CA|y|333|111|\r\n") << QStringList{}
            << QStringList{"111|333|333 is held by another account", "333|111|111 is held by another account"}
            << untouched;
        // Alpha ends on 111 again, yet both lines count as converted and the former number is now
        // 222.
        QTest::newRow("there and back")
            << QByteArray("|x|CA|y|111|222|\r\n|x|CA|y|222|111|\r\n") << QStringList{"111|222", "222|111"}
            << QStringList{} << QStringList{"111|222|Alpha", "333||Bravo", "777||Charlie"};
        QTest::newRow("old number twice")
            << QByteArray("|x|CA|y|111|211|\n|x|CA|y|111|212|\n") << QStringList{"111|211"}
            << QStringList{"111|212|no account 111 in branch 10001"}
            << QStringList{"211|111|Alpha", "333||Bravo", "777||Charlie"};
        QTest::newRow("unreadable number") << QByteArray("|x|CA|y|111|\r\n") << QStringList{}
                                           << QStringList{"111||field 5 cannot be read"} << untouched;
        QTest::newRow("new number the old one") << QByteArray("|x|CA|y|111|111|") << QStringList{}
                                                << QStringList{"111|111|the new number is the old one"} << untouched;
    }
    void linesAppliedInTurn()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, converted);
        QFETCH(QStringList, unconverted);
        QFETCH(QStringList, clients);

        const Run run = renumber(text);
        QVERIFY(run.finished);
        QCOMPARE(run.converted, converted);
        // Compares the three-part texts, so the reason is checked along with the two numbers.
        QCOMPARE(run.unconvertedWhy, unconverted);
        QCOMPARE(clientsOf(QStringLiteral("10001")), clients);
        QCOMPARE(clientsOf(QStringLiteral("10002")), otherBranch);
    }

    void branchChosen_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("renumbered");
        QTest::newRow("nothing stored: the working branch") << "" << "10001";
        QTest::newRow("stored branch") << "10002" << "10002";
        // The stored code is trimmed before use; otherwise " 10002 " would match no client.
        QTest::newRow("stored branch with blanks") << " 10002 " << "10002";
    }
    void branchChosen()
    {
        QFETCH(QString, stored);
        QFETCH(QString, renumbered);
        setStoredBranch(stored);
        QCOMPARE(frmChangeAccountNumbers2::renumberingBranch(), renumbered);
        // Both branches have an account 111, so the line converts whichever branch is chosen. The
        // two counts below tell which one it was: 211 must be in the chosen branch and 111 still
        // in the other.
        const Run run = renumber("|x|CA|y|111|211|");
        QCOMPARE(run.converted, QStringList{"111|211"});
        const QString other = renumbered == QLatin1String("10001") ? QStringLiteral("10002") : QStringLiteral("10001");
        QCOMPARE(env->count(QStringLiteral("clientdetails"), QStringLiteral("SortCode = ? AND ClientNo = '211'"),
                            {renumbered}),
                 1);
        QCOMPARE(env->count(QStringLiteral("clientdetails"), QStringLiteral("SortCode = ? AND ClientNo = '111'"), {other}),
                 1);
    }

    void wizardStepsAndQuestions()
    {
        // A QPointer turns null when its object is deleted, which lets the case check whether the
        // window has really closed.
        QPointer<frmChangeAccountNumbers2> w = new frmChangeAccountNumbers2;
        auto *next = w->findChild<QPushButton *>(QStringLiteral("cmdNext"));
        auto *path = w->findChild<QLineEdit *>(QStringLiteral("txtInputFileName"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Change Account Numbers"));
        QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("cboDelimiter"))->currentText(), QStringLiteral("|"));
        // The window is never shown, so isVisible would be false for all of its children.
        // isVisibleTo asks whether the group would show if the window did.
        QVERIFY(!w->findChild<QGroupBox *>(QStringLiteral("fraStep2"))->isVisibleTo(w));

        // The two refusals differ: this bare name ends in a critical box, the full path of a file
        // that does not exist in an informational one. Neither moves the wizard on.
        path->setText(QStringLiteral("a.txt"));
        w->cmdNext_Click();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Invalid Input File"));
        QCOMPARE(boxes->lastStyle(), int(Platform::vbCritical));
        path->setText(files_.filePath(QStringLiteral("missing.txt")));
        w->cmdNext_Click();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Invalid File"));
        QCOMPARE(boxes->lastStyle(), int(Platform::vbInformation));
        QCOMPARE(next->text(), QStringLiteral("&Next >>"));

        // Enter presses Next; Escape asks the Cancel question.
        path->setText(writeFile("|x|CA|y|111|211|"));
        boxes->clear();
        QTest::keyClick(path, Qt::Key_Return);
        QCOMPARE(next->text(), QStringLiteral("&Finish !!"));
        QVERIFY(w->findChild<QGroupBox *>(QStringLiteral("fraStep2"))->isVisibleTo(w));
        QVERIFY(!w->findChild<QGroupBox *>(QStringLiteral("fraStep1"))->isVisibleTo(w));
        boxes->answers = {Platform::vbNo};
        QTest::keyClick(w, Qt::Key_Escape);
        QCOMPARE(boxes->lastStyle(), 36);
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Wizard close confirmation"));
        // Deletion asked for with deleteLater waits for the event loop, which does not run here.
        // Delivering those events by hand makes sure that a window still alive afterwards was kept
        // by the answer No and not merely by the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(w);
        // Finish closes it.
        w->cmdNext_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);

        QPointer<frmChangeAccountNumbers2> cancelled = new frmChangeAccountNumbers2;
        boxes->answers = {Platform::vbYes};
        cancelled->cmdCancel_Click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!cancelled);
        // The one change comes from the first window's run. Pressing Finish does not apply the
        // file a second time, and the cancelled window adds nothing.
        QCOMPARE(clientsOf(QStringLiteral("10001")), (QStringList{"211|111|Alpha", "333||Bravo", "777||Charlie"}));
    }

    // The accounts of a file change together or not at all.
    void brokenConnectionHalfWayChangesNothing()
    {
        // The renumbering hands its own connection to the observer while the work is under way,
        // and the observer breaks it there.
        AccountRenumbering::setMidwayObserver([this](GenConnectionClass &c) { QVERIFY(env->killConnection(c)); });
        frmChangeAccountNumbers2 w;
        const Run run = renumber(w, "|x|CA|y|111|211|\r\n|x|CA|y|333|433|\r\n");
        QVERIFY(!run.finished);
        QCOMPARE(run.converted, QStringList{});
        // The title is looked for among all boxes, since the failure may raise more than one; the
        // last box has to carry the closing sentence.
        QVERIFY(boxes->titles().contains(QStringLiteral("Fatal error on data source")));
        QVERIFY2(boxes->lastText().endsWith(QStringLiteral("No account number was changed.")),
                 qPrintable(boxes->lastText()));
        // Read after the break: neither 111 nor 333 may have moved, even though the file names
        // both.
        QCOMPARE(clientsOf(QStringLiteral("10001")), untouched);

        // The same window runs the file once the connection is back.
        AccountRenumbering::setMidwayObserver({});
        // Path and delimiter are still in the window's fields, so pressing Next again repeats the
        // run. The observer has to be cleared first, or it would break this run as well.
        w.cmdNext_Click();
        QCOMPARE(clientsOf(QStringLiteral("10001")), (QStringList{"211|111|Alpha", "433|333|Bravo", "777||Charlie"}));
    }

    // The transfer wizard: the branch, the file stored, the apply step.
    void transferWizardOpens()
    {
        frmFixClientsLastChequeNo w;
        auto *branch = w.findChild<QComboBox *>(QStringLiteral("cboBranch"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Fix Clients Last Cheque No"));
        QCOMPARE(branch->itemText(0), QStringLiteral("10002\tArcades"));
        QCOMPARE(branch->itemText(1), QStringLiteral("10001\tCairo Road"));
        // The box starts with the bare code, while its list items hold code, tab and name.
        QCOMPARE(branch->currentText(), QStringLiteral("10001"));
        QCOMPARE(w.step(), 1);
        // Stays disabled until a file has been stored, which transferFile checks for good and
        // refused files.
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("cmdButtonStep1Next"))->isEnabled());

        auto *exempt = w.findChild<QComboBox *>(QStringLiteral("cboExempt"));
        branch->setCurrentIndex(0);
        // Choosing a branch cuts the text down to its code and fills the exemption box with that
        // branch's accounts, here 111 and 555.
        w.cboBranch_Click();
        QCOMPARE(branch->currentText(), QStringLiteral("10002"));
        QCOMPARE(exempt->count(), 2);
        QCOMPARE(exempt->itemText(0), QStringLiteral("111"));
        // Puts the full item text back after the handler cut it to the code, so that the branch
        // can be chosen a second time.
        branch->setCurrentIndex(0);
        w.cboBranch_Click();
        QCOMPARE(exempt->count(), 4); // added again, as each choice adds
        // Here the code is typed without the tab and name of a list item, and the handler answers
        // with a box.
        branch->setEditText(QStringLiteral("10001"));
        w.cboBranch_Click();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Branch encoding error"));

        auto *list = w.findChild<QListWidget *>(QStringLiteral("lstExempt"));
        exempt->setCurrentIndex(1);
        w.cboExempt_Click();
        QCOMPARE(itemsIn(list), QStringList{"555"});
        list->setCurrentRow(0);
        // A double click takes the current row out of the exemptions again.
        w.lstExempt_DblClick();
        QCOMPARE(list->count(), 0);
    }

    void transferFile_data()
    {
        // A line holds the old number, a tab and the new number. The expected pairs must be given
        // in ascending order of the old number, because the check reads the table in that order.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("stored"); // old|new
        QTest::addColumn<QString>("boxText");
        const QByteArray tooLong(31, '9');
        QTest::newRow("last record without line end")
            << QByteArray("111\t211\r\n333\t433") << QStringList{"111|211", "333|433"} << "";
        QTest::newRow("further fields ignored, blank lines skipped")
            << QByteArray("111\t211\tnote\r\n\r\n333\t433\r\n") << QStringList{"111|211", "333|433"} << "";
        QTest::newRow("LF line ends") << QByteArray("111\t211\n333\t433\n") << QStringList{"111|211", "333|433"} << "";
        QTest::newRow("a line with one number refuses the file")
            << QByteArray("111\t211\r\n333\r\n") << QStringList{}
            << "Line 2 of the file %1 cannot be read: it holds no TAB between the old and the new number.";
        QTest::newRow("an empty new number refuses the file")
            << QByteArray("111\t\r\n") << QStringList{} << "its new number is empty.";
        QTest::newRow("a number longer than the column refuses the file")
            << QByteArray("111\t" + tooLong + "\r\n") << QStringList{} << "longer than 30 characters";
    }
    void transferFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, stored);
        QFETCH(QString, boxText);
        frmFixClientsLastChequeNo w;
        const QString path = writeFile(text);
        // The blanks in front check that the path is trimmed before the file is opened.
        w.findChild<QLineEdit *>(QStringLiteral("txtFileName"))->setText(QStringLiteral("  ") + path);
        w.cmdProcessFile_Click();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QStringList expected;
        // A stored pair also carries the branch the window starts with, today's date and the
        // official clerk1, so "111|211" becomes "10001|111|211|", the date and "|clerk1".
        for (const QString &pair : stored)
            expected << QStringLiteral("10001|") + pair + QLatin1Char('|') + today + QStringLiteral("|clerk1");
        QCOMPARE(rowsOf(QStringLiteral("SELECT SortCode, OldAccountNo, NewAccountNo, DateOfTransfer, TransferOfficial "
                                       "FROM accountstransfers ORDER BY OldAccountNo")),
                 expected);
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("cmdButtonStep1Next"))->isEnabled(), boxText.isEmpty());
        if (boxText.isEmpty()) {
            QVERIFY(boxes->boxes.isEmpty());
        } else {
            QCOMPARE(boxes->lastTitle(), QStringLiteral("Error on processing file"));
            // QString::arg warns when the text has no place marker, so it is called only for the
            // row that has one.
            if (boxText.contains(QLatin1String("%1")))
                boxText = boxText.arg(path);
            QVERIFY2(boxes->lastText().contains(boxText), qPrintable(boxes->lastText()));
            QVERIFY(boxes->lastText().endsWith(QStringLiteral("Nothing of the file was stored.")));
        }
    }

    void refusedStoreIsReported()
    {
        // An account with the SELECT right alone can open the window and read, but the database
        // refuses the insert. This reaches the error path with a file that is itself in order.
        QVERIFY(env->useLimitedAccount(QStringLiteral("pq_renum_ro"), QStringLiteral("SELECT")));
        frmFixClientsLastChequeNo w;
        w.findChild<QLineEdit *>(QStringLiteral("txtFileName"))->setText(writeFile("111\t211\r\n"));
        w.cmdProcessFile_Click();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Error on processing file"));
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("cmdButtonStep1Next"))->isEnabled());
        QCOMPARE(env->count(QStringLiteral("accountstransfers")), 0);
    }

    // Every stored pair is applied at each run, one after another by old number,
    // and the clients' former numbers are left alone.
    void applyStepInTurnAcrossLoads()
    {
        // Gives Alpha a former number that the apply step could overwrite. The renumbering wizard
        // writes that column, this one must leave A0 in place.
        QVERIFY(env->exec(QStringLiteral("UPDATE clientdetails SET OldClientNo = 'A0' WHERE ClientName = 'Alpha'")));
        // Sets the bare code as the branch and does not call cboBranch_Click, which would answer a
        // bare code with a box and spoil the final check for none.
        const auto load = [this](frmFixClientsLastChequeNo &w, const QString &branch, const QByteArray &text) {
            w.findChild<QComboBox *>(QStringLiteral("cboBranch"))->setEditText(branch);
            w.findChild<QLineEdit *>(QStringLiteral("txtFileName"))->setText(writeFile(text));
            w.cmdProcessFile_Click();
        };
        // Returns the step reached, the old numbers moved, their new numbers and the refusals,
        // each list joined with commas so that one comparison covers all four.
        const auto apply = [this](frmFixClientsLastChequeNo &w) {
            w.cmdButtonStep2Next_Click();
            return QStringList{
                QStringLiteral("step %1").arg(w.step()),
                itemsIn(w.findChild<QListWidget *>(QStringLiteral("lstUpdatedClientAccounts"))).join(QLatin1Char(',')),
                itemsIn(w.findChild<QListWidget *>(QStringLiteral("lstNewClientAccounts"))).join(QLatin1Char(',')),
                itemsIn(w.findChild<QListWidget *>(QStringLiteral("lstUnmappedAccounts"))).join(QLatin1Char(','))};
        };
        {
            frmFixClientsLastChequeNo w;
            // By old number Bravo would take 777 before Charlie leaves it.
            load(w, QStringLiteral("10001"), "777\t778\r\n333\t777\r\n111\t222\r\n999\t998\r\n");
            load(w, QStringLiteral("10002"), "555\t655\r\n");
            // Traced by old number over both branches: 111 moves to 222, 333 is refused as Charlie
            // holds 777, 555 moves to 655, 777 moves to 778, and 999 is unknown. A refused pair
            // stays stored and is tried again at the next run.
            QCOMPARE(apply(w), (QStringList{"step 3", "111,555,777", "222,655,778",
                                            "333 to 777: 777 is held by another account,"
                                            "999 to 998: no account 999 in branch 10001"}));
        }
        QCOMPARE(clientsOf(QStringLiteral("10001")), (QStringList{"222|A0|Alpha", "333||Bravo", "778||Charlie"}));
        QCOMPARE(clientsOf(QStringLiteral("10002")), (QStringList{"655||Delta", "111||Echo"}));

        // A later load moves on what an earlier one moved.
        frmFixClientsLastChequeNo w;
        load(w, QStringLiteral("10001"), "222\t232\r\n");
        // The five old pairs run again with the new one. 111 is gone, 222 moves to 232, and 333
        // now gets 777, which Charlie left in the first run. 777 to 778 then meets Bravo, just
        // arrived on 777, and is refused because Charlie holds 778.
        QCOMPARE(apply(w), (QStringList{"step 3", "222,333", "232,777",
                                        "111 to 222: no account 111 in branch 10001,"
                                        "555 to 655: no account 555 in branch 10002,"
                                        "777 to 778: 778 is held by another account,"
                                        "999 to 998: no account 999 in branch 10001"}));
        QCOMPARE(clientsOf(QStringLiteral("10001")), (QStringList{"232|A0|Alpha", "777||Bravo", "778||Charlie"}));
        QCOMPARE(clientsOf(QStringLiteral("10002")), (QStringList{"655||Delta", "111||Echo"}));
        // Refused pairs are reported in the list alone and raise no box.
        QVERIFY(boxes->boxes.isEmpty());
    }

    void exemptedAccountsStay()
    {
        // The pairs are put straight into the table, as the apply step works from what is stored
        // and not from a file.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO accountstransfers (SortCode, OldAccountNo, NewAccountNo, DateOfTransfer, TransferOfficial) "
            "VALUES ('10001', '111', '211', '2026-01-02', 'a'), ('10001', '333', '433', '2026-01-02', 'a')")));
        frmFixClientsLastChequeNo w;
        // A bare number added to the list by hand, not picked through cboExempt_Click, is enough
        // to keep 333 out.
        w.findChild<QListWidget *>(QStringLiteral("lstExempt"))->addItem(QStringLiteral("333"));
        w.cmdButtonStep2Next_Click();
        QCOMPARE(itemsIn(w.findChild<QListWidget *>(QStringLiteral("lstUpdatedClientAccounts"))), QStringList{"111"});
        QCOMPARE(itemsIn(w.findChild<QListWidget *>(QStringLiteral("lstUnmappedAccounts"))),
                 QStringList{"333 to 433: kept out"});
        QCOMPARE(clientsOf(QStringLiteral("10001")), (QStringList{"211||Alpha", "333||Bravo", "777||Charlie"}));
    }

    // An account picked from one branch's list keeps that client out, not the
    // client of another branch that holds the same number.
    void exemptionKeepsTheListedBranchsClient()
    {
        // The same pair for both branches, so the number alone cannot tell which client is meant.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO accountstransfers (SortCode, OldAccountNo, NewAccountNo, DateOfTransfer, TransferOfficial) "
            "VALUES ('10001', '111', '211', '2026-01-02', 'a'), ('10002', '111', '211', '2026-01-02', 'a')")));
        frmFixClientsLastChequeNo w;
        auto *branch = w.findChild<QComboBox *>(QStringLiteral("cboBranch"));
        // The item is found by its full text, tab included, and the branch must be chosen before
        // the account because that choice fills the exemption box.
        branch->setCurrentIndex(branch->findText(QStringLiteral("10002\tArcades")));
        w.cboBranch_Click();
        auto *exempt = w.findChild<QComboBox *>(QStringLiteral("cboExempt"));
        exempt->setCurrentIndex(exempt->findText(QStringLiteral("111")));
        w.cboExempt_Click();
        w.cmdButtonStep2Next_Click();
        QCOMPARE(w.step(), 3);
        // A single 111 is listed: Alpha of branch 10001 moved to 211, while Echo, picked from the
        // list of 10002, stayed.
        QCOMPARE(itemsIn(w.findChild<QListWidget *>(QStringLiteral("lstUpdatedClientAccounts"))), QStringList{"111"});
        QCOMPARE(clientsOf(QStringLiteral("10001")), (QStringList{"211||Alpha", "333||Bravo", "777||Charlie"}));
        QCOMPARE(clientsOf(QStringLiteral("10002")), otherBranch);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void transferWizardKeys()
    {
        QPointer<frmFixClientsLastChequeNo> w = new frmFixClientsLastChequeNo;
        auto *file = w->findChild<QLineEdit *>(QStringLiteral("txtFileName"));
        // Enter processes the file until it is stored, then goes on.
        file->setText(writeFile("111\t211\r\n"));
        // The first Enter stores the file and leaves the wizard on step 1; the same key then moves
        // it to step 2. What Enter does depends on whether the file is already stored.
        QTest::keyClick(file, Qt::Key_Return);
        QCOMPARE(env->count(QStringLiteral("accountstransfers")), 1);
        QCOMPARE(w->step(), 1);
        QTest::keyClick(file, Qt::Key_Return);
        QCOMPARE(w->step(), 2);
        w->cmdButtonStep2Back_Click();
        QCOMPARE(w->step(), 1);
        // Escape closes this wizard without a question, unlike the renumbering one, as the check
        // for no boxes below confirms.
        QTest::keyClick(w, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        QVERIFY(boxes->boxes.isEmpty());
    }
};

// Supplies main with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_renumbering)
#include "tst_renumbering.moc"
