#pragma once
// configs.ini, one section, "Pelquin Suite": the working folder's when it holds
// one; otherwise, for an installed program, the one in the user's settings folder.
#include <QList>
#include <QString>
#include <utility>

namespace GenModule {

// "./configs.ini" when the working folder holds one or the program runs from its
// build tree; else configs.ini in Platform::configFolder().
QString settingsFilePath();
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
