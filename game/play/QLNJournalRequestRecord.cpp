/*
 * Stores a journal request as a counted string and three single bytes, and reads it back only
 * after checking lengths and ranges.
 */
#include "game/play/QLNJournalRequestRecord.h"

#include <string>

#include "core/foundation/Log.h"

namespace velmora {

using namespace VO50;

void QLNJournalRequestRecord::Write(std::vector<uint8_t>& out) const {
    const size_t length = size_t(closeEvent.ByteLength());
    if (length > kMaxEventBytes) {
        WriteLog(str::Format("Journal close event '%s' is longer than 255 bytes: it is saved empty",
                             closeEvent.CStr()));
        out.push_back(0);
    } else {
        out.push_back(uint8_t(length));
        const char* text = closeEvent.CStr();
        out.insert(out.end(), text, text + length);
    }
    out.push_back(pending ? 1 : 0);
    // An out-of-range tab becomes 0 and a large page 5, because Read would refuse the whole record
    // otherwise.
    out.push_back(uint8_t(tab >= 0 && tab <= kMaxTab ? tab : 0));
    out.push_back(page <= kMaxPage ? page : kMaxPage);
}

bool QLNJournalRequestRecord::Read(const uint8_t* bytes, size_t size, size_t& used) {
    if (!bytes || size < 1) return false;
    const size_t length = bytes[0];
    // A four-byte event needs 1 + 4 + 3 = 8 bytes.
    if (size < 1 + length + 3) return false;
    const uint8_t* tail = bytes + 1 + length;
    if (tail[1] > kMaxTab || tail[2] > kMaxPage) return false;
    // The stored text has no terminator; the std::string copy supplies one for c_str().
    closeEvent = str(std::string(reinterpret_cast<const char*>(bytes + 1), length).c_str());
    pending = tail[0] != 0;
    tab = tail[1];
    page = tail[2];
    used = 1 + length + 3;
    return true;
}

bool QLNJournalRequestRecord::ReadGamePart(const uint8_t* bytes, size_t size, size_t tabsBytes) {
    if (!bytes || size < tabsBytes) return false;
    // Reading into a local keeps this object unchanged when the record is valid but bytes are left
    // over after it.
    QLNJournalRequestRecord record;
    size_t used = 0;
    if (!record.Read(bytes + tabsBytes, size - tabsBytes, used) || used != size - tabsBytes) return false;
    *this = std::move(record);
    return true;
}

}  // namespace velmora
