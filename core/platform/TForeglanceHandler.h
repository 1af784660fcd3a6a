#pragma once

#include "core/platform/TMetricsGameStateHandler.h"

namespace VO50 {

// The pre-release programme's metrics handler: each finished block is one
// line of the metrics file, tagged with the block's name. A line that cannot
// be written is dropped and the game goes on; the first of a run of such
// lines is logged.
class TForeglanceHandler : public TMetricsGameStateHandler {
public:
    TForeglanceHandler() = default;
    ~TForeglanceHandler() override;

    void WriteBlock(TStatusBlock* block, TMetricsData* data) override;

private:
    bool mWriteFailing = false;
};

}  // namespace VO50
