#pragma once

#include "core/platform/TMetricsGameStateHandler.h"

namespace VO50 {

// The pre-release programme's metrics handler: each finished block is one
// line of the metrics file, tagged with the block's name.
class TForeglanceHandler : public TMetricsGameStateHandler {
public:
    TForeglanceHandler() = default;
    ~TForeglanceHandler() override;

    void WriteBlock(TStatusBlock* block, TMetricsData* data) override;
};

}  // namespace VO50
