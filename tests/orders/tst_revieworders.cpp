// The review window and the series editor: which pending orders are listed,
// deleting, rejecting (whole or not at all, also when the connection breaks or
// the copy is refused), clearing, the export read back from the workbook, and the
// editor's arithmetic and refusals.
#include "../dispatch/DispatchFixture.h"
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/ChildWindows.h"
#include "core/GenModule.h"
#include "orders/OrderListModel.h"
#include "orders/OrderMoves.h"
#include "orders/ReviewExport.h"
#include "orders/frmModifySeries.h"
#include "orders/frmReviewOrders.h"
#include "platform/RecordingDialogs.h"
#include "platform/System.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeView>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Sorted by identifier these come out as A, B, D, C, since C alone carries 10002 in its second
// part. That is why the expected lists of the whole table end with C, and those of branch 10001
// read A, B, D.
const QString A = QStringLiteral("EB-10001-0000000001-001_200");
const QString B = QStringLiteral("EB-10001-0000000002-001_25");
const QString C = QStringLiteral("EB-10002-0000000003-001_50");
const QString D = QStringLiteral("EB-10001-0000000004-001_100");

QTreeView *list(const QWidget &w) { return w.findChild<QTreeView *>(QStringLiteral("lstReviewOrders")); }

// The list once its listing has ended.
OrderListModel *rows(frmReviewOrders &w)
{
    // Rows may still be arriving after a window is built or told to list, so the model is handed
    // out only after this wait. A test that needs the half-filled list takes w.listModel()
    // directly instead.
    w.waitForRows();
    return w.listModel();
}

// Column 0 holds the order's identifier. The wait inside rows() is repeated at each turn of the
// loop, so the count compared against is that of a finished listing.
QStringList listed(frmReviewOrders &w)
{
    QStringList ids;
    for (int r = 0; r < rows(w)->rowCount(); ++r)
        ids << w.listModel()->text(r, 0);
    return ids;
}

// Makes the order's row the current one, which is the row the toolbar actions work on. An
// identifier that is not listed leaves the current row as it was, without a failure here.
void select(frmReviewOrders &w, const QString &id)
{
    for (int r = 0; r < rows(w)->rowCount(); ++r)
        if (w.listModel()->text(r, 0) == id)
            list(w)->setCurrentIndex(w.listModel()->index(r, 0));
}

