/*
 * Builds the order e-mail as one block of bytes and either pipes it to sendmail or saves it as a
 * draft and opens it on the desktop. buildMessage checks the recipients and reads the attachment
 * before it appends the first header, so a failure never yields half a message. sendMessage and
 * displayMessage take the finished bytes without looking into them. Failures come back as false or
 * an empty array with the reason in *error, which is written without a null check, so callers must
 * pass a string.
 */
#include "dispatch/OrderMail.h"
#include "platform/System.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

namespace OrderMail {

namespace {

const QByteArray kCrLf("\r\n");

// Control characters count as outside ASCII here, TAB, CR and LF among them, so a text that passes
// cannot break a header line. An empty text passes.
bool isAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0x7E || c.unicode() < 0x20)
            return false;
    return true;
}

// A header value: plain when it is printable ASCII, otherwise RFC 2047 words.
QByteArray headerText(const QString &value)
{
    if (isAscii(value))
        return value.toLatin1();
    QByteArray out;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Words are folded onto new lines. Readers drop the white space between two neighbouring
        // encoded words, so the fold adds no blank to the text.
        if (!out.isEmpty())
            out += kCrLf + ' ';
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        chunk += value.at(i);
        // Both halves of a surrogate pair must land in the same word; encoded apart, each would
        // turn into a replacement character.
        if (value.at(i).isHighSurrogate() && i + 1 < value.size())
            chunk += value.at(++i);
        // A chunk holds at most 35 bytes before a character of up to 4 is added, so 39 at most.
        // That gives 52 base64 characters and, with the 12 around them, a word of 64, under the 75
        // that RFC 2047 allows.
        if (chunk.toUtf8().size() >= 36)
            flush();
    }
    flush();
    return out;
}

// The last line also gets its CR LF, so the boundary that follows starts on a line of its own.
// Empty data gives no lines at all.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Room for the text and its line ends: 100 base64 characters make two lines and need 104
    // bytes, which is 100 + 2 + 2.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + kCrLf;
    return out;
}

QByteArray quotedParameter(const QString &name, const QString &value)
{
    if (isAscii(value)) {
        QString v = value;
        // Backslashes are doubled before quotes are escaped. The other way round, the backslash
        // just put before a quote would be doubled too, and the quote would end the value early.
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        v.replace(QLatin1Char('"'), QLatin1String("\\\""));
        return name.toLatin1() + "=\"" + v.toLatin1() + '"';
    }
    // RFC 2231 for a name outside ASCII.
    return name.toLatin1() + "*=UTF-8''" + value.toUtf8().toPercentEncoding();
}

// Runs a program to its end and blocks the calling thread meanwhile, for up to ten seconds to
// start and then waitMs to finish. Success means a normal exit with code 0.
bool runWithInput(const QString &program, const QStringList &args, const QByteArray &input, int waitMs,
                  QString *error)
{
    auto *p = new QProcess;
    // Error output is merged into standard output so that the program's own words reach the
    // message built below.
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(program, args);
    if (!p->waitForStarted(10000)) {
        *error = program + QStringLiteral(" could not be started: ") + p->errorString();
        delete p;
        return false;
    }
    // Closing the channel marks the end of the input; a program that reads to the end would
    // otherwise wait until the time runs out. A null array leaves the channel open, while an empty
    // one closes it.
    if (!input.isNull()) {
        p->write(input);
        p->closeWriteChannel();
    }
    if (!p->waitForFinished(waitMs)) {
        p->kill();
        p->waitForFinished(2000);
        *error = program + QStringLiteral(" did not finish");
        delete p;
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is tested for separately.
    const bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    if (!ok)
        *error = program + QStringLiteral(" refused the message (exit code %1): %2")
                               .arg(p->exitCode())
                               .arg(QString::fromLocal8Bit(p->readAll()).trimmed());
    delete p;
    return ok;
}

} // namespace

