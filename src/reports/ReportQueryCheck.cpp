#include "reports/ReportQueryCheck.h"

#include <QStringView>
#include <vector>

namespace ReportQueryCheck {

namespace {

struct Token {
    enum Kind { Word, Quoted, Symbol };
    Kind kind;
    QStringView text;
};

// The characters the server reads into one word (a name, a keyword or a number):
// every character beyond ASCII counts, as it does for utf8mb4.
bool wordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$'
           || u >= 0x80;
}

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool blank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

// Splits a statement into words, quoted texts and names, and single symbols;
// blanks and comments only separate them. The session reads backslash escapes
// in quoted texts and takes "..." as a text (no ANSI_QUOTES).
Verdict tokenize(QStringView s, std::vector<Token> *out)
{
    // The server's reader ends a comment at a NUL, ours would not.
    if (s.contains(QChar(0)))
        return Verdict::Unclosed;
    const qsizetype n = s.size();
    qsizetype i = 0;
    const auto toLineEnd = [&](qsizetype from) {
        while (from < n && s[from] != u'\n')
            ++from;
        return from;
    };
    while (i < n) {
        const QChar c = s[i];
        if (blank(c)) {
            ++i;
        } else if (c == u'#') {
            i = toLineEnd(i + 1);
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-'
                   && (i + 2 >= n || s[i + 2].unicode() <= 0x20 || s[i + 2].unicode() == 0x7f)) {
            // "--" starts a comment only before a blank or a control character.
            i = toLineEnd(i + 2);
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            if (i + 2 < n
                && (s[i + 2] == u'!' || ((s[i + 2] == u'M' || s[i + 2] == u'm') && i + 3 < n && s[i + 3] == u'!')))
                return Verdict::RunsComment;
            // Comments do not nest: the first "*/" ends it.
            const qsizetype end = s.indexOf(u"*/", i + 2);
            if (end < 0)
                return Verdict::Unclosed;
            i = end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            // A quote is doubled to stand for itself; a backslash escapes the next
            // character in texts, but not in `names`.
            const bool escapes = c != u'`';
            qsizetype j = i + 1;
            for (;;) {
                if (j >= n)
                    return Verdict::Unclosed;
                if (escapes && s[j] == u'\\') {
                    j += 2;
                } else if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c)
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            out->push_back({Token::Quoted, s.sliced(i, j + 1 - i)});
            i = j + 1;
        } else if (wordChar(c)) {
            qsizetype j = i;
            while (j < n && wordChar(s[j]))
                ++j;
            out->push_back({Token::Word, s.sliced(i, j - i)});
            i = j;
        } else {
            out->push_back({Token::Symbol, s.sliced(i, 1)});
            ++i;
        }
    }
    return Verdict::Accepted;
}

bool isWord(const std::vector<Token> &t, size_t i, QLatin1StringView word)
{
    return i < t.size() && t[i].kind == Token::Word && t[i].text.compare(word, Qt::CaseInsensitive) == 0;
}

// Also true when the word could end in the keyword: the server ends a number
// such as 1e1 or 1.e1 where a letter follows, so "1e1FOR" reads as 1e1 FOR.
bool endsWord(const std::vector<Token> &t, size_t i, QLatin1StringView word)
{
    if (isWord(t, i, word))
        return true;
    if (i >= t.size() || t[i].kind != Token::Word)
        return false;
    const QStringView w = t[i].text;
    const qsizetype from = w.size() - word.size();
    return from > 0 && isDigit(w[from - 1]) && w.sliced(from).compare(word, Qt::CaseInsensitive) == 0;
}

bool isSymbol(const std::vector<Token> &t, size_t i, char16_t symbol)
{
    return i < t.size() && t[i].kind == Token::Symbol && t[i].text.front() == symbol;
}

// The token after the bracket that closes the one at i; t.size() when none does.
size_t afterBrackets(const std::vector<Token> &t, size_t i)
{
    int depth = 0;
    for (; i < t.size(); ++i) {
        if (isSymbol(t, i, u'('))
            ++depth;
        else if (isSymbol(t, i, u')') && --depth == 0)
            return i + 1;
    }
    return t.size();
}

size_t skipOpenings(const std::vector<Token> &t, size_t i)
{
    while (isSymbol(t, i, u'('))
        ++i;
    return i;
}

// SELECT, or WITH [RECURSIVE] name [(columns)] AS (query) [, ...] SELECT, each
// after any opening brackets.
bool startsAsQuery(const std::vector<Token> &t)
{
    size_t i = skipOpenings(t, 0);
    if (isWord(t, i, QLatin1StringView("SELECT")))
        return true;
    if (!isWord(t, i, QLatin1StringView("WITH")))
        return false;
    ++i;
    if (isWord(t, i, QLatin1StringView("RECURSIVE")))
        ++i;
    for (;;) {
        if (i >= t.size() || t[i].kind == Token::Symbol)
            return false;
        ++i;
        if (isSymbol(t, i, u'('))
            i = afterBrackets(t, i);
        if (!isWord(t, i, QLatin1StringView("AS")) || !isSymbol(t, i + 1, u'('))
            return false;
        i = afterBrackets(t, i + 1);
        if (!isSymbol(t, i, u','))
            break;
        ++i;
    }
    return isWord(t, skipOpenings(t, i), QLatin1StringView("SELECT"));
}

} // namespace

Verdict check(const QString &sql)
{
    std::vector<Token> t;
    if (const Verdict v = tokenize(sql, &t); v != Verdict::Accepted)
        return v;
    if (t.empty())
        return Verdict::Empty;
    // One statement: a semicolon may only end it.
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (isSymbol(t, i, u';'))
            return Verdict::NotSingleSelect;
    if (!startsAsQuery(t))
        return Verdict::NotSingleSelect;
    for (size_t i = 0; i < t.size(); ++i) {
        if (endsWord(t, i, QLatin1StringView("FOR"))
            && (isWord(t, i + 1, QLatin1StringView("UPDATE")) || isWord(t, i + 1, QLatin1StringView("SHARE"))))
            return Verdict::TakesLocks;
        if (endsWord(t, i, QLatin1StringView("LOCK")) && isWord(t, i + 1, QLatin1StringView("IN"))
            && isWord(t, i + 2, QLatin1StringView("SHARE")) && isWord(t, i + 3, QLatin1StringView("MODE")))
            return Verdict::TakesLocks;
        if (endsWord(t, i, QLatin1StringView("INTO"))
            && (isWord(t, i + 1, QLatin1StringView("OUTFILE")) || isWord(t, i + 1, QLatin1StringView("DUMPFILE"))))
            return Verdict::WritesFile;
    }
    return Verdict::Accepted;
}

QString refusal(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Accepted: return QString();
    case Verdict::Empty: return QStringLiteral("The report has no query to run.");
    case Verdict::NotSingleSelect: return QStringLiteral("A report runs only a single SELECT statement.");
    case Verdict::TakesLocks:
        return QStringLiteral("A report's query may not lock rows (LOCK IN SHARE MODE, FOR SHARE or FOR UPDATE): "
                              "the locks would hold up the work of other workstations. Please remove the lock "
                              "from the query.");
    case Verdict::WritesFile:
        return QStringLiteral("A report's query may not write a file on the server (INTO OUTFILE or INTO DUMPFILE).");
    case Verdict::RunsComment:
        return QStringLiteral("A report's query may not hold a comment that the server runs (/*! ... */).");
    case Verdict::Unclosed:
        return QStringLiteral("The report's query has a quote, a name or a comment that is not closed.");
    }
    return QString();
}

} // namespace ReportQueryCheck
