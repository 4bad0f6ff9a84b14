// count_choices.cpp - the values of a count's list and their names (see count_choices.h).
#include "count_choices.h"

#include <algorithm>

std::wstring MinutesLabel(int32_t minutes)
{
    if (minutes <= 0)
        return L"Never";
    if (minutes % 60 == 0) {
        const int32_t hours = minutes / 60;
        return std::to_wstring(hours) + (hours == 1 ? L" hour" : L" hours");
    }
    return std::to_wstring(minutes) + (minutes == 1 ? L" minute" : L" minutes");
}

std::vector<int32_t> CountChoicesShown(const int32_t* offered, int32_t offeredCount, int32_t shown)
{
    std::vector<int32_t> values(offered, offered + std::max(offeredCount, 0));
    const auto place = std::lower_bound(values.begin(), values.end(), shown);
    if (place == values.end() || *place != shown)
        values.insert(place, shown);
    return values;
}
