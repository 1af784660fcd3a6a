#pragma once

#include "core/foundation/str.h"

namespace VO50 {
class TWindow;
}

namespace zvlib {
class KTButton;
}

namespace velmora {

using VO50::str;

// Small services the game's screens share.

// The string table's text of a key (its missing-text marker when the table
// lacks it); the key itself without a string table.
str TableText(const str& key);

// A description's name pattern filled with one number ("help_page%d",
// "images/help/page%02u.png"): every token takes n, so "help%d_%d" gives
// "help2_2". The typed formatter never hands the pattern, which comes from
// a script, to printf as written.
str FormatNumbered(const str& pattern, unsigned n);

// The descendant of that name when it is a library button, else null.
zvlib::KTButton* FindButton(VO50::TWindow* window, const char* name);

// A library button enabled (with its fade) and shown, or disabled (with its
// fade) and hidden; nothing for null.
void ShowButton(zvlib::KTButton* button, bool shown);

}  // namespace velmora
