/*
 * Helpers for screens: text looked up in the platform's string table, number patterns filled in,
 * and library buttons found by name and switched on or off. FindButton gives null for a missing or
 * different window, and ShowButton accepts that null, so the two can be chained.
 */
#include "game/screens/ScreenSupport.h"

#include "core/foundation/TStringTable.h"
#include "core/foundation/TypedFormat.h"
#include "core/platform/TPlatform.h"
#include "core/script/windows/TWindow.h"
#include "lib/widgets/KTButton.h"

namespace velmora {

using namespace VO50;

str TableText(const str& key) {
    TPlatform* platform = TPlatform::Instance();
    TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    return strings ? strings->GetString(key) : key;
}

str FormatNumbered(const str& pattern, unsigned n) {
    return TypedFormat(pattern, n);
}

zvlib::KTButton* FindButton(TWindow* window, const char* name) {
    return window ? WindowCast<zvlib::KTButton>(window->FindChild(name, -1)) : nullptr;
}

void ShowButton(zvlib::KTButton* button, bool shown) {
    if (!button) return;
    button->Enable(shown, true);
    button->hidden = !shown;
}

}  // namespace velmora
