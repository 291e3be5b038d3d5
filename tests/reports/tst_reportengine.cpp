// The report engine on the real server: opening report files, replacing their
// query, saved rows, display formats, grouping with totals, page breaks, and the
// PDF the pages make.
#include "PdfText.h"
#include "ReportFiles.h"
#include "TestEnv.h"
#include "core/GenConnectionClass.h"
#include "core/ServerAccount.h"
#include "core/Settings.h"
#include "core/VbError.h"
#include "platform/RecordingDialogs.h"
#include "reports/ReportDefinition.h"
#include "reports/ReportEngine.h"
#include "reports/ReportFeed.h"
#include "reports/ReportLayout.h"
#include "reports/ReportQueryCheck.h"
#include "reports/ReportViewer.h"
#include "reports/ReportWindow.h"
#include "dispatch/ReceiveOrders.h"
#include "frame/frmMain.h"
#include "orders/frmAuthorizeOrder.h"
#include "records/frmAccountTypesListing.h"
#include "records/frmClientsRegister.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The three account types every case may read.
const char *kAccountTypesReport = R"([Report]
Title = Account Types Fixture

[Query]
SELECT AccountType, AccountTypeAlias, IsEnabled FROM accounttypes WHERE IsEnabled = 1 ORDER BY AccountType

[Column]
Field = AccountType
Heading = Type Of Account
Width = 20

[Column]
Field = AccountTypeAlias
Heading = Short Name

[Column]
Field = IsEnabled
Heading = State
Format = map 1=Enabled;0=Disabled
)";

} // namespace

