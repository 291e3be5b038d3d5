/*
 * Reads the password key, checks a password under it and records refused logins. The caller
 * fetches the key first and must stop when it is empty, before calling passwordMatches. The
 * encryption runs in the database, which gets the password and key as parameters.
 */
#include "core/PasswordKey.h"
#include "core/AuditActions.h"
#include "core/GenConnectionClass.h"
#include "core/Settings.h"
#include "core/VbError.h"
#include "platform/Dialogs.h"

namespace GenModule {

QString passwordKeyOrWarn()
{
    const QString key = ReadIni(QStringLiteral("PasswordKey"), QString());
    if (key.isEmpty())
        Platform::MsgBox(QStringLiteral("No password key is set (PasswordKey in configs.ini), so passwords cannot be "
                                        "checked or stored. Please consult your administrator."),
                         Platform::vbCritical, QStringLiteral("Password key missing"));
    return key;
}

bool passwordMatches(GenConnectionClass &c, const QString &user, const QString &password, const QString &key)
{
    // Compared inside the database, as it is stored.
    RecordSetPtr rs = c.GetRecordSet(
        QStringLiteral("SELECT COUNT(*) AS matches FROM users WHERE UserName = ? AND PassWord = AES_ENCRYPT(?, ?)"),
        {user, password, key});
    // COUNT(*) gives one row even when nothing matches, so a missing row means the check did not
    // run, not that the password is wrong.
    if (!rs || rs->eof())
        throw VbError::objectNotSet();
    return rs->field(QStringLiteral("matches")).toInt() > 0;
}

void logFailedLogin(GenConnectionClass &c, const QString &typedName, const char *reason)
{
    QString name;
    for (const QChar ch : typedName) {
        const QChar::Category cat = ch.category();
        // The two separator categories are U+2028 and U+2029, which also break lines but are not
        // control characters. A name typed as ann, line break, bob is logged as annbob.
        if (cat != QChar::Other_Control && cat != QChar::Separator_Line && cat != QChar::Separator_Paragraph)
            name += ch;
    }
    c.GetRecordSet(QStringLiteral("INSERT INTO users_logs (UserName, log_action, log_details) VALUES (NULL, ?, ?)"),
                   {QString::fromUtf8(AuditAction::FailedLogin), name + QStringLiteral(": ") + QString::fromUtf8(reason)});
}

} // namespace GenModule
