#include "core/platform/TForeglanceHandler.h"

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"

namespace VO50 {

TForeglanceHandler::~TForeglanceHandler() {
    // Here WriteBlock is still ours, so due elapsed blocks can be written.
    FinishRun();
}

void TForeglanceHandler::WriteBlock(TStatusBlock* block, TMetricsData* data) {
    if (!block || !data) return;
    if (data->WriteLine(block->GetName(), block->Evaluate(data))) {
        mWriteFailing = false;
        return;
    }
    // Without a folder there is nowhere to write yet: no failure. A file
    // that stays unwritable is logged once, not at every block.
    if (data->GetOutputPath().IsEmpty() || mWriteFailing) return;
    mWriteFailing = true;
    WriteLog(str::Format(
        "Metrics: cannot write to \"%s\"; the \"%s\" line and those after it are dropped "
        "until the file can be written",
        PrintableText(data->GetOutputPath(), 200).CStr(), PrintableText(block->GetName(), 60).CStr()));
}

}  // namespace VO50
