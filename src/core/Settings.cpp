#include "core/Settings.h"
#include "platform/ProfileIni.h"

namespace GenModule {

QString settingsFilePath() { return QStringLiteral("./configs.ini"); }
QString settingsSection() { return QStringLiteral("Pelquin Suite"); }

QString ReadIni(const QString &key, const QString &defaultValue)
{
    return Platform::readProfileString(settingsFilePath(), settingsSection(), key, defaultValue, 254);
}

bool WriteIniChecked(const QString &key, const QString &value)
{
    return Platform::writeProfileString(settingsFilePath(), settingsSection(), key, value);
}

int WriteIni(const QString &key, const QString &value)
{
    // A profile write that merely fails reports nothing.
    WriteIniChecked(key, value);
    return 0;
}

} // namespace GenModule
