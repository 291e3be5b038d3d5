#pragma once
// What the operating system tells the program: who runs it, where it lives,
// where the user's documents go, and the per-application settings store.
#include <QString>

namespace Platform {

// The name of the account that runs the program (empty when none is known).
QString osUserName();
void setOsUserNameOverride(const QString &name); // for tests; empty restores the real one

// The folder the program only reads, holding reports/ and data/: the installed
// share folder (<prefix>/share/pelquin) when the executable runs from <prefix>/bin,
// else the executable's folder (the build tree), unless a test points elsewhere.
QString programFolder();
void setProgramFolder(const QString &folder); // empty restores the default
// True when the executable runs from an installation, beside its share folder.
bool runsInstalled();
// The executable's folder, as the two above see it; for tests, empty restores the real one.
void setExecutableFolderOverride(const QString &folder);

// The user's own settings folder of an installed program: $XDG_CONFIG_HOME/pelquin,
// normally ~/.config/pelquin.
QString configFolder();

// The installation's folder for what the program writes (orders/, fileorders/
// with archive/ and failed/, mail drafts): PELQUIN_HOME when set, else
// ~/.local/share/pelquin (the XDG data home). Never the build tree.
QString dataFolder();
void setDataFolder(const QString &folder); // for tests; empty restores the default
// Creates the data folder and the folders below it that are missing, and makes
// each readable by its owner only, also when it existed. False when one cannot
// be made or restricted.
bool ensureDataFolders();

// The user's documents folder.
QString documentsFolder();
// Where exported and printed-to-file reports and lists go by default: the
// user's documents folder (as the XDG user dirs name it), made when missing;
// the home folder when it cannot be made.
QString exportFolder();
// Makes a written export readable and writable by its owner only.
bool makeOwnerOnly(const QString &path);
void setDocumentsFolderOverride(const QString &folder); // for tests; empty restores the real one

// Gives the file to the desktop's opener (xdg-open on PATH), which shows it in the
// program the desktop has for it; false and *error when there is none or it
// refuses the file.
bool openWithDesktop(const QString &path, QString *error);

// The per-application settings store (classic GetSetting / SaveSetting).
QString GetSetting(const QString &appName, const QString &section, const QString &key,
                   const QString &defaultValue = QString());
void SaveSetting(const QString &appName, const QString &section, const QString &key,
                 const QString &value);

} // namespace Platform
