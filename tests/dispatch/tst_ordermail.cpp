// The order e-mail: the MIME message a mail transport or client receives, and
// what the wizard's Finish tells the user on each road, failures included.
#include "DispatchFixture.h"
#include "core/GenModule.h"
#include "dispatch/OrderFile.h"
#include "dispatch/OrderMail.h"
#include "dispatch/frmSendOrderWizard.h"
#include "platform/RecordingDialogs.h"

#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Holds a whole message as well as one of its parts, since both are headers, a blank line and a
// body. When a header name occurs twice, the later value replaces the earlier one.
struct MimePart {
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

// Splits a message or a part at its first blank line and unfolds its headers.
MimePart parsePart(QByteArray text)
{
    // With one kind of line end, a single search finds the blank line whether the message uses CR
    // LF or LF.
    text.replace("\r\n", "\n");
    MimePart part;
    const qsizetype split = text.indexOf("\n\n");
    const QByteArray head = text.left(split);
    // Without a blank line the index is -1, and split + 2 would start the body at byte 1, so that
    // case is given an empty body explicitly.
    part.body = split < 0 ? QByteArray() : text.mid(split + 2);
    QByteArray name;
    for (const QByteArray &line : head.split('\n')) {
        // A line that starts with a space or tab continues the header before it. It is added with
        // its leading blank, so "Subject: a" followed by " b" reads "a b".
        if ((line.startsWith(' ') || line.startsWith('\t')) && !name.isEmpty()) {
            part.headers[name] += line;
            continue;
        }
        // Only the first colon separates name from value; the subject contains further colons, as
        // in "[Example Bank : 01234]", and they must stay.
        const qsizetype colon = line.indexOf(':');
        name = line.left(colon).trimmed().toLower();
        part.headers[name] = line.mid(colon + 1).trimmed();
    }
    return part;
}

// Recognises only the quoted form. For boundary="abc" the key is the ten characters up to and
// including the opening quote, and the result is what lies before the next quote. A missing
// parameter gives an empty result.
QByteArray parameter(const QByteArray &header, const QByteArray &name)
{
    const QByteArray key = name + "=\"";
    const qsizetype at = header.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype end = header.indexOf('"', at + key.size());
    return header.mid(at + key.size(), end - at - key.size());
}

// Walks the body line by line. "--" plus the boundary opens a part, and the same line with "--" at
// its end closes the last one. Text before the first delimiter is ignored, and a part with no
// delimiter after it is dropped, so a count of two also proves that the message was closed
// properly.
QList<MimePart> parts(const MimePart &message)
{
    const QByteArray boundary = "--" + parameter(message.headers.value("content-type"), "boundary");
    QList<MimePart> out;
    QByteArray body = message.body;
    body.replace("\r\n", "\n");
    const QList<QByteArray> pieces = body.split('\n');
    QByteArray current;
    bool inside = false;
    for (const QByteArray &line : pieces) {
        if (line == boundary || line == boundary + "--") {
            // One delimiter line both ends the part before it and starts the next, so the
            // collected part is stored before the buffer is emptied.
            if (inside)
                out << parsePart(current);
            current.clear();
            inside = line == boundary;
            continue;
        }
        // Each line gets its line feed back. Base64 bodies therefore keep their line breaks, which
        // QByteArray::fromBase64 skips by default.
        if (inside)
            current += line + '\n';
    }
    return out;
}

// The owner's own rights are not looked at, so the same check serves files and folders, which need
// the execute right. A path that does not exist has no rights at all and passes, so existence has
// to be shown separately.
bool ownerOnly(const QString &path)
{
    return !(QFile::permissions(path)
             & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                | QFileDevice::WriteOther | QFileDevice::ExeOther));
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of needing its own check.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Two shell scripts called sendmail and xdg-open are put at the front of PATH and write what they
// are given into a folder, where the tests read it back. Their exit codes come from environment
// variables, so a row can make either of them fail. The message builder and the draft handling are
// called directly, while finish drives the wizard through its buttons and checks the boxes, the
// files and the database.
class tst_ordermail : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    QTemporaryDir fake;     // fake-bin/ on PATH, and what the fakes received
    QTemporaryDir emptyBin; // a PATH with no transport and no opener
    QByteArray originalPath;
    Platform::RecordingDialogService *boxes = nullptr;
    // Kept as a member so that cleanup deletes the wizard even when a failed check returned from
    // the test early.
    frmSendOrderWizard *wizard = nullptr;

