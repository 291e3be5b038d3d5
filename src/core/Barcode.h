#pragma once
// A cheque's barcode text interleaves three numbers by character position
// (counted from 1). Each part collects its positions in increasing order and is
// then read backwards.
#include <QString>

namespace GenModule {

// Even positions below the text's length.
QString BarcodeAccountNumber(const QString &code);
// Odd positions below the length and below 12: at most six characters.
QString BarcodeChequeNumber(const QString &code);
// Odd positions from 13 below the length, then always the last character;
// VbError 5 for an empty text, which has none.
QString BarcodeSortCode(const QString &code);

} // namespace GenModule
