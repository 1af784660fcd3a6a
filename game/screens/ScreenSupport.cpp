#include "game/screens/ScreenSupport.h"

#include <cctype>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TStringTable.h"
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

str FormatNumbered(const str& pattern, unsigned n, const char* owner) {
    const std::string in = pattern.CStr();
    std::string out;
    bool numbered = false;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        if (i + 1 < in.size() && in[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // %[flags][width](d|i|u)
        size_t j = i + 1;
        bool zeros = false, left = false;
        while (j < in.size() && (in[j] == '0' || in[j] == '-' || in[j] == '+' || in[j] == ' ')) {
            zeros = zeros || in[j] == '0';
            left = left || in[j] == '-';
            ++j;
        }
        size_t width = 0;
        while (j < in.size() && std::isdigit(static_cast<unsigned char>(in[j])) && width < 100)
            width = width * 10 + size_t(in[j++] - '0');
        if (numbered || j >= in.size() || (in[j] != 'd' && in[j] != 'i' && in[j] != 'u') || width >= 100) {
            WriteLog(str::Format("%s: the name pattern \"%s\" is not one number in a text; it is left out",
                                 owner, pattern.CStr()));
            return str();
        }
        std::string number = std::to_string(n);
        if (number.size() < width) {
            const std::string pad(width - number.size(), zeros && !left ? '0' : ' ');
            number = left ? number + pad : pad + number;
        }
        out += number;
        numbered = true;
        i = j;
    }
    return str(out.c_str());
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
