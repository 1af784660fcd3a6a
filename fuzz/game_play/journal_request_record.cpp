// The journal request in a saved location comes from the player's profile:
// any bytes are refused, or read into a record inside them, with a tab and a
// page in range, that writes back to bytes that read as the same record.
// The first byte is the journal tabs' share of the game part (0 to 255).
#include <cstdint>
#include <vector>

#include "game/play/QLNJournalRequestRecord.h"

using velmora::QLNJournalRequestRecord;

namespace {

bool Same(const QLNJournalRequestRecord& a, const QLNJournalRequestRecord& b) {
    return a.closeEvent == b.closeEvent && a.pending == b.pending && a.tab == b.tab && a.page == b.page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t tabs = data[0];
    // The bytes in a buffer of their own, so a read past them is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    QLNJournalRequestRecord record;
    size_t used = 0;
    if (record.Read(bytes.data(), bytes.size(), used)) {
        if (used < 4 || used > bytes.size()) __builtin_trap();
        if (record.tab < 0 || record.tab > QLNJournalRequestRecord::kMaxTab ||
            record.page > QLNJournalRequestRecord::kMaxPage)
            __builtin_trap();
        std::vector<uint8_t> again;
        record.Write(again);
        QLNJournalRequestRecord back;
        size_t usedAgain = 0;
        if (!back.Read(again.data(), again.size(), usedAgain) || usedAgain != again.size() ||
            !Same(back, record))
            __builtin_trap();
    }
    // The game part as the play screen checks and loads it.
    QLNJournalRequestRecord part;
    if (part.ReadGamePart(bytes.data(), bytes.size(), tabs)) {
        QLNJournalRequestRecord alone;
        size_t n = 0;
        if (!alone.Read(bytes.data() + tabs, bytes.size() - tabs, n) || tabs + n != bytes.size() ||
            !Same(alone, part))
            __builtin_trap();
    }
    return 0;
}
