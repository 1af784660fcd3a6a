#pragma once

#include <cstddef>
#include <vector>

#include "core/foundation/str.h"
#include "core/script/windows/TWindow.h"

namespace VO50 {

// What a cross-sell description holds (see TXSellWindow).
struct TXSellDescription {
    struct Game {
        str description;
        str linkText;
        str colour;  // six hexadecimal digits; anything else became "003cff"
        str link;
    };
    std::vector<Game> games;  // at most TXSellWindow::kGameLinks
    bool moreGames = false;   // the description listed more; they were left out
    bool hasSiteLink = false;
    str siteLink;
    bool hasCentreText = false;
    str centreText1;
    str centreText2;
};

// Reads size bytes of a description. False (and an empty description) when
// it is no XML or has no "xsell" root element. Any thread.
bool ParseXSellDescription(const char* text, size_t size, TXSellDescription* out);
// The "descrip<n>" text of game n: its description and, with a link text,
// the coloured link with the id "xsellbutton<n>".
str XSellLabel(const TXSellDescription::Game& game, int n);

// The window that advertises more games. Its layout (text fields, link
// buttons, logos) comes from the window script like any other window; its
// content from a small XML description ("config", default
// "xsell/xsell.xml"):
//
//   <xsell>
//     <gameinfo description="..." linktext="..." color="rrggbb" link="https://..."/>  (up to 7)
//     <sitelink link="https://..."/>
//     <centertext text1="..." text2="..."/>
//   </xsell>
//
// "SetupXSell" fills the children named "descrip<n>" (text windows: the
// description and a coloured link with the id "xsellbutton<n>"),
// "centertext1" and "centertext2", hides the unused slots and "gamesite"
// without a site link, and once centres "xsellbutton1".."7", "sitelogo",
// "farrowmintlogo" and "gamesite" on their declared positions.
// "LaunchGameLink"(n) opens the site link (0) or game link n (1..7) through
// the platform's Open URL. The newest cross-sell window owns both Lua
// functions. Main thread only.
class TXSellWindow : public TWindow {
public:
    static constexpr int kGameLinks = 7;

    TXSellWindow();
    ~TXSellWindow() override;

    static TWindow* Create();
    static TWindowClassId Identity() { return &TXSellWindow::Create; }
    const char* GetClassName() const override { return "TXSellWindow"; }
    bool IsKindOf(TWindowClassId id) const override { return id == Identity() || TWindow::IsKindOf(id); }

    // "config" (the description file) and "autoexpand" (centre in the
    // parent's coordinates, not the screen's).
    void Init(TWindowStyle* style) override;

    void SetupXSell();
    // n outside 0..7 and empty links are logged and ignored.
    void LaunchGameLink(int n);

    // Link n (0 the site link, 1..7 the games); empty outside that range.
    str GetLink(int n) const;

private:
    void CentreChildren();

    str mGameLinks[kGameLinks];
    str mSiteLink;
    str mConfig;
    bool mAutoExpand = false;
    bool mCentred = false;
};

}  // namespace VO50