    QString received(const QString &name) const { return fake.filePath(name); }

    // The bin folder must exist already. The script is closed before it can be run, because Linux
    // refuses to execute a file that is still open for writing, and it needs the owner's execute
    // right to be found on PATH.
    void writeScript(const QString &name, const QByteArray &body)
    {
        const QString path = fake.filePath(QStringLiteral("bin/") + name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

private slots:
    void initTestCase()
    {
        // The finish test formats its expected month with the default locale, so that locale has
        // to be an English one.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        originalPath = qgetenv("PATH");
        QVERIFY(QDir(fake.path()).mkpath(QStringLiteral("bin")));
        // Child processes inherit the environment, which is how the scripts learn where to put
        // their files.
        qputenv("FAKE_MAIL_DIR", fake.path().toLocal8Bit());
        // Writes one argument per line, then the message from standard input, and only then exits
        // with the requested code, 0 by default. A refused message therefore still leaves its
        // arguments behind as proof that the transport was started.
        writeScript(QStringLiteral("sendmail"), "printf '%s\\n' \"$@\" > \"$FAKE_MAIL_DIR/args\"\n"
                                                "cat > \"$FAKE_MAIL_DIR/message\"\n"
                                                "exit ${FAKE_SENDMAIL_EXIT:-0}\n");
        // The argument is written without a line feed, so the file's content can be used directly
        // as a path.
        writeScript(QStringLiteral("xdg-open"), "printf '%s' \"$1\" > \"$FAKE_MAIL_DIR/opened\"\n"
                                                "exit ${FAKE_OPENER_EXIT:-0}\n");
        env = std::make_unique<TestEnv>(QStringLiteral("ordermail"));
        REQUIRE_ENV(*env);
        env->setSetting(QStringLiteral("sortCode"), QStringLiteral("10001"));
        env->setSetting(QStringLiteral("bankName"), QStringLiteral("Example Bank"));
        env->setSetting(QStringLiteral("CCFields"), QStringLiteral("copy@bank.example"));
    }
    void init()
    {
        boxes = new Platform::RecordingDialogService;
        // The scripts come first, ahead of any sendmail installed on the machine. The original
        // PATH has to follow because the sendmail script itself calls cat.
        qputenv("PATH", fake.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + originalPath);
        // Removed before each test, so that a file found later shows that this test, or this data
        // row, ran the script.
        for (const char *f : {"args", "message", "opened"})
            QFile::remove(received(QLatin1String(f)));
    }
    void cleanup()
    {
        delete wizard;
        // Most tests create no wizard. With the pointer cleared, the next cleanup deletes null,
        // which does nothing, instead of the same object twice.
        wizard = nullptr;
        delete boxes;
        // The finish test may have pointed PATH at the empty folder, and both exit codes must fall
        // back to 0 for the next test.
        qputenv("PATH", originalPath);
        qunsetenv("FAKE_SENDMAIL_EXIT");
        qunsetenv("FAKE_OPENER_EXIT");
    }
    void cleanupTestCase() { env.reset(); }

    void messageCarriesHeadersBodyAndAttachment()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Pelquin Order of Dec-15-2024 - [Sortcode =01234, Trace =6,apo = 3].plq"));
        QByteArray content;
        // Each byte value occurs once, and the block is repeated three times below. The resulting
        // 768 bytes include NUL, CR and LF, so an attachment handled as text would not come back
        // unchanged.
        for (int b = 0; b < 256; ++b)
            content.append(char(b));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.repeated(3));
        f.close();
        const QString body = OrderMail::bodyFor(QStringLiteral("Find attached order"), QStringLiteral("6"));
        // The recipients are separated by a semicolon, as a setting may hold them, and the blind
        // copy is a single space.
        const OrderMail::OrderMailItem item{QStringLiteral("printer@kandrels.example; Ops <ops@bank.example>"),
                                            QStringLiteral("copy@bank.example"), QStringLiteral(" "),
                                            OrderMail::subjectFor(QStringLiteral("Example Bank"), QStringLiteral("01234"),
                                                                  QDate(2024, 12, 15), QStringLiteral("6")),
                                            body, file};
        QString error;
        const QByteArray raw = OrderMail::buildMessage(item, &error);
        QVERIFY2(!raw.isEmpty(), qPrintable(error));
        // A mail line may have at most 998 characters before its line end. The 768 bytes become
        // 1024 characters of base64, so the attachment passes only if it is broken into lines.
        for (const QByteArray &line : raw.split('\n'))
            QVERIFY(line.size() < 999);

        const MimePart m = parsePart(raw);
        // The semicolon has become a comma, the separator a mail header requires, and the display
        // name before the second address is kept.
        QCOMPARE(m.headers.value("to"), QByteArray("printer@kandrels.example, Ops <ops@bank.example>"));
        QCOMPARE(m.headers.value("cc"), QByteArray("copy@bank.example"));
        QVERIFY(!m.headers.contains("bcc")); // a blank setting is no recipient
        QCOMPARE(m.headers.value("subject"),
                 QByteArray("Pelquin Order from [Example Bank : 01234] of [Dec-15,2024] [Trace no =6]"));
        QCOMPARE(m.headers.value("sensitivity"), QByteArray("Company-Confidential"));
        QCOMPARE(m.headers.value("importance"), QByteArray("high"));
        QCOMPARE(m.headers.value("mime-version"), QByteArray("1.0"));
        QVERIFY(m.headers.contains("date"));
        QVERIFY(m.headers.value("content-type").startsWith("multipart/mixed"));

        const QList<MimePart> p = parts(m);
        QCOMPARE(p.size(), 2);
        QVERIFY(p[0].headers.value("content-type").startsWith("text/plain"));
        // The body is decoded as UTF-8 and compared whole, so its CR LF line ends must survive as
        // well.
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(p[0].body)), body);
        QVERIFY(body.contains(QLatin1String("\r\n Order Trace is :6\r\n")));
        QCOMPARE(p[1].headers.value("content-transfer-encoding"), QByteArray("base64"));
        // The name contains spaces, commas and equals signs, so it can only stand in the header as
        // a quoted value, the form parameter looks for.
        QCOMPARE(parameter(p[1].headers.value("content-disposition"), "filename"),
                 QFileInfo(file).fileName().toLatin1());
        QCOMPARE(QByteArray::fromBase64(p[1].body), content.repeated(3));
    }

    // The printer's mailbox reads the subject, so its month is English on any workstation.
    void subjectMonthIsEnglish_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("shown");
        QTest::newRow("British September") << "en_GB" << QDate(2025, 9, 15) << "Sep-15,2025";
        QTest::newRow("Zambian September") << "en_ZM" << QDate(2025, 9, 2) << "Sep-02,2025";
        QTest::newRow("German March") << "de_DE" << QDate(2025, 3, 31) << "Mar-31,2025";
        QTest::newRow("French December") << "fr_FR" << QDate(2024, 12, 15) << "Dec-15,2024";
    }
    void subjectMonthIsEnglish()
    {
        QFETCH(QString, locale);
        QFETCH(QDate, date);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(locale));
        const QString subject = OrderMail::subjectFor(QStringLiteral("Example Bank"), QStringLiteral("10001"), date,
                                                      QStringLiteral("11"));
        // Set back before the comparison can return. The finish test relies on the English default
        // when it builds its own expected subject.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(subject, QStringLiteral("Pelquin Order from [Example Bank : 10001] of [") + shown
                              + QStringLiteral("] [Trace no =11]"));
    }

    void messageIsRefused_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<bool>("attachment");
        QTest::newRow("no recipient") << "" << "" << true;
        QTest::newRow("recipient that is no address") << "printer" << "" << true;
        // The CR LF would end the To header and turn the rest of the text into a Bcc header of its
        // own, so the message must be refused rather than built with it.
        QTest::newRow("a header smuggled into a recipient")
            << "printer@kandrels.example\r\nBcc: thief@elsewhere.example" << "" << true;
        QTest::newRow("copy that is no address") << "printer@kandrels.example" << "copy at bank" << true;
        // The path is passed all the same, but no file is created there.
        QTest::newRow("missing attachment") << "printer@kandrels.example" << "" << false;
    }
    void messageIsRefused()
    {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(bool, attachment);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("order.plq"));
        // The QFile lives only inside this block, so it is closed, and its byte written out,
        // before buildMessage reads the file.
        if (attachment) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        QString error;
        // A refusal has two signs that belong together: an empty message and a text in error that
        // can be shown to the user.
        QVERIFY(OrderMail::buildMessage({to, cc, QString(), QStringLiteral("s"), QStringLiteral("b"), file}, &error)
                    .isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void draftsGoWhenNoLongerNeeded()
    {
        // Drafts were left in the temporary folder for good.
        const QString drafts = OrderMail::draftsFolder();
        QVERIFY(QDir().mkpath(drafts));
        // The age is set through the modification time, with daysOld counted back from now.
        const auto writeDraft = [&](const QString &name, int daysOld) {
            QFile f(drafts + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old draft");
            QVERIFY(f.flush()); // a later flush would set the time anew
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
        };
        // One draft on each side of the limit of a day: the older one must be gone after the next
        // draft is made, the fresh one must stay, since a mail client may still have it open.
        writeDraft(QStringLiteral("two days old.eml"), 2);
        writeDraft(QStringLiteral("this morning.eml"), 0);
        QString error, draft;
        QVERIFY2(OrderMail::displayMessage("message", QStringLiteral("order"), &error, &draft), qPrintable(error));
        // The listing is sorted by name, so the new draft, made for "order", comes before "this
        // morning.eml".
        QCOMPARE(QDir(drafts).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name),
                 (QStringList{QFileInfo(draft).fileName(), QStringLiteral("this morning.eml")}));
        QCOMPARE(readFile(draft), QByteArray("message"));

        // A draft that no mail client took is not left behind.
        qputenv("FAKE_OPENER_EXIT", "3");
        // The opener's non-zero exit must be reported as a failure, and the draft just written for
        // it must be deleted again.
        QVERIFY(!OrderMail::displayMessage("message", QStringLiteral("refused"), &error, &draft));
        QVERIFY(QDir(drafts).entryList({QStringLiteral("refused*")}, QDir::Files).isEmpty());
        QVERIFY(QFile::exists(received(QStringLiteral("opened")))); // the opener was asked
    }

    void finish_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("transport");   // fakes on PATH
        QTest::addColumn<int>("sendmailExit");
        QTest::addColumn<bool>("removeFile");
        QTest::addColumn<QString>("outcome");  // "sent", "displayed", "told", "failed"
        // The first answer is whether to use this computer at all, the second whether to send
        // directly. Yes and Yes goes to sendmail, Yes and No opens a draft in the mail client, and
        // a single No leaves the sending to the admin, so no second question is asked.
        const QList<int> yesYes{Platform::vbYes, Platform::vbYes};
        const QString to = QStringLiteral("printer@kandrels.example");
        QTest::newRow("send directly") << yesYes << to << true << 0 << false << "sent";
        QTest::newRow("edit in the mail client") << QList<int>{Platform::vbYes, Platform::vbNo} << to << true << 0 << false
                                                 << "displayed";
        QTest::newRow("admin sends it") << QList<int>{Platform::vbNo} << to << true << 0 << false << "told";
        QTest::newRow("no mail transport") << yesYes << to << false << 0 << false << "failed";
        // Here the transport is started and fails, unlike the row above, where it is not found.
        QTest::newRow("transport refuses") << yesYes << to << true << 75 << false << "failed";
        QTest::newRow("no desktop opener") << QList<int>{Platform::vbYes, Platform::vbNo} << to << false << 0 << false
                                           << "failed";
        // The transport would accept the message, but it must not be started: without an address
        // there is no message to hand over. The same holds for the missing order file in the next
        // row.
        QTest::newRow("address missing") << yesYes << "" << true << 0 << false << "failed";
        QTest::newRow("order file gone") << yesYes << to << true << 0 << true << "failed";
        // The admin road only tells where the file was put; it is not read here.
        QTest::newRow("order file gone, admin road") << QList<int>{Platform::vbNo} << to << true << 0 << true << "told";
    }
    void finish()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QString, to);
        QFETCH(bool, transport);
        QFETCH(int, sendmailExit);
        QFETCH(bool, removeFile);
        QFETCH(QString, outcome);
        env->truncate({QStringLiteral("cachedorders"), QStringLiteral("orders_auto"), QStringLiteral("orders"), QStringLiteral("sentbatches"),
                       QStringLiteral("sentorders"), QStringLiteral("orderhistory")});
        // The last trace used is 5, so the batch sent here gets 6, the number expected in the
        // subject and the body below.
        QVERIFY(env->exec(QStringLiteral("INSERT INTO orders_auto (OrderTrace, SortCode) VALUES ('5', '10001')")));
        env->setSetting(QStringLiteral("PelqEmail"), to);
        QVERIFY(QDir(env->programDir()).mkpath(QStringLiteral("orders")));
        // Each row sends the same batch again: its file from the row before is not written over.
        QVERIFY(QDir(OrderFile::ordersFolder()).removeRecursively());
        QVERIFY(QDir().mkpath(OrderFile::ordersFolder()));
        TestEnv::signIn(QStringLiteral("clerk1"));
        GenModule::bankInitials = QStringLiteral("EB");
        GenModule::CanSendOrders = true;
        PendingOrder o;
        o.id = QStringLiteral("EB-10001-0000012345-001_150");
        QVERIFY(insertPending(*env, o));

        wizard = new frmSendOrderWizard;
        wizard->show();
        // The first two steps store the batch and write the order file. They show one box of their
        // own, which is cleared afterwards so that box 0 below is the first one Finish shows.
        wizard->cmdContinueStep1_Click();
        wizard->cmdContinueStep2_Click();
        QCOMPARE(boxes->titles(), QStringList{QStringLiteral("Send confirmation")});
        boxes->clear();
        const QString file = wizard->orderFilePath();
        QVERIFY(QFile::exists(file));
        // A note changed once the orders are stored reaches only the mail.
        wizard->findChild<QLineEdit *>(QStringLiteral("txtNote"))->setText(QStringLiteral("Please print urgently"));
        // Deleted after the wizard has written it and before Finish, so the loss is met only when
        // the e-mail is built.
        if (removeFile)
            QVERIFY(QFile::remove(file));
        // PATH is replaced, not extended, so a sendmail or xdg-open installed on the machine is
        // not found either.
        if (!transport)
            qputenv("PATH", emptyBin.path().toLocal8Bit());
        qputenv("FAKE_SENDMAIL_EXIT", QByteArray::number(sendmailExit));
        // Queued only now, after the boxes of the earlier steps, so that the first answer belongs
        // to the first question of Finish.
        for (int a : answers)
            boxes->answers.push_back(a);

        wizard->cmdFinish_Click();

        QCOMPARE(boxes->boxes.value(0).title, QStringLiteral("Send Method Confirmation"));
        // 36 is Visual Basic's vbYesNo (4) plus vbQuestion (32).
        QCOMPARE(boxes->boxes.value(0).style, 36);
        QCOMPARE(boxes->boxes.value(0).text,
                 QStringLiteral("There are two options of sending this order. 1- By sending from this computer directly, 2: "
                                "By allowing the admin to send where in this case it must be attached from the orders "
                                "folder.\r\nDo you want to use your computer to send?\r\nClick 'Yes' to use your computer "
                                "else 'No'"));
        // Telling the user where the file lies counts as done too: the wizard closes with the same
        // success box as after sending.
        const bool done = outcome != QLatin1String("failed");
        QCOMPARE(boxes->titles().contains(QStringLiteral("Order requisition done")), done);
        QCOMPARE(wizard->isVisible(), !done);
        // A failure shows a warning, style 48 being vbExclamation, and must name the order file,
        // since the orders are stored already and the file can still be sent by hand.
        if (done)
            QCOMPARE(boxes->lastText(), QStringLiteral("Order requisition was successful. Click OK to close this wizard"));
        else
            QVERIFY2(boxes->lastStyle() == 48 && boxes->lastText().contains(file), qPrintable(boxes->lastText()));
        if (!done) {
            // The wizard ends there: where the file is, and Close, not Finish again.
            QVERIFY(wizard->findChild<QLabel *>(QStringLiteral("lblOrderFile"))->text().contains(file));
            QVERIFY(!wizard->findChild<QPushButton *>(QStringLiteral("cmdFinish"))->isVisible());
            QVERIFY(wizard->findChild<QPushButton *>(QStringLiteral("cmdClose"))->isVisible());
            QCOMPARE(wizard->findChild<QLabel *>(QStringLiteral("lblProgress"))->text(),
                     QStringLiteral("The order e-mail was not sent."));
        }
        // Answering No never touches the mail transport.
        QCOMPARE(QFile::exists(received(QStringLiteral("args"))), outcome == QLatin1String("sent")
                                                                       || (sendmailExit != 0 && transport));
        if (outcome == QLatin1String("told"))
            QCOMPARE(boxes->boxes.value(1).text,
                     QStringLiteral("The encrypted order file is ") + file + QStringLiteral(" Please note it down"));
        if (outcome == QLatin1String("sent") || outcome == QLatin1String("displayed")) {
            QCOMPARE(boxes->boxes.value(1).title, QStringLiteral("Send directly"));
            // 292 is 36 plus vbDefaultButton2 (256), so pressing Enter chooses No and does not
            // send the order at once.
            QCOMPARE(boxes->boxes.value(1).style, 292);
            QByteArray raw;
            if (outcome == QLatin1String("sent")) {
                // With -t sendmail takes the recipients from the message headers, and with -i a
                // line holding a single dot does not end the message.
                QCOMPARE(readFile(received(QStringLiteral("args"))), QByteArray("-t\n-i\n"));
                raw = readFile(received(QStringLiteral("message")));
            } else {
                // The opener gets the draft's path as bytes in the local encoding, so it is
                // decoded the same way here.
                const QString eml = QString::fromLocal8Bit(readFile(received(QStringLiteral("opened"))));
                QVERIFY(eml.endsWith(QLatin1String(".eml")));
                // Not in the shared temporary folder: in the data folder, the owner's only.
                QCOMPARE(QFileInfo(eml).absolutePath(), Platform::dataFolder() + QStringLiteral("/drafts"));
                QVERIFY(ownerOnly(eml));
                QVERIFY(ownerOnly(QFileInfo(eml).absolutePath()));
                QCOMPARE(boxes->boxes.value(2).title, QStringLiteral("Order e-mail"));
                QCOMPARE(boxes->boxes.value(2).text,
                         QStringLiteral("The draft of this e-mail stays at ") + eml
                             + QStringLiteral(", readable by you only, so that your mail client can open it. It holds "
                                              "the order file and is removed when a draft is made a day or more later."));
                raw = readFile(eml);
                // This header marks the file as an unsent message, so that a mail client which
                // knows it opens the draft for editing instead of showing it as received mail.
                QCOMPARE(parsePart(raw).headers.value("x-unsent"), QByteArray("1"));
                // Already read into raw, so the checks below do not need the file, and no draft
                // holding an order is left for later tests.
                QFile::remove(eml);
            }
            const MimePart m = parsePart(raw);
            QCOMPARE(m.headers.value("to"), to.toLatin1());
            QCOMPARE(m.headers.value("cc"), QByteArray("copy@bank.example"));
            QCOMPARE(QString::fromLatin1(m.headers.value("subject")),
                     QStringLiteral("Pelquin Order from [Example Bank : 10001] of [")
                         + QLocale().toString(QDate::currentDate(), QStringLiteral("MMM-dd,yyyy"))
                         + QStringLiteral("] [Trace no =6]"));
            const QList<MimePart> p = parts(m);
            QCOMPARE(p.size(), 2);
            // The mail starts with the note typed after the second step, whereas the database,
            // checked last, still holds the note as it was when the orders were stored.
            QVERIFY(QString::fromUtf8(QByteArray::fromBase64(p[0].body))
                        .startsWith(QLatin1String("Please print urgently\r\n Order Trace is :6\r\n")));
            // The attachment must match the order file on disk byte for byte.
            QCOMPARE(QByteArray::fromBase64(p[1].body), readFile(file));
            QCOMPARE(env->scalar(QStringLiteral("SELECT Comments FROM sentorders")).toString(),
                     QStringLiteral("Find attached order"));
        }
    }
};

// The wizard is a widget and needs a QApplication, which QTEST_MAIN creates when Qt Widgets is
// linked. The generated .moc file is included after the class because Q_OBJECT is used in a source
// file here.
QTEST_MAIN(tst_ordermail)
#include "tst_ordermail.moc"
