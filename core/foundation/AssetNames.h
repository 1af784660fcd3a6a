#pragma once

#include <set>

#include "core/foundation/str.h"

namespace VO50 {

// The key order of asset names and option sets (str::Less, case kept).
struct TAssetNameLess {
    bool operator()(const str& a, const str& b) const { return a.Less(b); }
};

using TAssetOptionSet = std::set<str, TAssetNameLess>;

// Asset names: file [ "<" selector ">" ] [ "?" options ], the options a list
// separated by "," (or a further "?"). The option-set helpers below are pure
// text operations; any thread.

// The name before the first '?', or the whole name.
str StripAssetOptions(const str& name);
// The pieces between the separators after the first '?', unchanged (an empty
// piece is an empty option); empty without a '?'.
TAssetOptionSet ParseAssetOptions(const str& name);
// "" for an empty set, else "?" and the options in set order joined by ",".
str JoinAssetOptions(const TAssetOptionSet& options);
// The name without its options, then the join of its options and the given
// ones (read as if "?" stood in front of them).
str AddAssetOptions(const str& name, const str& options);
// The same with the given options taken out.
str RemoveAssetOptions(const str& name, const str& options);
// The text between the last '<' and the last '>'; empty without a '<' or
// without a '>' after it.
str SubAssetName(const str& name);

// The file of an asset name: the name itself when the file exists, else the
// name with the first extension of ".xml", ".anm", ".jpg", ".jp2", ".png",
// ".spx", ".ogg", ".mesh", ".lua", ".p3d", ".dae", ".pvr" that exists;
// empty when none does.
str ResolveAssetFile(const str& name);

// An asset whose absence its user has said already, naming who names it (a
// place's check as it is built): the loaders' own "not found" lines, and
// those of the readers that ask IsAssetReported, stay quiet for it. By name
// as given, options dropped. Any thread.
void MarkAssetReported(const str& name);
bool IsAssetReported(const str& name);

}  // namespace VO50
