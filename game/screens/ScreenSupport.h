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

// A description's name pattern with one number in it ("help_page%d",
// "images/help/page%02u.png"): the one integer conversion (d, i or u, with
// flags and a width) takes n, "%%" stays one "%". Anything else in the
// pattern (another conversion, a second number) is refused with a log line
// naming the owner, and gives the empty text: the pattern comes from a
// script and never reaches a formatter as it is.
str FormatNumbered(const str& pattern, unsigned n, const char* owner);

// The descendant of that name when it is a library button, else null.
zvlib::KTButton* FindButton(VO50::TWindow* window, const char* name);

// A library button enabled (with its fade) and shown, or disabled (with its
// fade) and hidden; nothing for null.
void ShowButton(zvlib::KTButton* button, bool shown);

}  // namespace velmora
