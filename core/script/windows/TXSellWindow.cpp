/*
 * Fills a window that advertises other games from an XML description. SetupXSell reads the
 * configured file, ParseXSellDescription turns it into a plain struct, XSellLabel builds the text
 * of each game, and the links are kept in members for LaunchGameLink to open later. Init has to
 * run before SetupXSell for a configured path to count, and the children must exist by then, since
 * they are found by name and absent ones are skipped.
 */
#include "core/script/windows/TXSellWindow.h"

#include <cstring>
#include <tinyxml.h>
#include <vector>

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/WholeFile.h"
#include "core/foundation/XmlText.h"
#include "core/script/ScriptServices.h"
#include "core/script/windows/TText.h"
#include "core/script/windows/TWindowStyle.h"
#include "core/script/windows/XSellFunctions.h"

namespace VO50 {

namespace {

constexpr const char kDefaultConfig[] = "xsell/xsell.xml";
constexpr const char kDefaultLinkColour[] = "003cff";
// The description is a few lines; anything far larger is not one.
constexpr int64_t kMaxDescriptionBytes = 1 << 20;
// Slots hidden when unused: one past the game links, as the layouts declare.
constexpr int kLastSlot = 8;

str Attribute(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? str(value) : str();
}

// Six hexadecimal digits, else the default link colour.
str LinkColour(const str& colour) {
    const char* text = colour.CStr();
    // The length test must come first: strchr also finds the terminating zero, so a short text
    // would match at its end and the loop would read past it.
    bool ok = std::strlen(text) == 6;
    for (int i = 0; ok && i < 6; ++i) ok = std::strchr("0123456789abcdefABCDEF", text[i]) != nullptr;
    return ok ? colour : str(kDefaultLinkColour);
}

// Takes null so that a FindChild result can be passed straight in; only the visible bit is
// cleared.
void Hide(TWindow* window) {
    if (window) window->SetFlags(window->GetFlags() & ~uint32_t(kWindowVisible));
}

}  // namespace

bool ParseXSellDescription(const char* text, size_t size, TXSellDescription* out) {
    *out = TXSellDescription();
    TiXmlDocument document;
    if (ParseXmlText(document, text, size) != TXmlTextCheck::kParsed || document.Error()) return false;
    const TiXmlElement* root = document.FirstChildElement("xsell");
    if (!root) return false;
    for (const TiXmlElement* info = root->FirstChildElement("gameinfo"); info;
         info = info->NextSiblingElement("gameinfo")) {
        // Tested before storing, so seven entries leave moreGames false and an eighth sets it; the
        // site link and centre text are still read afterwards.
        if (out->games.size() == size_t(TXSellWindow::kGameLinks)) {
            out->moreGames = true;
            break;
        }
        out->games.push_back({Attribute(info, "description"), Attribute(info, "linktext"),
                              LinkColour(Attribute(info, "color")), Attribute(info, "link")});
    }
    if (const TiXmlElement* site = root->FirstChildElement("sitelink")) {
        out->hasSiteLink = true;
        out->siteLink = Attribute(site, "link");
    }
    if (const TiXmlElement* centre = root->FirstChildElement("centertext")) {
        out->hasCentreText = true;
        out->centreText1 = Attribute(centre, "text1");
        out->centreText2 = Attribute(centre, "text2");
    }
    return true;
}

// The id ties the label to its slot: for n = 2 it is xsellbutton2, one of the names CentreChildren
// looks up. Without a link text the description stands alone, with no markup added.
str XSellLabel(const TXSellDescription::Game& game, int n) {
    str label = game.description;
    if (game.linkText.IsEmpty()) return label;
    label += " <u><font color=\"";
    label += game.colour;
    label += "\"><a id='";
    label += str::Format("xsellbutton%d", n);
    label += "'>";
    label += game.linkText;
    label += "</a></font></u>";
    return label;
}

TXSellWindow::TXSellWindow() : mConfig(kDefaultConfig) {
    BindXSellFunctions(this);
}

TXSellWindow::~TXSellWindow() {
    UnbindXSellFunctions(this);
}

TWindow* TXSellWindow::Create() {
    return new TXSellWindow();
}

void TXSellWindow::Init(TWindowStyle* style) {
    TWindow::Init(style);
    // Without a style the constructor's path stays and autoexpand remains off.
    if (!style) return;
    mConfig = style->GetString("config", str(kDefaultConfig));
    mAutoExpand = style->GetBool("autoexpand", false);
}

str TXSellWindow::GetLink(int n) const {
    if (n == 0) return mSiteLink;
    // Game links count from 1 while the array counts from 0, so n = 7 reads mGameLinks[6].
    return n >= 1 && n <= kGameLinks ? mGameLinks[n - 1] : str();
}

void TXSellWindow::LaunchGameLink(int n) {
    // GetLink answers empty for a bad number as well, so the range is tested first to log the two
    // cases apart.
    if (n < 0 || n > kGameLinks) {
        WriteLog(str::Format("LaunchGameLink: there is no link %d", n));
        return;
    }
    const str link = GetLink(n);
    if (link.IsEmpty()) {
        WriteLog(str::Format("LaunchGameLink: link %d is empty", n));
        return;
    }
    if (TScriptServices* services = ScriptServices()) services->OpenURL(link);
}

void TXSellWindow::SetupXSell() {
    std::vector<uint8_t> bytes;
    TXSellDescription description;
    // After a failed read or parse the list of games is empty, so the loop further down hides
    // slots 1 to 8.
    if (!ReadWholeFile(mConfig, kMaxDescriptionBytes, &bytes)) {
        WriteLog(str::Format("SetupXSell: cannot read %s", PrintableText(mConfig).CStr()));
    } else if (!ParseXSellDescription(reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                                      &description)) {
        WriteLog(str::Format("SetupXSell: %s is no cross-sell description", PrintableText(mConfig).CStr()));
        description = TXSellDescription();
    } else {
        if (description.moreGames)
            WriteLog(str::Format("SetupXSell: %s lists more than %d games; the rest are left out",
                                 PrintableText(mConfig).CStr(), kGameLinks));
        // The parser stores at most kGameLinks games, which keeps i inside mGameLinks. The link is
        // stored even if the layout has no such text window.
        for (size_t i = 0; i < description.games.size(); ++i) {
            const int n = int(i) + 1;
            if (TText* text = WindowCast<TText>(FindChild(str::Format("descrip%d", n), -1)))
                text->SetLabel(XSellLabel(description.games[i], n));
            mGameLinks[i] = description.games[i].link;
        }
        if (description.hasSiteLink)
            mSiteLink = description.siteLink;
        else
            Hide(FindChild("gamesite", -1));
        if (description.hasCentreText) {
            if (TText* text = WindowCast<TText>(FindChild("centertext1", -1)))
                text->SetLabel(description.centreText1);
            if (TText* text = WindowCast<TText>(FindChild("centertext2", -1)))
                text->SetLabel(description.centreText2);
        }
    }
    // Three games leave slots 4 to 8 to hide; seven leave only slot 8.
    for (int slot = int(description.games.size()) + 1; slot <= kLastSlot; ++slot) {
        Hide(FindChild(str::Format("descrip%d", slot), -1));
        Hide(FindChild(str::Format("xsellbutton%d", slot), -1));
    }
    // The declared positions are centres; moving them again would walk the
    // children off by half their size on every call.
    if (!mCentred) CentreChildren();
    mCentred = true;
}

void TXSellWindow::CentreChildren() {
    std::vector<str> names;
    for (int n = 1; n <= kGameLinks; ++n) names.push_back(str::Format("xsellbutton%d", n));
    names.push_back("sitelogo");
    names.push_back("farrowmintlogo");
    names.push_back("gamesite");
    for (const str& name : names) {
        TWindow* child = FindChild(name, -1);
        // A layout need not have every name, and this window must not move itself if the lookup
        // returns it.
        if (!child || child == this) continue;
        TRect r = child->ScreenRect();
        if (mAutoExpand && child->GetParent()) {
            // Both corners are converted, so that the width and height used below are in the
            // parent's coordinates too.
            TPoint topLeft(r.left, r.top);
            TPoint bottomRight(r.right, r.bottom);
            child->GetParent()->FromScreen(topLeft);
            child->GetParent()->FromScreen(bottomRight);
            r = TRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
        }
        // The old top left corner becomes the centre: a 40 by 20 child at (100, 50) moves to (80,
        // 40).
        child->SetPosition(r.left - (r.right - r.left) / 2, r.top - (r.bottom - r.top) / 2);
    }
}

}  // namespace VO50
