#pragma once
// The middle of a benchmark's repeated times: one slow run does not move it;
// and the line scripts/bench-table gathers from every benchmark.
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

template <typename Times>
double median(Times v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename Times>
double worstOf(const Times &v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// "ratio <name> <value> goal <goal>": met when value is at most goal. The name
// is one word.
inline void ratioLine(QString name, double value, double goal)
{
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    QTextStream out(stdout);
    out << "ratio " << name << ' ' << QString::number(value, 'f', 2) << " goal " << QString::number(goal, 'g', 6)
        << '\n';
    out.flush();
}
