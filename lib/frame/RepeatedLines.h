#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/foundation/str.h"

namespace zvlib {

using VO50::str;

// The lines a script can make a place say again and again (a call in a
// loop, with a new name at every turn or the same one). Of each kind the
// first kMostSaid different lines are said, each once; the last of them is
// followed by one line saying that later ones are not. So a loop neither
// wraps the log over what came before it nor makes the program keep more
// than kMostSaid small keys per kind. Main thread only.
class RepeatedLines {
public:
    static constexpr size_t kMostSaid = 100;
    // The longest name a line shows whole; a longer one shows its start.
    static constexpr size_t kLongestName = 80;

    using Writer = std::function<void(const str& line)>;

    // place: what the closing line starts with (the place's file), or
    // empty. write: how the line is written (the log's WriteLog when none).
    explicit RepeatedLines(str place = str(), Writer write = {});

    void SetPlace(const str& place) { mPlace = place; }

    // Says line unless a line of that key and kind was said, or kMostSaid
    // of its kind were; the key is the line itself when empty. kind is
    // what the closing line counts ("names that name nothing"). Returns
    // whether it was said.
    bool Say(const char* kind, const str& line, const std::string& key = std::string());
    // The same, with the writer given for this line (ReportError's form).
    bool Say(const char* kind, const str& line, const std::string& key, const Writer& write);
    // A name as these lines show it: whole up to kLongestName bytes.
    static str Shown(const str& name);

private:
    str mPlace;
    Writer mWrite;
    // Kept as hashes of the keys: a hostile name of megabytes keeps 8 bytes.
    std::map<std::string, std::set<size_t>> mSaid;
};

}  // namespace zvlib
