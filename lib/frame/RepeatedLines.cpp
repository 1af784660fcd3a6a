/*
 * Filters repeated lines by keeping, for each kind, a set of key hashes that only grows. A line is
 * written when its hash is new and the set is not full. The writer given with the call comes
 * first, then the object's own, then the log.
 */
#include "lib/frame/RepeatedLines.h"

#include <utility>

#include "core/foundation/Log.h"

namespace zvlib {

RepeatedLines::RepeatedLines(str place, Writer write) : mPlace(std::move(place)), mWrite(std::move(write)) {}

bool RepeatedLines::Say(const char* kind, const str& line, const std::string& key) {
    return Say(kind, line, key, mWrite);
}

bool RepeatedLines::Say(const char* kind, const str& line, const std::string& key, const Writer& write) {
    std::set<size_t>& said = mSaid[kind];
    if (said.size() >= kMostSaid) return false;
    const size_t hash = std::hash<std::string>()(key.empty() ? std::string(line.CStr()) : key);
    if (!said.insert(hash).second) return false;
    const Writer& out = write ? write : mWrite;
    auto put = [&](const str& text) {
        if (out)
            out(text);
        else
            VO50::WriteLog(text);
    };
    put(line);
    // Reached with a full set just once per kind: the insert of the 100th key brings the size to
    // kMostSaid, and from then on the check at the top returns first.
    if (said.size() == kMostSaid)
        put(str::Format("%s%s%zu %s have been said; later ones are not", mPlace.CStr(),
                        mPlace.IsEmpty() ? "" : ": ", kMostSaid, kind));
    return true;
}

str RepeatedLines::Shown(const str& name) {
    const std::string whole(name.CStr());
    if (whole.size() <= kLongestName) return name;
    // Cut on a character's first byte, so the line stays UTF-8.
    size_t cut = kLongestName;
    while (cut > 0 && (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80) --cut;
    return str((whole.substr(0, cut) + "...").c_str());
}

}  // namespace zvlib
