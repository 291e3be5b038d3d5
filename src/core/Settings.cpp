#include "core/Settings.h"
#include "platform/Dialogs.h"
#include "platform/ProfileIni.h"

#include <QFile>

namespace GenModule {

QString settingsFilePath() { return QStringLiteral("./configs.ini"); }
QString settingsSection() { return QStringLiteral("Pelquin Suite"); }

QString ReadIni(const QString &key, const QString &defaultValue)
{
    return Platform::readProfileString(settingsFilePath(), settingsSection(), key, defaultValue, 254);
}

bool WriteIniChecked(const QString &key, const QString &value)
{
    const bool written = Platform::writeProfileString(settingsFilePath(), settingsSection(), key, value);
    // The file holds the database password and the password key: its owner's only,
    // however the write reached it and whoever made the file.
    if (QFile::exists(settingsFilePath()))
        QFile::setPermissions(settingsFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return written;
}

bool iniValuesWritable(const QList<std::pair<QString, QString>> &labelledValues)
{
    for (const auto &[label, value] : labelledValues) {
        if (Platform::holdsLineBreak(value)) {
            Platform::MsgBox(QStringLiteral("The %1 holds a line break, which the settings file configs.ini cannot "
                                            "keep. Nothing was saved; please type it on one line.")
                                 .arg(label),
                             Platform::vbExclamation, QStringLiteral("Settings not saved"));
            return false;
        }
        if (!Platform::fitsFile(value)) {
            Platform::MsgBox(QStringLiteral("The %1 holds characters that the settings file configs.ini cannot keep. "
                                            "Nothing was saved; please type it with Western European letters, "
                                            "digits and signs only.")
                                 .arg(label),
                             Platform::vbExclamation, QStringLiteral("Settings not saved"));
            return false;
        }
    }
    return true;
}

int WriteIni(const QString &key, const QString &value)
{
    // A profile write that merely fails reports nothing.
    WriteIniChecked(key, value);
    return 0;
}

} // namespace GenModule
