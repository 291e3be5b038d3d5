#include "core/Barcode.h"

#include "core/VbError.h"

#include <algorithm>

namespace {

// The position counter is a 16-bit integer: a text it cannot count through
// overflows, as it always did, rather than being read in part.
void checkCountable(const QString &code)
{
    if (code.size() > 32766)
        throw VbError(6, QStringLiteral("Overflow"));
}

QString reversed(QString s)
{
    std::reverse(s.begin(), s.end());
    return s;
}

} // namespace

namespace GenModule {

QString BarcodeAccountNumber(const QString &code)
{
    checkCountable(code);
    QString part;
    for (int position = 2; position < code.size(); position += 2)
        part += code.at(position - 1);
    return reversed(part);
}

QString BarcodeChequeNumber(const QString &code)
{
    checkCountable(code);
    QString part;
    for (int position = 1; position < code.size() && position < 12; position += 2)
        part += code.at(position - 1);
    return reversed(part);
}

QString BarcodeSortCode(const QString &code)
{
    checkCountable(code);
    if (code.isEmpty())
        throw VbError(5, QStringLiteral("Invalid procedure call or argument"));
    QString part;
    for (int position = 13; position < code.size(); position += 2)
        part += code.at(position - 1);
    part += code.back();
    return reversed(part);
}

} // namespace GenModule
