/*
 * Recovers the plain bytes by reading the padding length from the last digit, putting the segments
 * back in place, stripping the second markers and then the first, and reversing the shifted text.
 * A failed check returns early, and plain is written only once all of them have passed.
 */
#pragma once
// The printer's side of the scrambler, for tests only: undoes every step with the
// same constants. Returns false for a text that no scramble can have produced.
#include "dispatch/encryptModule.h"

#include <QByteArray>

inline bool unscrambleBytes(const QByteArray &scrambled, QByteArray *plain)
{
    const encryptModule::ScramblerConstants &k = encryptModule::constants();
    if (scrambled.isEmpty())
        return false;
    const int pad = scrambled.back() - '0';
    const QByteArray body = scrambled.left(scrambled.size() - 1);
    if (pad < 0 || pad >= k.segmentCount || body.size() % k.segmentCount != 0)
        return false;
    const qsizetype piece = body.size() / k.segmentCount;
    QByteArray v(body.size(), '\0');
    // Entries of segmentOrder count from 1: piece s belongs in slot segmentOrder[s] - 1.
    for (int s = 0; s < k.segmentCount; ++s)
        v.replace((k.segmentOrder[s] - 1) * piece, piece, body.mid(s * piece, piece));
    if (pad > v.size() || v.right(pad) != QByteArray(pad, k.padChar))
        return false;
    v.chop(pad);

    // pos counts the bytes kept, so a marker stands before every period-th one: with period 3 and
    // marker #, ab#cde#f gives abcdef. A marker with no byte after it is refused.
    auto removeMarkers = [](const QByteArray &in, int period, const QByteArray &marker, QByteArray *out) {
        out->clear();
        qsizetype i = 0;
        for (qsizetype pos = 1; i < in.size(); ++pos) {
            if (pos % period == 0) {
                if (in.mid(i, marker.size()) != marker)
                    return false;
                i += marker.size();
            }
            if (i >= in.size())
                return false;
            out->append(in.at(i++));
        }
        return true;
    };
    QByteArray u, t;
    if (!removeMarkers(v, k.secondPeriod, QByteArray(k.secondMarker, 3), &u)
        || !removeMarkers(u, k.firstPeriod, QByteArray(1, k.firstMarker), &t))
        return false;
    plain->resize(t.size());
    for (qsizetype i = 0; i < t.size(); ++i)
        (*plain)[t.size() - 1 - i] = char(static_cast<unsigned char>(t.at(i)) - k.shift);
    return true;
}
