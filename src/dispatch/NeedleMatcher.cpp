/*
 * Needles go into a trie that shares common prefixes, and the breadth-first pass in build links
 * each node to the longest proper suffix of its text that is also in the trie. A scan follows
 * those links on a mismatch, so it never steps back in the text. The order is add, build, then
 * scan, which changes nothing in the matcher.
 */
#include "dispatch/NeedleMatcher.h"

#include <algorithm>
#include <deque>

int NeedleMatcher::add(const QString &needle)
{
    auto it = ids_.constFind(needle);
    if (it != ids_.constEnd())
        return it.value();
    const int id = int(ids_.size());
    ids_.insert(needle, id);
    if (needle.isEmpty()) {
        emptyId_ = id;
        return id;
    }
    int node = 0;
    for (QChar c : needle) {
        auto next = nodes_[node].next.constFind(c.unicode());
        if (next == nodes_[node].next.constEnd()) {
            nodes_.push_back(Node{});
            // Nodes are referred to by index because push_back may move them all.
            const int created = int(nodes_.size()) - 1;
            nodes_[node].next.insert(c.unicode(), created);
            node = created;
        } else {
            node = next.value();
        }
    }
    nodes_[node].out = id;
    // New nodes have no worked-out links yet, so build must run again before the next scan.
    built_ = false;
    return id;
}

void NeedleMatcher::build()
{
    std::deque<int> queue;
    for (auto it = nodes_[0].next.cbegin(); it != nodes_[0].next.cend(); ++it) {
        nodes_[it.value()].fail = 0;
        nodes_[it.value()].dict = -1;
        queue.push_back(it.value());
    }
    // Shallower nodes come first, so the dict read from a fail node is already final.
    while (!queue.empty()) {
        const int node = queue.front();
        queue.pop_front();
        for (auto it = nodes_[node].next.cbegin(); it != nodes_[node].next.cend(); ++it) {
            const char16_t c = it.key();
            const int child = it.value();
            // With "123" and "23", node "12" fails to "2", so "123" gets "23" as both fail and
            // dict.
            int f = nodes_[node].fail;
            while (f != 0 && !nodes_[f].next.contains(c))
                f = nodes_[f].fail;
            const int target = nodes_[f].next.value(c, 0);
            nodes_[child].fail = (target == child) ? 0 : target;
            const int fl = nodes_[child].fail;
            nodes_[child].dict = nodes_[fl].out >= 0 ? fl : nodes_[fl].dict;
            queue.push_back(child);
        }
    }
    built_ = true;
}

void NeedleMatcher::scan(const QString &text, Ids &found, Ids *endingAtEnd) const
{
    Q_ASSERT(built_ || nodes_.size() == 1);
    auto note = [](Ids &list, int id) {
        // Lists are not cleared, so ids from an earlier scan stay and are not repeated.
        if (std::find(list.cbegin(), list.cend(), id) == list.cend())
            list.append(id);
    };
    if (emptyId_ >= 0) {
        note(found, emptyId_);
        if (endingAtEnd)
            note(*endingAtEnd, emptyId_);
    }
    int node = 0;
    const qsizetype last = text.size() - 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        while (node != 0 && !nodes_[node].next.contains(c))
            node = nodes_[node].fail;
        node = nodes_[node].next.value(c, 0);
        // For "123" with needles "12", "123" and "23", the last character notes "123", then "23"
        // through dict; "12" was noted earlier and is not in endingAtEnd.
        for (int o = nodes_[node].out >= 0 ? node : nodes_[node].dict; o >= 0; o = nodes_[o].dict) {
            note(found, nodes_[o].out);
            if (endingAtEnd && i == last)
                note(*endingAtEnd, nodes_[o].out);
        }
    }
}
