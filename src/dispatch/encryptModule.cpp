/*
 * Scrambles text in a fixed chain: the bytes are reversed and shifted, two rounds of markers go
 * in, and the padded result is cut into equal pieces joined in another order, with the pad count
 * as its last digit. encryptText gets the bytes from a file or a string and hands them to
 * scrambleBytes.
 */
#include "dispatch/encryptModule.h"

#include "core/VbError.h"
#include "platform/Cp1252.h"

#include <QFile>

namespace encryptModule {

const ScramblerConstants &constants()
{
    // Agreed with the printer's reader; changing any value breaks every reader in the field.
    static const ScramblerConstants c{
        3,                       // shift
        7, '^',                  // first period and marker
        13, {'~', '|', '~'},     // second period and marker
        '*',                     // pad character
        5, {4, 1, 5, 2, 3},      // segment count and order
    };
    return c;
}

// Example: abcde becomes hgfed, is too short for markers and needs no padding, and its five
// one-byte pieces joined as 4, 1, 5, 2, 3 give ehdgf0. Empty input gives just 0.
QByteArray scrambleBytes(const QByteArray &plain)
{
    const ScramblerConstants &k = constants();
    const qsizetype n = plain.size();

    // Reverse and shift in one pass.
    QByteArray t(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        const int code = static_cast<unsigned char>(plain.at(n - 1 - i));
        // With a shift of 3 this refuses the codes 253 to 255, which would wrap round to low
        // codes.
        if (code + k.shift > 255)
            throw VbError(5, QStringLiteral("Invalid procedure call or argument: the character %1 (code %2) "
                                            "cannot be scrambled")
                                 .arg(Platform::decodeCp1252(QByteArray(1, char(code))))
                                 .arg(code));
        t[i] = char(code + k.shift);
    }

    QByteArray u;
    u.reserve(n + n / k.firstPeriod + 1);
    for (qsizetype i = 0; i < n; ++i) {
        if ((i + 1) % k.firstPeriod == 0)
            u.append(k.firstMarker);
        u.append(t.at(i));
    }

    QByteArray v;
    v.reserve(u.size() + 3 * (u.size() / k.secondPeriod) + k.segmentCount);
    // The first markers count here too: the 13th byte of u is character 12 of t, so the second
    // marker goes before that one.
    for (qsizetype i = 0; i < u.size(); ++i) {
        if ((i + 1) % k.secondPeriod == 0)
            v.append(k.secondMarker, 3);
        v.append(u.at(i));
    }

    // The outer remainder turns a pad of 5 into 0: 10 bytes get none, 12 get 3.
    const int pad = int((k.segmentCount - v.size() % k.segmentCount) % k.segmentCount);
    v.append(pad, k.padChar);

    const qsizetype piece = v.size() / k.segmentCount;
    QByteArray out;
    out.reserve(v.size() + 1);
    for (int s = 0; s < k.segmentCount; ++s)
        out.append(v.constData() + (k.segmentOrder[s] - 1) * piece, piece);
    out.append(QByteArray::number(pad));
    return out;
}

QString encryptText(const QString &text, const QString &mode)
{
    QByteArray plain;
    if (mode == QLatin1String("file")) {
        QFile f(text);
        if (!f.open(QIODevice::ReadOnly))
            throw VbError(53, QStringLiteral("File not found"));
        plain = f.readAll();
    } else {
        bool ok = true;
        qsizetype bad = -1;
        plain = Platform::encodeCp1252(text, &ok, &bad);
        if (!ok)
            throw VbError(5, QStringLiteral("Invalid procedure call or argument: the character %1 has no "
                                            "8-bit code")
                                 .arg(text.at(bad)));
    }
    return Platform::decodeCp1252(scrambleBytes(plain));
}

} // namespace encryptModule
