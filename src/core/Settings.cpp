#include "core/Settings.h"
#include "platform/Dialogs.h"
#include "platform/ProfileIni.h"
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace GenModule {

QString settingsFilePath()
{
    const QString working = QStringLiteral("./configs.ini");
    // A workstation set up before the program was installed keeps the file it has.
    if (QFileInfo::exists(working) || !Platform::runsInstalled())
        return working;
    return Platform::configFolder() + QStringLiteral("/configs.ini");
}
QString settingsSection() { return QStringLiteral("Pelquin Suite"); }

QString ReadIni(const QString &key, const QString &defaultValue)
{
    return Platform::readProfileString(settingsFilePath(), settingsSection(), key, defaultValue, 254);
}

bool WriteIniChecked(const QString &key, const QString &value)
{
    const QString path = settingsFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    // The user's settings folder is made at the first write, closed like the file.
    if (!QFileInfo(folder).isDir() && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const bool written = Platform::writeProfileString(path, settingsSection(), key, value);
    // The file holds the database password and the password key: its owner's only,
    // however the write reached it and whoever made the file.
    if (QFile::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
