// Every text our content shows in a tooltip box of a fixed size, laid out
// and drawn with the box's font by the box's own text sprite as the box
// shows it: the play screen's two boxes (the HUD's, the names' of every
// place), the magic tab's and the world map's. A box draws only the lines
// its height holds, so a text that wraps past them loses its end: each text
// keeps within the lines its box holds (one line, for every box of ours)
// and within the box's width.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/script/lua/TLuaTable.h"
#include "core/script/text/TTextGraphic.h"
#include "core/script/text/TTextSprite.h"
#include "game/base/MagicType.h"
#include "game/screens/QLNMap.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/ToolTip.h"
#include "tests/core/render/support/CpuTexture.h"
#include "tests/game/play/GameAssets.h"

namespace velmora::test {
namespace {

using namespace VO50;

// A text as its box lays it out and draws it.
struct Laid {
    int lines = 0;     // the lines the box's width breaks it into
    int held = 0;      // the lines the box's height holds
    int width = 0;     // its width on one line
    int boxWidth = 0;  // the width of the box's lines
    int boxHeight = 0;
    int widest = 0;        // the widest line the box lays out
    int inkRows = 0;       // rows of pixels the box draws its text on
    int wholeInkRows = 0;  // those of the whole text, every line drawn
    bool whole = false;    // the box draws the whole text, none of it wider than the box
};

// The pixels the box's text inks, drawn with its own font into a clear
// picture as the box's sprite draws it, with the box's height as the limit
// below which lines are left out (or none), the box's left top at margin.
std::vector<uint32_t> Ink(TTextGraphic& graphic, uint32_t maxHeight, int w, int h, TPoint margin) {
    const auto picture = VO50::test::CpuTexture::Make(w, h);
    graphic.Draw(TVec2(float(margin.x), float(margin.y)), maxHeight, 1.0f, 1.0f, picture);
    std::vector<uint32_t> ink(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink[size_t(y) * size_t(w) + size_t(x)] = picture->At(x, y) & 0xFFFFFFu;
    return ink;
}

int InkRows(const std::vector<uint32_t>& ink, int w) {
    int rows = 0;
    for (size_t at = 0; at < ink.size(); at += size_t(w))
        rows += std::any_of(ink.begin() + long(at), ink.begin() + long(at) + w,
                            [](uint32_t p) { return p != 0; });
    return rows;
}

// The box's text sprite lays the text out and draws it as the box shows it;
// its own font measures the text on one line.
Laid LayOut(zvlib::ToolTip& tip, const str& text) {
    tip.Show(text, TVec2(512, 400));
    TTextGraphic& graphic = tip.textSprite->GetGraphic();
    Laid laid;
    laid.lines = graphic.GetLineCount();
    laid.boxWidth = tip.textSprite->GetWidth();
    laid.boxHeight = tip.textSprite->GetHeight();
    const TRect bounds = graphic.GetBounds(1.0f);
    laid.widest = bounds.right - bounds.left;
    const int lineHeight = laid.lines > 0 ? graphic.GetLines().front()->height : 0;
    laid.held = lineHeight > 0 ? laid.boxHeight / lineHeight : 0;
    // Room round the box for what a text too long for it reaches out to:
    // lines centred on the box stand above and below it.
    const TPoint margin(std::max(laid.widest, laid.boxWidth), (laid.lines + 1) * std::max(lineHeight, 1));
    const int w = laid.boxWidth + 2 * margin.x, h = laid.boxHeight + 2 * margin.y;
    const std::vector<uint32_t> shown = Ink(graphic, uint32_t(std::max(laid.boxHeight, 0)), w, h, margin);
    const std::vector<uint32_t> all = Ink(graphic, uint32_t(h), w, h, margin);
    laid.inkRows = InkRows(shown, w);
    laid.wholeInkRows = InkRows(all, w);
    bool within = true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (all[size_t(y) * size_t(w) + size_t(x)] != 0 &&
                (x < margin.x || x >= margin.x + laid.boxWidth))
                within = false;
    laid.whole = laid.wholeInkRows > 0 && shown == all && within;
    const auto oneLine =
        TTextGraphic::Create(text, 4096, laid.boxHeight, TTextGraphic::kNoWrap, graphic.GetFontName(),
                             graphic.GetFontSize(), graphic.GetColor());
    const TRect line = oneLine->GetBounds(1.0f);
    laid.width = line.right - line.left;
    if (zvlib::TransformManager* tweens = zvlib::TransformManager::Instance())
        tweens->RemoveTarget(tip.transform.get());
    return laid;
}

std::string Describe(const Laid& laid) {
    return std::to_string(laid.width) + " px wide on one line, laid out in " + std::to_string(laid.lines) +
           " line(s) (the widest " + std::to_string(laid.widest) + " px) in a box of " +
           std::to_string(laid.boxWidth) + " x " + std::to_string(laid.boxHeight) + " px that holds " +
           std::to_string(laid.held) + " line(s) of " + std::to_string(laid.boxWidth) + " px; it draws " +
           std::to_string(laid.inkRows) + " of its " + std::to_string(laid.wholeInkRows) + " rows of ink";
}

class TooltipTextsFit : public FirstPlaceGl {
protected:
    // A string-table key a box shows, and where our content names it.
    struct Shown {
        std::string key;
        std::string from;
    };
    // The keys the Lua expression's list gives ("key\tfrom" lines).
    void AddFromLua(std::vector<Shown>& out, const std::string& chunk) {
        const std::string lines = Eval(chunk);
        EXPECT_NE(lines.rfind("error: ", 0), 0u) << lines;
        size_t at = 0;
        while (at < lines.size()) {
            const size_t end = lines.find('\n', at);
            const std::string line =
                lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
            const size_t tab = line.find('\t');
            if (tab != std::string::npos) out.push_back({line.substr(0, tab), line.substr(tab + 1)});
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }

    // Each key shown whole in the box the expression describes.
    void ExpectEachFits(const std::string& box, const std::vector<Shown>& shown, size_t least) {
        SCOPED_TRACE(box);
        EXPECT_GE(shown.size(), least) << "fewer texts than our content shows in it";
        const std::unique_ptr<TLuaTable> table = Table(box);
        ASSERT_NE(table, nullptr);
        zvlib::ToolTip tip(table.get());
        std::set<std::string> seen;
        for (const Shown& s : shown) {
            // Areas of one kind share their name.
            if (!seen.insert(s.key).second) continue;
            ASSERT_NE(strings.Find(s.key.c_str()), nullptr) << s.key << " (" << s.from << ") has no text";
            const str text = strings.GetString(s.key.c_str());
            const Laid laid = LayOut(tip, text);
            EXPECT_TRUE(laid.whole) << s.key << " (" << s.from << ") \"" << text.CStr() << "\" in " << box
                                    << ": " << Describe(laid) << "; the box draws only "
                                    << (laid.held == 1 ? "its first line" : "the lines it holds");
        }
    }
};

// The measure itself, in the HUD's box and in one like it two lines high:
// a text that the box's width breaks into more lines than its height holds
// is not whole; one that keeps to them is.
TEST_F(TooltipTextsFit, TheMeasureTellsATextCutOffFromAWholeOne) {
    ASSERT_EQ(Exec("local kind = Gameplay; Gameplay = function(t) return t end; "
                   "gOneLine = LocationPlayWindow(1).tooltiphint; Gameplay = kind; "
                   "gTwoLines = {}; for k, v in pairs(gOneLine) do gTwoLines[k] = v end; gTwoLines.h = 40"),
              "");
    ASSERT_EQ(Eval("gOneLine.w .. ' x ' .. gOneLine.h"), "300 x 28");
    const char* const longText = "The hint is gathering its light. Wait for the meter to fill.";
    const char* const longerText =
        "The hint is gathering its light. Wait for the meter to fill, then click it and see where to look.";
    const struct {
        const char* box;
        const char* text;
        int lines;
        bool whole;
    } cases[] = {
        {"gOneLine", "Journal", 1, true},    {"gOneLine", "The hint is gathering its light.", 1, true},
        {"gOneLine", longText, 2, false},    {"gTwoLines", longText, 2, true},
        {"gTwoLines", longerText, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + ": " + c.text);
        const std::unique_ptr<TLuaTable> table = Table(c.box);
        ASSERT_NE(table, nullptr);
        zvlib::ToolTip tip(table.get());
        const Laid laid = LayOut(tip, c.text);
        EXPECT_EQ(laid.lines, c.lines) << Describe(laid);
        EXPECT_EQ(laid.whole, c.whole) << Describe(laid);
        EXPECT_EQ(laid.held, c.box == std::string("gOneLine") ? 1 : 2) << Describe(laid);
        EXPECT_EQ(laid.width > laid.boxWidth, c.lines > 1) << Describe(laid);
        // What the box leaves out is not drawn: fewer rows of ink.
        EXPECT_GT(laid.inkRows, 0) << Describe(laid);
        EXPECT_EQ(laid.inkRows < laid.wholeInkRows, !c.whole) << Describe(laid);
    }
}

TEST_F(TooltipTextsFit, EveryTextOfThePlayScreensHudBoxFitsIt) {
    ASSERT_EQ(Exec("local kind = Gameplay; Gameplay = function(t) return t end; "
                   "gPlayWindow = LocationPlayWindow(1); Gameplay = kind; "
                   "dofile('scripts/journal/journalmap.lua')"),
              "");
    std::vector<Shown> shown;
    // The vial's, the book's, the pentagram's and the conversations'
    // tooltips, and the hint's "choose" while the strip is offered.
    AddFromLua(shown, R"(
        (function()
          local out = {}
          for _, k in ipairs { 'hinttooltipnoitem', 'hinttooltipnotcharged', 'hinttooltipcharged',
                               'journaltooltip', 'pentagram_tooltip_charge_magic',
                               'pentagram_tooltip_not_usable_in_area', 'pentagram_tooltip_use_magic',
                               'pentagram_tooltip_not_usable', 'dialog_tooltip', 'tooltiphintselect' } do
            out[#out + 1] = tostring(gPlayWindow[k]) .. '\tthe play window\'s ' .. k
          end
          -- The journal map's seals: a place reached and one not yet.
          local seals = 0
          for _ in pairs(journalmap.locations) do seals = seals + 1 end
          for i = 1, seals do
            local key = string.format('locationheader%02d', i)
            out[#out + 1] = key .. '\tthe journal map\'s seal ' .. i
            out[#out + 1] = key .. 'unknown\tthe journal map\'s seal ' .. i .. ', not yet reached'
          end
          return table.concat(out, '\n')
        end)())");
    // The HUD's magic gems: each its magic's name.
    for (int i = 0; i < kMagicCount; ++i)
        shown.push_back({MagicIndexToName(i).CStr(), "the HUD's magic gem " + std::to_string(i)});
    ExpectEachFits("gPlayWindow.tooltiphint", shown, 29);
}

TEST_F(TooltipTextsFit, EveryNameOfEveryPlaceFitsTheNamesBox) {
    ASSERT_EQ(Exec("local kind = Gameplay; Gameplay = function(t) return t end; "
                   "gPlayWindow = LocationPlayWindow(1); Gameplay = kind"),
              "");
    std::vector<Shown> shown;
    // The library's own: the bars' and the hint's over an object of which
    // nothing is left.
    AddFromLua(shown, R"(
        (function()
          local out = {}
          for _, k in ipairs { 'tooltipprogressbar', 'tooltipitemprogressbar', 'tooltipareaprogressbar',
                               'tooltiphintvalidtarget', 'tooltiphintnovalidtarget' } do
            out[#out + 1] = tostring(gPlayWindow[k]) .. '\tthe play window\'s ' .. k
          end
          return table.concat(out, '\n')
        end)())");
    // Each place's areas, area tooltips and objects of the strip.
    const int places = std::atoi(Eval("#kLocationScripts").c_str());
    EXPECT_GE(places, 2);
    for (int place = 1; place <= places; ++place) {
        ASSERT_EQ(Exec("dofile(kLocationScripts[" + std::to_string(place) + "])"), "");
        AddFromLua(shown, R"(
            (function()
              local out = {}
              local place = ')" +
                              std::to_string(place) +
                              R"('
              local names = {}
              for name in pairs(gameplayinstructions.scenes) do names[#names + 1] = name end
              table.sort(names)
              for _, name in ipairs(names) do
                local scene = gameplayinstructions.scenes[name]
                for _, a in ipairs(scene.areas or {}) do
                  if a.actualname then
                    out[#out + 1] = a.actualname .. '\tplace ' .. place .. ', scene ' .. name .. ', area ' .. a.name
                  end
                end
                for _, a in ipairs(scene.areatooltips or {}) do
                  out[#out + 1] = a.name .. '\tplace ' .. place .. ', scene ' .. name .. ', area tooltip'
                end
              end
              for _, i in ipairs(gameplayinstructions.inventory or {}) do
                if i.actualname then
                  out[#out + 1] = i.actualname .. '\tplace ' .. place .. ', object ' .. i.name
                end
                if i.progressbaritemtooltip then
                  out[#out + 1] = i.progressbaritemtooltip .. '\tplace ' .. place .. ', object ' .. i.name ..
                                  '\'s bar'
                end
              end
              return table.concat(out, '\n')
            end)())");
    }
    ExpectEachFits("gPlayWindow.tooltipbasic", shown, 40);
}

TEST_F(TooltipTextsFit, EveryNameOfTheMapsFitsTheirBoxes) {
    ASSERT_EQ(Exec("dofile('scripts/mapinfo.lua')"), "");
    std::vector<Shown> map;
    for (int i = 1; i <= QLNMap::kLocations; ++i) {
        const std::string n = std::to_string(i);
        const std::string key = (i < 10 ? "locationheader0" : "locationheader") + n;
        map.push_back({key, "the world map's place " + n});
        map.push_back({key + "unknown", "the world map's place " + n + ", not yet reached"});
        map.push_back({"map_location0" + n + "_item", "the world map's place " + n + "'s keepsake"});
    }
    for (int i = 0; i < kMagicCount; ++i)
        map.push_back({MagicIndexToName(i).CStr(), "the world map's magic " + std::to_string(i)});
    ExpectEachFits("gMapInfo.tooltipmap", map, 26);

    // The magic tab's: each colour's lock, its brush and its pool, and the
    // pentagram's gems named by their magic.
    std::vector<Shown> tab;
    AddFromLua(tab, R"(
        (function()
          local out = {}
          local c = magictab.color
          for i = 0, c.colormax - 1 do
            out[#out + 1] = string.format(c.tooltiplockedcolor, i) .. '\tthe magic tab\'s colour ' .. i .. ', locked'
            out[#out + 1] = string.format(c.tooltipunlockedcolor, i) .. '\tthe magic tab\'s colour ' .. i
            out[#out + 1] = string.format(c.tooltipmanapool, i) .. '\tthe magic tab\'s pool ' .. i
          end
          return table.concat(out, '\n')
        end)())");
    for (int i = 0; i < kMagicCount; ++i)
        tab.push_back({MagicIndexToName(i).CStr(), "the magic tab's gem " + std::to_string(i)});
    ExpectEachFits("magictab.tooltip", tab, 20);
}

}  // namespace
}  // namespace velmora::test
