#pragma once
// configs.ini in the working folder: one section, "Pelquin Suite".
#include <QList>
#include <QString>
#include <utility>

namespace GenModule {

QString settingsFilePath();  // "./configs.ini"
QString settingsSection();   // "Pelquin Suite"

// The value of key, or defaultValue when the file or the key is absent; at most
// 254 characters.
QString ReadIni(const QString &key, const QString &defaultValue = QString());
// Stores value under key; always 0, as callers expect.
int WriteIni(const QString &key, const QString &value);
// The same, telling whether the file was really written. A value holding a line
// break or a character the file's code page lacks is refused (false) and
// nothing is written.
bool WriteIniChecked(const QString &key, const QString &value);

// Before a window writes what the user typed: true when every value can be kept
// by the settings file; otherwise tells the user which field (by its label) holds
// a line break or a character the file cannot hold, in a box titled "Settings
// not saved", and returns false so that
// the window writes none of them.
bool iniValuesWritable(const QList<std::pair<QString, QString>> &labelledValues);

} // namespace GenModule
