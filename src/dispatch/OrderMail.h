#pragma once
// The order e-mail: a MIME message with the order file attached, handed to the
// system's mail transport or opened in the desktop's mail client for editing.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

namespace OrderMail {

struct OrderMailItem {
    QString to, cc, bcc;   // as the settings hold them: addresses separated by ";" or ","
    QString subject;
    QString body;          // CR LF line ends
    QString attachmentPath;
};

// Subject and body of the order e-mail.
QString subjectFor(const QString &bankName, const QString &sortCode, const QDate &date, const QString &batchTrace);
QString bodyFor(const QString &note, const QString &batchTrace);

// The addresses of one recipients setting; false (and *error) when one of them
// is not an address.
bool parseAddresses(const QString &field, QStringList *addresses, QString *error);

// The whole message (RFC 5322, CR LF line ends), sensitivity confidential and
// importance high, the attachment in base64. Empty (and *error) when a recipient
// is missing or invalid, or the attachment cannot be read.
QByteArray buildMessage(const OrderMailItem &item, QString *error, bool draft = false);

// Hands the message to "sendmail -t -i" found on PATH; false (and *error) when
// there is none or it refuses the message.
bool sendMessage(const QByteArray &message, QString *error);

// The folder of the drafts: "drafts" in the installation's data folder.
QString draftsFolder();

// Writes the message as a draft .eml, readable by its owner only, into the drafts
// folder and gives it to the desktop's opener (xdg-open on PATH), where the user
// edits and sends it. The mail client reads the draft when it gets to it, so a
// draft handed over stays (*draftPath tells where) until a draft is written a day
// or more later; one that was not handed over is removed at once.
bool displayMessage(const QByteArray &message, const QString &baseName, QString *error,
                    QString *draftPath = nullptr);

} // namespace OrderMail
