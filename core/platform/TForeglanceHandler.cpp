#include "core/platform/TForeglanceHandler.h"

namespace VO50 {

TForeglanceHandler::~TForeglanceHandler() {
    // Here WriteBlock is still ours, so due elapsed blocks can be written.
    FinishRun();
}

void TForeglanceHandler::WriteBlock(TStatusBlock* block, TMetricsData* data) {
    if (!block || !data) return;
    data->WriteLine(block->GetName(), block->Evaluate(data));
}

}  // namespace VO50
