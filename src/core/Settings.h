#pragma once
// configs.ini in the working folder: one section, "Pelquin Suite".
#include <QString>

namespace GenModule {

QString settingsFilePath();  // "./configs.ini"
QString settingsSection();   // "Pelquin Suite"

// The value of key, or defaultValue when the file or the key is absent; at most
// 254 characters.
QString ReadIni(const QString &key, const QString &defaultValue = QString());
// Stores value under key; always 0, as callers expect.
int WriteIni(const QString &key, const QString &value);
// The same, telling whether the file was really written.
bool WriteIniChecked(const QString &key, const QString &value);

} // namespace GenModule
