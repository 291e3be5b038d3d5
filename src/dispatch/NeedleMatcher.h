#pragma once
// Finds which of a fixed set of short texts ("needles") occur in a text, in one
// pass over the text (Aho-Corasick). The import uses it to find which of a
// file's client numbers each of the file's own orders holds, without comparing
// every line with every other.
#include <QHash>
#include <QString>
#include <QVarLengthArray>
#include <vector>

class NeedleMatcher {
public:
    using Ids = QVarLengthArray<int, 8>;

    // The id of needle (the same text always gets the same id). Add every needle
    // before build().
    int add(const QString &needle);
    int idOf(const QString &needle) const { return ids_.value(needle, -1); }
    void build();

    // The ids of the needles found anywhere in text, each once; endingAtEnd (when
    // given) receives those that text ends with.
    void scan(const QString &text, Ids &found, Ids *endingAtEnd = nullptr) const;

private:
    struct Node {
        QHash<char16_t, int> next;
        int fail = 0;
        int out = -1;  // needle ending exactly here
        int dict = -1; // nearest node on the fail chain that ends a needle
    };
    std::vector<Node> nodes_{Node{}};
    QHash<QString, int> ids_;
    int emptyId_ = -1; // the empty needle is in every text
    bool built_ = false;
};