// The C locale keeps the month English, as in the file name, but the date is punctuated
// differently: "Dec-15,2024" here, "Dec-15-2024" there.
QString subjectFor(const QString &bankName, const QString &sortCode, const QDate &date, const QString &batchTrace)
{
    return QStringLiteral("Pelquin Order from [") + bankName + QStringLiteral(" : ") + sortCode + QStringLiteral("] of [")
           + QLocale::c().toString(date, QStringLiteral("MMM-dd,yyyy")) + QStringLiteral("] [Trace no =") + batchTrace
           + QStringLiteral("]");
}

QString bodyFor(const QString &note, const QString &batchTrace)
{
    return note + QStringLiteral("\r\n Order Trace is :") + batchTrace
           + QStringLiteral("\r\n\r\nBe adviced that, if the sending branch invokes the sending wizard, the Order "
                            "Trace(in files only) will be for the last invoked branch( i.e. The sending branch current "
                            "Order Trace Number).");
}

bool parseAddresses(const QString &field, QStringList *addresses, QString *error)
{
    // "Name <local@domain>" or "local@domain"; nothing that could end a header.
    static const QRegularExpression plain(QStringLiteral("^[^\\s<>@,;\"]+@[^\\s<>@,;\"]+\\.[^\\s<>@,;\"]+$"));
    static const QRegularExpression named(QStringLiteral("^([^<>\\r\\n,;]*)<([^\\s<>@,;\"]+@[^\\s<>@,;\"]+\\.[^\\s<>@,;\"]+)>$"));
    addresses->clear();
    // The split comes before the matching, so a display name cannot hold a comma or semicolon:
    // "Doe, Jane <...>" fails at "Doe". Empty parts are skipped, so an empty setting succeeds with
    // an empty list. The patterns want a dot in the domain, which refuses a bare host such as
    // localhost.
    for (QString part : field.split(QRegularExpression(QStringLiteral("[;,]")))) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        if (isAscii(part) && (plain.match(part).hasMatch() || named.match(part).hasMatch())) {
            addresses->append(part);
        } else {
            *error = QStringLiteral("\"%1\" is not an e-mail address").arg(part);
            return false;
        }
    }
    return true;
}

QByteArray buildMessage(const OrderMailItem &item, QString *error, bool draft)
{
    QStringList to, cc, bcc;
    if (!parseAddresses(item.to, &to, error) || !parseAddresses(item.cc, &cc, error)
        || !parseAddresses(item.bcc, &bcc, error))
        return {};
    // Only the main recipient is required; empty cc and bcc lists just leave out their headers.
    if (to.isEmpty()) {
        *error = QStringLiteral("no recipient is set (PelqEmail)");
        return {};
    }
    if (item.attachmentPath.isEmpty()) {
        *error = QStringLiteral("there is no order file to attach");
        return {};
    }
    QFile file(item.attachmentPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the order file cannot be read: ") + file.errorString();
        return {};
    }
    const QByteArray attachment = file.readAll();
    const QString fileName = QFileInfo(item.attachmentPath).fileName();
    // Both parts are sent in base64, whose alphabet has no underscore, so the boundary cannot
    // occur inside them.
    const QByteArray boundary = "=_pelquin_" + QUuid::createUuid().toByteArray(QUuid::Id128);

    QByteArray m;
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + kCrLf;
    // The transport and the mail client put in the sender.
    m += "To: " + to.join(QStringLiteral(", ")).toLatin1() + kCrLf;
    if (!cc.isEmpty())
        m += "Cc: " + cc.join(QStringLiteral(", ")).toLatin1() + kCrLf;
    // sendmail -t takes its recipients from the headers, so the blind copies must be named here;
    // it removes this line before it passes the message on.
    if (!bcc.isEmpty())
        m += "Bcc: " + bcc.join(QStringLiteral(", ")).toLatin1() + kCrLf;
    QString subject = item.subject;
    // A run of line breaks becomes one blank. Left in, it would make headerText encode the whole
    // subject with the break inside.
    subject.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    m += "Subject: " + headerText(subject) + kCrLf;
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@pelquin>" + kCrLf;
    m += "MIME-Version: 1.0" + kCrLf;
    m += "Sensitivity: Company-Confidential" + kCrLf;
    m += "Importance: high" + kCrLf;
    m += "X-Priority: 1 (Highest)" + kCrLf;
    // Mail clients that know this header open the file as a message to be edited, not as one
    // received.
    if (draft)
        m += "X-Unsent: 1" + kCrLf;
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + '"' + kCrLf;
    // The empty line ends the headers; a header added after it would be read as body text.
    m += kCrLf;
    m += "--" + boundary + kCrLf;
    m += "Content-Type: text/plain; charset=UTF-8" + kCrLf;
    m += "Content-Transfer-Encoding: base64" + kCrLf + kCrLf;
    // Base64 carries a note in any script and with lines of any length through transports that
    // limit both.
    m += base64Lines(item.body.toUtf8());
    m += "--" + boundary + kCrLf;
    m += "Content-Type: application/octet-stream; " + quotedParameter(QStringLiteral("name"), fileName) + kCrLf;
    m += "Content-Transfer-Encoding: base64" + kCrLf;
    m += "Content-Disposition: attachment; " + quotedParameter(QStringLiteral("filename"), fileName) + kCrLf + kCrLf;
    m += base64Lines(attachment);
    // The two dashes after the boundary close the multipart; without them the message looks cut
    // off.
    m += "--" + boundary + "--" + kCrLf;
    return m;
}

