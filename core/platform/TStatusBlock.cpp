/*
 * Turns a block's values into texts at the moment of the call, reading game states and timers from
 * the metrics data passed in. A missing source gives a default text rather than a failure.
 */
#include "core/platform/TStatusBlock.h"

#include "core/platform/TMetricsData.h"
#include "core/platform/TPlatform.h"

namespace VO50 {

str TConstValue::GetValue(TMetricsData*) {
    return mText;
}

str TStatusValue::GetValue(TMetricsData* data) {
    if (!data) return str();
    const auto it = data->states.find(mKey);
    return it == data->states.end() ? str() : it->second;
}

str TElapsedTimeValue::GetValue(TMetricsData* data) {
    if (!data) return str("0");
    const auto it = data->timers.find(mTimer);
    if (it == data->timers.end()) return str("0");
    const TPlatform* platform = TPlatform::Instance();
    const uint32_t now = platform ? platform->GetTime() : 0;
    // Integer division drops the remainder: a reading of 5999 gives "5".
    return str::Format("%d", it->second.Reading(now) / 1000);
}

std::vector<str> TStatusBlock::Evaluate(TMetricsData* data) const {
    std::vector<str> texts;
    texts.reserve(mValues.size());
    // A null entry still adds an empty text, so positions match the values.
    for (const auto& value : mValues) texts.push_back(value ? value->GetValue(data) : str());
    return texts;
}

}  // namespace VO50
