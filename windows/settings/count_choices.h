// count_choices.h - the list that shows a count (a number of minutes): the values a row offers and
// how each is named. A value the user stored that the list does not offer (7 minutes, set by hand
// or by a later version) is shown among them, so that opening the dialog and saving never changes
// it. Pure: the settings table, the dialog and the native tests use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a count's list names one of its values.
using CountLabel = std::wstring (*)(int32_t value);

// Minutes as the dark-after list names them: "Never" for 0 (and below), "1 minute", "7 minutes",
// whole hours as "1 hour", "2 hours", anything else in minutes ("90 minutes").
std::wstring MinutesLabel(int32_t minutes);

// The values a count's list shows, ascending: the `offered` ones (ascending, `offeredCount` of them)
// and `shown`, when it is not among them, in its place.
std::vector<int32_t> CountChoicesShown(const int32_t* offered, int32_t offeredCount, int32_t shown);