bool sendMessage(const QByteArray &message, QString *error)
{
    const QString sendmail = QStandardPaths::findExecutable(QStringLiteral("sendmail"));
    if (sendmail.isEmpty()) {
        *error = QStringLiteral("no mail transport (sendmail) is installed");
        return false;
    }
    // sendmail takes the message in the local line-end form.
    QByteArray local = message;
    local.replace("\r\n", "\n");
    // -t reads the recipients from the headers, and -i keeps a line holding a single dot from
    // ending the message. True means that sendmail accepted the message within a minute, not that
    // it was delivered.
    return runWithInput(sendmail, {QStringLiteral("-t"), QStringLiteral("-i")}, local, 60000, error);
}

QString draftsFolder() { return Platform::dataFolder() + QStringLiteral("/drafts"); }

bool displayMessage(const QByteArray &message, const QString &baseName, QString *error, QString *draftPath)
{
    // Checked before anything is written, so a desktop without an opener leaves no draft behind.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        *error = QStringLiteral("no desktop opener (xdg-open) is installed");
        return false;
    }
    // The draft holds the order file: it lies in a folder of the owner's only.
    const QString folder = draftsFolder();
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The folder needs the execute bit for its owner to enter it; the draft itself gets read and
    // write only.
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, ownerOnly | QFileDevice::ExeOwner)) {
        *error = QStringLiteral("the drafts folder ") + folder + QStringLiteral(" could not be made");
        return false;
    }
    // The mail client reads a draft when it opens it; a day later it is no longer needed.
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo &old : QDir(folder).entryInfoList({QStringLiteral("*.eml")}, QDir::Files))
        if (old.lastModified() < dayAgo)
            QFile::remove(old.filePath());

    // The random part lets the same order file be opened as a draft again while an earlier one
    // still stands.
    const QString path = folder + QLatin1Char('/') + baseName + QLatin1Char('-')
                         + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".eml");
    QFile eml(path);
    // The permissions are given at creation, so the draft is at no moment open to others. NewOnly
    // refuses a name already taken, and flush brings out a full disk here, where it can still be
    // reported.
    if (!eml.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly) || eml.write(message) != message.size()
        || !eml.flush()) {
        *error = QStringLiteral("the message could not be written to ") + path + QStringLiteral(": ") + eml.errorString();
        eml.remove();
        return false;
    }
    // Closed before the hand-over, so that the mail client finds the whole message.
    eml.close();
    if (!Platform::openWithDesktop(path, error)) {
        QFile::remove(path);
        return false;
    }
    if (draftPath)
        *draftPath = path;
    return true;
}

} // namespace OrderMail
