// The cheque barcode: its split into account number, cheque number and sort code,
// and the check window that names the sort code's branch.
#include "LoginFixture.h"
#include "TestEnv.h"
#include "core/Barcode.h"
#include "core/VbError.h"
#include "platform/RecordingDialogs.h"
#include "reports/frmVerifyCheckDetails.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// Runs sample barcode texts through the three split functions, then through the check window,
// which shows the two numbers and looks the sort code up in the branches table. One database
// environment serves the whole run, while the dialog recorder is renewed for each data row. The
// window tests rely on two branch rows inserted at the start, whose sort codes are the ones the
// split yields for the sample texts.
class tst_barcode : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Platform::RecordingDialogService> boxes;

    // The name must be the object name of a label inside w, since the lookup result is used
    // directly.
    static QString label(const QWidget &w, const char *name)
    {
        return w.findChild<QLabel *>(QLatin1String(name))->text();
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("barcode"));
        REQUIRE_ENV(*env);
        // USQOM and 31110 are what the 21-character letter and digit samples split to, so changing
        // a sample means changing its row here.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO branches (SortCode, BranchName) VALUES ('USQOM', 'Letters'), "
                                         "('31110', 'Kabwe')")));
    }
    // Runs before each data row too, so a box recorded for one row cannot count towards the next.
    void init() { boxes = std::make_unique<Platform::RecordingDialogService>(); }
    void cleanup()
    {
        // Windows go first, while the recorder still exists.
        LoginFixture::disposeWindows();
        boxes.reset();
    }
    void cleanupTestCase() { env.reset(); }

    void split_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("cheque");
        QTest::addColumn<QString>("sortCode");
        // Counting from 1, the account number takes the even positions backwards from 20 (T, R, P
        // down to B), the cheque number the odd ones from 11 down to 1, and the sort code the odd
        // ones from 21 down to 13.
        QTest::newRow("21: every position once") << "ABCDEFGHIJKLMNOPQRSTU" << "TRPNLJHFDB" << "KIGECA" << "USQOM";
        // The last character leads the sort code whatever its position: T, at 20, goes there and
        // the account number starts at 18 with R.
        QTest::newRow("20: last goes to sort code") << "ABCDEFGHIJKLMNOPQRST" << "RPNLJHFDB" << "KIGECA" << "TSQOM";
        QTest::newRow("5") << "ABCDE" << "DB" << "CA" << "E";
        QTest::newRow("1") << "A" << "" << "" << "A";
        QTest::newRow("2") << "AB" << "" << "A" << "B";
        // M at 13 is the last character and forms the sort code alone; the cheque number still
        // starts at 11 with K.
        QTest::newRow("cheque stops at 11") << "ABCDEFGHIJKLM" << "LJHFDB" << "KIGECA" << "M";
        QTest::newRow("digits") << "302918070605041312113" << "1234567890" << "000123" << "31110";
    }
    void split()
    {
        QFETCH(QString, code);
        QFETCH(QString, account);
        QFETCH(QString, cheque);
        QFETCH(QString, sortCode);
        QCOMPARE(GenModule::BarcodeAccountNumber(code), account);
        QCOMPARE(GenModule::BarcodeChequeNumber(code), cheque);
        QCOMPARE(GenModule::BarcodeSortCode(code), sortCode);
    }

    void emptyHasNoSortCode()
    {
        QCOMPARE(GenModule::BarcodeAccountNumber(QString()), QString());
        QCOMPARE(GenModule::BarcodeChequeNumber(QString()), QString());
        // Unlike the other two parts, which come back empty, a sort code needs at least one
        // character.
        QVERIFY_THROWS_EXCEPTION(VbError, GenModule::BarcodeSortCode(QString()));
    }

    void verify_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("cheque");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("box");
        QTest::newRow("known") << "ABCDEFGHIJKLMNOPQRSTU" << "TRPNLJHFDB" << "KIGECA" << "Letters" << false;
        QTest::newRow("digits known") << "302918070605041312113" << "1234567890" << "000123" << "Kabwe" << false;
        // Only the last character differs from the known row, giving ZSQOM, which no branch row
        // holds.
        QTest::newRow("unknown") << "ABCDEFGHIJKLMNOPQRSTZ" << "TRPNLJHFDB" << "KIGECA"
                                 << "Unknown Sort Code Information" << false;
        // The lookup carries the read text as a value, never as SQL.
        QTest::newRow("quote in the code") << "ABCDEFGHIJKL'" << "LJHFDB" << "KIGECA"
                                           << "Unknown Sort Code Information" << false;
        // Both numbers are overwritten with empty text, but the branch label keeps its old text
        // because the sort code fails before a lookup can fill it.
        QTest::newRow("empty") << "" << "" << "" << "before" << true;
    }
    void verify()
    {
        QFETCH(QString, code);
        QFETCH(QString, account);
        QFETCH(QString, cheque);
        QFETCH(QString, branch);
        QFETCH(bool, box);
        frmVerifyCheckDetails w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Pelquin CLient - Verify Check Details"));
        // The marker text tells a label that was set to empty from one that was never written.
        w.findChild<QLabel *>(QStringLiteral("lblAccountNumberText"))->setText(QStringLiteral("before"));
        w.findChild<QLabel *>(QStringLiteral("lblCheckNumberText"))->setText(QStringLiteral("before"));
        w.findChild<QLabel *>(QStringLiteral("lblSortCodeText"))->setText(QStringLiteral("before"));
        w.findChild<QLineEdit *>(QStringLiteral("txtBarcodeNumber"))->setText(code);
        // Return in the barcode field must start the check by itself, with no button click.
        QTest::keyClick(w.findChild<QLineEdit *>(QStringLiteral("txtBarcodeNumber")), Qt::Key_Return);
        QCOMPARE(label(w, "lblAccountNumberText"), account);
        QCOMPARE(label(w, "lblCheckNumberText"), cheque);
        QCOMPARE(label(w, "lblSortCodeText"), branch);
        if (box) {
            QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Security Error")});
            QCOMPARE(boxes->lastText(), QStringLiteral("Invalid information read"));
            QCOMPARE(boxes->lastStyle(), 64);
        } else {
            QVERIFY(boxes->boxes.isEmpty());
        }
        // The lookup must leave the table as it was, even for the code holding a quote.
        QCOMPARE(env->count(QStringLiteral("branches")), 2);
    }

    void lookupThatFailsShowsTheBox()
    {
        // With only the INSERT right the branch lookup is refused, while the split itself needs no
        // database.
        QVERIFY(env->useLimitedAccount(QStringLiteral("pq_barcode"), QStringLiteral("INSERT")));
        frmVerifyCheckDetails w;
        w.findChild<QLineEdit *>(QStringLiteral("txtBarcodeNumber"))->setText(QStringLiteral("ABCDE"));
        w.cmdVerify_Click();
        // Restored before the comparisons, as a failing one returns at once and would leave later
        // tests on the limited account.
        env->useAdminAccount();
        QCOMPARE(boxes->lastTitle(), QStringLiteral("Security Error"));
        // The account number from ABCDE, positions 4 and 2, is already on show when the lookup
        // fails.
        QCOMPARE(label(w, "lblAccountNumberText"), QStringLiteral("DB"));
    }
};

QTEST_MAIN(tst_barcode)
#include "tst_barcode.moc"
