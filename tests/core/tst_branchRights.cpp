// The server keeps each user to his branches: users holding branch 10001 only log on
// with their own accounts through the client library, not through the program, and
// write rows of 10001 and of 10002. A write the windows never make in a branch the
// user does not hold is refused and changes nothing; what the windows do in every
// branch for a right (authorising, rejecting, a series, sending, the client register)
// goes through for that right, as does everything an administrator writes.
#include "TestEnv.h"
#include "core/ServerAccount.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
// pq_first_administrator and pq_add_user are called with kFirst, and changeFirstPassword then
// swaps it for kOwn. logOn uses kOwn unless told otherwise, so an account can be used through the
// helpers below only after that swap.
const QString kFirst = QStringLiteral("One#Time11");
const QString kOwn = QStringLiteral("Own#Pass22");
} // namespace

// initTestCase builds one database that both tests share. The data writes under test run in a
// transaction that is rolled back, so the rows don't depend on each other and may reuse the same
// order numbers. Changes of rights are not rolled back: changedRightsCountAtOnce ends each row by
// putting the right back as initTestCase gave it.
class tst_branchRights : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Numbers the connection names, as in branches-1, branches-2. Qt drops an existing connection
    // when addDatabase gets its name again, so a repeated name would cut off a handle still in
    // use, such as the chief's while tryAs logs on another user.
    int connections = 0;

    // Opens a new connection as the user's own server account, whose name is made from the
    // database name and the user. The connection comes back even when the log-on failed, so the
    // caller has to look at isOpen() or lastError().
    QSqlDatabase logOn(const QString &user, const QString &password = kOwn)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"),
                                                    QStringLiteral("branches-%1").arg(++connections));
        db.setHostName(env->serverHost());
        db.setPort(3306);
        db.setDatabaseName(env->dbName());
        db.setUserName(ServerAccount::accountName(env->dbName(), user));
        db.setPassword(password);
        db.open();
        return db;
    }

    // Goes through the client library's own password change, from the first password to kOwn.
    // QVERIFY2 returns from this helper alone; the failure still counts against the test function
    // that is running.
    void changeFirstPassword(const QString &user, const QString &first)
    {
        const ServerAccount::Outcome o = ServerAccount::changeOwnPassword(
            env->serverHost(), 3306, env->dbName(), ServerAccount::accountName(env->dbName(), user), first, kOwn);
        QVERIFY2(o.changed, qPrintable(o.error));
    }

    // A user of the group with the order rights given, working in branch 10001.
    void addUser(const QString &user, const QString &group, const QString &rights)
    {
        // The chief logs on with kOwn here, so his first password must already have been changed
        // when the first user is added.
        QSqlDatabase chief = logOn(QStringLiteral("chief"));
        QSqlQuery q(chief);
        // Seven values are bound; the state and the last number stand in the text itself. The
        // letters in rights become four flags in the order A, R, S, M: "ARM" gives 1, 1, 0, 1, "S"
        // gives 0, 0, 1, 0, and an empty string gives four zeros.
        q.prepare(QStringLiteral("CALL pq_add_user(?, ?, ?, 'Enabled', ?, ?, ?, ?, 30)"));
        // Values are bound by position, so this list must keep the order of the question marks
        // above.
        for (const QVariant &v : QVariantList{user, kFirst, group, int(rights.contains(QLatin1Char('A'))),
                                              int(rights.contains(QLatin1Char('R'))),
                                              int(rights.contains(QLatin1Char('S'))),
                                              int(rights.contains(QLatin1Char('M')))})
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // The last argument gives the branch with 1 and takes it away with 0, as the rows of
        // changedRightsCountAtOnce do.
        QVERIFY2(q.exec(QStringLiteral("CALL pq_allow_branch('%1', '10001', 1)").arg(user)),
                 qPrintable(q.lastError().text()));
        // From here on logOn(user) works without naming a password.
        changeFirstPassword(user, kFirst);
    }

    // Adds the group, or changes it when it exists.
    QString group(const QString &name, const QStringList &yes) const
    {
        // The order is that of the procedure's arguments after the two names, so an entry may not
        // be moved or left out on its own. A name passed in yes that is missing here is ignored
        // without a word and gives no right.
        static const QStringList flags{"Insertgrp",  "Updategrp",      "Deletegrp",    "Printgrp",
                                       "Admin",      "PlaceOrder",     "CreateReport", "CaptureData",
                                       "ShutDown",   "Backup",         "General",      "SystemAudit",
                                       "Insertuser", "ClientRegister", "ConfigWindow", "BranchRegister"};
        // Looked up when the text is built, not when it is run. The first argument is NULL for a
        // group not yet stored and the group's name for one that is; the rows of
        // changedRightsCountAtOnce_data are built after initTestCase, so theirs change the stored
        // group.
        const bool exists = env->count(QStringLiteral("`groups`"), QStringLiteral("GroupName = ?"), {name}) > 0;
        QStringList args{exists ? QLatin1Char('\'') + name + QLatin1Char('\'') : QStringLiteral("NULL"),
                         QLatin1Char('\'') + name + QLatin1Char('\'')};
        // Every flag gets a value, so a call sets the whole group and not just the flags named.
        // Leaving ClientRegister out of yes therefore sends 'No' for it, which is how a group
        // right is taken away.
        for (const QString &f : flags)
            args << (yes.contains(f) ? QStringLiteral("'Yes'") : QStringLiteral("'No'"));
        // This is only the statement's text; the caller runs it on the chief's connection.
        return QStringLiteral("CALL pq_save_group(%1)").arg(args.join(QStringLiteral(", ")));
    }

    // Runs the statement as the user and takes it back; the server's refusal, if any.
    QSqlError tryAs(const QString &user, const QString &statement)
    {
        // A failed log-on is returned as the error too. It can't pass for a success, since the
        // error is valid, nor for a refusal by branch, since its code is not 1644.
        QSqlDatabase db = logOn(user);
        if (!db.isOpen())
            return db.lastError();
        db.transaction();
        QSqlQuery q(db);
        q.exec(statement);
        // Read from the query, so it tells how the statement went and not how the rollback did.
        const QSqlError error = q.lastError();
        // Undoing the write lets the same statement be tried again after the right has changed,
        // even an INSERT with a fixed client number.
        db.rollback();
        return error;
    }

    // Joins the text of the six tables that the statements of writesByBranch write to, for
    // comparing before and after. A new row there that writes to another table needs that table
    // added here, or a change left behind in it would go unseen.
    QString snapshot() const
    {
        QString s;
        for (const char *t : {"cachedorders", "cachedorders_rejected", "reorders", "clientdetails",
                              "accountstransfers", "sentorders"})
            s += env->tableText(QLatin1String(t)) + QLatin1Char('\n');
        return s;
    }

