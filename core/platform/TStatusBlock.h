#pragma once

#include <memory>
#include <vector>

#include "core/foundation/str.h"

namespace VO50 {

class TMetricsData;

// One value of a metrics block, read when the block is written.
class TGameStateValue {
public:
    virtual ~TGameStateValue() = default;
    virtual str GetValue(TMetricsData* data) = 0;
};

// A fixed text.
class TConstValue : public TGameStateValue {
public:
    explicit TConstValue(const str& text) : mText(text) {}
    str GetValue(TMetricsData* data) override;

private:
    str mText;
};

// The last value of a game-state key; "" when the key never arrived.
class TStatusValue : public TGameStateValue {
public:
    explicit TStatusValue(const str& key) : mKey(key) {}
    str GetValue(TMetricsData* data) override;

private:
    str mKey;
};

// A stopwatch's reading in whole seconds; "0" when there is no such timer.
class TElapsedTimeValue : public TGameStateValue {
public:
    explicit TElapsedTimeValue(const str& timer) : mTimer(timer) {}
    str GetValue(TMetricsData* data) override;

private:
    str mTimer;
};

// A named list of values that becomes one metrics line. Copies share the
// values.
class TStatusBlock {
public:
    virtual ~TStatusBlock() = default;

    void SetName(const str& name) { mName = name; }
    const str& GetName() const { return mName; }
    void AddValue(std::shared_ptr<TGameStateValue> value) { mValues.push_back(std::move(value)); }
    size_t GetValueCount() const { return mValues.size(); }

    // Each value's text, in order.
    std::vector<str> Evaluate(TMetricsData* data) const;

private:
    str mName;
    std::vector<std::shared_ptr<TGameStateValue>> mValues;
};

}  // namespace VO50
