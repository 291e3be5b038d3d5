#pragma once
// What the operating system tells the program: who runs it, where it lives,
// where the user's documents go, and the per-application settings store.
#include <QString>

namespace Platform {

// The name of the account that runs the program (empty when none is known).
QString osUserName();
void setOsUserNameOverride(const QString &name); // for tests; empty restores the real one

// The folder that holds reports/, orders/, fileorders/ and data/: the
// executable's folder unless a test or the environment points elsewhere.
QString programFolder();
void setProgramFolder(const QString &folder); // empty restores the default

// The installation's data folder, for what the program writes for itself (the
// order e-mail's drafts): PELQUIN_HOME when set, otherwise "pelquin" in the XDG
// data home (~/.local/share/pelquin). Made owner-only when it is made.
QString dataFolder();
void setDataFolder(const QString &folder); // for tests; empty restores the default

// The user's documents folder.
QString documentsFolder();
void setDocumentsFolderOverride(const QString &folder); // for tests; empty restores the real one

// The per-application settings store (classic GetSetting / SaveSetting).
QString GetSetting(const QString &appName, const QString &section, const QString &key,
                   const QString &defaultValue = QString());
void SaveSetting(const QString &appName, const QString &section, const QString &key,
                 const QString &value);

} // namespace Platform