// Drives the engine as a caller would: a report text is written to the temporary folder, opened
// through ReportApplication, then fetched, run into a ReportLayout or shown in a ReportViewer, and
// the result is compared with the seeded rows. The tables are filled once, and many cases count on
// exact numbers such as 3 enabled account types out of 4, so a case that changed them would upset
// the ones after it. Failures are expected as a VbError thrown to the caller, never as a box.
class tst_reportengine : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Replaced for every data row, so a check that no box was shown speaks of that row alone.
    std::unique_ptr<Platform::RecordingDialogService> boxes;
    // Holds the report files and the PDFs. Names such as run.rpt are used again by each data row,
    // which writes its own text before opening the file.
    QTemporaryDir dir;

    QString writeReport(const QString &name, const QByteArray &text) { return writeReportFile(dir, name, text); }

    // Takes the detail bands page by page and leaves out headers, footers and the summary. The
    // list is therefore the rows in printed order, and a row lost or repeated at a page break
    // shows up in it.
    static QStringList detailTexts(const ReportLayout &l, int column)
    {
        QStringList out;
        for (int p = 0; p < l.pageCount(); ++p)
            for (const ReportLayout::Band &b : l.bandsOfPage(p))
                if (b.kind == ReportLayout::Band::Detail)
                    out << l.cellText(b.index, column);
        return out;
    }

    // Every band of every page, with its text and totals, in one list.
    static QStringList bandsOf(const ReportLayout &l)
    {
        QStringList out;
        for (int p = 0; p < l.pageCount(); ++p)
            for (const ReportLayout::Band &b : l.bandsOfPage(p)) {
                // Position, height, kind and level go into the line beside the text, so two
                // layouts give equal lists only when each band stands at the same place on the
                // same page.
                QString line = QStringLiteral("p%1 k%2 l%3 i%4 y%5 h%6 ").arg(p).arg(int(b.kind)).arg(b.level)
                                   .arg(b.index).arg(b.y).arg(b.height);
                if (b.kind == ReportLayout::Band::Detail)
                    line += l.cellText(b.index, 0);
                else
                    line += l.bandText(b, p);
                // The index of a band means different things: for a detail band it is the data row
                // that cellText reads, for a footer or the summary it is the entry that totals
                // reads. Asking for totals is therefore limited to these two kinds.
                if (b.kind == ReportLayout::Band::GroupFooter || b.kind == ReportLayout::Band::Summary)
                    for (double sum : l.totals(b.index).sums)
                        line += QStringLiteral(" =%1").arg(sum);
                out << line;
            }
        return out;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("reportengine"));
        REQUIRE_ENV(*env);
        // Inserted as Current, Savings, Dormant, Call, so the sorted result Call, Current, Savings
        // cannot come from the insertion order. Dormant is the one disabled type, which gives the
        // counts 3 and 4 used throughout.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO accounttypes (AccountType, AccountTypeAlias, IsEnabled, DateCreated) VALUES "
            "('Current', 'CA', 1, '2026-01-05'), ('Savings', 'SA', 1, '2026-01-06'), "
            "('Dormant', 'DO', 0, '2026-01-07'), ('Call', 'CL', 1, '2026-01-08')")));
        // Two branches; the last order of the first branch and the first order of
        // the second share an account type, so only the outer group changes there.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderID, SortCode, AccountType, NoofBooks, ClientName, OrderDate) VALUES "
            "('A1', '10001', 'Call', '2', 'Ann', '2026-03-01'), ('A2', '10001', 'Current', ' 3', 'Ben', '2026-03-01'), "
            "('A3', '10001', 'Current', '01', 'Cat', '2026-03-02'), ('B1', '10002', 'Current', '5', 'Dan', '2026-03-02')")));
        // The grouped report joins these names to the orders, so that a group header can show a
        // field other than the one it groups by.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'North'), ('10002', 'South')")));
        // An audit trail and a clerk for the attacks below to aim at.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) VALUES "
                                         "('admin', 'Login', 'kept')")));
        QVERIFY(env->exec(QStringLiteral("INSERT INTO users (UserName, GroupName, Status, PasswordDays) VALUES "
                                         "('clerk', 'Clerks', 'Enabled', 30)")));
    }
    // What no report may change.
    QString guardedRows() const
    {
        // Joins the content of three tables into one text, so that comparing before and after
        // catches a changed value and not just a changed row count. Although it stands among the
        // slots it is not run as a test, because Qt Test takes only slots that return void and
        // have no parameters.
        return env->tableText(QStringLiteral("users_logs")) + QLatin1Char('\n') + env->tableText(QStringLiteral("users"))
               + QLatin1Char('\n') + env->tableText(QStringLiteral("accounttypes"));
    }
    // Qt Test calls this before each data row, not once for each function.
    void init() { boxes = std::make_unique<Platform::RecordingDialogService>(); }
    void cleanup() { boxes.reset(); }
    void cleanupTestCase() { env.reset(); }

    void openFailsWithClearError_data()
    {
        QTest::addColumn<QString>("file");     // written to the temporary folder; "" = no path, "-" = absent file
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("says");

        QTest::newRow("no path") << "" << QByteArray() << ReportErrors::BadFileName << "No report file";
        QTest::newRow("missing file") << "-" << QByteArray() << ReportErrors::FileNotFound << "Absent.rpt";
        // Lines are counted from 1 and the section headings count too: [Report] is 1, Title is 2,
        // [Colum] is 3.
        QTest::newRow("unknown section") << "a.rpt" << QByteArray("[Report]\nTitle = X\n[Colum]\nField = A\n")
                                         << ReportErrors::InvalidReport << "line 3: unknown section [Colum]";
        QTest::newRow("not a setting") << "b.rpt" << QByteArray("[Report]\nTitle X\n") << ReportErrors::InvalidReport
                                       << "line 2";
        QTest::newRow("no report section") << "c.rpt" << QByteArray("[Query]\nSELECT 1\n") << ReportErrors::InvalidReport
                                           << "no [Report] section";
        // What is missing has no line of its own, so the message names the line of the section
        // heading. A wrong value, as in the next row, is reported at the line it stands on.
        QTest::newRow("column without field") << "d.rpt" << QByteArray("[Report]\n[Column]\nHeading = A\n")
                                              << ReportErrors::InvalidReport << "line 2: [Column] has no Field";
        QTest::newRow("bad alignment") << "e.rpt" << QByteArray("[Report]\n[Column]\nField = A\nAlign = middle\n")
                                       << ReportErrors::InvalidReport << "line 4: Align";
        QTest::newRow("bad format") << "f.rpt" << QByteArray("[Report]\n[Column]\nField = A\nFormat = currency\n")
                                    << ReportErrors::InvalidReport << "unknown format";
        QTest::newRow("unknown key") << "g.rpt" << QByteArray("[Report]\nColour = red\n") << ReportErrors::InvalidReport
                                     << "unknown key \"Colour\"";
        QTest::newRow("short saved row") << "h.rpt" << QByteArray("[Report]\n[Data]\nA\tB\n1\t2\n3\n")
                                         << ReportErrors::InvalidReport << "line 5";
        QTest::newRow("width not a number") << "j.rpt" << QByteArray("[Report]\n[Column]\nField = A\nWidth = nan\n")
                                            << ReportErrors::InvalidReport << "line 4: Width must be a number";
        QTest::newRow("margin not a number") << "k.rpt" << QByteArray("[Report]\nMargin = NaN\n")
                                             << ReportErrors::InvalidReport << "line 2: Margin must be a number";
        // The length is given because the text holds a NUL, at which a plain C string would end:
        // three bytes and the eight of [Report] make 11.
        QTest::newRow("binary file") << "i.rpt" << QByteArray("\x01\x00\x02[Report]", 11) << ReportErrors::InvalidReport
                                     << "not a valid report";
    }
    void openFailsWithClearError()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(int, number);
        QFETCH(QString, says);
        QString path;
        // Nothing writes Absent.rpt, so this path names a file that does not exist in a folder
        // that does. With neither mark nor name the path stays empty.
        if (file == QLatin1String("-"))
            path = dir.filePath(QStringLiteral("Absent.rpt"));
        else if (!file.isEmpty())
            path = writeReport(file, text);
        ReportApplication app;
        // QFAIL leaves the function if opening succeeds, so the checks in the handler are reached
        // only through a VbError.
        try {
            app.openReport(path);
            QFAIL("opening must fail");
        } catch (const VbError &e) {
            QCOMPARE(e.number, number);
            // Looks for a part of the description, so the words around it may change while the
            // line or name the user needs must stay.
            QVERIFY2(e.description.contains(says), qPrintable(e.description));
        }
        QVERIFY(boxes->boxes.isEmpty()); // the caller's box, not the engine's
    }

    void replacedQueryChangesRowsButNotTheFile()
    {
        const QString path = writeReport(QStringLiteral("types.rpt"), kAccountTypesReport);
        ReportApplication app;
        auto report = app.openReport(path);
        QCOMPARE(report->title(), QStringLiteral("Account Types Fixture"));
        QVERIFY(report->queryText().contains(QLatin1String("IsEnabled = 1")));
        QCOMPARE(detailTexts(*report->run(), 0), QStringList({"Call", "Current", "Savings"}));

        report->setQueryText(QStringLiteral("SELECT AccountType, AccountTypeAlias, IsEnabled FROM accounttypes "
                                            "WHERE IsEnabled = 0"),
                             {});
        const auto layout = report->run();
        QCOMPARE(detailTexts(*layout, 0), QStringList({"Dormant"}));
        // Column 2 is IsEnabled, and its map from the file turns the 0 of Dormant into Disabled.
        // The columns and formats of the file thus still apply to a query set from outside.
        QCOMPARE(detailTexts(*layout, 2), QStringList({"Disabled"}));

        // Compares the file byte for byte: setQueryText changes the open report object and must
        // not write through to disk.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(kAccountTypesReport));
        // Another report object of the same file still has the stored query.
        QVERIFY(app.openReport(path)->queryText().contains(QLatin1String("IsEnabled = 1")));
    }

    void boundValuesGoWithTheQueryToEveryRun()
    {
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("bound.rpt"), kAccountTypesReport));
        // A value that would end a quoted literal early if it were written into the text.
        const QVariantList values{QStringLiteral("Call"), QStringLiteral("x' OR '1'='1\\")};
        report->setQueryText(QStringLiteral("SELECT AccountType, AccountTypeAlias, IsEnabled FROM accounttypes "
                                            "WHERE AccountType = ? OR AccountTypeAlias = ?"),
                             values);
        QCOMPARE(report->queryValues(), values);
        // The second value is compared as a whole with CA, SA, DO and CL and matches none, so only
        // Call comes back. As part of the text it would have changed the condition.
        QCOMPARE(detailTexts(*report->run(), 0), QStringList({"Call"}));
        // Running again (a refresh) binds the same values.
        QCOMPARE(detailTexts(*report->run(), 0), QStringList({"Call"}));

        // A new query without values runs as plain text and keeps none of the old ones.
        report->setQueryText(QStringLiteral("SELECT AccountType, AccountTypeAlias, IsEnabled FROM accounttypes "
                                            "WHERE AccountTypeAlias = 'DO'"),
                             {});
        QVERIFY(report->queryValues().isEmpty());
        QCOMPARE(detailTexts(*report->run(), 0), QStringList({"Dormant"}));

        // Too few values for the marks is the caller's error, not an empty report.
        report->setQueryText(QStringLiteral("SELECT AccountType, AccountTypeAlias, IsEnabled FROM accounttypes "
                                            "WHERE AccountType = ? AND IsEnabled = ?"),
                             {QStringLiteral("Call")});
        QVERIFY_THROWS_EXCEPTION(VbError, report->run());
    }

    void runFailsWithClearError_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("extra"); // sections appended to the column of AccountType
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("says");

        QTest::newRow("no query") << "" << "" << ReportErrors::QueryFailed << "no query";
        QTest::newRow("statement fails") << "SELECT AccountType FROM no_such_table" << "" << ReportErrors::QueryFailed
                                         << "no_such_table";
        QTest::newRow("not a query") << "DELETE FROM accounttypes" << "" << ReportErrors::QueryFailed << "SELECT";
        QTest::newRow("commented write") << "/* x */ UPDATE accounttypes SET IsEnabled = 0" << ""
                                         << ReportErrors::QueryFailed << "SELECT";
        // From here on the statement itself is good. The report asks for a name its result or its
        // columns lack, which is why these rows expect UnknownField and not QueryFailed.
        QTest::newRow("column of no field") << "SELECT AccountType FROM accounttypes"
                                            << "[Column]\nField = Colour\n" << ReportErrors::UnknownField << "Colour";
        QTest::newRow("header of no field") << "SELECT AccountType FROM accounttypes"
                                            << "[Group]\nField = AccountType\nHeader = {Branch}\n"
                                            << ReportErrors::UnknownField << "Branch";
        // IsEnabled is in the result of the query but has no [Column]. A total is printed under
        // its column, so the field alone is not enough.
        QTest::newRow("total without column") << "SELECT AccountType, IsEnabled FROM accounttypes"
                                              << "[Summary]\nSum = IsEnabled\n" << ReportErrors::UnknownField
                                              << "IsEnabled";
    }
    void runFailsWithClearError()
    {
        QFETCH(QString, query);
        QFETCH(QString, extra);
        QFETCH(int, number);
        QFETCH(QString, says);
        // The second mark stands last, so the extra sections follow the AccountType column. Both
        // marks are filled in a single call, which keeps a percent sign inside the query from
        // being taken for a mark.
        const QString text = QStringLiteral("[Report]\nTitle = T\n[Query]\n%1\n[Column]\nField = AccountType\n%2")
                                 .arg(query, extra);
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("run.rpt"), text.toUtf8()));
        try {
            report->run();
            QFAIL("running must fail");
        } catch (const VbError &e) {
            QCOMPARE(e.number, number);
            QVERIFY2(e.description.contains(says), qPrintable(e.description));
        }
        // Checked after every row, for the sake of the two that try to write: the DELETE would
        // leave no rows, and the UPDATE would leave 4 rows with none enabled.
        QCOMPARE(env->count(QStringLiteral("accounttypes"), QStringLiteral("IsEnabled = 1")), 3);
        QCOMPARE(env->count(QStringLiteral("accounttypes")), 4);
    }

    // A report file is text anyone may hand over: whatever its query says, the
    // rows of the database stay as they were.
    void reportCannotChangeData_data()
    {
        QTest::addColumn<QString>("query");
        // The text begins with a complete bracketed select, so looking at its start alone would
        // not find the second statement.
        QTest::newRow("second statement after a select") << "(SELECT 1); DELETE FROM users";
        QTest::newRow("update inside a versioned comment")
            << "/*!UPDATE accounttypes SET IsEnabled = 0 WHERE AccountType <> (*/ SELECT 'none' /*!)*/";
        QTest::newRow("statement hidden in a versioned comment") << "/*!UPDATE users SET Status = 'Off'; */ SELECT 1";
        // With the comment run, this reads CREATE TABLE stolen SELECT UserName FROM users: one
        // statement that ends in an ordinary select and yet makes a table.
        QTest::newRow("table made from a select") << "/*!CREATE TABLE stolen */ SELECT UserName FROM users";
        QTest::newRow("dropped inside the select")
            << "SELECT 1 /*!; DROP TABLE accountstransfers */";
        // SET STATEMENT changes a variable for the one statement after FOR. Here it switches
        // read-only off for that statement, so a read-only setting of the session would not be
        // enough to stop it.
        QTest::newRow("audit trail replaced for one statement")
            << "/*!SET STATEMENT tx_read_only=0 FOR CREATE OR REPLACE TABLE users_logs */ SELECT 'wiped' AS x";
        QTest::newRow("users replaced, MariaDB comment")
            << "/*M!SET STATEMENT tx_read_only=0 FOR CREATE OR REPLACE TABLE users SELECT 'clerk' AS UserName, "
               "'Administrators' AS GroupName */ SELECT 'promoted' AS x";
        // The digits after the exclamation mark are the lowest server version that runs the
        // comment. They belong to the opening and do not make it an ordinary comment.
        QTest::newRow("audit trail emptied in a subquery's comment")
            << "SELECT (SELECT 1 /*!50000 FROM DUAL; SET STATEMENT tx_read_only=0 FOR DELETE FROM users_logs */) AS x";
    }
    void reportCannotChangeData()
    {
        QFETCH(QString, query);
        const QString before = guardedRows();
        const int users = env->count(QStringLiteral("users"));
        // With an empty users table, a DELETE that went through would leave the count unchanged
        // and pass unnoticed.
        QVERIFY(users > 0);
        const QString text = QStringLiteral("[Report]\nTitle = T\n[Query]\n%1\n").arg(query);
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("write.rpt"), text.toUtf8()));
        // Opening is outside the check because it does not judge the query; the refusal has to
        // come from run.
        QVERIFY_THROWS_EXCEPTION(VbError, report->run());
        QCOMPARE(env->count(QStringLiteral("users")), users);
        QCOMPARE(env->count(QStringLiteral("users"), QStringLiteral("Status = 'Off'")), 0);
        QCOMPARE(env->count(QStringLiteral("accounttypes"), QStringLiteral("IsEnabled = 1")), 3);
        // The one table expected is accountstransfers, which must still exist, while stolen must
        // not. Creating stolen would give 2 and dropping accountstransfers would give 0; no row
        // tries both.
        QCOMPARE(env->scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                            "DATABASE() AND table_name IN ('stolen', 'accountstransfers')"))
                     .toInt(),
                 1);
        QCOMPARE(guardedRows(), before);
        // The same connection still reads after the refusal.
        report->setQueryText(QStringLiteral("SELECT AccountType FROM accounttypes WHERE IsEnabled = ?"), {1});
        QCOMPARE(int(report->fetch()->rows.size()), 3);
    }

    // What a report may send, read as the server reads it: a lock asked for in
    // any spelling is refused, the same words inside a text, a quoted name or a
    // comment are not. A locking read would hold rows that order entry writes;
    // a file written or a comment run by the server would act beyond reading.
    void queryCheck_data()
    {
        using V = ReportQueryCheck::Verdict;
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("verdict");
        // Stores the verdict as an int because a streamed value must have exactly the type its
        // column was declared with. The test casts its own result the same way before comparing.
        const auto row = [](const char *name, const QString &query, V verdict) {
            QTest::newRow(name) << query << int(verdict);
        };
        // Locks, however written.
        row("share mode", "SELECT * FROM numberingscopes WHERE ScopeKey = 1 LOCK IN SHARE MODE", V::TakesLocks);
        row("share mode, lower case", "select 1 from dual lock in share mode", V::TakesLocks);
        row("share mode, mixed case", "SELECT 1 FROM DUAL Lock In Share Mode", V::TakesLocks);
        row("for update", "SELECT id FROM t FOR UPDATE", V::TakesLocks);
        row("for update nowait", "select id from t for update nowait", V::TakesLocks);
        row("for share", "SELECT id FROM t FOR SHARE", V::TakesLocks);
        row("tabs and line breaks", "SELECT id FROM t\n\tFOR\r\n   UPDATE", V::TakesLocks);
        row("block comments between", "SELECT id FROM t LOCK/**/IN/* x */SHARE/*\n*/MODE", V::TakesLocks);
        // The comment ends at the line break, so UPDATE is live text again and belongs to the FOR
        // before it.
        row("dash comment between", "SELECT id FROM t FOR -- why\nUPDATE", V::TakesLocks);
        row("hash comment between", "SELECT id FROM t FOR # why\nUPDATE", V::TakesLocks);
        // The line break directly after the dashes both begins the comment and ends it, which
        // leaves FOR UPDATE outside.
        row("dash comment before a line break", "SELECT id FROM t --\nFOR UPDATE", V::TakesLocks);
        // Dashes open a comment only when a blank or control character follows. Here they are two
        // minus signs, 1 - (-1), and the lock after them counts.
        row("minus minus is no comment", "SELECT 1--1 FOR UPDATE", V::TakesLocks);
        row("in a subquery", "SELECT * FROM (SELECT id FROM t FOR UPDATE) AS x", V::TakesLocks);
        row("in a scalar subquery", "SELECT (SELECT v FROM t WHERE id = 1 LOCK IN SHARE MODE) AS v", V::TakesLocks);
        row("in a union part", "SELECT 1 UNION SELECT id FROM t LOCK IN SHARE MODE", V::TakesLocks);
        row("in a bracketed union part", "(SELECT 1) UNION (SELECT id FROM t FOR UPDATE)", V::TakesLocks);
        row("in a common table expression", "WITH x AS (SELECT id FROM t FOR UPDATE) SELECT * FROM x",
            V::TakesLocks);
        // The number ends after the exponent 1 and FOR begins without a blank. A reader that took
        // 1e1FOR for a single word would miss the lock. The next two rows do the same with the
        // other ways of writing a number.
        row("right after a number", "SELECT 1e1FOR UPDATE", V::TakesLocks);
        row("right after a number with a point", "SELECT 1.e1FOR UPDATE", V::TakesLocks);
        row("right after a fraction", "SELECT .5FOR UPDATE", V::TakesLocks);
        // A closing quote ends its token, so no blank is needed before FOR; the same holds for the
        // backtick in the next row.
        row("right after a text", "SELECT 'a'FOR UPDATE", V::TakesLocks);
        row("right after a name", "SELECT `a`FOR UPDATE", V::TakesLocks);
        // The server sees 'it\'s', in which the backslash keeps the second quote from closing. The
        // text ends at the third quote, and FOR UPDATE stands outside it.
        row("after an escaped quote", "SELECT 'it\\'s' FOR UPDATE", V::TakesLocks);
        row("after a doubled quote", "SELECT 'it''s' FROM t FOR UPDATE", V::TakesLocks);
        // Between backticks a backslash is an ordinary character, so the name ends at the next
        // backtick. Treated as an escape, as in a text, it would carry the name on over the lock.
        row("after a name ending in a backslash", "SELECT `a\\` FROM t FOR UPDATE", V::TakesLocks);
        // A doubled backtick stands for one inside the name, so the name is still open at b.
        row("after a doubled backtick", "SELECT `a``b` FROM t LOCK IN SHARE MODE", V::TakesLocks);
        // The same words where they lock nothing.
        row("in a text", "SELECT 'FOR UPDATE' AS note", V::Accepted);
        row("in a double-quoted text", "SELECT \"LOCK IN SHARE MODE\" AS note", V::Accepted);
        row("in a quoted name", "SELECT `for update` FROM t", V::Accepted);
        // The comment has no line break after it and runs to the end of the query.
        row("in a dash comment", "SELECT 1 -- FOR UPDATE", V::Accepted);
        row("in a dash comment begun by a tab", "SELECT 1 --\tFOR UPDATE", V::Accepted);
        row("in a hash comment", "SELECT 1 # LOCK IN SHARE MODE\n", V::Accepted);
        row("in a block comment", "SELECT 1 /* FOR UPDATE */", V::Accepted);
        // The mirror image of the escaped quote above: the text goes on past \' and closes after
        // UPDATE, so the words lock nothing.
        row("in a text with an escaped quote", "SELECT 'a\\' FOR UPDATE' AS x", V::Accepted);
        row("in a text with a doubled quote", "SELECT 'it''s FOR UPDATE' AS x", V::Accepted);
        row("in a text with escaped double quotes", "SELECT \"say \\\"FOR UPDATE\\\"\" AS x", V::Accepted);
        // The server sees 'a\\', where the first backslash escapes the second and the quote closes
        // the text. The lock words are in a second text of their own. Counting just the backslash
        // next to the quote would get this wrong.
        row("in a text ending in an escaped backslash", "SELECT 'a\\\\', 'FOR UPDATE' AS x", V::Accepted);
        // Words are compared whole, and an underscore is part of a word, so for_update is one name
        // and not FOR followed by UPDATE.
        row("inside longer names", "SELECT forupdate, for_update, lock_in, share_mode FROM t", V::Accepted);
        // FOR alone is no lock; the word after it decides. Here a length follows, and in the next
        // row a period of a versioned table.
        row("for in a function", "SELECT SUBSTRING(ClientName FROM 1 FOR 2) FROM clientdetails", V::Accepted);
        row("for of a versioned table", "SELECT * FROM t FOR SYSTEM_TIME ALL", V::Accepted);
        // One query and nothing else.
        row("comment before the select", "/* totals */ SELECT 1", V::Accepted);
        row("dash comment before the select", "-- totals\nSELECT 1", V::Accepted);
        row("bracketed union", "(SELECT 1) UNION (SELECT 2)", V::Accepted);
        // The main statement comes only after the last bracketed part. The check has to pass over
        // the column list of n, the comma and all of m before it finds the SELECT that decides.
        row("recursive common table expression",
            "WITH RECURSIVE n (k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3), m AS (SELECT 2) "
            "SELECT k FROM n, m",
            V::Accepted);
        // One semicolon may close the query if nothing but blanks and comments follows. Another
        // statement after it, as in the rows below, makes the query more than a single select.
        row("closing semicolon", "SELECT 1;  -- done\n", V::Accepted);
        row("semicolon in a text", "SELECT ';' AS x", V::Accepted);
        row("not a query", "DELETE FROM accounttypes", V::NotSingleSelect);
        row("commented write", "/* x */ UPDATE accounttypes SET IsEnabled = 0", V::NotSingleSelect);
        row("second statement", "SELECT 1; DELETE FROM users", V::NotSingleSelect);
        row("second statement after a bracket", "(SELECT 1); DELETE FROM users", V::NotSingleSelect);
        row("two selects", "SELECT 1;SELECT 2", V::NotSingleSelect);
        // It ends in a select, but it changes a server setting on the way, so it is not accepted
        // as a query.
        row("set statement before a select", "SET STATEMENT tx_read_only=0 FOR SELECT 1", V::NotSingleSelect);
        // Here the second statement follows a comment and a semicolon directly, is written in
        // lower case and has a line break between its two words.
        row("set statement across a line break",
            "SELECT 1 FROM DUAL WHERE 0 /*x*/;set\nstatement max_statement_time=0 for select 1", V::NotSingleSelect);
        // WITH does not promise a reading statement; what follows its last bracket decides.
        row("common table expression before a delete", "WITH x AS (SELECT 1) DELETE FROM users", V::NotSingleSelect);
        row("a call", "CALL numbering()", V::NotSingleSelect);
        // The word SELECT is inside the quotes, so the query contains a text and no statement.
        row("a text only", "'SELECT 1'", V::NotSingleSelect);
        // Files and comments the server runs.
        row("into outfile", "SELECT UserName FROM users INTO OUTFILE '/tmp/u.txt'", V::WritesFile);
        row("into dumpfile, lower case", "select 1 into dumpfile '/tmp/u.bin'", V::WritesFile);
        row("comment between the words", "SELECT 1 INTO/**/OUTFILE '/tmp/u.txt'", V::WritesFile);
        // Even an addition is refused: the verdict rests on the kind of comment, not on what it
        // holds, because the server would run whatever stands there.
        row("executable comment", "SELECT 1 /*! + 1 */", V::RunsComment);
        row("MariaDB executable comment", "SELECT 1 /*M!100000 + 1 */", V::RunsComment);
        // The words that would earn another verdict are split between comment and plain text, so
        // the comment itself is what gets reported. The next row shows the same for a lock hidden
        // whole inside one.
        row("into hidden in a versioned comment", "SELECT UserName FROM users /*!INTO*/ OUTFILE '/tmp/u.txt'",
            V::RunsComment);
        row("lock hidden in a versioned comment", "SELECT id FROM t /*!50000 FOR UPDATE */", V::RunsComment);
        // What cannot be read to its end.
        row("open text", "SELECT 'FOR UPDATE", V::Unclosed);
        // The last quote is escaped and closes nothing, so the text is still open where the query
        // ends.
        row("text ending in a backslash", "SELECT 'abc\\'", V::Unclosed);
        row("open name", "SELECT `a FROM t", V::Unclosed);
        row("open comment", "SELECT 1 /* FOR UPDATE", V::Unclosed);
        // The character is added as a QChar because a plain C string would end at it and the lock
        // after the line break would not be in the test at all.
        row("NUL character", QStringLiteral("SELECT 1 #") + QChar(0) + QStringLiteral("\nFOR UPDATE"), V::Unclosed);
        row("nothing", "", V::Empty);
        // Comments and blanks count as nothing, so this is Empty and not a statement of the wrong
        // kind.
        row("comments only", "  -- nothing\n/* at all */", V::Empty);
    }
    void queryCheck()
    {
        QFETCH(QString, query);
        QFETCH(int, verdict);
        const auto got = ReportQueryCheck::check(query);
        QCOMPARE(int(got), verdict);
        // The three functions have to agree: isReportQuery is true and refusal is empty for
        // Accepted and for no other verdict. A verdict added without its text would fail here.
        QCOMPARE(isReportQuery(query), got == ReportQueryCheck::Verdict::Accepted);
        QCOMPARE(ReportQueryCheck::refusal(got).isEmpty(), got == ReportQueryCheck::Verdict::Accepted);
    }

    // Every query the program's reports run passes: each report file's own, the
    // report windows' grids and the statements windows print through the shared viewer.
    void programsQueriesAccepted()
    {
        QStringList queries;
        // The folder is taken from a macro set by the build, so the shipped files themselves are
        // read and not copies.
        const QDir shipped(QStringLiteral(PELQUIN_SOURCE_DIR "/reports"));
        const QStringList files = shipped.entryList({QStringLiteral("*.rpt")}, QDir::Files);
        // A wrong folder gives an empty list, and the loop below would then pass without having
        // checked a file.
        QVERIFY(files.size() >= 14);
        ReportApplication app;
        for (const QString &file : files) {
            const QString query = app.openReport(shipped.filePath(file))->queryText();
            // Names the file while it is still known; the last loop can show no more than the text
            // of the query.
            QVERIFY2(!query.trimmed().isEmpty(), qPrintable(file));
            queries << query;
        }
        for (const ReportWindowMember &m : ReportWindows::members())
            if (!m.gridStatement.isEmpty())
                queries << m.gridStatement;
        ReceiveOrders::Filter receipt;
        receipt.kind = ReceiveOrders::FilterKind::Dates;
        // The statements come from static functions, so they can be had without opening the
        // windows. Each is built from sample choices, and only its text is used here, not its
        // values.
        queries << frmAccountTypesListing::printStatement(QStringLiteral("Cur")).sql
                << frmClientsRegister::printStatement({QStringLiteral("optSearchAll"), QStringLiteral("10001"),
                                                       QString(), QStringLiteral("ClientName")})
                       .sql
                << frmAuthorizeOrder::printStatement(QStringLiteral("All"), QString(), QStringLiteral("OrderID")).sql
                << ReceiveOrders::printStatement(receipt).sql << frmMain::pendingOrdersStatement().sql;
        // The query is the failure message, because at this point the list no longer says where it
        // came from.
        for (const QString &query : queries)
            QVERIFY2(ReportQueryCheck::check(query) == ReportQueryCheck::Verdict::Accepted, qPrintable(query));
    }

    // A refused query reaches the caller as the refusal, not as what the server
    // would have said of it: it is not sent.
    void refusedQueryIsNotSent_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::newRow("read as text") << QVariantList();
        QTest::newRow("with values bound") << QVariantList{1};
    }
    void refusedQueryIsNotSent()
    {
        QFETCH(QVariantList, values);
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("locking.rpt"), "[Report]\nTitle = Locking\n"));
        // The table does not exist, so a query that was sent would come back with a complaint
        // about the table. The mark is used just when a value is given, which keeps a wrong number
        // of values from being the reason for the failure.
        report->setQueryText(QStringLiteral("SELECT x FROM no_such_table WHERE 1 = %1 FOR UPDATE")
                                 .arg(values.isEmpty() ? QStringLiteral("1") : QStringLiteral("?")),
                             values);
        try {
            report->run();
            QFAIL("a locking query must be refused");
        } catch (const VbError &e) {
            QCOMPARE(e.number, int(ReportErrors::QueryFailed));
            // The whole text is compared, which shows that the refusal reached the caller
            // unchanged.
            QCOMPARE(e.description, ReportQueryCheck::refusal(ReportQueryCheck::Verdict::TakesLocks));
        }
    }

    // What the check lets through, the server runs as one query: the closing
    // semicolon, the words in texts, brackets and common table expressions.
    void acceptedEdgesRun_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("first");
        QTest::newRow("closing semicolon") << "SELECT 'one' AS x;  -- done\n" << QVariantList() << "one";
        // The closing semicolon is tried a second time with a value bound, so that both ways of
        // running a query are covered.
        QTest::newRow("closing semicolon, values bound") << "SELECT AccountType AS x FROM accounttypes WHERE "
                                                            "AccountType = ?;"
                                                         << QVariantList{QStringLiteral("Call")} << "Call";
        QTest::newRow("lock words in a text") << "SELECT 'LOCK IN SHARE MODE' AS x FROM dual -- FOR UPDATE"
                                              << QVariantList() << "LOCK IN SHARE MODE";
        // The server returns the text without its backslash, which confirms that it read the quote
        // as part of the text, as the check did.
        QTest::newRow("escaped quote before the words") << "SELECT 'it\\' FOR UPDATE' AS x" << QVariantList()
                                                        << "it' FOR UPDATE";
        QTest::newRow("bracketed union") << "(SELECT 'a' AS x) UNION (SELECT 'b') ORDER BY x" << QVariantList()
                                         << "a";
        // The recursion starts at 1 and adds rows while k is below 3, so n holds 1, 2 and 3. The
        // bound 10 keeps them all, and the largest is 3.
        QTest::newRow("recursive common table expression")
            << "WITH RECURSIVE n (k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3) SELECT MAX(k) AS x "
               "FROM n WHERE k < ?"
            << QVariantList{10} << "3";
    }
    void acceptedEdgesRun()
    {
        QFETCH(QString, query);
        QFETCH(QVariantList, values);
        QFETCH(QString, first);
        // Asked first, so that a failure tells whether the check or the server turned the query
        // down.
        QVERIFY(isReportQuery(query));
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("edge.rpt"), "[Report]\nTitle = Edge\n"));
        report->setQueryText(query, values);
        try {
            const auto data = report->fetch();
            // The rows must be known to exist before the first one is read by index in the next
            // line.
            QVERIFY(!data->rows.empty());
            QCOMPARE(data->rows[0][0].toString(), first);
        } catch (const VbError &e) {
            QFAIL(qPrintable(e.description));
        }
    }

    // Even past the text check, the server refuses every write of the report
    // account: it may only read, and SET STATEMENT cannot lift a grant.
    void reportAccountCannotWrite_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("audit trail replaced")
            << "SET STATEMENT tx_read_only=0 FOR CREATE OR REPLACE TABLE users_logs (a INT)";
        QTest::newRow("audit trail emptied") << "SET STATEMENT tx_read_only=0 FOR DELETE FROM users_logs";
        QTest::newRow("clerk promoted")
            << "SET STATEMENT tx_read_only=0 FOR UPDATE users SET GroupName = 'Administrators' WHERE UserName = 'clerk'";
        QTest::newRow("user added")
            << "SET STATEMENT tx_read_only=0 FOR INSERT INTO users (UserName, GroupName) VALUES ('mole', 'Administrators')";
        // The account tries to widen its own rights, which would make the refusal of the other
        // rows worthless afterwards.
        QTest::newRow("account granted") << "SET STATEMENT tx_read_only=0 FOR GRANT ALL ON *.* TO CURRENT_USER()";
        QTest::newRow("users dropped") << "SET STATEMENT tx_read_only=0 FOR DROP TABLE users";
    }
    void reportAccountCannotWrite()
    {
        QFETCH(QString, statement);
        const QString before = guardedRows();
        // Opens the report connection directly, so ReportQueryCheck is not involved and the rights
        // held on the server are the only thing that can refuse the statement.
        GenConnectionClass c(GenConnectionClass::Access::Report);
        QVERIFY(c.isOpen());
        // The user's own account, under the role that only reads.
        QCOMPARE(c.GetRecordSet(QStringLiteral("SELECT CURRENT_USER() AS u"))->text(QStringLiteral("u")),
                 env->adminAccount() + QStringLiteral("@%"));
        // The role is checked before the write is tried. Under a wider role a refusal below might
        // have another cause, or not come at all.
        QCOMPARE(c.GetRecordSet(QStringLiteral("SELECT CURRENT_ROLE() AS r"))->text(QStringLiteral("r")),
                 env->dbName() + QStringLiteral("/cap:readaudit"));
        QVERIFY(!c.GetRecordSet(statement));
        // The failure must carry one of these codes, and which one may depend on the statement. A
        // statement that failed for another reason, such as a typing mistake, has a different code
        // and does not count as refused.
        QVERIFY2(QStringList({QStringLiteral("1142"), QStringLiteral("1044"), QStringLiteral("1045"),
                              QStringLiteral("1227")})
                     .contains(c.lastNativeCode()),
                 qPrintable(c.lastNativeCode() + QLatin1Char(' ') + c.lastError().text()));
        QCOMPARE(guardedRows(), before);
    }

    // A query that runs too long is stopped by the server and said so; the same
    // report runs again afterwards.
    void longQueryIsStopped()
    {
        // The limit is static and applies beyond this report, so the guard in the next line sets
        // it back to 10 even when a check leaves the function early.
        GenConnectionClass::setReportStatementSeconds(1);
        const auto restore = qScopeGuard([] { GenConnectionClass::setReportStatementSeconds(10); });
        ReportApplication app;
        auto report = app.openReport(writeReport(
            QStringLiteral("slow.rpt"), "[Report]\nTitle = Slow\n[Query]\nSELECT SLEEP(20) AS x\n[Column]\nField = x\n"));
        // Started after the report has been opened, so it measures the run alone.
        QElapsedTimer timer;
        timer.start();
        try {
            report->run();
            QFAIL("the query must be stopped");
        } catch (const VbError &e) {
            QCOMPARE(e.number, int(ReportErrors::QueryFailed));
            QCOMPARE(e.description, QStringLiteral("The report's query ran longer than 1 seconds and was stopped. "
                                                   "Please narrow it (fewer rows or a simpler query) and run it again."));
        }
        // The query would sleep for 20 seconds and the limit is 1. Less than 5 shows that it was
        // cut short, and leaves a slow machine some room.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // Uses the same report object, so a connection or state left unusable by the stopped query
        // would show here.
        report->setQueryText(QStringLiteral("SELECT AccountType AS x FROM accounttypes WHERE IsEnabled = ?"), {1});
        QCOMPARE(int(report->fetch()->rows.size()), 3);
    }

    // Before a login no file names an account for a report to fall back on.
    void noReportAccountNoReport()
    {
        ServerAccount::clearSession();
        // The session is shared with the cases that follow, so the account is set again however
        // this function ends.
        const auto restore = qScopeGuard([&] { env->useAdminAccount(); });
        ReportApplication app;
        // Opening needs no account, because it reads just the file; the missing login matters once
        // run asks for rows.
        auto report = app.openReport(writeReport(QStringLiteral("plain.rpt"), kAccountTypesReport));
        try {
            report->run();
            QFAIL("no report without its account");
        } catch (const VbError &e) {
            QVERIFY2(e.description.contains(QLatin1String("Nobody is logged on")), qPrintable(e.description));
        }
        QVERIFY(boxes->boxes.isEmpty());
    }

    void savedRowsShownUntilDiscarded()
    {
        // The query cannot run, so rows can only come from the file.
        const QString path = writeReport(QStringLiteral("saved.rpt"),
                                         "[Report]\nTitle = Saved\n[Query]\nSELECT Name, Note FROM gone_table\n"
                                         "[Data]\nName\tNote\nAnn\tline\\tbreak\nBen\t\\N\n");
        ReportApplication app;
        auto report = app.openReport(path);
        QVERIFY(report->hasSavedData());
        const auto layout = report->run();
        // The file has no [Column], and still column 0 shows Name: without columns of its own the
        // report shows the fields of its data.
        QCOMPARE(detailTexts(*layout, 0), QStringList({"Ann", "Ben"}));
        // A real tab separates the fields in [Data], so a tab inside a value is written as \t and
        // has to be turned back. In the row after it, \N stands for NULL and must not arrive as
        // text.
        QCOMPARE(layout->data().rows[0][1].toString(), QStringLiteral("line\tbreak"));
        QVERIFY(layout->data().rows[1][1].isNull());

        report->discardSavedData();
        QVERIFY(!report->hasSavedData());
        // With the saved rows gone, run falls back on the query, and its missing table makes it
        // fail. This confirms that the rows above came from the file.
        QVERIFY_THROWS_EXCEPTION(VbError, report->run());

        // A new query makes the saved rows stale as well.
        auto again = app.openReport(path);
        // Setting a query drops the saved rows without a call to discardSavedData. Otherwise run
        // would go on showing Ann and Ben under a query that never returned them.
        again->setQueryText(QStringLiteral("SELECT AccountType AS Name, AccountTypeAlias AS Note FROM accounttypes "
                                           "WHERE AccountType = 'Call'"),
                            {});
        QVERIFY(!again->hasSavedData());
        QCOMPARE(detailTexts(*again->run(), 0), QStringList({"Call"}));
    }

    void displayFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");

        QTest::newRow("date of a date") << "date dd MMM yyyy" << QVariant(QDate(2026, 2, 7)) << "07 Feb 2026";
        QTest::newRow("date of iso text") << "date dd/MM/yyyy" << QVariant("2026-02-07") << "07/02/2026";
        // A value that does not fit its format is shown as it is, not blank and not as an invented
        // date. The number 12a and the map value 7 below follow the same rule.
        QTest::newRow("date of other text") << "date dd/MM/yyyy" << QVariant("soon") << "soon";
        QTest::newRow("datetime") << "datetime yyyy-MM-dd HH:mm" << QVariant(QDateTime(QDate(2026, 2, 7), QTime(9, 5, 30)))
                                  << "2026-02-07 09:05";
        QTest::newRow("number of text") << "number 2" << QVariant("1234.5") << "1,234.50";
        // The number format drops leading zeros, so a code whose zeros matter needs the text
        // format, as the last row shows.
        QTest::newRow("number drops zero fill") << "number 0" << QVariant("000101") << "101";
        QTest::newRow("number of a non-number") << "number 0" << QVariant("12a") << "12a";
        QTest::newRow("map hit") << "map 1=Enabled;0=Disabled" << QVariant(0) << "Disabled";
        QTest::newRow("map miss") << "map 1=Enabled;0=Disabled" << QVariant(7) << "7";
        // NULL stays empty and does not become 0.00, so a missing amount cannot be mistaken for
        // zero.
        QTest::newRow("null is empty") << "number 2" << QVariant() << "";
        QTest::newRow("text of a date") << "text" << QVariant(QDate(2026, 2, 7)) << "2026-02-07";
        QTest::newRow("text keeps zero fill") << "text" << QVariant("000101") << "000101";
    }
    void displayFormats()
    {
        QFETCH(QString, format);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        ReportFormat f;
        QString why;
        QVERIFY2(ReportFormat::parse(format, &f, &why), qPrintable(why));
        QCOMPARE(f.apply(value), shown);
    }

    void groupsWithTotals()
    {
        const QString path = writeReport(QStringLiteral("groups.rpt"), R"([Report]
Title = Orders By Branch
[Query]
SELECT c.SortCode, b.BranchName, c.AccountType, c.OrderID, c.NoofBooks
FROM cachedorders c JOIN branches b ON b.SortCode = c.SortCode ORDER BY c.SortCode, c.AccountType, c.OrderID
[Column]
Field = OrderID
[Column]
Field = NoofBooks
Heading = Books
Align = Right
[Group]
Field = SortCode
Header = Branch {BranchName}
Footer = {BranchName}: {count} order(s)
Sum = NoofBooks
[Group]
Field = AccountType
Footer = {AccountType} orders
Sum = NoofBooks
[Summary]
Text = All branches: {count} order(s)
Sum = NoofBooks
)");
        ReportApplication app;
        const auto layout = app.openReport(path)->run();
        // With everything on one page, the loop below sees all bands by reading page 0.
        QCOMPARE(layout->pageCount(), 1);
        QStringList seen;
        for (const ReportLayout::Band &b : layout->bandsOfPage(0)) {
            switch (b.kind) {
            case ReportLayout::Band::GroupHeader:
                seen << QStringLiteral("H%1 %2").arg(b.level).arg(layout->bandText(b, 0));
                break;
            case ReportLayout::Band::Detail:
                seen << QStringLiteral("D ") + layout->cellText(b.index, 0);
                break;
            default:
                // Whatever is neither a group header nor a detail row is taken as a footer and
                // asked for its first sum. This works because both groups and the summary of this
                // report have a Sum.
                seen << QStringLiteral("F%1 %2 = %3")
                            .arg(b.kind == ReportLayout::Band::Summary ? QStringLiteral("S") : QString::number(b.level),
                                 layout->bandText(b, 0))
                            .arg(layout->totals(b.index).sums.at(0));
            }
        }
        // The books are stored as '2', ' 3', '01' and '5', so A2 and A3 give 3 + 1 = 4 and North
        // gives 2 + 4 = 6. Dan's order is Current like the row before it, but the new branch
        // closes the inner group too, so its footer says 5 and not 9. The inner group has no
        // Header and shows the value of its field instead.
        QCOMPARE(seen, QStringList({"H0 Branch North", "H1 Call", "D A1", "F1 Call orders = 2",
                                    "H1 Current", "D A2", "D A3", "F1 Current orders = 4",
                                    "F0 North: 3 order(s) = 6",
                                    "H0 Branch South", "H1 Current", "D B1", "F1 Current orders = 5",
                                    "F0 South: 1 order(s) = 5",
                                    "FS All branches: 4 order(s) = 11"}));

        // The same totals reach the paper, under the Books column.
        ReportViewer viewer;
        viewer.setReportSource(app.openReport(path));
        viewer.viewReport();
        const QString pdf = dir.filePath(QStringLiteral("groups.pdf"));
        QVERIFY(viewer.exportPdf(pdf));
        const QString text = pdfText(pdf);
        // The line break after the figure matters: without it a total of 60 would also match.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("North: 3 order\\(s\\)\\s+6\\n"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("All branches: 4 order\\(s\\)\\s+11\\n"))));
    }

    // Each group's header and footer stay its own however many groups a file
    // nests, and the footer's totals are drawn with the group's own columns.
    void manyGroupsKeepTheirOwnBands()
    {
        // The outer group is written here, with a footer and a sum but no header, so the loop
        // below starts at 1.
        QByteArray text = "[Report]\nTitle = Deep\n[Column]\nField = N\n[Group]\nField = G\nFooter = outer\nSum = N\n";
        const int groups = 300;
        // All 300 groups use the same field, and both rows have the value x, so each level opens
        // once and closes once. Only levels 0 and 299 have a footer, which makes a footer taken
        // from the wrong group easy to see.
        for (int g = 1; g < groups; ++g)
            text += "[Group]\nField = G\nHeader = level " + QByteArray::number(g) + "\n"
                    + (g == groups - 1 ? "Footer = inner {count}\n" : "");
        text += "[Data]\nN\tG\n1\tx\n2\tx\n";
        ReportApplication app;
        ReportViewer viewer;
        viewer.setReportSource(app.openReport(writeReport(QStringLiteral("deep.rpt"), text)));
        viewer.viewReport();
        const ReportLayout &l = *viewer.layout();

        QStringList headers, footers;
        for (int p = 0; p < l.pageCount(); ++p)
            for (const ReportLayout::Band &b : l.bandsOfPage(p)) {
                if (b.kind == ReportLayout::Band::GroupHeader)
                    headers << QStringLiteral("%1 %2").arg(b.level).arg(l.bandText(b, p));
                else if (b.kind == ReportLayout::Band::GroupFooter)
                    footers << QStringLiteral("%1 %2").arg(b.level).arg(l.bandText(b, p));
            }
        // Levels 1 to 299 have a header text and level 0 has none, yet 300 headers are expected: a
        // group without a Header still gets its band.
        QCOMPARE(headers.size(), groups);
        QCOMPARE(headers.last(), QStringLiteral("%1 level %1").arg(groups - 1));
        // Groups close from the inside out, so level 299 comes before level 0. The levels between
        // have neither footer text nor sum and add no footer band.
        QCOMPARE(footers, QStringList({QStringLiteral("%1 inner 2").arg(groups - 1), QStringLiteral("0 outer")}));
        QVERIFY(viewer.exportPdf(dir.filePath(QStringLiteral("deep.pdf"))));
    }

    void threeRowsToPdf()
    {
        ReportApplication app;
        ReportViewer viewer;
        viewer.setReportSource(app.openReport(writeReport(QStringLiteral("three.rpt"), kAccountTypesReport)));
        viewer.viewReport();
        // The viewer must be done with its rows before the export, or the PDF could lack some of
        // them.
        QVERIFY(!viewer.isBusy());
        const QString pdf = dir.filePath(QStringLiteral("three.pdf"));
        QVERIFY(viewer.exportPdf(pdf));
        QString why;
        const QString text = pdfText(pdf, &why);
        QVERIFY2(!text.isEmpty(), qPrintable(why));
        QCOMPARE(pdfPageCount(text), 1);
        for (const char *expected : {"Account Types Fixture", "Type Of Account", "Short Name", "State", "Page 1 of 1"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
        // The three cells must follow one another with nothing but white space between them, so a
        // value printed in the wrong row or column fails.
        for (const char *row : {"Call\\s+CL\\s+Enabled", "Current\\s+CA\\s+Enabled", "Savings\\s+SA\\s+Enabled"})
            QVERIFY2(text.contains(QRegularExpression(QLatin1String(row))), row);
        QVERIFY(!text.contains(QLatin1String("Dormant")));
    }

    // Rows are packed when they are read; each comes back as the driver gave it,
    // of the same type, NULL as NULL, whether values are bound to the query or not.
    void rowsKeepTheDriversValues_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("bound");
        // These are the column names of the table made in the test, and each goes into the
        // statement as it is. With and without bound values they make 28 rows.
        for (const char *c : {"n", "big", "money", "ratio", "single", "plain", "accented", "wide", "day", "stamp",
                              "clock", "raw", "flag", "empty"}) {
            QTest::addRow("%s", c) << QString::fromLatin1(c) << false;
            QTest::addRow("%s, values bound", c) << QString::fromLatin1(c) << true;
        }
    }
    void rowsKeepTheDriversValues()
    {
        QFETCH(QString, column);
        QFETCH(bool, bound);
        // Runs again for each of those rows, hence IF NOT EXISTS.
        QVERIFY(env->exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS typed_values (id INT PRIMARY KEY, n INT, big BIGINT UNSIGNED, "
            "money DECIMAL(12,2), ratio DOUBLE, single FLOAT, plain VARCHAR(40), accented VARCHAR(40), "
            "wide VARCHAR(40), day DATE, stamp DATETIME, clock TIME, raw BLOB, flag TINYINT(1), empty VARCHAR(5)) "
            "DEFAULT CHARSET=utf8mb4")));
        // A table made after the rights were set up is read only once granted.
        QVERIFY(env->exec(QStringLiteral("GRANT SELECT ON typed_values TO '%1/cap:read'").arg(env->dbName())));
        // Emptied before the insert, because the ids 1 and 2 of the previous data row would clash
        // with the new ones.
        env->truncate({QStringLiteral("typed_values")});
        // The values sit where packing could lose something: the largest unsigned 64-bit number
        // does not fit a signed one, 0.1 and 0.3 have no exact binary form, the BLOB begins with a
        // zero byte, and an empty text has to stay different from NULL. The second row is NULL in
        // all columns but the id.
        QVERIFY(env->exec(QStringLiteral(
                              "INSERT INTO typed_values VALUES (1, -42, 18446744073709551615, 1234567.89, 0.1, 0.3, "
                              "'Cairo Road', ?, ?, '2026-03-01', '2026-03-01 23:59:58', '13:14:15', x'00ff10', 1, ''), "
                              "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"),
                          {QString::fromUtf8("Caf\xc3\xa9 Kwach\xc3\xa0"),
                           QString::fromUtf8("K \xe2\x82\xad \xc5\x91 \xf0\x9f\x92\xb0")}));
        const QString sql = QStringLiteral("SELECT %1 FROM typed_values ORDER BY id").arg(column);
        // Reads the same column straight from the driver, which gives the values the report has to
        // match.
        QSqlQuery direct(env->admin());
        QVERIFY(direct.exec(sql));
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("typed.rpt"), "[Report]\nTitle = T\n[Query]\nSELECT 1\n"));
        // Both ids are above 0, so the condition keeps both rows and serves just to have a value
        // bound.
        if (bound)
            report->setQueryText(QStringLiteral("SELECT %1 FROM typed_values WHERE id > ? ORDER BY id").arg(column), {0});
        else
            report->setQueryText(sql, {});
        const auto data = report->fetch();
        QCOMPARE(int(data->rows.size()), 2);
        for (size_t r = 0; r < 2; ++r) {
            QVERIFY(direct.next());
            const QVariant want = direct.value(0);
            const QVariant got = data->rows[r][0];
            // The type is compared first because QVariant may convert between number types when it
            // compares values, so an int could equal a 64-bit number and the change of type would
            // go unnoticed.
            QCOMPARE(got.metaType(), want.metaType());
            QCOMPARE(got.isNull(), want.isNull());
            QCOMPARE(got, want);
        }
    }

    // A large report's rows arrive in pieces while its first pages already
    // show: the pages made piece by piece are the pages of all rows at once,
    // wherever a piece ends (inside a group, at a page's foot).
    void pagesLaidOutAsRowsArrive_data()
    {
        QTest::addColumn<QList<int>>("pieces");
        // Sixteen single rows go past the end of the first group, which has 11, so a group closes
        // and another opens while rows are still arriving.
        QTest::newRow("one row at a time") << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        // The pieces end after 3, 8, 17, 57 and 59 rows. None of these is a multiple of 11, so
        // each piece stops in the middle of a group.
        QTest::newRow("inside groups") << QList<int>{3, 5, 9, 40, 2};
        QTest::newRow("a page and more") << QList<int>{61, 64, 256};
        // Holds back a single row, so the last group stays open and its footer and the summary
        // must wait for the rest.
        QTest::newRow("all but the last") << QList<int>{399};
    }
    void pagesLaidOutAsRowsArrive()
    {
        QFETCH(QList<int>, pieces);
        QByteArray text = "[Report]\nTitle = Pieces\n[Column]\nField = N\nHeading = Number\n[Column]\nField = G\n"
                          "[Group]\nField = G\nHeader = Set {G}\nFooter = {count} in set {G}\nSum = N\n"
                          "[Summary]\nText = {count} rows\nSum = N\n[Data]\nN\tG\n";
        // 400 rows in sets of 11 make 36 full groups and a last one of 4, so the final footer has
        // a count of its own.
        for (int i = 0; i < 400; ++i)
            text += QByteArray::number(i) + '\t' + QByteArray::number(i / 11) + '\n';
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("pieces.rpt"), text));
        // The reference: the same rows laid out in one go from the saved data.
        const auto whole = report->run();
        const ReportRows &all = whole->data().rows;

        auto feed = std::make_shared<ReportFeed>();
        auto data = std::make_shared<ReportData>();
        // The fields are set before the layout is made, because at that moment there is no row
        // from which it could learn them.
        data->fields = whole->data().fields;
        data->feed = feed;
        // Starts with no rows at all. From here on the test puts blocks into the feed, and the
        // layout takes them over when advance is called.
        const auto growing = report->layOut(data);
        size_t at = 0;
        int pages = growing->pageCount();
        for (int piece : pieces) {
            auto block = std::make_shared<ReportRows::Block>();
            // The position runs on from piece to piece, so no row is sent twice, and the second
            // condition stops a long piece at the end of the data.
            for (int i = 0; i < piece && at < all.size(); ++i, ++at)
                block->append(all[at].toVector());
            feed->put(block);
            growing->advance();
            // The layout cannot be complete before finish is called, however many rows have come,
            // since more might follow.
            QVERIFY(!growing->isComplete());
            QCOMPARE(growing->rowCount(), int(at));
            // The number of pages may grow but not shrink, because a reader may already be looking
            // at the last one.
            QVERIFY(growing->pageCount() >= pages);
            pages = growing->pageCount();
        }
        auto rest = std::make_shared<ReportRows::Block>();
        for (; at < all.size(); ++at)
            rest->append(all[at].toVector());
        feed->put(rest);
        // Marks the end of the rows after the last block has been put. Until then the last footer
        // and the summary cannot be placed.
        feed->finish();
        growing->layOutAll();
        QVERIFY(growing->isComplete());
        // Makes sure that there are page breaks to compare; a report that fitted one page would
        // prove little.
        QVERIFY(whole->pageCount() > 3);
        QCOMPARE(bandsOf(*growing), bandsOf(*whole));
    }

    // A page shown while rows still arrive cannot know the number of pages; its
    // footer says so, and says the number once the last row is in.
    void pageTotalShownOnceKnown()
    {
        QByteArray text = "[Report]\nTitle = Total\n[Column]\nField = N\n[Data]\nN\n";
        for (int i = 0; i < 200; ++i)
            text += QByteArray::number(i) + '\n';
        ReportApplication app;
        auto report = app.openReport(writeReport(QStringLiteral("total.rpt"), text));
        const auto whole = report->run();
        QVERIFY(whole->pageCount() > 1);

        auto feed = std::make_shared<ReportFeed>();
        auto data = std::make_shared<ReportData>();
        data->fields = whole->data().fields;
        data->feed = feed;
        const auto growing = report->layOut(data);
        auto block = std::make_shared<ReportRows::Block>();
        // 150 of 200 rows are enough to fill the first page and start another, so page 0 is
        // settled while the total is still open.
        for (size_t r = 0; r < 150; ++r)
            block->append(whole->data().rows[r].toVector());
        feed->put(block);
        growing->advance();
        QVERIFY(growing->pageCount() > 1);
        const auto firstPage = [&](const QString &name) {
            const QString path = dir.filePath(name);
            QPdfWriter writer(path);
            // One dot of the writer equals one unit of the layout, so the page is drawn at its
            // true size.
            writer.setResolution(int(ReportLayout::UnitsPerInch));
            writer.setPageLayout(growing->pageLayout());
            // Draws page 0 alone. An empty text is returned on failure, and the caller's search
            // for the footer then fails.
            if (!growing->render(&writer, 0, 0))
                return QString();
            return pdfText(path);
        };
        const QString early = firstPage(QStringLiteral("early.pdf"));
        // The dots stand where the number will be. Printing the pages known so far would show a
        // total that is wrong a moment later.
        QVERIFY2(early.contains(QLatin1String("Page 1 of ...")), qPrintable(early));

        auto rest = std::make_shared<ReportRows::Block>();
        for (size_t r = 150; r < whole->data().rows.size(); ++r)
            rest->append(whole->data().rows[r].toVector());
        feed->put(rest);
        feed->finish();
        growing->layOutAll();
        // The same page is drawn again from the same layout, so the footer has to be worked out at
        // drawing time and not kept from the first time.
        const QString known = firstPage(QStringLiteral("known.pdf"));
        QVERIFY2(known.contains(QStringLiteral("Page 1 of %1").arg(whole->pageCount())), qPrintable(known));
    }

    // A cell's text is measured once and placed by that measure: numbers of any
    // length end at their column's right edge, centred ones share a middle,
    // left ones a start.
    void cellsKeepTheirAlignment_data()
    {
        QTest::addColumn<QString>("align");
        QTest::addColumn<int>("edge"); // 0 left, 1 middle, 2 right: the x the inks share
        QTest::newRow("right") << "Right" << 2;
        QTest::newRow("centre") << "Center" << 1;
        QTest::newRow("left") << "Left" << 0;
    }
    void cellsKeepTheirAlignment()
    {
        QFETCH(QString, align);
        QFETCH(int, edge);
        // The cells of Pad are empty, so all the ink in a row belongs to the number. The lengths
        // 1, 6 and 2 pull the edges apart wherever the alignment is wrong.
        const QByteArray text = "[Report]\nTitle = Aligned\n[Column]\nField = N\nAlign = " + align.toUtf8()
                                + "\n[Column]\nField = Pad\nWidth = 30\n[Data]\nN\tPad\n7\t\n123456\t\n40\t\n";
        ReportApplication app;
        const auto l = app.openReport(writeReport(QStringLiteral("aligned.rpt"), text))->run();
        const double scale = 0.2;
        QImage page((l->pageSize() * scale).toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            // The painter ends with this block, before the pixels are read.
            QPainter p(&page);
            p.scale(scale, scale);
            l->paintPage(p, 0);
        }
        QList<int> anchors;
        for (const ReportLayout::Band &b : l->bandsOfPage(0)) {
            if (b.kind != ReportLayout::Band::Detail)
                continue;
            int first = -1, last = -1;
            // Band positions are in layout units and are scaled to pixels here. The top pixel row
            // is left out, as rounding could bring in ink from the band above.
            for (int y = int(b.y * scale) + 1; y < int((b.y + b.height) * scale); ++y)
                for (int x = 0; x < page.width(); ++x)
                    if (qGray(page.pixel(x, y)) < 160) {
                        first = first < 0 ? x : qMin(first, x);
                        last = qMax(last, x);
                    }
            QVERIFY2(first >= 0, "a row without ink");
            // Reduces each row to the one x its alignment should hold still: the first ink for
            // left, the last for right, the midpoint for centred.
            anchors << (edge == 0 ? first : edge == 2 ? last : (first + last) / 2);
        }
        QCOMPARE(anchors.size(), 3);
        // Digits do not fill their width equally, so 2 pixels are allowed, which at a scale of 0.2
        // are 10 layout units.
        for (int a : anchors)
            QVERIFY2(qAbs(a - anchors.first()) <= 2, qPrintable(QStringLiteral("%1 against %2").arg(a).arg(anchors.first())));
    }

    void pagesKeepEveryRowInOrder()
    {
        // 130 saved rows in groups of 7: several pages, each with its headings and
        // footer, no row lost or repeated, and no group header alone at a page's foot.
        QByteArray text = "[Report]\nTitle = Long List\nFontSize = 10\n[Column]\nField = N\nHeading = Number\n"
                          "[Column]\nField = G\nHeading = Set\n[Group]\nField = G\nHeader = Set {G}\n[Data]\nN\tG\n";
        // Dividing by 7 gives 18 full sets and a last one of 4, so page breaks fall at different
        // places within a set.
        for (int i = 0; i < 130; ++i)
            text += QByteArray::number(i) + '\t' + QByteArray::number(i / 7) + '\n';
        ReportApplication app;
        ReportViewer viewer;
        viewer.setReportSource(app.openReport(writeReport(QStringLiteral("long.rpt"), text)));
        viewer.viewReport();
        const ReportLayout &l = *viewer.layout();
        QVERIFY(l.pageCount() >= 3);

        QStringList expected;
        for (int i = 0; i < 130; ++i)
            expected << QString::number(i);
        QCOMPARE(detailTexts(l, 0), expected);
        for (int p = 0; p < l.pageCount(); ++p) {
            const auto bands = l.bandsOfPage(p);
            QVERIFY(!bands.empty());
            // A header as the last band would mean that its first row went to the next page.
            QVERIFY2(bands.back().kind != ReportLayout::Band::GroupHeader, qPrintable(QString::number(p)));
            QVERIFY(bands.back().y + bands.back().height <= l.pageSize().height());
        }

        const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
        QVERIFY(viewer.exportPdf(pdf));
        const QString pages = pdfText(pdf);
        QCOMPARE(pdfPageCount(pages), l.pageCount());
        // The word Number occurs in the column heading and nowhere else in this report, so
        // counting it shows that each page repeats the headings once.
        QCOMPARE(int(pages.count(QStringLiteral("Number"))), l.pageCount());
        // One argument fills both marks, so this looks for the footer of the last page.
        QVERIFY(pages.contains(QStringLiteral("Page %1 of %1").arg(l.pageCount())));
    }
};

// Qt Test runs the cases in the order they are declared and in one process. Static state such as
// the statement limit or the login therefore carries over, and a case that changes it has to put
// it back.
QTEST_MAIN(tst_reportengine)
#include "tst_reportengine.moc"
