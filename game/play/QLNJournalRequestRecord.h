#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/str.h"

namespace velmora {

// The journal request the play screen keeps in its saved location state,
// after the journal tabs' own states: the close event as a byte count and
// its UTF-8 bytes, then the pending flag, the tab (0-3) and the page (a
// magic type 0-4, 5 for none).
struct QLNJournalRequestRecord {
    static constexpr size_t kMaxEventBytes = 255;
    static constexpr int kMaxTab = 3;
    static constexpr uint8_t kMaxPage = 5;

    VO50::str closeEvent;
    bool pending = false;
    int tab = 0;
    uint8_t page = kMaxPage;

    // Appends the record. A close event over 255 bytes cannot be counted
    // in one byte: it is logged and saved empty, so the rest still reads.
    void Write(std::vector<uint8_t>& out) const;
    // Reads a record from the first size bytes; false (nothing changed)
    // when they are too short or hold a tab or page out of range. used
    // gets the bytes taken.
    bool Read(const uint8_t* bytes, size_t size, size_t& used);
    // The game's part of a saved location: the journal tabs' tabsBytes
    // bytes, then a record that ends the bytes. False (nothing changed) when
    // they are not that.
    bool ReadGamePart(const uint8_t* bytes, size_t size, size_t tabsBytes);
};

}  // namespace velmora
