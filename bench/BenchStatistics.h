#pragma once

#include <algorithm>
#include <iterator>
#include <vector>

// The middle of values, the mean of the two middle ones when their number is even; 0 for none.
template<typename Values>
double median(const Values &values)
{
    std::vector<double> sorted(std::begin(values), std::end(values));
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}