// Runs the unzip program, which must be on the PATH, and takes the member from its standard
// output. A timeout or a non-zero exit code gives empty bytes; the XML readers then find no
// elements and the caller's comparison of rows fails.
QByteArray unzipped(const QString &zip, const QString &member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// The sheet's cells as text, row by row, shared strings resolved, dates as
// "yyyy-MM-dd"; each cell's kind ("s" text, "n" number, "date" a number shown
// through a date format); and each column's width.
struct Sheet {
    // A row ends at its last cell that has a value. Gaps before that cell are empty strings, and
    // empty cells after it do not appear at all.
    QList<QStringList> rows;
    // Has the same shape as rows: kinds[r][c] tells how the text in rows[r][c] was stored, and is
    // empty for a gap.
    QList<QStringList> kinds;
    // One entry for each col element in the sheet, in the order written. A col element that
    // spanned several columns would still count once.
    QList<double> widths;
    QStringList dateFormats; // the format codes of the date cells
};

// Reads three members of the workbook in turn: the shared strings, the styles, then the first
// sheet. The order matters, because cells hold only indexes into the first two and are resolved
// while the sheet is being read.
Sheet readSheet(const QString &path)
{
    // Position in this list is the index a text cell refers to. That holds as long as each shared
    // string has a single t element; a string split into several runs would shift the ones after
    // it.
    QStringList shared;
    QXmlStreamReader s(unzipped(path, QStringLiteral("xl/sharedStrings.xml")));
    // readNextStartElement returns false at every closing tag, not just at the end, so the loop
    // also asks atEnd. The extra readNext then steps from the closing si to the next opening one,
    // and the following call finds the t inside it.
    while (s.readNextStartElement() || !s.atEnd()) {
        if (s.isStartElement() && s.name() == QLatin1String("t"))
            shared << s.readElementText();
        else if (!s.isStartElement())
            s.readNext();
    }
    // Each cell style's number format, by the style's index.
    QHash<int, QString> formatCodes;
    // Filled in the order of the xf elements, because a cell's s attribute is a position in that
    // order. A style whose number format has no numFmt entry gets an empty code.
    QStringList styleFormats;
    QXmlStreamReader st(unzipped(path, QStringLiteral("xl/styles.xml")));
    // xf elements also occur under cellStyleXfs, which cells do not index. Counting those too
    // would shift every style index, so only the ones inside cellXfs are taken.
    bool inCellXfs = false;
    while (!st.atEnd()) {
        st.readNext();
        if (st.isEndElement() && st.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (!st.isStartElement())
            continue;
        // The number formats stand before cellXfs in a styles part, so the codes are already known
        // when the xf elements look them up in this same pass.
        if (st.name() == QLatin1String("numFmt"))
            formatCodes.insert(st.attributes().value(QLatin1String("numFmtId")).toInt(),
                               st.attributes().value(QLatin1String("formatCode")).toString());
        else if (st.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (inCellXfs && st.name() == QLatin1String("xf"))
            styleFormats << formatCodes.value(st.attributes().value(QLatin1String("numFmtId")).toInt());
    }
    Sheet sheet;
    QXmlStreamReader x(unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    // kind and column are set at a c element and used at the v element inside it, so they have to
    // outlive one turn of the loop.
    QString kind;
    int column = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("col")) {
            sheet.widths << x.attributes().value(QLatin1String("width")).toDouble();
        } else if (x.name() == QLatin1String("row")) {
            // The row is started empty and filled by its cells. A row without any values therefore
            // still counts in rows.size().
            sheet.rows << QStringList();
            sheet.kinds << QStringList();
        } else if (x.name() == QLatin1String("c")) {
            const QString ref = x.attributes().value(QLatin1String("r")).toString();
            // Takes the column from the first letter of the reference: A5 gives 0, N5 gives 13.
            // This is enough for the fourteen columns of the review list and holds up to column Z.
            column = ref.at(0).unicode() - 'A';
            // A cell without an s attribute converts to 0 and so gets the first style's format,
            // which is the default the workbook format defines.
            const QString format = styleFormats.value(x.attributes().value(QLatin1String("s")).toInt());
            kind = x.attributes().value(QLatin1String("t")).toString();
            // A cell without a t attribute is a number. It counts as a date when its format code
            // contains a y, as yyyy-mmm,dd does, because the workbook stores dates as plain day
            // counts.
            if (kind.isEmpty())
                kind = format.contains(QLatin1Char('y')) ? QStringLiteral("date") : QStringLiteral("n");
            if (kind == QLatin1String("date"))
                sheet.dateFormats << format;
        } else if (x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            QStringList &row = sheet.rows.last();
            QStringList &kinds = sheet.kinds.last();
            // Cells left out of the file leave gaps in the references, so the row is padded up to
            // the current column. If the first value is in column 4, four empty strings go in
            // before it and the row ends with size 5.
            while (row.size() <= column) {
                row << QString();
                kinds << QString();
            }
            kinds[column] = kind;
            // For text the value is an index into the shared strings; for a date it is a day
            // count, so 46086 reads back as 2026-03-05. Any other value is kept as the digits in
            // the file, which lets the tests see exactly what was written.
            if (kind == QLatin1String("s"))
                row[column] = shared.value(v.toInt());
            else if (kind == QLatin1String("date")) // days since 1899-12-30
                row[column] = QDate(1899, 12, 30).addDays(qint64(v.toDouble())).toString(Qt::ISODate);
            else
                row[column] = v;
        }
    }
    return sheet;
}

} // namespace

// QtTest calls initTestCase once, then init and cleanup around each test and each of its data
// rows, so every row starts from the same four orders and a fresh dialog recorder. Tests drive the
// real windows through their handlers and check the result through env's separate admin
// connection.
class tst_revieworders : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Records each box the windows show and replies from its answers. It is created in init and
    // deleted in cleanup, so neither recorded boxes nor unused answers carry over to the next row.
    Platform::RecordingDialogService *boxes = nullptr;
    // Stands in for the user's documents folder, and is where the export is written.
    QTemporaryDir documents;
    // Holds bin/xdg-open, a script in place of the desktop's opener, and the file named opened
    // that the script leaves behind when it is run.
    QTemporaryDir fake;
    QByteArray originalPath;

    // Returns the details of the log lines for one action, oldest first. An action that was not
    // logged gives an empty list, which is what the refusal tests compare against.
    QStringList audit(const char *action) const
    {
        QSqlQuery q(env->admin());
        q.prepare(QStringLiteral("SELECT log_details FROM users_logs WHERE log_action = ? ORDER BY users_log_serial"));
        q.addBindValue(QLatin1String(action));
        q.exec();
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString();
        return lines;
    }
    // Reads the table itself, across all branches, whereas listed() gives what the window shows.
    // Many tests check both, since either can be right while the other is stale.
    QStringList pending() const
    {
        QSqlQuery q(env->admin());
        q.exec(QStringLiteral("SELECT OrderID FROM cachedorders ORDER BY OrderID"));
        QStringList ids;
        while (q.next())
            ids << q.value(0).toString();
        return ids;
    }
    // Joins the fields with a bar so that tests can cut them out with section(): 0 start, 1 end, 2
    // books, 3 leaves, 4 book size. CONCAT_WS skips NULLs, so a NULL field would move the later
    // ones forward. An order that is gone gives an empty string.
    QString series(const QString &id) const
    {
        QSqlQuery q(env->admin());
        q.prepare(QStringLiteral("SELECT CONCAT_WS('|', StartingChequeNo, EndChequeNo, NoofBooks, NoOfLeaves, "
                                 "BookSize) FROM cachedorders WHERE OrderID = ?"));
        q.addBindValue(id);
        q.exec();
        return q.next() ? q.value(0).toString() : QString();
    }

private slots:
    void initTestCase()
    {
        // Fixes the default locale, so that whatever is formatted through it comes out the same on
        // every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        env = std::make_unique<TestEnv>(QStringLiteral("revieworders"));
        REQUIRE_ENV(*env);
        // Makes 10001 the window's own branch: A, B and D are listed by default, and C only once
        // other branches are asked for.
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        Platform::setDocumentsFolderOverride(documents.path());
        originalPath = qgetenv("PATH");
        QVERIFY(QDir(fake.path()).mkpath(QStringLiteral("bin")));
        QFile opener(fake.filePath(QStringLiteral("bin/xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // The script writes its first argument, with no newline added, to the file named opened.
        // Tests can then compare that file's whole content with the export path, or take its
        // absence as proof that nothing was opened.
        opener.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$FAKE_OPENER_DIR/opened\"\nexit 0\n");
        opener.close();
        // Without the execute permission the PATH search would pass over the script and could
        // reach the machine's real opener.
        QVERIFY(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("FAKE_OPENER_DIR", fake.path().toLocal8Bit());
        // The script's folder goes first so that it hides the real xdg-open. The rest of the PATH
        // stays behind it, because readSheet still has to find unzip.
        qputenv("PATH", fake.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + originalPath);
    }
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        // The log is emptied along with the orders, because several tests compare the complete
        // list of audit lines or expect none at all.
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("cachedorders_rejected"),
                       QStringLiteral("users_logs")});
        // rejectIsWholeOrNothing creates this trigger and can return at a failed check before
        // dropping it. Left in place, it would refuse the copy in every later rejection.
        env->exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_rejection"));
        // Fields not set here come from PendingOrder's defaults, among them the client name Mwansa
        // Trading that the search tests look for. A is the unauthorised order; its one book of 50
        // leaves runs from 000151 to 000200.
        PendingOrder a;
        a.id = A;
        a.authorisedBy = QString();
        a.start = QStringLiteral("000151");
        a.end = QStringLiteral("000200");
        a.books = QStringLiteral("1");
        a.orderDate = QStringLiteral("2026-03-05");
        a.clientNo = QStringLiteral("0000000001");
        QVERIFY(insertPending(*env, a));
        // The only order in USD and the only Savings account, so a search for either must find
        // exactly this one. Its range is one book of 25 leaves.
        PendingOrder b;
        b.id = B;
        b.currency = QStringLiteral("USD");
        b.accountType = QStringLiteral("Savings");
        b.clientName = QStringLiteral("Banda Farms");
        b.books = QStringLiteral("1");
        b.leaves = QStringLiteral("25");
        b.start = QStringLiteral("000001");
        b.end = QStringLiteral("000025");
        QVERIFY(insertPending(*env, b));
        // The one order of another branch. It shows whether an action or listing stays within
        // branch 10001 or takes in the whole table.
        PendingOrder c;
        c.id = C;
        c.sortCode = QStringLiteral("10002");
        c.clientName = QStringLiteral("Kitwe Mills");
        QVERIFY(insertPending(*env, c));
        // The apostrophe checks that names reach the database as data and not as part of a
        // statement. The trace of 9 is unique among the four orders, so a search for 9 finds only
        // this one.
        PendingOrder d;
        d.id = D;
        d.clientName = QStringLiteral("O'Brien & Sons");
        d.trace = QStringLiteral("9");
        QVERIFY(insertPending(*env, d));
        GenModule::resetSharedConnection();
        TestEnv::signIn(QStringLiteral("officer1"));
        // Set again each time, because doubleClickNeedsTheRight turns it off for one of its rows.
        GenModule::CanModifySeries = true;
        // An export left by an earlier test would make the next one ask before replacing it,
        // adding a box that the test does not expect.
        QFile::remove(ReviewExport::exportPath());
        QFile::remove(fake.filePath(QStringLiteral("opened")));
    }
    void cleanup()
    {
        // The observer set in rejectIsWholeOrNothing captures that test's surroundings by
        // reference. It must be gone once the test ends, including when a failed check made it
        // return early.
        OrderMoves::setObserver({});
        // A folder still read-only would keep init from removing the old export and would break
        // every later export test. Calling this when the folder is already writable does no harm
        // to the tests that never changed it.
        setFolderReadOnly(documents.path(), false);
        // The windows go before the recorder does, so that none of them can still raise a box
        // through a deleted service.
        LoginFixture::disposeWindows();
        delete boxes;
        boxes = nullptr;
    }
    void cleanupTestCase()
    {
        // The fake folder is deleted with this object, so the PATH and the documents override are
        // put back instead of pointing at folders that no longer exist.
        qputenv("PATH", originalPath);
        Platform::setDocumentsFolderOverride(QString());
        env.reset();
    }

    void listing_data()
    {
        QTest::addColumn<bool>("otherBranches");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("expected");
        // Expected lists are in display order, so each row checks the filter and the sorting
        // together.
        QTest::newRow("the settings' branch, authorised or not") << false << "" << "OrderID" << "ASC"
                                                                 << QStringList{A, B, D};
        QTest::newRow("every branch") << true << "" << "OrderID" << "ASC" << QStringList{A, B, D, C};
        // The blanks around USD are part of the case: the search must find B in spite of them.
        QTest::newRow("a currency lists its orders") << false << " USD " << "OrderID" << "ASC" << QStringList{B};
        QTest::newRow("an account type lists its orders") << true << "Savings" << "OrderID" << "ASC"
                                                          << QStringList{B};
        QTest::newRow("a trace") << false << "9" << "OrderID" << "ASC" << QStringList{D};
        QTest::newRow("an apostrophe is searched as text") << false << "O'Brien" << "OrderID" << "ASC"
                                                           << QStringList{D};
        // Taken as a LIKE pattern, a percent sign would match all four orders. None of them
        // contains one, so an empty list shows that it was searched for literally.
        QTest::newRow("wildcards are searched as text") << true << "%" << "OrderID" << "ASC" << QStringList{};
        // By client name, descending: O'Brien & Sons, Mwansa Trading, Banda Farms. C's Kitwe Mills
        // is missing because other branches are off.
        QTest::newRow("sorted by client name, descending") << false << "" << "ClientName" << "DESC"
                                                           << QStringList{D, A, B};
    }
    void listing()
    {
        QFETCH(bool, otherBranches);
        QFETCH(QString, search);
        QFETCH(QString, sortBy);
        QFETCH(QString, method);
        frmReviewOrders w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Review Orders"));
        QCOMPARE(listed(w), (QStringList{A, B, D})); // listed at once, by OrderID ascending
        // Switched off before the search text is set, so that the text does not start the typing
        // timer and the listing checked below is the one cmdList_Click asks for.
        w.findChild<QCheckBox *>(QStringLiteral("chkFilterAsYouType"))->setChecked(false);
        w.findChild<QCheckBox *>(QStringLiteral("chkShowOtherBranches"))->setChecked(otherBranches);
        w.findChild<QLineEdit *>(QStringLiteral("txtSearchStr"))->setText(search);
        w.findChild<QComboBox *>(QStringLiteral("cboSortBy"))->setCurrentText(sortBy);
        w.findChild<QComboBox *>(QStringLiteral("cboSortMethod"))->setCurrentText(method);
        w.cmdList_Click();
        QTEST(listed(w), "expected");
        QVERIFY(boxes->boxes.isEmpty());
    }

    void rowShowsStoredValues()
    {
        // A sorts first, so its cells are row 0. The stored date 2026-03-05 is shown as
        // 2026-Mar,05, and the last cell is empty because the order has no authorising officer.
        frmReviewOrders w;
        OrderListModel *m = rows(w);
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->text(0, c);
        QCOMPARE(cells, (QStringList{A, "0000000001", "ALT-1", "Mwansa Trading", "50", "000151", "000200",
                                     "2026-Mar,05", "ZMW", "Current", "1", "7", "10001", ""}));
        // Nothing was selected by the test: the window makes the first row current by itself, so a
        // toolbar action has an order to work on straight after listing.
        QCOMPARE(list(w)->currentIndex().row(), 0);
    }

    void listingHasNoRowLimit()
    {
        // seq_1_to_32800 is a virtual table of MariaDB's Sequence engine. The added rows with A, B
        // and D make 32803, more than the 32767 a signed 16-bit counter can hold; C is of the
        // other branch and not counted.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode) SELECT CONCAT('BULK-', seq), "
                                         "'10001' FROM seq_1_to_32800")));
        frmReviewOrders w;
        QCOMPARE(rows(w)->rowCount(), 32803);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void addOpensOrderEntry()
    {
        frmReviewOrders w;
        w.tblReviewOrders_ButtonClick(QStringLiteral("Add"));
        QVERIFY(ChildWindows::find(QStringLiteral("frmRequestOrder")));
        w.tblReviewOrders_ButtonClick(QStringLiteral("Edit")); // shown, not offered: nothing happens
        QVERIFY(boxes->boxes.isEmpty());
    }

    void filterAsYouType()
    {
        frmReviewOrders w;
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("txtSearchStr"));
        // Checks that the text change started the timer, then calls the timer's handler directly
        // instead of waiting out the delay. A failed QVERIFY in here leaves only the lambda, not
        // the test.
        auto paused = [&] {
            QVERIFY(w.typingTimer()->isActive());
            w.typingPaused();
        };
        search->setText(QStringLiteral("Banda"));
        paused();
        QCOMPARE(listed(w), QStringList{B});
        // Focus empties the search box, and emptying it counts as a change of text. The timer must
        // therefore be running again, and the next pause brings back the full list.
        w.txtSearchStr_GotFocus();
        QVERIFY(search->text().isEmpty());
        paused();
        QCOMPARE(listed(w), (QStringList{A, B, D}));
        w.findChild<QCheckBox *>(QStringLiteral("chkFilterAsYouType"))->setChecked(false);
        search->setText(QStringLiteral("Banda"));
        // With the option off, the new text neither starts the timer nor changes the list, which
        // still shows all three orders although the box says Banda.
        QVERIFY(!w.typingTimer()->isActive());
        QCOMPARE(listed(w), (QStringList{A, B, D}));
    }

    // Six keystrokes in a row list once, after the typing pauses.
    void filterListsOnceAfterTyping()
    {
        frmReviewOrders w;
        w.waitForRows();
        // The model is reset once per listing, so the number of resets is the number of listings.
        // The spy is attached after waitForRows so that the window's opening listing is not
        // counted.
        QSignalSpy listings(w.listModel(), &QAbstractItemModel::modelReset);
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("txtSearchStr"));
        QTest::keyClicks(search, QStringLiteral("Mwansa"));
        QCOMPARE(search->text(), QStringLiteral("Mwansa"));
        // The keys are delivered synchronously, without the event loop running in between for the
        // timer. Any listing seen here would have come straight from a keystroke.
        QCOMPARE(listings.count(), 0);
        QVERIFY(w.typingTimer()->isActive());
        // QTRY_COMPARE keeps the event loop turning until the count matches or its timeout ends,
        // which lets the real typing timer fire.
        QTRY_COMPARE(listings.count(), 1);
        QCOMPARE(listed(w), QStringList{A});
        QVERIFY(!w.typingTimer()->isActive());
        QCOMPARE(listings.count(), 1);
        QVERIFY(boxes->boxes.isEmpty());
    }

    // More rows than one block, each with every column as the statement gives it.
    void listHoldsTheStatementsRowsInOrder()
    {
        // 6007 is prime and does not divide 7919, so seq * 7919 % 6007 differs for every seq up to
        // 6000: identifiers are unique but inserted out of order, 01912, 03824, 05736, then 01641.
        // The modulus tests scatter NULLs over several columns and put every eleventh row, 545 in
        // all, in branch 10002.
        QVERIFY(env->exec(QStringLiteral(
            "INSERT INTO cachedorders (OrderID, ClientNo, AlternateClientNo, ClientName, NoOfLeaves, "
            "StartingChequeNo, EndChequeNo, OrderDate, CurrencyName, AccountType, NoofBooks, OrderTrace, SortCode, "
            "AuthorisedBy) SELECT CONCAT('BULK-', LPAD(seq * 7919 % 6007, 5, '0')), LPAD(seq, 10, '0'), "
            "IF(seq % 3 = 0, NULL, CONCAT('ALT', seq)), CONCAT('Client ', seq), '50', LPAD(seq * 50 + 1, 6, '0'), "
            "LPAD(seq * 50 + 50, 6, '0'), IF(seq % 5 = 0, NULL, DATE '2026-01-01' + INTERVAL seq DAY), "
            "ELT(1 + seq % 2, 'ZMW', 'USD'), ELT(1 + seq % 3, 'Current', 'Savings', 'Loan'), '1', seq % 9, "
            "IF(seq % 11 = 0, '10002', '10001'), IF(seq % 4 = 0, 'officer', NULL) FROM seq_1_to_6000")));
        QSqlQuery q(env->admin());
        // The server builds the expected rows independently of the model. IFNULL is needed because
        // CONCAT_WS drops NULLs, which would lose a separator and no longer line up with the
        // model's empty cells. DATE_FORMAT gives the same form the list shows.
        QVERIFY(q.exec(QStringLiteral(
            "SELECT CONCAT_WS('|', OrderID, IFNULL(ClientNo, ''), IFNULL(AlternateClientNo, ''), IFNULL(ClientName, ''), "
            "IFNULL(NoOfLeaves, ''), IFNULL(StartingChequeNo, ''), IFNULL(EndChequeNo, ''), "
            "IFNULL(DATE_FORMAT(OrderDate, '%Y-%b,%d'), ''), IFNULL(CurrencyName, ''), IFNULL(AccountType, ''), "
            "IFNULL(NoofBooks, ''), IFNULL(OrderTrace, ''), IFNULL(SortCode, ''), IFNULL(AuthorisedBy, '')) "
            "FROM cachedorders WHERE SortCode = '10001' ORDER BY OrderID DESC")));
        QStringList expected;
        while (q.next())
            expected << q.value(0).toString();
        // Keeps the comparison from passing on little data: 5455 bulk rows belong to branch 10001,
        // and with A, B and D there should be 5458.
        QVERIFY(expected.size() > 5000);

        frmReviewOrders w;
        w.findChild<QComboBox *>(QStringLiteral("cboSortMethod"))->setCurrentText(QStringLiteral("DESC"));
        w.cmdList_Click();
        OrderListModel *m = rows(w);
        QStringList shown;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->text(r, c);
            shown << cells.join(QLatin1Char('|'));
        }
        // Compared first, so that missing or doubled rows are reported as a count before the
        // contents are compared.
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown, expected);
        QCOMPARE(list(w)->currentIndex().row(), 0);
        QVERIFY(boxes->boxes.isEmpty());
    }

    // The user picks a row while the rest still arrive: the action takes that
    // order, not the first one nor one at the same place later.
    void rowActionDuringFillActsOnTheSelectedOrder()
    {
        // Sixty thousand rows keep the listing running long enough to act in the middle of it.
        // Their identifiers start with BULK and so sort before the four fixture orders.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode, StartingChequeNo, EndChequeNo, "
                                         "NoofBooks, NoOfLeaves) SELECT CONCAT('BULK-', LPAD(seq, 6, '0')), '10001', "
                                         "'000001', '000050', '1', '50' FROM seq_1_to_60000")));
        frmReviewOrders w;
        OrderListModel *m = w.listModel();
        // Runs the event loop until the model inserts its next block, or gives up after 20 seconds
        // so that a stalled listing fails the checks below instead of hanging. The connection and
        // the timer are both tied to the local loop and vanish with it.
        auto nextRows = [m] {
            QEventLoop loop;
            connect(m, &QAbstractItemModel::rowsInserted, &loop, &QEventLoop::quit);
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        };
        nextRows();
        QVERIFY(m->listing());
        // At most row 10, but within whatever the first block brought. It must not be row 0, since
        // that row is current by default and would not tell a kept selection from a reset one.
        const int picked = qMin(m->rowCount() - 1, 10);
        QVERIFY(picked > 0);
        const QString id = m->text(picked, 0);
        list(w)->setCurrentIndex(m->index(picked, 0));
        const int before = m->rowCount();
        nextRows();
        // Proves that more rows really arrived after the pick; only then does an unchanged current
        // row mean anything.
        QVERIFY(m->rowCount() > before);
        QCOMPARE(list(w)->currentIndex().row(), picked);

        boxes->answers = {Platform::vbYes};
        w.tblReviewOrders_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID = ?"), {id}), 0);
        // 60000 added and 4 fixture orders, less the one deleted, leave 60003. The list checked
        // below shows one fewer, 60002, because C is not of this branch.
        QCOMPARE(env->count(QStringLiteral("cachedorders")), 60003); // C of the other branch among them
        QCOMPARE(audit(AuditAction::DeletedOrder), QStringList{id});
        QCOMPARE(rows(w)->rowCount(), 60002);
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Delete Confirmation")});
    }

    // The read fails: the same box as ever, and the list stays empty.
    void failedReadShowsItsBox()
    {
        frmReviewOrders w;
        QCOMPARE(listed(w), (QStringList{A, B, D}));
        QVERIFY(env->exec(QStringLiteral("RENAME TABLE cachedorders TO cachedorders_away")));
        // Puts the table back on every way out of the test, including a failed check. Without it
        // all later tests would run without their main table.
        const auto back = qScopeGuard([&] { env->exec(QStringLiteral("RENAME TABLE cachedorders_away TO cachedorders")); });
        w.cmdList_Click();
        QVERIFY(listed(w).isEmpty());
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Listing Error")});
        QCOMPARE(boxes->boxes.at(0).text, QStringLiteral("Object variable or With block variable not set"));
        QCOMPARE(boxes->lastStyle(), 65);
    }

    void deleting_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goneElsewhere");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("logged");
        // The column is declared as int, so the enumerators are converted; QFETCH requires exactly
        // the declared type. The left lists follow pending(), which covers all branches.
        QTest::newRow("yes") << int(Platform::vbYes) << false << QStringList{A, D, C} << QStringList{B};
        QTest::newRow("no") << int(Platform::vbNo) << false << QStringList{A, B, D, C} << QStringList{};
        QTest::newRow("deleted elsewhere first: told, no audit line") << int(Platform::vbYes) << true
                                                                       << QStringList{A, D, C} << QStringList{};
    }
    void deleting()
    {
        QFETCH(int, answer);
        QFETCH(bool, goneElsewhere);
        frmReviewOrders w;
        // B is selected before it is removed behind the window's back, so the window still shows
        // an order that the table has lost. That is the race the third row sets up.
        select(w, B);
        if (goneElsewhere)
            QVERIFY(env->exec(QStringLiteral("DELETE FROM cachedorders WHERE OrderID = ?"), {B}));
        boxes->answers = {answer};
        w.tblReviewOrders_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->boxes.first().title, QStringLiteral("Delete Confirmation"));
        QCOMPARE(boxes->boxes.first().style, 36);
        QCOMPARE(boxes->boxes.first().text, QStringLiteral("Are you sure you want to delete this pending order? For you "
                                                           "to send it again you must request it afresh."));
        if (goneElsewhere) {
            QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Delete Confirmation"), OrderMoves::raceTitle()}));
            QVERIFY2(boxes->lastText().contains(B + QStringLiteral(" is no longer pending; it was deleted")),
                     qPrintable(boxes->lastText()));
        } else {
            QCOMPARE(boxes->boxes.size(), 1);
        }
        QTEST(pending(), "left");
        QTEST(audit(AuditAction::DeletedOrder), "logged");
        // B stays listed only when the user answered No and nobody else deleted it. In the race
        // the list must drop it too, even though this window's own delete found nothing to remove.
        QCOMPARE(listed(w).contains(B), !goneElsewhere && answer == Platform::vbNo);
    }

    void rejecting_data()
    {
        QTest::addColumn<QStringList>("typed"); // {""} is Cancel; none: the box's own text is taken
        QTest::addColumn<QString>("reason");
        QTest::newRow("a reason with an apostrophe") << QStringList{"Client's account closed"}
                                                     << "Client's account closed";
        QTest::newRow("cancel rejects with an empty reason") << QStringList{""} << "";
        QTest::newRow("the reason offered") << QStringList{} << "Insufficient Funds";
    }
    void rejecting()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, reason);
        // Taken before the rejection, so that afterwards the row in cachedorders_rejected can be
        // compared column by column with the order as it was pending.
        const QStringList before = env->orderColumns(QStringLiteral("cachedorders"), A);
        frmReviewOrders w;
        select(w, A);
        boxes->answers = {Platform::vbYes};
        // The replies to the reason prompt. With an empty list the prompt's own default is used,
        // which is how the row expecting Insufficient Funds works.
        boxes->inputAnswers.assign(typed.begin(), typed.end());
        w.tblReviewOrders_ButtonClick(QStringLiteral("Reject Order"));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Reject Confirmation")});
        QCOMPARE(boxes->boxes.first().style, 36);
        QCOMPARE(boxes->boxes.first().text, QStringLiteral("Are you sure you want to reject this order? The order will "
                                                           "be sent back to the requesting branch."));
        QCOMPARE(boxes->inputPrompts, QStringList{QStringLiteral("Enter the rejection reason")});
        QCOMPARE(pending(), (QStringList{B, D, C}));
        QCOMPARE(listed(w), (QStringList{B, D}));
        QCOMPARE(env->orderColumns(QStringLiteral("cachedorders_rejected"), A), before);
        // The comparison covers what the rejection adds to the copied order: the reason, the
        // signed-in user and two flags at 0. The date differs on each run, so it is only checked
        // for being present and reads as 1.
        QCOMPARE(env->scalar(QStringLiteral("SELECT CONCAT_WS('|', OrderID, SortCode, StartingChequeNo, "
                                            "AlternateClientNo, rejection_reason, rejected_by, is_alerted, is_resent, "
                                            "date_rejected IS NOT NULL) FROM cachedorders_rejected"))
                     .toString(),
                 QStringList({A, "10001", "000151", "ALT-1", reason, "officer1", "0", "0", "1"}).join('|'));
        QCOMPARE(audit(AuditAction::RejectedOrder), QStringList{A});
    }

    void rejectAnsweredNoChangesNothing()
    {
        frmReviewOrders w;
        w.waitForRows();
        // Removes D without telling the window. As D is still listed after the answer No, the list
        // was not read again; a new listing would show only A and B.
        env->exec(QStringLiteral("DELETE FROM cachedorders WHERE OrderID = ?"), {D});
        boxes->answers = {Platform::vbNo};
        w.tblReviewOrders_ButtonClick(QStringLiteral("Reject Order"));
        QVERIFY(boxes->inputPrompts.isEmpty());
        QCOMPARE(listed(w), (QStringList{A, B, D})); // not listed again
        QCOMPARE(env->count(QStringLiteral("cachedorders_rejected")), 0);
    }

    // The order must be in exactly one of the two tables after a failed rejection.
    void rejectIsWholeOrNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("box");
        QTest::newRow("connection killed between copy and delete") << "kill" << "Fatal error on data source";
        QTest::newRow("copy refused") << "refuse" << "Loading Error";
    }
    void rejectIsWholeOrNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, box);
        if (fault == QLatin1String("refuse"))
            QVERIFY(env->exec(QStringLiteral("CREATE TRIGGER refuse_rejection BEFORE INSERT ON cachedorders_rejected "
                                             "FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'copy refused'")));
        frmReviewOrders w;
        select(w, A);
        if (fault == QLatin1String("kill"))
            OrderMoves::setObserver([&](OrderMoves::Moment m, GenConnectionClass &c) {
                // At this moment the copy has been made and the delete has not. Killing the
                // connection here leaves it to the server to roll back the open transaction; the
                // empty rejected table checked below shows that the copy went with it.
                if (m == OrderMoves::Moment::Copied)
                    QVERIFY(env->killConnection(c));
            });
        boxes->answers = {Platform::vbYes};
        boxes->inputAnswers = {QStringLiteral("Stopped")};
        w.tblReviewOrders_ButtonClick(QStringLiteral("Reject Order"));
        // One box after the question: the broken connection's own, or the refusal.
        QCOMPARE(boxes->titles(), (QStringList{QStringLiteral("Reject Confirmation"), box}));
        QCOMPARE(pending(), (QStringList{A, B, D, C}));
        QCOMPARE(env->count(QStringLiteral("cachedorders_rejected")), 0);
        QVERIFY(audit(AuditAction::RejectedOrder).isEmpty());

        // The window goes on working.
        env->exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_rejection"));
        // The fault is removed and the recorder cleared, so the second attempt runs undisturbed.
        // It shows that the same window can list and reject again after its connection was lost.
        OrderMoves::setObserver({});
        boxes->clear();
        w.cmdList_Click();
        select(w, A);
        boxes->answers = {Platform::vbYes};
        boxes->inputAnswers = {QStringLiteral("Again")};
        w.tblReviewOrders_ButtonClick(QStringLiteral("Reject Order"));
        QCOMPARE(pending(), (QStringList{B, D, C}));
        QCOMPARE(env->count(QStringLiteral("cachedorders_rejected")), 1);
    }

    void rowActionWithoutRowNamesTheMissingObject()
    {
        // Emptied before the window is built, so there is no current row for either action to work
        // on.
        env->exec(QStringLiteral("DELETE FROM cachedorders"));
        frmReviewOrders w;
        // One confirmation for each of the two actions. Both are asked before the missing row is
        // noticed, so the error box is the last one recorded and not the only one.
        boxes->answers = {Platform::vbYes, Platform::vbYes};
        w.tblReviewOrders_ButtonClick(QStringLiteral("Delete"));
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Loading Error"));
        QCOMPARE(boxes->lastStyle(), 48);
        QVERIFY(boxes->lastText().endsWith(QStringLiteral("this error number  91")));
        w.tblReviewOrders_ButtonClick(QStringLiteral("Reject Order"));
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Loading Error"));
        QCOMPARE(env->count(QStringLiteral("cachedorders_rejected")), 0);
    }

    void clearAllTakesEveryBranchUnlogged()
    {
        frmReviewOrders w;
        boxes->answers = {Platform::vbYes};
        w.tblReviewOrders_ButtonMenuClick(QStringLiteral("Clear"));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Delete Confirmation")});
        QCOMPARE(boxes->lastStyle(), 36);
        QCOMPARE(boxes->lastText(), QStringLiteral("Are you sure you want to clear all pending orders? You will have to "
                                                   "order all books again. This is relevant only when you need to "
                                                   "re-organise you cabinet."));
        // pending() looks across all branches, so this also shows that C was removed, although the
        // window was listing branch 10001 only.
        QVERIFY(pending().isEmpty());
        QVERIFY(listed(w).isEmpty());
        // Clearing writes no audit line of any kind, unlike the deletion of a single order.
        QCOMPARE(env->count(QStringLiteral("users_logs")), 0);
    }

    void doubleClickNeedsTheRight_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("with CanModifySeries") << true;
        QTest::newRow("without") << false;
    }
    void doubleClickNeedsTheRight()
    {
        QFETCH(bool, right);
        GenModule::CanModifySeries = right;
        frmReviewOrders w;
        select(w, B);
        QString opened;
        // Queued before the double click because the editor is modal and the call does not return
        // until it closes. Its event loop runs this lambda, which notes the title and closes the
        // editor.
        QTimer::singleShot(0, this, [&] {
            if (auto *editor = qobject_cast<frmModifySeries *>(QApplication::activeModalWidget())) {
                opened = editor->windowTitle();
                editor->reject();
            }
        });
        w.lstReviewOrders_DblClick();
        // Without the right no modal loop ran, so the queued lambda is still waiting. It is run
        // here, while opened is still in scope for it to refer to.
        QApplication::processEvents();
        if (right) {
            QCOMPARE(opened, QStringLiteral("Modify Order Series - [") + B + QLatin1Char(']'));
            QVERIFY(boxes->boxes.isEmpty());
        } else {
            QVERIFY(opened.isEmpty());
            QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Access denied on Modify Cheque Series")});
        }
    }

    void exportWritesTypedCells()
    {
        frmReviewOrders w;
        // Brings in C as well, which makes the four rows named in the closing message.
        w.findChild<QCheckBox *>(QStringLiteral("chkShowOtherBranches"))->setChecked(true);
        w.cmdList_Click();
        w.cmdExport_Click();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Review Orders")});
        const QString path = QDir(documents.path()).filePath(QStringLiteral("0.xlsx"));
        QCOMPARE(boxes->lastText(), QStringLiteral("Export Completed. 4 rows were saved as ") + path + ".");
        QCOMPARE(boxes->lastStyle(), 64);
        // The list names clients and accounts: no other local account reads it.
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile opened(fake.filePath(QStringLiteral("opened")));
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(opened.readAll()), path);

        const Sheet sheet = readSheet(path);
        QList<QStringList> shown;
        QStringList headers;
        // The expected sheet is built from the model, headers first and then the rows as shown.
        // Only the date needs converting, since the workbook holds a day count and readSheet gives
        // it back in ISO form.
        for (int c = 0; c < rows(w)->columnCount(); ++c)
            headers << w.listModel()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers.size(), 14);
        shown << headers;
        for (int r = 0; r < w.listModel()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 14; ++c)
                cells << w.listModel()->text(r, c);
            // The order date as the date it shows.
            cells[7] = QLocale::c().toDate(cells[7], QStringLiteral("yyyy-MMM,dd")).toString(Qt::ISODate);
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast(); // an empty text is no cell
            shown << cells;
        }
        QCOMPARE(sheet.rows, shown);
        QCOMPARE(sheet.rows.at(1).at(7), QStringLiteral("2026-03-05"));
        QCOMPARE(sheet.rows.at(1).at(5), QStringLiteral("000151"));
        // Headers and names are text; leaves, books and traces sum; the date is a date.
        const QStringList kinds = {"s", "s", "s", "s", "n", "s", "s", "date", "s", "s", "n", "n", "s"};
        // All fourteen headers are text. The kinds for A's row are thirteen, because its empty
        // last column has no cell in the file.
        QCOMPARE(sheet.kinds.at(0), QStringList(14, QStringLiteral("s")));
        QCOMPARE(sheet.kinds.at(1).mid(0, kinds.size()), kinds);
        QCOMPARE(sheet.dateFormats.value(0), QStringLiteral("yyyy-mmm,dd"));
        QCOMPARE(sheet.widths.size(), 14);
        QCOMPARE(sheet.widths.at(0) > sheet.widths.at(4), true); // identifiers are wider than leaves
    }

    // One stored form per row, written in its column and read back.
    void exportCellForms_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        // Leaves, books and trace become numbers when the text is a whole count, with blanks
        // around it ignored. A value such as 2a stays text exactly as stored.
        QTest::newRow("leaves sum") << 4 << "50" << "n" << "50";
        QTest::newRow("books with a blank") << 10 << " 2" << "n" << "2";
        QTest::newRow("trace") << 11 << "17" << "n" << "17";
        QTest::newRow("books that are no count") << 10 << "2a" << "s" << "2a";
        // A cheque number becomes a number only if no leading zeros would be lost. So 000151 stays
        // text, a blank followed by 200 becomes the number 200, a blank followed by 000200 becomes
        // the text 000200, and a lone 0 is still a number.
        QTest::newRow("zero-filled cheque keeps its zeros") << 5 << "000151" << "s" << "000151";
        QTest::newRow("cheque with a leading blank") << 6 << " 200" << "n" << "200";
        QTest::newRow("zero-filled cheque with a blank") << 6 << " 000200" << "s" << "000200";
        QTest::newRow("cheque zero") << 5 << "0" << "n" << "0";
        QTest::newRow("order date") << 7 << "2026-Dec,18" << "date" << "2026-12-18";
        QTest::newRow("leap day") << 7 << "2024-Feb,29" << "date" << "2024-02-29";
        // Identifiers, sort codes and names are decided by their column and not by their look:
        // even a name made only of digits stays text.
        QTest::newRow("client number keeps its zeros") << 1 << "0000000001" << "s" << "0000000001";
        QTest::newRow("sort code keeps its zeros") << 12 << "01001" << "s" << "01001";
        QTest::newRow("order id") << 0 << "EB-10001-0000000001-001_200" << "s" << "EB-10001-0000000001-001_200";
        QTest::newRow("name of digits stays text") << 3 << "1234" << "s" << "1234";
    }
    void exportCellForms()
    {
        QFETCH(int, column);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("forms.xlsx"));
        QStringList headers, cells;
        // Fills one column and leaves the other thirteen empty. The row read back must then end at
        // the tested column, so a value in column 4 gives a row of size 5.
        for (int c = 0; c < 14; ++c) {
            headers << QStringLiteral("H%1").arg(c);
            cells << (c == column ? shown : QString());
        }
        QString error;
        QVERIFY2(ReviewExport::writeWorkbook(path, headers, ReviewExport::reviewCells(), {cells}, &error),
                 qPrintable(error));
        const Sheet sheet = readSheet(path);
        QCOMPARE(sheet.rows.size(), 2);
        QCOMPARE(sheet.rows.at(1).size(), column + 1); // the one cell written
        QTEST(sheet.kinds.at(1).at(column), "kind");
        QTEST(sheet.rows.at(1).at(column), "value");
        if (sheet.kinds.at(1).at(column) == QLatin1String("date"))
            QCOMPARE(sheet.dateFormats, QStringList{QStringLiteral("yyyy-mmm,dd")}); // shown as the list shows it
    }

    // A long list shows rows done of all while it is written, stops at Cancel
    // or Escape leaving no file, and ends with one box.
    void exportShowsProgressAndStops_data()
    {
        QTest::addColumn<QString>("stop"); // how the user stops it; empty: not at all
        QTest::newRow("written whole") << QString();
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
    }
    void exportShowsProgressAndStops()
    {
        QFETCH(QString, stop);
        QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode, NoofBooks, NoOfLeaves) "
                                         "SELECT CONCAT('BULK-', LPAD(seq, 4, '0')), '10001', '1', '50' "
                                         "FROM seq_1_to_600")));
        frmReviewOrders w;
        const int listed = 603; // the other branch's order is not listed
        // Waits for the whole listing by watching the count, since 600 new rows with A, B and D
        // make 603. An export begun earlier would give another maximum and label.
        QTRY_COMPARE_WITH_TIMEOUT(w.listModel()->rowCount(), listed, 20000);
        const QString path = ReviewExport::exportPath();
        QString label;
        int maximum = -1;
        bool seen = false;
        // Fires the first time the export lets the event loop run, which is why the label read
        // here still says 0 of 603. It is queued beforehand because cmdExport_Click returns only
        // when the export has ended.
        QTimer::singleShot(0, &w, [&] {
            auto *dialog = w.findChild<QProgressDialog *>(QStringLiteral("dlgExportProgress"));
            if (!dialog)
                return;
            seen = true;
            label = dialog->labelText();
            maximum = dialog->maximum();
            if (stop == QLatin1String("cancel"))
                dialog->findChild<QPushButton *>()->click();
            else if (stop == QLatin1String("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        w.cmdExport_Click();
        // The lambda returns quietly when it finds no dialog, so this check is what makes a
        // missing progress window a failure.
        QVERIFY(seen);
        QCOMPARE(maximum, listed);
        QCOMPARE(label, QStringLiteral("Exporting the list: 0 of 603 rows."));
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Review Orders")});
        QCOMPARE(boxes->lastStyle(), 64);
        if (stop.isEmpty()) {
            QCOMPARE(boxes->lastText(), QStringLiteral("Export Completed. 603 rows were saved as ") + path + ".");
            // The 603 orders and the header row.
            QCOMPARE(readSheet(path).rows.size(), listed + 1);
        } else {
            QCOMPARE(boxes->lastText(), QStringLiteral("The export was stopped. Nothing was written to ") + path + ".");
            // A stopped export must leave neither a partial workbook nor a call to the opener.
            QVERIFY(!QFile::exists(path));
            QVERIFY(!QFile::exists(fake.filePath(QStringLiteral("opened"))));
        }
    }

    void exportRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("written");
        const QString caption = QStringLiteral("Review Orders");
        QTest::newRow("empty list") << "empty" << QStringList{caption} << false;
        QTest::newRow("existing file kept") << "exists-no" << QStringList{caption} << false;
        // Two boxes: the question whether to replace the file, then the closing message. The row
        // before it has only the question, because after No the export ends without a word.
        QTest::newRow("existing file replaced") << "exists-yes" << QStringList{caption, caption} << true;
        QTest::newRow("folder refuses the file") << "read-only" << QStringList{caption} << false;
    }
    void exportRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, titles);
        QFETCH(bool, written);
        if (situation == QLatin1String("empty"))
            env->exec(QStringLiteral("DELETE FROM cachedorders"));
        const QString path = ReviewExport::exportPath();
        // The old content is a marker and not a workbook. Whether it is still there at the end
        // tells a kept file from a replaced one.
        if (situation.startsWith(QLatin1String("exists"))) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("kept");
        }
        frmReviewOrders w;
        // Done after the old export was dealt with and the window was built, so that the write
        // itself is the only step to meet the read-only folder.
        if (situation == QLatin1String("read-only"))
            QVERIFY(setFolderReadOnly(documents.path(), true));
        boxes->answers = {situation == QLatin1String("exists-yes") ? Platform::vbYes : Platform::vbNo};
        w.cmdExport_Click();
        QTEST(boxes->titles(), "titles");
        if (situation == QLatin1String("empty"))
            QCOMPARE(boxes->lastText(), QStringLiteral("No data to export"));
        if (situation == QLatin1String("read-only")) {
            QCOMPARE(boxes->lastStyle(), 48);
            QVERIFY(boxes->lastText().startsWith(QStringLiteral("The list could not be exported")));
        }
        // A written export has three signs that must agree: the closing message, the call to the
        // opener and the changed file. Each is compared with the same flag, so the refusals are
        // checked as strictly as the success.
        QCOMPARE(boxes->lastText().startsWith(QLatin1String("Export Completed")), written);
        QCOMPARE(QFile::exists(fake.filePath(QStringLiteral("opened"))), written);
        if (situation.startsWith(QLatin1String("exists"))) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll() == "kept", !written);
        }
        setFolderReadOnly(documents.path(), false);
        w.cmdList_Click(); // still usable
        QCOMPARE(listed(w).isEmpty(), situation == QLatin1String("empty"));
    }

    void seriesArithmetic_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("books");
        QTest::addColumn<QString>("leaves");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("logged");
        // The ending is start + books * leaves - 1, here 101 + 4 * 25 - 1 = 200. The box shows it
        // with a leading blank, while the stored value has none.
        QTest::newRow("4 books of 25 from 101") << "101" << "4" << "25" << " 200" << "101|200|4|25"
                                                << " From 101 To 200 Books 4";
        // 000101 is taken as the number 101, so with 2 books of 50 the range is again 101 to 200
        // and the zeros are stored no more.
        QTest::newRow("leading zeros are dropped") << "000101" << "2" << "50" << " 200" << "101|200|2|50"
                                                   << " From 101 To 200 Books 2";
        QTest::newRow("only the start moved") << "161" << "1" << "50" << " 210" << "161|210|1|50"
                                              << " From 161 To 210 Books 1";
    }
    void seriesArithmetic()
    {
        QFETCH(QString, start);
        QFETCH(QString, books);
        QFETCH(QString, leaves);
        frmReviewOrders review;
        // Narrows the review list to A's client, which puts A in row 0 for the last check, after
        // the editor has made the window list again.
        review.findChild<QLineEdit *>(QStringLiteral("txtSearchStr"))->setText(QStringLiteral("Mwansa"));
        frmModifySeries editor(&review);
        editor.loadClientSeries(A);
        auto *startBox = editor.findChild<QLineEdit *>(QStringLiteral("txtStartingNumber"));
        auto *endBox = editor.findChild<QLineEdit *>(QStringLiteral("txtEndingNumber"));
        // Loading shows the series as stored, zeros included. The calculated form appears only
        // once a value is changed.
        QCOMPARE(startBox->text(), QStringLiteral("000151"));
        QCOMPARE(endBox->text(), QStringLiteral("000200"));
        QVERIFY(!endBox->isEnabled());
        editor.findChild<QComboBox *>(QStringLiteral("cmdNoOfBooks"))->setCurrentText(books);
        editor.cmdNoOfBooks_Click();
        editor.findChild<QComboBox *>(QStringLiteral("cmdNumOfLeaves"))->setCurrentText(leaves);
        editor.cmdNumOfLeaves_Click();
        // No handler is called after this line, so the ending checked next must have been worked
        // out from the change of text alone.
        startBox->setText(start);
        QTEST(endBox->text(), "ending");
        editor.cmdOkey_Click();
        QVERIFY(boxes->boxes.isEmpty());
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QTEST(series(A).section('|', 0, 3), "stored");
        QCOMPARE(series(A).section('|', 4), QStringLiteral("Medium")); // book size and identifier stay
        QFETCH(QString, logged);
        QCOMPARE(audit(AuditAction::ModifiedSerialInOrder), QStringList{A + logged});
        // The review window lists again and shows the new series.
        QCOMPARE(rows(review)->text(0, 5), series(A).section('|', 0, 0));
    }

    void leavesPerBookFromTheRange()
    {
        // The editor is built without a review window here, so it must be able to save with no
        // list to refresh.
        frmModifySeries editor;
        editor.loadClientSeries(B);
        auto *books = editor.findChild<QComboBox *>(QStringLiteral("cmdNoOfBooks"));
        // cmdNoOfBooks_Click is deliberately not called, so the ending is not worked out again. On
        // saving, the leaves come from the range: (25 - 1 + 1) / 3 = 8.33333333333333, stored as
        // text with the fraction.
        books->setCurrentText(QStringLiteral("3"));
        editor.cmdOkey_Click(); // the ending stays 25: 25 numbers over 3 books
        QCOMPARE(series(B).section('|', 0, 3), QStringLiteral("1|25|3|8.33333333333333"));
    }

    void seriesRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // the start of the box's text
        QTest::newRow("order gone before opening: empty fields")
            << "gone-before" << "Not Allowed"
            << "Another workstation was first: order EB-10001-0000000001-001_200 is no longer pending; it was deleted "
               "after it was listed here. Nothing was changed.";
        // An empty text means that only the title is checked for this row.
        QTest::newRow("order gone before saving") << "gone-after" << "Not Allowed" << "";
        QTest::newRow("a stored book count the list lacks") << "31-books" << "Loading Error" << "";
    }
    void seriesRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(QString, title);
        if (situation == QLatin1String("gone-before"))
            env->exec(QStringLiteral("DELETE FROM cachedorders WHERE OrderID = ?"), {A});
        if (situation == QLatin1String("31-books"))
            env->exec(QStringLiteral("UPDATE cachedorders SET NoofBooks = '31' WHERE OrderID = ?"), {A});
        frmModifySeries editor;
        editor.loadClientSeries(A);
        // Removed between loading and saving: the editor has filled fields, but its order no
        // longer exists when OK is pressed.
        if (situation == QLatin1String("gone-after"))
            env->exec(QStringLiteral("DELETE FROM cachedorders WHERE OrderID = ?"), {A});
        // This row fails while loading and not on saving, so it ends here. The starting number is
        // filled in before the unknown book count raises the box.
        if (situation == QLatin1String("31-books")) {
            QCOMPARE(boxes->titles(), QStringList{title});
            QCOMPARE(editor.findChild<QLineEdit *>(QStringLiteral("txtStartingNumber"))->text(),
                     QStringLiteral("000151"));
            return;
        }
        editor.cmdOkey_Click();
        QCOMPARE(boxes->titles(), QStringList{title});
        QFETCH(QString, text);
        if (!text.isEmpty()) {
            QCOMPARE(boxes->lastText(), text);
            QCOMPARE(boxes->lastStyle(), 64);
        }
        QVERIFY(editor.result() != QDialog::Accepted);
        // Saving must not bring the deleted order back, and must not log a change that did not
        // happen.
        QCOMPARE(env->count(QStringLiteral("cachedorders"), QStringLiteral("OrderID = ?"), {A}), 0);
        QVERIFY(audit(AuditAction::ModifiedSerialInOrder).isEmpty());
    }
};

QTEST_MAIN(tst_revieworders)
#include "tst_revieworders.moc"
