/*
 * Cuts asset names apart as bytes and joins them again, finds the disk file behind a name, and
 * remembers names reported as missing. ParseInto is the one splitter: adding and removing options
 * both parse into a sorted set, change that set and join it again behind the stripped name, so
 * duplicates vanish and the order is fixed. The reported names are shared by the whole process
 * behind one mutex, while the text helpers keep no state.
 */
#include "core/foundation/AssetNames.h"

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/foundation/TFile.h"

namespace VO50 {

namespace {

// The separators are ASCII, and no byte of a multi-byte UTF-8 character
// equals an ASCII byte, so the names are cut as bytes.
std::string_view View(const str& s) {
    // The view borrows the bytes of s, so s must outlive it.
    return std::string_view(s.CStr(), size_t(s.ByteLength()));
}

str Make(std::string_view v) {
    return str::FromBytes(v.data(), int(v.size()));
}

// Splits the text after the first '?' at ',' and '?'.
void ParseInto(std::string_view name, TAssetOptionSet& out) {
    const size_t q = name.find('?');
    if (q == std::string_view::npos) return;
    std::string_view rest = name.substr(q + 1);
    for (;;) {
        const size_t cut = rest.find_first_of(",?");
        // Empty pieces count: "a?x,,y" gives "x", "" and "y", and a bare "?" at the end gives one
        // empty option.
        out.insert(Make(rest.substr(0, cut)));
        if (cut == std::string_view::npos) break;
        rest = rest.substr(cut + 1);
    }
}

}  // namespace

str StripAssetOptions(const str& name) {
    const std::string_view v = View(name);
    const size_t q = v.find('?');
    return q == std::string_view::npos ? name : Make(v.substr(0, q));
}

TAssetOptionSet ParseAssetOptions(const str& name) {
    TAssetOptionSet options;
    ParseInto(View(name), options);
    return options;
}

str JoinAssetOptions(const TAssetOptionSet& options) {
    if (options.empty()) return str();
    str out("?");
    bool first = true;
    for (const str& option : options) {
        if (!first) out.AppendChar(',');
        out.Append(option);
        first = false;
    }
    return out;
}

str AddAssetOptions(const str& name, const str& options) {
    TAssetOptionSet set = ParseAssetOptions(name);
    // The temporary text lives until the call ends, long enough for the view into it. Adding "x,z"
    // to "a?y,x" gives "a?x,y,z".
    ParseInto(View(str("?") + options), set);
    return StripAssetOptions(name) + JoinAssetOptions(set);
}

str RemoveAssetOptions(const str& name, const str& options) {
    TAssetOptionSet set = ParseAssetOptions(name);
    // Erasing an option the name lacks does nothing. Once the set is empty the join is "", so the
    // "?" goes as well.
    for (const str& option : ParseAssetOptions(str("?") + options)) set.erase(option);
    return StripAssetOptions(name) + JoinAssetOptions(set);
}

str SubAssetName(const str& name) {
    const std::string_view v = View(name);
    const size_t open = v.rfind('<');
    const size_t close = v.rfind('>');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return str();
    return Make(v.substr(open + 1, close - open - 1));
}

str ResolveAssetFile(const str& name) {
    if (FileExists(name)) return name;
    static const char* const kExtensions[] = {".xml", ".anm",  ".jpg", ".jp2", ".png", ".spx",
                                              ".ogg", ".mesh", ".lua", ".p3d", ".dae", ".pvr"};
    for (const char* extension : kExtensions) {
        // The extension is added, not swapped: a missing "a.png" is tried as "a.png.xml" first.
        const str file = name + extension;
        if (FileExists(file)) return file;
    }
    return str();
}

namespace {

std::mutex& ReportedLock() {
    static std::mutex lock;
    return lock;
}

std::set<std::string>& Reported() {
    static std::set<std::string> names;
    return names;
}

}  // namespace

void MarkAssetReported(const str& name) {
    std::lock_guard<std::mutex> hold(ReportedLock());
    Reported().insert(StripAssetOptions(name).CStr());
}

bool IsAssetReported(const str& name) {
    std::lock_guard<std::mutex> hold(ReportedLock());
    return Reported().count(StripAssetOptions(name).CStr()) != 0;
}

}  // namespace VO50