private slots:
    // The order matters: the administrator comes first, then his own password, since the groups
    // and users are made over his connection. The groups are stored before the users who are put
    // in them, and the rows to write on come last.
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("branches"));
        REQUIRE_ENV(*env);
        // Clears out the users and their branches that the new database came with, so the accounts
        // tried below are those made here with known rights.
        QVERIFY(env->exec(QStringLiteral("DELETE FROM users_allowed_branches")));
        QVERIFY(env->exec(QStringLiteral("DELETE FROM users")));
        QVERIFY(env->exec(QStringLiteral("CALL pq_first_administrator('chief', ?, '10001')"), {kFirst}));
        // Has to come before the first logOn("chief"), which uses kOwn.
        changeFirstPassword(QStringLiteral("chief"), kFirst);
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('10001', 'Main'), "
                                         "('10002', 'North'), ('00000', 'Head Office')")));
        QSqlDatabase chief = logOn(QStringLiteral("chief"));
        QVERIFY2(chief.isOpen(), qPrintable(chief.lastError().text()));
        QSqlQuery q(chief);
        // The ordering gate's group, and a registrar's who also keeps the client register.
        QVERIFY2(q.exec(group(QStringLiteral("Clerks"), {"General", "PlaceOrder", "Insertgrp"})),
                 qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(group(QStringLiteral("Registrars"), {"General", "PlaceOrder", "Insertgrp", "ClientRegister"})),
                 qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(group(QStringLiteral("Staff"), {"General"})), qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(group(QStringLiteral("Tellers"), {"PlaceOrder"})), qPrintable(q.lastError().text()));
        // Clerk, officer and sender share one group, so where their results differ it is the order
        // rights that make the difference. The registrar has no order right and differs from the
        // clerk by the group's ClientRegister alone.
        addUser(QStringLiteral("clerk"), QStringLiteral("Clerks"), QString());
        addUser(QStringLiteral("officer"), QStringLiteral("Clerks"), QStringLiteral("ARM"));
        addUser(QStringLiteral("sender"), QStringLiteral("Clerks"), QStringLiteral("S"));
        addUser(QStringLiteral("registrar"), QStringLiteral("Registrars"), QString());
        // Each with one order right and no ordering gate.
        addUser(QStringLiteral("authoriser"), QStringLiteral("Staff"), QStringLiteral("A"));
        addUser(QStringLiteral("reviewer"), QStringLiteral("Staff"), QStringLiteral("R"));
        // Announces his branch's rejected orders at login and does nothing else.
        addUser(QStringLiteral("teller"), QStringLiteral("Tellers"), QString());

        // One of each row in each branch, stored by the server's administrator.
        for (const QString &b : {QStringLiteral("10001"), QStringLiteral("10002")}) {
            // The order statements have two question marks for the same branch, one in the number
            // and one in SortCode, hence v + v. For 10002 this gives P-10002, R-10002 and S-10002,
            // so an order's number shows its branch in the rows below.
            const QVariantList v{b};
            QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders (OrderID, SortCode, ClientNo, ClientName, "
                                             "StartingChequeNo, EndChequeNo, NoofBooks, NoOfLeaves) VALUES "
                                             "(CONCAT('P-', ?), ?, '1', 'Pending', '101', '150', '1', '50')"),
                              v + v));
            QVERIFY(env->exec(QStringLiteral("INSERT INTO cachedorders_rejected (OrderID, SortCode, ClientNo) "
                                             "VALUES (CONCAT('R-', ?), ?, '1')"),
                              v + v));
            // These are the orders that the re-order rows point to. No S-9 is stored, which the
            // row about an order never sent relies on.
            QVERIFY(env->exec(QStringLiteral("INSERT INTO orders (OrderID, SortCode, ClientNo) VALUES "
                                             "(CONCAT('S-', ?), ?, '1')"),
                              v + v));
            // Both branches get a client numbered 1, so an UPDATE or DELETE by SortCode finds a
            // row to touch in either.
            QVERIFY(env->exec(QStringLiteral("INSERT INTO clientdetails (ClientNo, SortCode, ClientName, "
                                             "LastChequeNo) VALUES ('1', ?, 'Client', '100')"),
                              v));
        }
    }
    void cleanupTestCase() { env.reset(); }

    // Each user holds branch 10001 only (and 00000, which every user may open); the
    // chief is an administrator.
    void writesByBranch_data()
    {
        // A row names who runs which statement and whether the server must accept it. The names of
        // the rows are the rules being tested, so a changed rule on the server means changing its
        // row here.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("allowed");
        const QString clerk = QStringLiteral("clerk"), officer = QStringLiteral("officer"),
                      sender = QStringLiteral("sender"), registrar = QStringLiteral("registrar"),
                      chief = QStringLiteral("chief");
        // %1 takes the branch, so the rows built from it differ in nothing but the user and
        // SortCode. N-1 can be entered by several rows because each write is rolled back.
        const char *enter = "INSERT INTO cachedorders (OrderID, SortCode, ClientNo) VALUES ('N-1', '%1', '1')";

        QTest::newRow("clerk enters an order of his branch")
            << clerk << QString::fromLatin1(enter).arg("10001") << true;
        QTest::newRow("clerk enters an order of another branch")
            << clerk << QString::fromLatin1(enter).arg("10002") << false;
        QTest::newRow("clerk enters an order of 00000") << clerk << QString::fromLatin1(enter).arg("00000") << true;
        // Leaving SortCode out must not be a way round the rule: an order without a branch is
        // refused like one of a foreign branch.
        QTest::newRow("clerk enters an order of no branch")
            << clerk << "INSERT INTO cachedorders (OrderID, ClientNo) VALUES ('N-1', '1')" << false;
        QTest::newRow("administrator enters an order of any branch")
            << chief << QString::fromLatin1(enter).arg("10002") << true;
        // The first order is in the clerk's branch and the second is not; one such order is enough
        // to have the whole statement refused.
        QTest::newRow("clerk imports orders, one of another branch")
            << clerk
            << "INSERT INTO cachedorders (OrderID, SortCode) VALUES ('N-1', '10001'), ('N-2', '10002')" << false;

        QTest::newRow("clerk changes an order of his branch")
            << clerk << "UPDATE cachedorders SET ClientName = 'Changed' WHERE OrderID = 'P-10001'" << true;
        QTest::newRow("clerk changes an order of another branch")
            << clerk << "UPDATE cachedorders SET ClientName = 'Changed' WHERE OrderID = 'P-10002'" << false;
        // This row and the next take the two directions of a move. P-10001 starts in his branch
        // and would end outside it, P-10002 the other way round, so both the old and the new
        // branch must be his.
        QTest::newRow("clerk moves his order to another branch")
            << clerk << "UPDATE cachedorders SET SortCode = '10002' WHERE OrderID = 'P-10001'" << false;
        QTest::newRow("clerk moves another branch's order to his")
            << clerk << "UPDATE cachedorders SET SortCode = '10001' WHERE OrderID = 'P-10002'" << false;
        QTest::newRow("clerk renumbers the client of another branch's order")
            << clerk << "UPDATE cachedorders SET ClientNo = '2' WHERE OrderID = 'P-10002'" << false;
        QTest::newRow("officer authorises an order of another branch")
            << officer << "UPDATE cachedorders SET AuthorisedBy = 'officer' WHERE OrderID = 'P-10002'" << true;
        // Moves the series from 101-150 to 201-250 and touches no other column, which is what
        // makes it pass outside the officer's branch.
        QTest::newRow("officer corrects the series of another branch's order")
            << officer
            << "UPDATE cachedorders SET StartingChequeNo = '201', EndChequeNo = '250' WHERE OrderID = 'P-10002'"
            << true;
        // The end number alone would be a correction of the series, but the client's name changed
        // along with it makes this an ordinary edit, and that needs the branch.
        QTest::newRow("officer changes a series and more of another branch's order")
            << officer
            << "UPDATE cachedorders SET EndChequeNo = '250', ClientName = 'Changed' WHERE OrderID = 'P-10002'"
            << false;
        // Each half is allowed to the officer on its own in the rows above. Together they are
        // refused, so the exceptions for a right don't add up within one statement.
        QTest::newRow("officer authorises and corrects another branch's order at once")
            << officer
            << "UPDATE cachedorders SET AuthorisedBy = 'officer', EndChequeNo = '250' WHERE OrderID = 'P-10002'"
            << false;
        // The same statement is refused to the clerk above; the registrar's group has
        // ClientRegister.
        QTest::newRow("registrar renumbers the client of another branch's order")
            << registrar << "UPDATE cachedorders SET ClientNo = '2' WHERE OrderID = 'P-10002'" << true;
        QTest::newRow("officer deletes an order of another branch")
            << officer << "DELETE FROM cachedorders WHERE OrderID = 'P-10002'" << true;
        QTest::newRow("authoriser deletes an order of another branch")
            << QStringLiteral("authoriser") << "DELETE FROM cachedorders WHERE OrderID = 'P-10002'" << true;
        // The reviewer's group has no PlaceOrder, so his order right must be enough to put the
        // order back among the pending ones. The next row shows that this right still stops at his
        // own branch.
        QTest::newRow("reviewer resends a rejected order in his branch")
            << QStringLiteral("reviewer") << "INSERT INTO cachedorders (OrderID, SortCode) VALUES ('R-1', '10001')"
            << true;
        QTest::newRow("reviewer resends a rejected order in another branch")
            << QStringLiteral("reviewer") << "INSERT INTO cachedorders (OrderID, SortCode) VALUES ('R-2', '10002')"
            << false;

        // Rejecting adds to the rejected orders and is open in every branch for the right, while
        // marking such an order as resent, further down, is held to the user's branch.
        QTest::newRow("officer rejects an order of another branch")
            << officer << "INSERT INTO cachedorders_rejected (OrderID, SortCode) VALUES ('R-2', '10002')" << true;
        QTest::newRow("clerk's login announces his branch's rejected order")
            << clerk << "UPDATE cachedorders_rejected SET is_alerted = 1 WHERE OrderID = 'R-10001'" << true;
        QTest::newRow("teller's login announces his branch's rejected order")
            << QStringLiteral("teller") << "UPDATE cachedorders_rejected SET is_alerted = 1 WHERE OrderID = 'R-10001'"
            << true;
        QTest::newRow("teller announces another branch's rejected order")
            << QStringLiteral("teller") << "UPDATE cachedorders_rejected SET is_alerted = 1 WHERE OrderID = 'R-10002'"
            << false;
        QTest::newRow("clerk announces another branch's rejected order")
            << clerk << "UPDATE cachedorders_rejected SET is_alerted = 1 WHERE OrderID = 'R-10002'" << false;
        QTest::newRow("officer resends a rejected order of his branch")
            << officer << "UPDATE cachedorders_rejected SET is_resent = 1 WHERE OrderID = 'R-10001'" << true;
        QTest::newRow("officer resends a rejected order of another branch")
            << officer << "UPDATE cachedorders_rejected SET is_resent = 1 WHERE OrderID = 'R-10002'" << false;
        QTest::newRow("registrar renumbers the client of another branch's rejected order")
            << registrar << "UPDATE cachedorders_rejected SET ClientNo = '2' WHERE OrderID = 'R-10002'" << true;

        // The statement carries no SortCode. These three rows differ only in the order they name:
        // S-10001 and S-10002 are stored under their branches in orders, and S-9 is not there at
        // all, so no branch can be found for it and it is refused.
        QTest::newRow("clerk re-orders a sent order of his branch")
            << clerk << "INSERT INTO reorders (OrderID, Re_OrderID) VALUES ('S-10001', 'S-10001*R')" << true;
        QTest::newRow("clerk re-orders a sent order of another branch")
            << clerk << "INSERT INTO reorders (OrderID, Re_OrderID) VALUES ('S-10002', 'S-10002*R')" << false;
        QTest::newRow("clerk re-orders an order never sent")
            << clerk << "INSERT INTO reorders (OrderID, Re_OrderID) VALUES ('S-9', 'S-9*R')" << false;

        const char *client = "INSERT INTO clientdetails (ClientNo, SortCode, ClientName) VALUES ('7', '%1', 'New')";
        QTest::newRow("clerk registers a client in his branch")
            << clerk << QString::fromLatin1(client).arg("10001") << true;
        QTest::newRow("clerk registers a client in another branch")
            << clerk << QString::fromLatin1(client).arg("10002") << false;
        QTest::newRow("clerk sets a last cheque number in another branch")
            << clerk << "UPDATE clientdetails SET LastChequeNo = '999' WHERE SortCode = '10002'" << false;
        // Branch 10002 already has a client 1, so the client gets number 8 on the way and the move
        // doesn't run into that one.
        QTest::newRow("clerk moves his client to another branch")
            << clerk << "UPDATE clientdetails SET SortCode = '10002', ClientNo = '8' WHERE SortCode = '10001'" << false;
        // The clerk is refused this very statement above. Sending has to move the last cheque
        // number on in whatever branch the order belongs to, but the next row shows that the
        // client's name stays out of reach.
        QTest::newRow("sender's send sets a last cheque number in another branch")
            << sender << "UPDATE clientdetails SET LastChequeNo = '999' WHERE SortCode = '10002'" << true;
        QTest::newRow("sender renames a client of another branch")
            << sender << "UPDATE clientdetails SET ClientName = 'Changed' WHERE SortCode = '10002'" << false;
        QTest::newRow("sender sends an order of another branch")
            << sender << "INSERT INTO sentorders (OrderID) VALUES ('P-10002')" << true;
        QTest::newRow("registrar registers a client in another branch")
            << registrar << QString::fromLatin1(client).arg("10002") << true;
        QTest::newRow("registrar changes a client of another branch")
            << registrar << "UPDATE clientdetails SET ClientName = 'Changed' WHERE SortCode = '10002'" << true;
        QTest::newRow("registrar deletes a client of another branch")
            << registrar << "DELETE FROM clientdetails WHERE SortCode = '10002'" << true;
        QTest::newRow("registrar records a renumbering in another branch")
            << registrar
            << "INSERT INTO accountstransfers (SortCode, OldAccountNo, NewAccountNo) VALUES ('10002', '1', '2')"
            << true;
        QTest::newRow("administrator changes a client of any branch")
            << chief << "UPDATE clientdetails SET LastChequeNo = '999' WHERE SortCode = '10002'" << true;
    }
    void writesByBranch()
    {
        QFETCH(QString, user);
        QFETCH(QString, statement);
        QFETCH(bool, allowed);
        // The statement runs under the user's own server account, so it is the server that judges
        // it and no check in the program comes between.
        QSqlDatabase db = logOn(user);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        // Taken before the transaction starts, to be compared once it has been rolled back.
        const QString before = snapshot();
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        const bool ran = q.exec(statement);
        // Row count and error are read before the rollback, while they still belong to the
        // statement under test.
        const int rows = q.numRowsAffected();
        const QSqlError error = q.lastError();
        db.rollback();
        if (allowed) {
            QVERIFY2(ran, qPrintable(error.text()));
            // A statement that touched nothing proves nothing.
            QVERIFY(rows > 0);
        } else {
            QVERIFY2(!ran, "the server let it through");
            // 1644 is MySQL's code for an error raised by SIGNAL, so a missing table privilege or
            // a broken statement doesn't pass for the refusal. The text then tells this rule from
            // other errors raised the same way.
            QCOMPARE(error.nativeErrorCode(), QStringLiteral("1644"));
            QVERIFY2(error.databaseText().contains(QLatin1String("is not one of your branches")),
                     qPrintable(error.databaseText()));
        }
        // For a refused write this shows that nothing changed; for an allowed one, that the
        // rollback took it back, so the next row finds the same data. After the deletion of
        // P-10002, for instance, that order must be there again.
        QCOMPARE(snapshot(), before);
    }

    // A branch, a group right or an order right given or taken through the Users and
    // Groups windows' procedures counts from the user's next statement.
    void changedRightsCountAtOnce_data()
    {
        // The statement is one that fails without the right and passes with it; give and take are
        // run by the chief. endGiven says which of the two to run last, and must match what
        // initTestCase gave the user.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("give");
        QTest::addColumn<QString>("take");
        QTest::addColumn<bool>("endGiven");
        // The clerk starts without 10002, so this row ends with the branch taken away again.
        QTest::newRow("branch") << QStringLiteral("clerk")
                                << "UPDATE cachedorders SET ClientName = 'Given' WHERE OrderID = 'P-10002'"
                                << "CALL pq_allow_branch('clerk', '10002', 1)"
                                << "CALL pq_allow_branch('clerk', '10002', 0)" << false;
        // Both texts list the group's full rights and differ in ClientRegister alone. Registrars
        // has it from the start, so the row ends by giving it back.
        QTest::newRow("Client Register of the group")
            << QStringLiteral("registrar")
            << "INSERT INTO clientdetails (ClientNo, SortCode) VALUES ('9', '10002')"
            << group(QStringLiteral("Registrars"), {"General", "PlaceOrder", "Insertgrp", "ClientRegister"})
            << group(QStringLiteral("Registrars"), {"General", "PlaceOrder", "Insertgrp"}) << true;
        // The four flags stand in the same order as in addUser, so the third is S; the sender
        // holds no other.
        QTest::newRow("Send of the user") << QStringLiteral("sender")
                                          << "UPDATE clientdetails SET LastChequeNo = '5' WHERE SortCode = '10002'"
                                          << "CALL pq_update_user('sender', 'Clerks', 'Enabled', 0, 0, 1, 0, 30)"
                                          << "CALL pq_update_user('sender', 'Clerks', 'Enabled', 0, 0, 0, 0, 30)"
                                          << true;
    }
    void changedRightsCountAtOnce()
    {
        QFETCH(QString, user);
        QFETCH(QString, statement);
        QFETCH(QString, give);
        QFETCH(QString, take);
        QFETCH(bool, endGiven);
        QSqlDatabase chief = logOn(QStringLiteral("chief"));
        QSqlQuery a(chief);
        // Taking comes first so that the refusal is seen whether or not the user held the right
        // when the row began.
        QVERIFY2(a.exec(take), qPrintable(a.lastError().text()));
        QCOMPARE(tryAs(user, statement).nativeErrorCode(), QStringLiteral("1644"));
        QVERIFY2(a.exec(give), qPrintable(a.lastError().text()));
        // Nothing but the right has changed since the refusal, so an error of any kind here fails
        // the test.
        const QSqlError given = tryAs(user, statement);
        QVERIFY2(!given.isValid(), qPrintable(given.text()));
        // Puts the right back as it was set up, so the sender and registrar rows of writesByBranch
        // don't depend on which test runs first.
        QVERIFY2(a.exec(endGiven ? give : take), qPrintable(a.lastError().text()));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// there because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_branchRights)
#include "tst_branchRights.moc"
