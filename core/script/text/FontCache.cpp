#include "core/script/text/FontCache.h"

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/script/ScriptServices.h"

namespace VO50 {

namespace {

constexpr const char* kDefaultFontFile = "fonts/default.mvec";
constexpr const char* kBuiltinName = "__DEFAULT";

TFontMap gLooseFonts;  // used only while no services keep the fonts
TFontFileReader gReader;

TFontMap& Fonts() {
    TScriptServices* services = ScriptServices();
    if (TFontMap* fonts = services ? services->GetFonts() : nullptr) return *fonts;
    return gLooseFonts;
}

std::shared_ptr<TVectorFont> MakeBuiltin() {
    auto font = std::make_shared<TVectorFont>(GetBuiltinFontData(), GetBuiltinFontSize(), str(kBuiltinName));
    return font->IsValid() ? font : nullptr;
}

// A valid font from a file, or null; a damaged file is logged by the font.
std::shared_ptr<TVectorFont> LoadFile(const str& name) {
    std::vector<uint8_t> bytes;
    const bool read = gReader ? gReader(name, bytes) : ReadFontFile(name, bytes);
    if (!read) {
        // The cache keeps the stand-in under this name, so this is said once.
        WriteLog(
            str::Format("Font %s not found; the default font stands in", PrintableText(name, 200).CStr()));
        return nullptr;
    }
    if (bytes.size() > kMaxFontFileBytes) {
        WriteLog(str::Format("Font %s is too large", PrintableText(name, 200).CStr()));
        return nullptr;
    }
    auto font = std::make_shared<TVectorFont>(bytes.data(), bytes.size(), name);
    return font->IsValid() ? font : nullptr;
}

}  // namespace

std::shared_ptr<TVectorFont> GetFont(const str& name) {
    TFontMap& fonts = Fonts();
    const auto found = fonts.find(name);
    if (found != fonts.end()) return found->second;

    std::shared_ptr<TVectorFont> font;
    if (name == kBuiltinName) {
        font = MakeBuiltin();
    } else {
        font = LoadFile(name);
        if (!font && name != kDefaultFontFile) {
            // One copy of the default font serves every name that falls back.
            const auto cached = fonts.find(str(kDefaultFontFile));
            font = cached != fonts.end() && cached->second ? cached->second : LoadFile(kDefaultFontFile);
        }
        if (!font) font = MakeBuiltin();
    }
    if (!font) WriteLog(str::Format("Font not found: %s", PrintableText(name, 200).CStr()));
    // The lookup may have run with another map if the platform came or went
    // meanwhile; store in the one that is current now.
    Fonts()[name] = font;
    return font;
}

bool HasGlyph(const str& fontName, uint32_t code, bool useDefault) {
    const auto font = GetFont(fontName);
    if (font && font->FindGlyph(code) >= 0) return true;
    if (!useDefault) return false;
    const auto fallback = GetFont(kDefaultFontFile);
    return fallback && fallback->FindGlyph(code) >= 0;
}

void FreeFonts() {
    TScriptServices* services = ScriptServices();
    if (TFontMap* fonts = services ? services->GetFonts() : nullptr) fonts->clear();
    gLooseFonts.clear();
}

void SetFontFileReader(TFontFileReader reader) {
    gReader = std::move(reader);
}

}  // namespace VO50
