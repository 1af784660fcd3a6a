// The saved conversation record comes back from the player's saved game:
// any bytes must read within their bounds, and what was read must write
// back to exactly the size it reports.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/adventure/ConversationState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zvlib::ConversationStateRecord record;
    size_t used = 0;
    std::string problem;
    const bool ok = record.Read(data, size, &used, &problem);
    if (used > size) std::abort();
    if (!ok) {
        if (problem.empty() || !record.logNames.empty()) std::abort();
        return 0;
    }
    std::vector<uint8_t> out;
    record.Write(out);
    if (out.size() != record.GetSize()) std::abort();
    // A well-formed record of the kinds the game writes comes back byte for byte.
    const bool plain =
        record.showing == 0 ||
        (record.showing == 1 && (record.kind == 2 || (record.kind == 4 && data[used - 1] <= 1)));
    if (plain && (out.size() != used || !std::equal(out.begin(), out.end(), data))) std::abort();
    return 0;
}
