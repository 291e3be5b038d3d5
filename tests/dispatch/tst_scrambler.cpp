// The order scrambler: what the printer's reader can undo, what it must refuse,
// and the fixed output that ties it to readers already in the field.
#include "ScramblerInverse.h"
#include "core/VbError.h"
#include "dispatch/encryptModule.h"
#include "platform/Cp1252.h"

#include <QTemporaryDir>
#include <QtTest>

// Round trips run encryptModule's output through unscrambleBytes, a separate inverse, so the two
// are checked against each other. That cannot show a change made alike in both, which is why
// knownAnswers also compares with literal output.
class tst_scrambler : public QObject {
    Q_OBJECT

    static QByteArray pattern(int length)
    {
        QByteArray b;
        for (int i = 0; i < length; ++i)
            b.append(char('A' + i % 26));
        return b;
    }

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        // Lengths on either side of the marker periods (7, 13, and 7*13), and
        // of a whole number of segments.
        for (int n : {1, 4, 5, 6, 7, 8, 12, 13, 14, 15, 20, 21, 90, 91, 92, 1001})
            QTest::addRow("length %d", n) << pattern(n);
        QTest::newRow("order line") << QByteArray("7\tEB\t10001\tsupervisor\tEB-10001-0000012345-001_150\tCurrent\t"
                                                  "ZMW\t2024-12-15\t 1\t 50\tMedium\t 101\t 150\tO'Neil\t12345\t\r\n");
        // The length is passed because the data holds a NUL: without it QByteArray would stop
        // after six bytes and drop the last two.
        QTest::newRow("control characters") << QByteArray("\t\r\n\t\r\n\0\x01", 8);
        QByteArray high;
        for (int c = 128; c <= 252; ++c)
            high.append(char(c));
        QTest::newRow("high characters up to 252") << high;
        // Plain text may hold the very characters that the scrambler inserts; they must come back
        // as text and not be dropped as markers or pad.
        QTest::newRow("markers and pad in the text") << QByteArray("^~|~**^^~|~*0123456789");
    }
    void roundTrip()
    {
        QFETCH(QByteArray, plain);
        const QByteArray scrambled = encryptModule::scrambleBytes(plain);
        const int segments = encryptModule::constants().segmentCount;
        // The last byte is a digit that counts the pad characters, so it stays below the segment
        // count. The bytes before it fill the segments evenly, hence the remainder of 0 below.
        QVERIFY(scrambled.back() >= '0' && scrambled.back() < '0' + segments);
        QCOMPARE((scrambled.size() - 1) % segments, 0);
        QByteArray back;
        QVERIFY(unscrambleBytes(scrambled, &back));
        QCOMPARE(back, plain);
    }

    // Readers at the printer hold these constants; a change here breaks them all.
    void knownAnswers_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("scrambled");
        // Letters go out three codes up (P as S, A as D). Nine characters and one ^ make a body of
        // 10, with pad digit 0; in the next row 14 characters, two ^ and one ~|~ make 19, so one *
        // fills it to 20 and the digit is 1.
        QTest::newRow("first marker only, no pad") << "Pelquin 1" << "^o4#hSqlxt0";
        QTest::newRow("both markers and one pad") << "ABCDEFGHIJKLMN" << "~|~FQPONE^D*ML^KJIHG1";
        QTest::newRow("empty") << "" << "0";
    }
    void knownAnswers()
    {
        QFETCH(QString, plain);
        QFETCH(QString, scrambled);
        QCOMPARE(encryptModule::encryptText(plain, QStringLiteral("String")), scrambled);
    }

    void characterPastTheCodePageIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        // With the shift of three, 252 becomes 255, the last value a byte can hold; 253 would need
        // 256. The last row has no Windows-1252 code to shift at all.
        QTest::newRow("253") << QStringLiteral("Ok \u00FD");
        QTest::newRow("255 first") << QStringLiteral("\u00FFabc");
        QTest::newRow("outside Windows-1252") << QStringLiteral("abc \u03A9");
    }
    void characterPastTheCodePageIsRefused()
    {
        QFETCH(QString, text);
        try {
            encryptModule::encryptText(text, QStringLiteral("String"));
            QFAIL("the text must be refused");
        } catch (const VbError &e) {
            QCOMPARE(e.number, 5);
        }
    }

    void fileModeReadsTheSameBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("order.txt"));
        const QString text = QStringLiteral("7\tEB\tCaf\u00E9 \u20AC\r\n");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Platform::encodeCp1252(text));
        // Closing flushes the bytes to disk before encryptText opens the path.
        f.close();
        QCOMPARE(encryptModule::encryptText(path, QStringLiteral("file")),
                 encryptModule::encryptText(text, QStringLiteral("String")));
        // The mode is compared exactly: "File" scrambles the path itself.
        QCOMPARE(encryptModule::encryptText(path, QStringLiteral("File")),
                 encryptModule::encryptText(path, QStringLiteral("String")));
        try {
            encryptModule::encryptText(dir.filePath(QStringLiteral("missing.txt")), QStringLiteral("file"));
            QFAIL("a missing file must raise");
        } catch (const VbError &e) {
            QCOMPARE(e.number, 53);
        }
    }
};

QTEST_MAIN(tst_scrambler)
#include "tst_scrambler.moc"
