#pragma once
// The middle of a benchmark's repeated times: one slow run does not move it.
#include <algorithm>

template <typename Times>
double median(Times v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
