#pragma once
// A run-time failure with its classic number, caught by a procedure's error
// trap and shown in that procedure's own box.
#include <QString>
#include <exception>

struct VbError : std::exception {
    int number;
    QString description;
    VbError(int n, QString d) : number(n), description(std::move(d)) {}
    const char *what() const noexcept override { return "VbError"; }

    static constexpr int TypeMismatch = 13;
    static constexpr int ObjectNotSet = 91;   // e.g. a statement that returned no record set
    static constexpr int InvalidUseOfNull = 94;
    static constexpr int ItemNotFound = 3265; // no column of that name
    static constexpr int NoCurrentRecord = 3021;

    static VbError objectNotSet()
    {
        return {ObjectNotSet, QStringLiteral("Object variable or With block variable not set")};
    }
};

namespace VbText {

// A number's text with the leading blank of a non-negative number (" 91", "-3").
QString Str(qint64 n);
QString Str(double n);
// The number with which a text begins, after leading blanks; 0 when there is none.
double Val(const QString &text);
// The whole text read as a number, or VbError 13.
double toNumber(const QString &text);

} // namespace VbText

namespace ErrorBoxes {

// The exclamation box that names an unset object (kind 91) by its number.
void systemObjectError(int number, const QString &title);
// An error trap's usual split: kind 91 as above, anything else an information
// box with the description, both under title.
void trapped(const VbError &e, const QString &title);

} // namespace ErrorBoxes
