#include "core/PasswordKey.h"
#include "core/Settings.h"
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

} // namespace GenModule
