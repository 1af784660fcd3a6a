/*
 * Runs the journal's rune puzzle page, from reading its description table to the closing flight.
 * The state member steers it: an opening goes through the pentagram's intro and the tiles'
 * appearance into play, where presses turn tiles or choose a colour. Open, FadeIn and Replay lay
 * the board through NewBoard, and tweens report back through callback records that point at the
 * tab. Update advances effects, sounds, the tooltip and the way into the finale, and Draw and
 * PostDraw paint in two layers. If construction fails, constructed stays false and opening,
 * updating and drawing return early.
 */
#include "game/journal/JournalMagicTab.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TPlatformEvent.h"
#include "core/foundation/TStringTable.h"
#include "core/foundation/TypedFormat.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/platform/TPlatform.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TLuaTable.h"
#include "game/base/MagicType.h"
#include "game/base/QLNPlayerData.h"
#include "game/magic/JournalMagicColor.h"
#include "game/magic/JournalMagicPentagramGem.h"
#include "game/magic/JournalMagicTopGem.h"
#include "game/magic/MagicBoardState.h"
#include "game/magic/MagicDelayedSounds.h"
#include "game/magic/MagicTweens.h"
#include "game/magic/QLNParticleAssignVelocity.h"
#include "lib/adventure/GameplayAudio.h"
#include "lib/adventure/GameplayTutorial.h"
#include "lib/audio/SoundEffect.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleNodes.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/TextObject.h"
#include "lib/widgets/ToolTip.h"

namespace velmora {

using VO50::TDrawSpec;
using VO50::TLuaTable;
using VO50::TVec2;
using zvlib::TransformManager;

namespace {

// A missing key reads as 0 and a fraction is dropped, so 2.9 gives 2.
int Int(const TLuaTable& t, const char* key) {
    return zvlib::TruncateFiniteToInt32(t.GetNumber(key, 0.0));
}
float Float(const TLuaTable& t, const char* key) {
    return float(t.GetNumber(key, 0.0));
}
// A name from the description with every token filled with the index
// ("locked_%02d" gives "locked_03"). The pattern is content: the typed
// formatter never hands it to printf as written.
str WithIndex(const str& pattern, int index) {
    return VO50::TypedFormat(pattern, index);
}

// "#RRGGBB" or "#RRGGBBAA" (the "#" may be left out); false for anything else.
bool ParseColourText(const std::string& text, VO50::TColor& colour) {
    std::string digits = text;
    if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
    if (digits.size() != 6 && digits.size() != 8) return false;
    // Four bits are shifted in per digit, so the first digit ends up highest. "#FF8000" gives
    // 0xFF8000, becomes 0xFF8000FF once the opaque alpha is appended below, and reads as red 1.0,
    // green about 0.5, blue 0 and alpha 1.0. The colour argument is written at the very end, so a
    // bad digit leaves the caller's value as it was.
    uint32_t v = 0;
    for (char c : digits) {
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else
            return false;
        v = (v << 4) | d;
    }
    if (digits.size() == 6) v = (v << 8) | 0xFFu;
    colour = VO50::TColor(float((v >> 24) & 0xFF) / 255.0f, float((v >> 16) & 0xFF) / 255.0f,
                          float((v >> 8) & 0xFF) / 255.0f, float(v & 0xFF) / 255.0f);
    return true;
}

// "tooltipbackgroundcolor": a colour text ("#RRGGBB" or "#RRGGBBAA"); the
// table {r, g, b, a} of 0..1 that earlier content gives is read too. Any
// other value is said once in the log and leaves no background.
VO50::TColor ReadTooltipBackground(const TLuaTable& t) {
    const char* key = "tooltipbackgroundcolor";
    const VO50::TColor none(0, 0, 0, 0);
    // The stack must end as it began: Push leaves the table, the key is replaced by its value, and
    // the pop of two removes both. The text is copied out before that pop, because Lua may collect
    // the string once it is off the stack.
    lua_State* L = t.GetState();
    t.Push();
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return none;
    }
    lua_pushstring(L, key);
    VO50::SafeGetTable(L, -2);
    // The exact type is kept rather than asked with lua_isstring, which also accepts numbers. A
    // number here is thus reported as the wrong kind instead of being read as colour digits.
    const int kind = lua_type(L, -1);
    std::string text;
    if (kind == LUA_TSTRING) text.assign(lua_tostring(L, -1), lua_objlen(L, -1));
    lua_pop(L, 2);
    // A missing key is an ordinary choice of no background, so it returns before the log lines
    // below.
    if (kind == LUA_TNIL) return none;
    if (kind == LUA_TTABLE) return t.GetColor(key, none);
    VO50::TColor colour = none;
    if (kind == LUA_TSTRING && ParseColourText(text, colour)) return colour;
    if (kind == LUA_TSTRING)
        WriteLog(
            str::Format("JournalMagicTab: \"%s\" \"%s\" is not a colour (\"#RRGGBB\" or \"#RRGGBBAA\"); the "
                        "tooltip has no background",
                        key, text.c_str()));
    else
        WriteLog(str::Format(
            "JournalMagicTab: \"%s\" holds a %s where a colour text was expected; the tooltip has "
            "no background",
            key, lua_typename(L, kind)));
    return none;
}

// Without a platform or a string table the label itself is shown.
str Localised(const str& label) {
    VO50::TPlatform* platform = VO50::TPlatform::Instance();
    VO50::TStringTable* strings = platform ? platform->GetStringTable() : nullptr;
    return strings ? strings->GetString(label) : label;
}

QLNPlayerData* Player() {
    return QLNPlayerData::Instance();
}

// Does nothing without a transform manager or a target, so callers can pass the pointer of a
// transform that was not made.
void RemoveTweens(zvlib::TM_Transform* target) {
    if (TransformManager* m = Tweens(); m && target) m->RemoveTarget(target);
}

void PauseTweens(zvlib::TM_Transform* target, bool pause) {
    TransformManager* m = Tweens();
    if (!m || !target) return;
    if (pause)
        m->Pause(target);
    else
        m->Resume(target);
}

// The wrapper can exist without a built system, so both pointers are checked before drawing.
void DrawSystem(const std::shared_ptr<zvlib::ParticleSystem>& system, const TDrawSpec& spec) {
    if (system && system->GetSystem()) system->GetSystem()->Draw(spec);
}

constexpr const char* kNoColourTutorial = "tutorial_magicnocolor";
constexpr const char* kColourTutorial = "tutorial_magiccolor";

}  // namespace

void RegisterMagicTabFunctions(JournalMagicTab* tab);
void ClearMagicTabFunctions(JournalMagicTab* tab);

// ---------------------------------------------------------------- building

JournalMagicTab::JournalMagicTab(const TLuaTable& table, JournalCallback* disable, JournalCallback* enable,
                                 MagicRandom* source)
    : JournalTab(&table, disable, enable), flow(MagicFlow::Settings{}) {
    // A random source that is handed in stays owned by the caller and must outlive the tab, since
    // tiles and the board generator keep using it. Without one the tab makes its own and holds it
    // in ownRandom; the rest of the code reads just the plain pointer.
    if (source) {
        random = source;
    } else {
        ownRandom = std::make_unique<LibraryMagicRandom>();
        random = ownRandom.get();
    }
    // These records pair the tab with a static function. Tiles, colours and tutorials are given
    // their addresses, so the records are members and must not move or die while a tween may still
    // call them.
    tileTurnedRecord = {this, &CallOnBoardChanged};
    colourUnlockedRecord = {this, &CallOnColourUnlocked};
    tileAppearedRecord = {this, &CallOnTileAppeared};
    tileScaledRecord = {this, &CallOnTileScaled};
    finaleDrawRecord = {this, &CallDrawFinale};
    tutorialClosedRecord = {this, &CallOnTutorialClosed};
    // Each transform writes into the draw state it is given here, so moving gridTransform changes
    // what GridSpec composes, and likewise for the colours.
    gridTransform = std::make_unique<zvlib::TM_Transform2D>(&gridState);
    colourTransform = std::make_unique<zvlib::TM_Transform2D>(&colourState);
    closeTimerTransform = std::make_unique<zvlib::TM_Transform2D>(&closeTimerState);
    // The Lua functions are registered even if construction fails; the replay and skip paths check
    // constructed for themselves.
    constructed = Construct(table);
    RegisterMagicTabFunctions(this);
}

// Reads the whole description. A missing tile, colour, ball or gem table is reported and ends
// construction with false, which leaves the members made up to that point in place. The order
// matters: the limits come before anything sized by them, the prototypes before the generator, and
// the colours before the gems that share their indices.
bool JournalMagicTab::Construct(const TLuaTable& t) {
    state = kNew;
    limits.colMax = Int(t, "colmax");
    limits.colMin = Int(t, "colmin");
    limits.rowMax = Int(t, "rowmax");
    limits.rowMin = Int(t, "rowmin");
    limits.tileMin = Int(t, "tilemin");
    limits.tileMax = Int(t, "tilemax");
    limits.incrementValue = Int(t, "increamentvalue");
    limits.forFunIncrement = Int(t, "forfunincreament");
    // Sizes come from content: checked before anything is sized by them.
    limits = limits.Checked();
    ballTimeMax = Int(t, "balltimemax");
    tileWidth = Int(t, "tilewidth");
    tileHeight = Int(t, "tileheight");
    timeTileAppearDelayMax = Int(t, "timetileappeardelaymax");
    gemSplineLengthModifier = Float(t, "gemsplinelengthmodifier");
    tooltipBackgroundColour = ReadTooltipBackground(t);
    gridX = Float(t, "gridx");
    gridY = Float(t, "gridy");
    gridTransform->SetX(gridX);
    gridTransform->SetY(gridY);
    colourTransform->SetX(Float(t, "colorx"));
    colourTransform->SetY(Float(t, "colory"));
    highlightName = t.GetString("imagehilight", str());
    pentagramStartScale = Float(t, "pentagramstartscale");
    pentagramEndScale = Float(t, "pentagramendscale");
    pentagramMoveTimeNonCelebration = Int(t, "pentagrammovetimenoncelebration");
    pentagramMoveTime = Int(t, "pentagrammovetime");
    pentagramFadeTime = Int(t, "pentagramfadetime");
    pentagramFlyDelay = Int(t, "pentagramflydelay");
    arcAmount = Float(t, "arcamount");
    journalCloseDelay = Int(t, "journalclosedelay");
    // Two sets of explosion values are read, one per index; Open starts with set 0.
    for (int i = 0; i < 2; ++i) {
        explosionVelocity[i] = Float(t, i == 0 ? "explosionvelocity1" : "explosionvelocity2");
        explosionMinLife[i] = Float(t, i == 0 ? "explosionminlife1" : "explosionminlife2");
        explosionMaxLife[i] = Float(t, i == 0 ? "explosionmaxlife1" : "explosionmaxlife2");
    }
    MagicFlow::Settings settings;
    settings.tileWidth = tileWidth;
    settings.tileHeight = tileHeight;
    settings.defaultSplineLength = Float(t, "defaultsplinelength");
    settings.endSplineLength = Float(t, "endsplinelength");
    settings.leakingSplineLength = Float(t, "leakingsplinelength");
    settings.leakStartOffset =
        TVec2(Float(t, "leakingsplinestartoffsetx"), Float(t, "leakingsplinestartoffsety"));
    settings.leakEndOffset = TVec2(Float(t, "leakingsplineendoffsetx"), Float(t, "leakingsplineendoffsety"));
    settings.beginTimeToHideSpline = Int(t, "begintimetohidespline");
    settings.endTimeToHideSpline = Int(t, "endtimetohidespline");
    // The constructor could build flow just from default settings, so it is replaced here, once
    // the tile size and spline lengths are known.
    flow = MagicFlow(settings);

    // The page's sprites get their textures only while the journal is open.
    backgroundSprite = VO50::TSprite::Create(0);
    bracketTopSprite = VO50::TSprite::Create(0);
    bracketBottomSprite = VO50::TSprite::Create(0);
    pentagramSprite = VO50::TSprite::Create(0);
    gemHolderSprite = VO50::TAnimatedSprite::Create(0);
    highlightSprite = VO50::TSprite::Create(0);
    // A deferred load pairs a picture name with the sprite that will show it. Open assigns the
    // textures and Release drops them again, so a closed journal does not hold the page's
    // pictures.
    deferredLoads.push_back(
        std::make_unique<DeferredLoadSprite>(t.GetString("backgroundimage", str()), backgroundSprite));
    deferredLoads.push_back(
        std::make_unique<DeferredLoadSprite>(t.GetString("brackettopimage", str()), bracketTopSprite));
    deferredLoads.push_back(
        std::make_unique<DeferredLoadSprite>(t.GetString("bracketbottomimage", str()), bracketBottomSprite));
    deferredLoads.push_back(
        std::make_unique<DeferredLoadSprite>(t.GetString("pentagram", str()), pentagramSprite));
    deferredLoads.push_back(
        std::make_unique<DeferredLoadAnimatedSprite>(t.GetString("gemholderimage", str()), gemHolderSprite));
    deferredLoads.push_back(std::make_unique<DeferredLoadSprite>(highlightName, highlightSprite));

    // Sets the point of the picture that is placed at the sprite's position. The origin is used
    // just when its flag is set, so the two are written together.
    const auto anchor = [](VO50::TSprite& sprite, float x, float y) {
        sprite.spec.flags |= VO50::kDrawOrigin;
        sprite.spec.origin = TVec2(x, y);
    };
    backgroundSprite->spec.matrix.m[2][0] = Float(t, "backgroundx");
    backgroundSprite->spec.matrix.m[2][1] = Float(t, "backgroundy");
    anchor(*backgroundSprite, 0, 0);
    anchor(*bracketTopSprite, Float(t, "brackettopcenterx"), Float(t, "brackettopcentery"));
    anchor(*bracketBottomSprite, Float(t, "bracketbottomcenterx"), Float(t, "bracketbottomcentery"));
    gemHolderSprite->spec.matrix.m[2][0] = Float(t, "gemholderx");
    gemHolderSprite->spec.matrix.m[2][1] = Float(t, "gemholdery");
    anchor(*pentagramSprite, Float(t, "pentagramcenterx"), Float(t, "pentagramcentery"));
    // This transform works directly on the sprite's spec. Moving, scaling or fading it therefore
    // changes what pentagramSprite draws, and also what the gems composed with that spec are
    // placed against.
    pentagramTransform = std::make_unique<zvlib::TM_Transform2D>(&pentagramSprite->spec);
    pentagramStart = TVec2(Float(t, "pentagramxstart"), Float(t, "pentagramystart"));
    pentagramTransform->SetUniformScale(pentagramStartScale);
    pentagramTransform->SetAlpha(0.0f);
    pentagramOffset = TVec2(Float(t, "pentagramxoffset"), Float(t, "pentagramyoffset"));

    headerText = std::make_shared<zvlib::TextObject>();
    footerText = std::make_shared<zvlib::TextObject>();
    if (std::unique_ptr<TLuaTable> header{t.GetTable("headertext")}) headerText->LoadFromTable(header.get());
    if (std::unique_ptr<TLuaTable> footer{t.GetTable("footertext")}) footerText->LoadFromTable(footer.get());

    static const char* const kTileKeys[4] = {"tilebox", "tilebar", "tileelbow", "tilet"};
    static const char* const kTileErrors[4] = {"No tilebox table!", "No tilebar table!",
                                               "No tileelbow table!", "No tilet table!"};
    // The order of the keys is the order of tile types: WrapTiles uses a model's tileType as the
    // index into prototypes. Changing one list without the other would show the wrong tile.
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<TLuaTable> tileTable{t.GetTable(kTileKeys[i])};
        if (!tileTable) {
            zvlib::ReportError(kTileErrors[i], "journalmagictab", 120 + i, true);
            return false;
        }
        prototypes[size_t(i)] = std::make_shared<JournalMagicTile>(*tileTable);
        prototypes[size_t(i)]->SetRandom(random);
        prototypeModels[size_t(i)] = prototypes[size_t(i)]->model;
    }
    std::unique_ptr<TLuaTable> colourTable{t.GetTable("color")};
    if (!colourTable) {
        zvlib::ReportError("No color table!", "journalmagictab", 130, true);
        return false;
    }
    // colourMax comes from a nested table that is read after the first check, so the limits are
    // checked a second time before the loops below are sized by it.
    limits.colourMax = Int(*colourTable, "colormax");
    limits = limits.Checked();
    const str locked = colourTable->GetString("tooltiplockedcolor", str());
    const str unlocked = colourTable->GetString("tooltipunlockedcolor", str());
    const str pool = colourTable->GetString("tooltipmanapool", str());
    // Colours, their four texts and the lock places are filled in step, so one colour index
    // addresses the same entry in each list.
    for (int i = 0; i < limits.colourMax; ++i) {
        colours.push_back(std::make_shared<JournalMagicColor>(*colourTable, i));
        lockedTexts.push_back(Localised(WithIndex(locked, i)));
        unlockedTexts.push_back(Localised(WithIndex(unlocked, i)));
        nameTexts.push_back(Localised(MagicIndexToName(i)));
        manaPoolTexts.push_back(Localised(WithIndex(pool, i)));
        // The padlock's place is noted while it still hangs where the description put it. An
        // unlock may move it, and ResetColour puts it back from this list.
        lockHomes.push_back(
            TVec2(colours.back()->lockTransform->GetX(), colours.back()->lockTransform->GetY()));
    }
    std::unique_ptr<TLuaTable> ballTable{t.GetTable("ball")};
    if (!ballTable) {
        zvlib::ReportError("No ball table!", "journalmagictab", 140, true);
        return false;
    }
    ballPrototype = std::make_shared<JournalMagicBall>(*ballTable);
    std::unique_ptr<TLuaTable> bottomGem{t.GetTable("bottomgem")};
    if (!bottomGem) {
        zvlib::ReportError("No bottomgem table!", "journalmagictab", 145, true);
        return false;
    }
    std::unique_ptr<TLuaTable> topGem{t.GetTable("topgem")};
    if (!topGem) {
        zvlib::ReportError("No topgem table!", "journalmagictab", 150, true);
        return false;
    }
    // One gem of each kind per colour, so NewBoard can walk topGems and pentagramGems with the
    // index of colours.
    for (int i = 0; i < limits.colourMax; ++i) {
        pentagramGems.push_back(std::make_shared<JournalMagicPentagramGem>(*bottomGem, i));
        topGems.push_back(std::make_shared<JournalMagicTopGem>(*topGem, i));
    }
    if (std::unique_ptr<TLuaTable> tutorials{t.GetTable("tutorials")}) tutorialController.Init(*tutorials);

    MakeParticleSystems(t);

    // The tooltip is optional; Update and PostDraw test the pointer before using it.
    if (std::unique_ptr<TLuaTable> tip{t.GetTable("tooltip")})
        tooltip = std::make_shared<zvlib::ToolTip>(tip.get());
    // An empty name gives handle 0, which PlaySound skips.
    const auto load = [&](const char* key) -> uint32_t {
        const str name = t.GetString(key, str());
        return name.IsEmpty() ? 0u : zvlib::AudioLoad(name);
    };
    soundUnlockMagic = load("soundunlockmagic");
    soundMagicSelect = load("soundmagicselect");
    soundMagicBookGameWin = load("soundmagicbookgamewin");
    soundChargedMagic = load("soundchargedmagic");
    if (std::unique_ptr<TLuaTable> s{t.GetTable("soundrotatetile")})
        rotateSounds = std::make_shared<zvlib::SoundEffect>(*s);
    if (std::unique_ptr<TLuaTable> s{t.GetTable("soundsplinedrain")})
        drainSounds = std::make_shared<zvlib::SoundEffect>(*s);

    // The generator is made last because it needs the checked limits and the models of the four
    // prototypes. It also uses the tab's random source, so boards and tile delays draw from the
    // same sequence.
    generator = std::make_unique<MagicBoardGenerator>(limits, prototypeModels, *random);
    selectedColour = chargeColour = kNoColourIndex;
    flow.colourConnected = {};
    return true;
}

// Builds the page's particle systems. Vectors, creators and named functions are added before
// Build, so that a script can find them when it is set up. splineSystem and explodeSystem are
// prepared here but not built in this method.
void JournalMagicTab::MakeParticleSystems(const TLuaTable& t) {
    const str finale = t.GetString("finaleparticles", str());
    const str manaPot = t.GetString("manapotparticles", str());
    // The numbered scripts run from 1 to 5, while the lists they go into are indexed from 0:
    // script 3 is entry 2.
    for (int i = 1; i <= 5; ++i) {
        auto f = std::make_shared<zvlib::ParticleSystem>(WithIndex(finale, i), nullptr, false);
        f->AddVector("dLocus", 2);
        f->Build(false);
        // Starts switched off, so the system makes no particles until something turns it on.
        f->SetScriptNumber("gActive", 0);
        finaleSystems.push_back(f);
        auto m = std::make_shared<zvlib::ParticleSystem>(WithIndex(manaPot, i), nullptr, true);
        // The same object is given to the script as "AssignVelocity" and kept in manaPotTargets,
        // so the tab can steer the particles after the system is built.
        auto target = std::make_shared<QLNParticleAssignVelocity>();
        m->NamedFunctions()["AssignVelocity"] = target;
        m->Build(false);
        m->SetScriptNumber("gActive", 0);
        manaPotSystems.push_back(m);
        manaPotTargets.push_back(target);
    }
    splineSystem =
        std::make_shared<zvlib::ParticleSystem>(t.GetString("particlesplinescript", str()), nullptr, false);
    splineSystem->AddVector("dAlpha", 1);
    splineSystem->Creators()["GetValueFromIndex"] = &zvlib::ParticleGetValueFromIndex::Create;
    splineSystem->Creators()["ClosedCycle"] = &zvlib::ParticleClosedCycle::Create;
    explodeSystem =
        std::make_shared<zvlib::ParticleSystem>(t.GetString("particleexplode", str()), nullptr, false);
    for (const char* name : {"dAlpha", "dVelocity", "dMinLife", "dMaxLife"})
        explodeSystem->AddVector(name, 1);
    explodeSystem->Creators()["GetValueFromIndex"] = &zvlib::ParticleGetValueFromIndex::Create;
    celebrationSystem = std::make_shared<zvlib::ParticleSystem>(
        t.GetString("particletileconnectcelebration", str()), nullptr, false);
    celebrationSystem->AddVector("dPoint1", 2);
    celebrationSystem->AddVector("dPoint2", 2);
    celebrationSystem->AddVector("dColor", 1);
    celebrationSystem->AddVector("dAlpha", 1);
    celebrationSystem->Creators()["GetValueFromIndex"] = &zvlib::ParticleGetValueFromIndex::Create;
    celebrationSystem->Build(false);
}

JournalMagicTab::~JournalMagicTab() {
    // The Lua functions go first, so that no script can reach the tab while the rest is taken
    // apart.
    ClearMagicTabFunctions(this);
    for (uint32_t handle : {soundUnlockMagic, soundMagicSelect, soundMagicBookGameWin, soundChargedMagic})
        zvlib::AudioRelease(handle);
    // Tweens on the tab's own targets end without their callbacks.
    RemoveTweens(pentagramTransform.get());
    RemoveTweens(closeTimerTransform.get());
    RemoveTweens(gridTransform.get());
    RemoveTweens(colourTransform.get());
    // Cleared here rather than left to member destruction: in the destructor's body the callback
    // records and the transforms are still alive.
    balls.clear();
    tiles.clear();
    ownSplines.clear();
}

// ---------------------------------------------------------------- helpers

int JournalMagicTab::ElapsedMs() const {
    // A missing clock or a negative step counts as 0 milliseconds, so timers that subtract the
    // result don't run backwards.
    const zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance();
    return clock && clock->delta > 0 ? clock->delta : 0;
}

void JournalMagicTab::PlaySound(uint32_t handle) {
    if (handle) zvlib::AudioPlay(handle);
}

// Combines the grid's own place with the page's draw state, so tiles move and fade with the page.
// Hit tests use the same spec, which keeps presses in line with the picture.
TDrawSpec JournalMagicTab::GridSpec() const {
    TDrawSpec out;
    gridState.Compose(out, drawState);
    return out;
}

TDrawSpec JournalMagicTab::ColourSpec() const {
    TDrawSpec out;
    colourState.Compose(out, drawState);
    return out;
}

// Takes just the place from the bracket sprite and leaves out its origin and other settings. Texts
// and gems hung on a bracket thus follow where NewBoard puts it without inheriting how its picture
// is anchored.
TDrawSpec JournalMagicTab::BracketSpec(bool bottom) const {
    TDrawSpec place;
    place.matrix.m[2][0] = (bottom ? bracketBottomSprite : bracketTopSprite)->spec.matrix.m[2][0];
    place.matrix.m[2][1] = (bottom ? bracketBottomSprite : bracketTopSprite)->spec.matrix.m[2][1];
    TDrawSpec out;
    place.Compose(out, drawState);
    return out;
}

// Adds the grid's translation to the cell's place; a scale or rotation of the grid is not applied.
// A grid at (100, 50) and a cell at (64, 32) give (164, 82).
TVec2 JournalMagicTab::CellScreenPoint(MagicCell cell) const {
    const TVec2 p = board.CellPlace(cell);
    const TDrawSpec g = GridSpec();
    return TVec2(g.matrix.m[2][0] + p.x, g.matrix.m[2][1] + p.y);
}

float JournalMagicTab::PentagramX() const {
    return pentagramTransform->GetX();
}
float JournalMagicTab::PentagramY() const {
    return pentagramTransform->GetY();
}

// The board knows models and the tab knows their views, so the view is found by comparing model
// pointers. The result is null for an empty cell, and also while the view list is cleared after a
// load.
JournalTilePtr JournalMagicTab::TileAt(MagicCell cell) const {
    const MagicTilePtr& model = board.At(cell);
    if (!model) return nullptr;
    for (const JournalTilePtr& t : tiles)
        if (t->model == model) return t;
    return nullptr;
}

// Bit i stands for colour i: with colours 0 and 2 unlocked the mask is 1 + 4 = 5. It reads the
// locked flags on the page, which can differ from ownership while a colour is still to be charged.
unsigned JournalMagicTab::UnlockedMask() const {
    unsigned mask = 0;
    for (const auto& c : colours)
        if (!c->locked) mask |= 1u << c->index;
    return mask;
}

// Reads the saved record and not the page's locked flags. Without a player nothing is owned.
bool JournalMagicTab::ColourOwned(int index) const {
    const QLNPlayerData* player = Player();
    return player && (player->record.magicsOwned & (1u << unsigned(index))) != 0;
}

float JournalMagicTab::TargetRotation() const {
    return pentagramTarget ? pentagramTarget->GetRotationZ() : 0.0f;
}

void JournalMagicTab::RemovePentagramTweens() {
    RemoveTweens(pentagramTransform.get());
}

void JournalMagicTab::PentagramAt(TVec2 place, float scale, float alpha) {
    pentagramTransform->SetX(place.x);
    pentagramTransform->SetY(place.y);
    pentagramTransform->SetUniformScale(scale);
    pentagramTransform->SetAlpha(alpha);
}

// Exact comparison is meant here: Open puts the pentagram on pentagramStart itself, so a pentagram
// that has left it compares unequal.
bool JournalMagicTab::PentagramAtStart() const {
    return pentagramTransform->GetX() == pentagramStart.x && pentagramTransform->GetY() == pentagramStart.y;
}

// Brings a colour back to its plain, unlocked look whatever tween it was in. The tweens are
// removed first, or they would overwrite the values set below. The callback is cleared as well, so
// an unlock that was cut short can't report to the tab later.
void JournalMagicTab::ResetColour(JournalMagicColor& colour) {
    for (zvlib::TM_Transform* target :
         {static_cast<zvlib::TM_Transform*>(colour.buttonTransform.get()),
          static_cast<zvlib::TM_Transform*>(colour.lockTransform.get()),
          static_cast<zvlib::TM_Transform*>(colour.buttonSpriteTransform.get()),
          static_cast<zvlib::TM_Transform*>(colour.lockedSpriteTransform.get())})
        RemoveTweens(target);
    colour.callback = nullptr;
    colour.Deselect();
    colour.buttonTransform->SetAlpha(1.0f);
    colour.hover = false;
    colour.locked = false;
    // The padlock back on its hasp, the button shown: Lock covers it again.
    const TVec2 home = colour.index < lockHomes.size() ? lockHomes[colour.index] : TVec2(0, 0);
    colour.lockTransform->SetX(home.x);
    colour.lockTransform->SetY(home.y);
    colour.lockTransform->SetRotationZ(0.0f);
    colour.lockTransform->SetAlpha(1.0f);
    colour.buttonSpriteTransform->SetAlpha(1.0f);
    colour.lockedSpriteTransform->SetAlpha(0.0f);
}

// ---------------------------------------------------------------- opening

void JournalMagicTab::Open(const JournalAreaList&, const JournalMagicList&, int reason, bool unchargedMagic,
                           JournalCallback* done) {
    doneCallback = done;
    playAgainAsked = false;
    // A tab whose description lacked a required table has nothing to show.
    if (!constructed) return;
    // Textures are assigned before the board is laid. The order below matters too: chargeColour
    // must be settled before NewBoard, which reserves room for that colour and locks it.
    for (const auto& load : deferredLoads) load->Assign();
    RemovePentagramTweens();
    SetExplosionSet(0);
    chargeColour = kNoColourIndex;
    for (const auto& c : colours) {
        ResetColour(*c);
        c->LoadTextures();
        // The reason doubles as a colour index. If it matches a colour, that colour is charged in
        // this opening; with another value chargeColour stays kNoColourIndex and the page opens
        // for play with the colours already owned.
        if (int(c->index) == reason) chargeColour = int(c->index);
    }
    for (const JournalTilePtr& p : prototypes)
        if (p) p->CreateSprite();
    // Counts the set bits among the lowest five: owned colours 0, 1 and 3 give the bits 01011 and
    // a count of 3.
    ownedCount = 0;
    if (const QLNPlayerData* player = Player())
        for (int i = 0; i < 5; ++i) ownedCount += (player->record.magicsOwned >> i) & 1u;
    // In this one case a board kept from before is dropped, so NewBoard makes another.
    if (const QLNPlayerData* player = Player(); player && player->record.currentLocation == 4 && reason == 5)
        board.present = false;
    NewBoard();
    puzzleSolved = false;
    forFun = !unchargedMagic;
    // The alpha decides how OnShown goes on: a page already visible shows the pentagram at once
    // and starts the intro, a hidden one starts at 0 and is faded in first.
    PentagramAt(pentagramStart, pentagramStartScale, visible ? 1.0f : 0.0f);
    pentagramAnimating = true;
    pentagramEnd = TVec2(bracketTopSprite->spec.matrix.m[2][0] + pentagramOffset.x,
                         bracketTopSprite->spec.matrix.m[2][1] + pentagramOffset.y);
}

// Picks one of three ways in. A pentagram at its start and opaque flies at once; one at its start
// but not opaque fades in and flies when the fade ends; one that has already left the start is set
// down at its end place without a flight.
void JournalMagicTab::OnShown() {
    if (!constructed) return;
    state = kIdle;
    RemovePentagramTweens();
    if (disableButtons) disableButtons->Call(0);
    if (selectedColour != kNoColourIndex) pentagramTransform->SetRotationZ(TargetRotation());
    if (PentagramAtStart() && pentagramTransform->GetAlpha() == 1.0f) {
        StartPentagramIntro();
    } else if (PentagramAtStart()) {
        pentagramAnimating = true;
        // Without a transform manager no fade could end and call back, so the end state is set
        // directly and the intro is started by hand.
        if (TransformManager* m = Tweens()) {
            auto* fade = new zvlib::TM_Step;
            fade->Add(
                new zvlib::TM_Alpha(zvlib::MsOrZero(pentagramFadeTime), 0, 1.0f, zvlib::kCurrentValue, 3));
            m->Add(pentagramTransform.get(), fade,
                   MemberTweenCallback<JournalMagicTab, &JournalMagicTab::StartPentagramIntro>(this));
        } else {
            pentagramTransform->SetAlpha(1.0f);
            StartPentagramIntro();
        }
    } else {
        pentagramAnimating = false;
        PentagramAt(pentagramEnd, pentagramEndScale, 1.0f);
    }
    // The dialog about playing without a charge is shown once per player. The flag in the record
    // is set before the script runs, so a script that comes back here does not open it twice.
    if (forFun) {
        QLNPlayerData* player = Player();
        if (player && player->record.forFunDialogShown == 0) {
            player->record.forFunDialogShown = 1;
            zvlib::RunMainScript("ShowMinigameForFunDialog();");
        }
    }
}

// The pentagram's arc from where it stands to a place: one step whose
// moves add up (the straight move and the rise and fall of the arc).
static void AddArc(zvlib::TM_Step* step, TVec2 from, TVec2 to, float arc, uint32_t ms, uint32_t delay) {
    // The two vertical moves cancel out: one takes off arc within the first half, the other gives
    // it back over the whole time. With an arc of 40 the sum is -40 + 40 = 0, so the step ends at
    // the target of the straight move.
    step->Add(new zvlib::TM_Move(ms, false, TVec2(0, 0), TVec2(to.x - from.x, to.y - from.y), delay, 3));
    step->Add(new zvlib::TM_Move(ms / 2, false, TVec2(0, 0), TVec2(0, -arc), delay, 1));
    step->Add(new zvlib::TM_Move(ms, false, TVec2(0, 0), TVec2(0, arc), delay, 1));
}

// Flies the pentagram to its place above the board, shrinking or growing it to the end scale and
// turning it upright. While pentagramAnimating is set, presses are refused and PostDraw paints the
// pentagram instead of Draw. OnPentagramIntroDone takes over at the end, or at once when there is
// no transform manager.
void JournalMagicTab::StartPentagramIntro() {
    pentagramAnimating = true;
    TransformManager* m = Tweens();
    if (!m) {
        PentagramAt(pentagramEnd, pentagramEndScale, pentagramTransform->GetAlpha());
        pentagramTransform->SetRotationZ(0.0f);
        OnPentagramIntroDone();
        return;
    }
    const uint32_t ms = zvlib::MsOrZero(pentagramMoveTimeNonCelebration);
    auto* step = new zvlib::TM_Step;
    step->Add(new zvlib::TM_Scale(ms, pentagramEndScale, zvlib::kCurrentValue, 0, 3));
    step->Add(
        new zvlib::TM_Rotate(zvlib::MsOrZero(pentagramFadeTime), true, 0.0f, zvlib::kCurrentValue, 0, 3));
    AddArc(step, TVec2(pentagramTransform->GetX(), pentagramTransform->GetY()), pentagramEnd, arcAmount, ms,
           0);
    m->Add(pentagramTransform.get(), step,
           MemberTweenCallback<JournalMagicTab, &JournalMagicTab::OnPentagramIntroDone>(this));
}

// The opening splits here. With nothing to charge, play begins by letting the tiles appear. With a
// colour to charge, its unlock runs first and OnColourUnlocked starts the tiles; until then the
// state is left as it is.
void JournalMagicTab::OnPentagramIntroDone() {
    pentagramAnimating = false;
    if (chargeColour == kNoColourIndex) {
        state = kIdle;
        if (selectedColour != kNoColourIndex) colours[size_t(selectedColour)]->Select();
        StartAppear();
        return;
    }
    colours[size_t(chargeColour)]->Unlock(&colourUnlockedRecord);
    PlaySound(soundUnlockMagic);
}

// Makes the freshly charged colour the chosen one. The journal may have been closed while the
// unlock ran; changing the state then would break the closing flight, so the call is ignored.
void JournalMagicTab::OnColourUnlocked() {
    if (state == kClosing) return;
    state = kIdle;
    const int charged = chargeColour;
    if (charged == kNoColourIndex) return;
    const int old = selectedColour;
    selectedColour = charged;
    if (size_t(charged) < topGems.size()) topGems[size_t(charged)]->Show(true);
    if (old != kNoColourIndex) colours[size_t(old)]->Deselect();
    // Cleared before the tiles start: from here on the colour counts as an ordinary unlocked one,
    // and later boards lay no charge for it.
    chargeColour = kNoColourIndex;
    colours[size_t(selectedColour)]->Select();
    // The tutorial is chosen first because it may set kTutorial, which StartAppear keeps instead
    // of replacing it with kBusy.
    ShowTutorial();
    StartAppear();
}

// Starts the appearance of the tiles that are not yet at full size. pendingAppear counts them, and
// the appeared callback checks the board when the last one reports. Calling this on a board that
// already stands starts nothing and goes straight to the check.
void JournalMagicTab::StartAppear() {
    if (enableButtons) enableButtons->Call(0);
    int started = 0;
    for (const JournalTilePtr& tile : tiles) {
        if (tile->GetScale() == 1.0f) continue;
        ++pendingAppear;
        ++started;
        // The maximum plus one, cut to a whole number, lets the maximum itself come up. With a
        // maximum of 500, a draw of 0.5 gives int(250.5) = 250 milliseconds and a draw of 0.999
        // gives 500.
        const int delay = int(random->NextDouble() * double(timeTileAppearDelayMax + 1));
        // Tiles other than boxes come in with a colour that is not their own, so the board does
        // not show its solution. A box keeps its colour, since it is what the player has to match,
        // and is given kNoColour here.
        const int colour =
            tile->model->tileType == MagicTile::kBox ? kNoColour : PickWrongColour(tile->model->colour);
        tile->Appear(delay, uint8_t(colour), &tileAppearedRecord, &tileScaledRecord);
    }
    // With no tile on its way no callback will arrive, so the board is checked directly; otherwise
    // the page would wait for an end that doesn't come.
    if (started == 0) {
        OnBoardChanged();
    } else if (state != kTutorial) {
        state = kBusy;
    }
}

// Draws one of the unlocked colours other than the given one. With colours 0, 1 and 3 unlocked and
// 1 given, the choice is between 0 and 3. If no other colour is unlocked the result is kNoColour,
// and the random source is not used.
int JournalMagicTab::PickWrongColour(int colour) {
    std::vector<int> others;
    for (const auto& c : colours)
        if (!c->locked && int(c->index) != colour) others.push_back(int(c->index));
    if (others.empty()) return kNoColour;
    return others[size_t(random->Pick(int(others.size())))];
}

// Coming back to the page skips the intro: the pentagram is set down at its end and the colour
// buttons are made fully visible again. Tiles that had not appeared yet do so now.
void JournalMagicTab::OnReturned() {
    if (!constructed) return;
    if (selectedColour != kNoColourIndex) {
        PentagramAt(pentagramEnd, pentagramEndScale, 1.0f);
        pentagramAnimating = false;
        state = kIdle;
        for (const auto& c : colours) {
            c->buttonTransform->SetAlpha(1.0f);
            c->buttonTransform->SetUniformScale(1.0f);
        }
    }
    StartAppear();
}

void JournalMagicTab::FadeIn(JournalCallback* callback) {
    JournalTab::FadeIn(callback);
    if (!constructed) return;
    puzzleSolved = false;
    // Undoes what a finale or an unlock left on the colours. Unlocking them here is temporary:
    // NewBoard below locks the ones that are not owned again.
    if (selectedColour != kNoColourIndex) {
        for (const auto& c : colours) {
            RemoveTweens(c->buttonTransform.get());
            c->callback = nullptr;
            c->Deselect();
            c->buttonTransform->SetAlpha(1.0f);
            c->hover = false;
            c->locked = false;
        }
        // A pentagram still at its start is left alone, so that OnShown can recognise it and play
        // the intro.
        if (!PentagramAtStart()) {
            RemovePentagramTweens();
            pentagramAnimating = false;
            PentagramAt(pentagramEnd, pentagramEndScale, 1.0f);
        }
    }
    NewBoard();
}

void JournalMagicTab::AnswerReplay() {
    if (!playAgainAsked || state != kSolved) {
        repeatedLines->Say("calls out of turn",
                           "JournalMagicTabReplay: the magic tab asks nothing now; ignored");
        return;
    }
    // The question is marked as answered before acting, so a second answer from the same dialog is
    // refused by the check above.
    playAgainAsked = false;
    Replay();
}

void JournalMagicTab::AnswerClose() {
    // Out of turn it would fly a finale that reports to a journal that did
    // not ask, and keep the play screen in it.
    if (!playAgainAsked || state != kSolved) {
        repeatedLines->Say("calls out of turn",
                           "JournalMagicTabClose: the magic tab asks nothing now; ignored");
        return;
    }
    playAgainAsked = false;
    StartFinaleFlight();
}

void JournalMagicTab::Replay() {
    if (!constructed) return;
    // Marks the kept board as gone, which makes the generator lay a new one instead of returning
    // the solved one. The tiles then appear without another pentagram flight.
    board.present = false;
    NewBoard();
    pentagramAnimating = false;
    PentagramAt(pentagramEnd, pentagramEndScale, 1.0f);
    StartAppear();
}

// ---------------------------------------------------------------- the board

void JournalMagicTab::NewBoard() {
    // A press kept for the board before is not for this one.
    keptPress.DropAll("a new board is laid");
    // The player's colour stays chosen while it is owned.
    if (selectedColour != kNoColourIndex && !ColourOwned(selectedColour)) selectedColour = kNoColourIndex;
    // Brings colours and gems in line with what the player owns. Each colour is reset to unlocked
    // first and locked again if it is not owned, so nothing from an earlier opening remains.
    for (size_t i = 0; i < colours.size(); ++i) {
        JournalMagicColor& c = *colours[i];
        ResetColour(c);
        topGems[i]->LoadTextures();
        pentagramGems[i]->LoadTextures();
        if (ColourOwned(int(i))) {
            // With no colour chosen, the lowest owned index is taken: if colours 1 and 2 are
            // owned, colour 1 is chosen and colour 2 finds the choice already made.
            if (selectedColour == kNoColourIndex) selectedColour = int(i);
            pentagramGems[i]->Activate();
            topGems[i]->Show(false);
            topGems[i]->active = true;
        } else {
            c.Lock();
            pentagramGems[i]->Deactivate();
            topGems[i]->Reset();
            // Hidden by the alpha its Show fades in again, once it is owned.
            RemoveTweens(topGems[i]->spriteTransform.get());
            topGems[i]->spriteTransform->SetAlpha(0.0f);
        }
    }
    // A player who owns no colour gets no board. The steps below index colours with selectedColour
    // and rely on this return.
    if (selectedColour == kNoColourIndex) return;

    // Tiles are made from the prototypes, so these need their sprites before WrapTiles runs.
    for (const JournalTilePtr& p : prototypes) p->CreateSprite();
    MagicBoardGenerator::Request request;
    // The request reads UnlockedMask, so it must be built after the loop above has locked the
    // colours that are not owned.
    request.location = Player() ? int(Player()->record.currentLocation) : 0;
    // The charge colour is still locked here; the new board has room for it.
    request.unlockedColours = UnlockedMask() | (chargeColour != kNoColourIndex ? 1u << chargeColour : 0u);
    request.chargeColour = chargeColour != kNoColourIndex;
    request.forFun = forFun;
    const MagicBoardGenerator::Outcome outcome = generator->GenerateBoard(board, request);
    const bool made = outcome == MagicBoardGenerator::Outcome::kMade;
    // A board that was kept needs no new views unless they are stale, as they are after a load or
    // after the textures were released.
    if (made || tilesStale) WrapTiles();
    BuildParticleSystems();
    // Splines of the previous board are dropped before the new one is laid out; SetupSplines below
    // fills the controller again.
    splineController.ClearSplines();

    board.Layout(tileWidth, tileHeight);
    for (const JournalTilePtr& tile : tiles) {
        tile->CreateSprite();
        tile->FollowLayout();
        // Just a freshly made board hides its tiles until they appear. On a kept board WrapTiles
        // has already marked the ones that were still waiting.
        if (made) tile->AwaitAppearance();
    }
    // The brackets follow the number of rows. With gridY 300, a tile height of 60 and 5 rows, the
    // top one goes to 300 - 60 * 6 / 2 = 120 and the bottom one to 300 + 60 * 4 / 2 = 420. The
    // pentagram's end place hangs on the top bracket, so it is worked out again afterwards.
    const float rows = float(board.Rows());
    bracketTopSprite->spec.matrix.m[2][0] = gridX;
    bracketTopSprite->spec.matrix.m[2][1] = gridY - float(tileHeight) * (rows + 1.0f) * 0.5f;
    bracketBottomSprite->spec.matrix.m[2][0] = gridX;
    bracketBottomSprite->spec.matrix.m[2][1] = float(tileHeight) * (rows - 1.0f) * 0.5f + gridY;
    pentagramEnd = TVec2(bracketTopSprite->spec.matrix.m[2][0] + pentagramOffset.x,
                         bracketTopSprite->spec.matrix.m[2][1] + pentagramOffset.y);

    ownSplines.clear();
    if (board.TileCount() > 0) flow.MakeEntrySplines(board);

    // Without a charge the chosen colour is lit. With one, the colour to be charged is lit but
    // stays locked, and its top gem is hidden until OnColourUnlocked shows it.
    if (chargeColour == kNoColourIndex) {
        colours[size_t(selectedColour)]->Select();
    } else {
        colours[size_t(selectedColour)]->Deselect();
        JournalMagicColor& charge = *colours[size_t(chargeColour)];
        charge.Lock();
        charge.Select();
        pentagramGems[size_t(chargeColour)]->Activate();
        topGems[size_t(chargeColour)]->Reset();
        RemoveTweens(topGems[size_t(chargeColour)]->spriteTransform.get());
        topGems[size_t(chargeColour)]->spriteTransform->SetAlpha(0.0f);
    }
    // Balls and their callback records refer to the previous board and are dropped before its
    // splines are replaced.
    balls.clear();
    ballCallbacks.clear();
    SetupSplines();
    splineController.PickSpline();
    UpdateManaPots();
}

void JournalMagicTab::WrapTiles() {
    // A tile that has not come yet still stands as the solution: it keeps
    // waiting for the appearance that turns it out of place, or a kept
    // board would open solved.
    std::set<const MagicTile*> unseen;
    // The models are remembered by pointer because the views are about to be destroyed; a kept
    // board keeps its model objects, so the new views can be matched to them.
    for (const JournalTilePtr& tile : tiles)
        if (tile->AwaitsAppearance()) unseen.insert(tile->model.get());
    // Tiles that were still growing in go with their callbacks.
    tiles.clear();
    // The tiles that would have counted this down are gone. Leaving it above 0 would keep
    // SettledState at kBusy for good.
    pendingAppear = 0;
    for (const MagicTilePtr& model : board.Tiles()) {
        // The type picks the prototype and is clamped to the four that exist, so an out-of-range
        // type is drawn as the nearest one instead of reading past the array.
        const JournalTilePtr& prototype = prototypes[size_t(std::clamp(model->tileType, 0, 3))];
        auto tile = std::make_shared<JournalMagicTile>(*prototype, model);
        tile->SetRandom(random);
        if (unseen.count(model.get()) != 0) tile->AwaitAppearance();
        tiles.push_back(tile);
    }
    tilesStale = false;
}

// ---------------------------------------------------------------- saved board

void JournalMagicTab::SaveState(std::vector<uint8_t>& bytes) {
    if (!constructed) {
        // The journal still gets the tab's bytes: an empty board.
        bytes.insert(bytes.end(), size_t(std::max(GetStateSize(), 0)), 0);
        return;
    }
    // The layout of the bytes depends on limits, so LoadState must run with the same limits as the
    // save.
    MagicBoardState::Save(board, limits, bytes);
}

void JournalMagicTab::LoadState(const uint8_t* bytes) {
    if (!constructed) return;
    if (!bytes) return;
    // The journal hands exactly GetStateSize bytes.
    switch (MagicBoardState::Load(bytes, size_t(GetStateSize()), limits, prototypeModels, board)) {
        case MagicBoardState::LoadResult::kRestored:
            // A board saved solved is done with: the next opening makes a
            // new one instead of showing it lit and solving it at once.
            if (IsSolvedAsSaved(board)) {
                // Clearing the board is not enough: present must go false as well, since that is
                // what makes NewBoard ask for another. The views go with it, and the appearance
                // count with them.
                VO50::WriteLog(
                    "JournalMagicTab: the saved board was solved; the next opening makes a new one");
                board.Clear();
                board.present = false;
                tiles.clear();
                pendingAppear = 0;
                break;
            }
            // Drawn once the prototypes have their sheets (the next layout).
            tilesStale = true;
            // The old views show models that the load has replaced. NewBoard makes new ones
            // because tilesStale is set.
            tiles.clear();
            pendingAppear = 0;
            break;
        case MagicBoardState::LoadResult::kRejected:
            // Logged by the reader; the next opening makes a new board.
            board.Clear();
            board.present = false;
            tiles.clear();
            pendingAppear = 0;
            break;
        case MagicBoardState::LoadResult::kNoBoard:
            break;
    }
}

bool JournalMagicTab::IsSolvedAsSaved(MagicBoard& saved) {
    // The colours its boxes carry, traced by a flow of its own so that the
    // tab's joined colours stay as they are.
    unsigned boxColours = 0;
    for (const MagicTilePtr& tile : saved.Tiles())
        if (tile->tileType == MagicTile::kBox && tile->colour < kMagicColours)
            boxColours |= 1u << tile->colour;
    // Default settings will do, because just the solved result is used and no spline of this flow
    // is shown.
    MagicFlow probe{MagicFlow::Settings{}};
    const bool solved = probe.CheckBoard(saved, boxColours).solved;
    // The check runs the flow through the saved tiles themselves, so it is stopped again on each
    // of them; otherwise a board that is kept would open partly lit.
    for (const MagicTilePtr& tile : saved.Tiles()) tile->StopFlow();
    return solved;
}

// Follows from the checked limits alone, so the size is the same with and without a board.
int JournalMagicTab::GetStateSize() {
    return limits.StateSize();
}

// ---------------------------------------------------------------- tutorials

bool JournalMagicTab::TutorialBitSet(const char* name) {
    const QLNPlayerData* player = Player();
    // Without a player there is nowhere to note that a tutorial was seen, so it counts as shown
    // and does not come up.
    if (!player) return true;
    return (player->record.tutorialsShown & TutorialBit(tutorialController.GetTutorialIndex(name))) != 0;
}

void JournalMagicTab::SetTutorialBit(const char* name) {
    if (QLNPlayerData* player = Player())
        player->record.tutorialsShown |= TutorialBit(tutorialController.GetTutorialIndex(name));
}

void JournalMagicTab::ShowTutorial() {
    const zvlib::Settings* settings = zvlib::Settings::Instance();
    // Without settings the difficulty is taken as 1, the one value at which tutorials are shown.
    const int difficulty = settings ? const_cast<zvlib::Settings*>(settings)->GetDifficulty() : 1;
    if (difficulty != 1) return;
    // At most one tutorial starts per call, and the one without colour comes first. The colour
    // tutorial is thus reached in a later opening, once the first one's bit is set.
    for (const char* name : {kNoColourTutorial, kColourTutorial}) {
        if (TutorialBitSet(name)) continue;
        // The colour tutorial asks for a click on another unlocked colour:
        // with the selected one alone it waits for an opening that has one.
        if (name == kColourTutorial) {
            // The chosen colour's bit is taken out of the unlocked ones. With colours 0 and 2
            // unlocked and 2 chosen, 5 & ~4 = 1, so there is another colour to click; with just
            // colour 2 the result is 0 and the tutorial waits.
            const unsigned selected = selectedColour == kNoColourIndex ? 0u : 1u << unsigned(selectedColour);
            if ((UnlockedMask() & ~selected) == 0) return;
        }
        // Set together with the state, so that Update can hide the scroll if the page is left
        // while it is still open.
        tutorialPending = true;
        state = kTutorial;
        tutorialController.Show(name, TutorialArrowPoint(name));
        return;
    }
}

TVec2 JournalMagicTab::TutorialArrowPoint(const char* name) {
    // The board is new at every opening: the arrow is sent to what its
    // tutorial asks to click, the start tile or a colour to choose, and
    // reaches into it from the side its picture points from.
    TVec2 aim;
    float reach = 0.0f;
    bool found = false;
    if (str(name) == kNoColourTutorial) {
        if (board.At(board.startCell)) {
            aim = CellScreenPoint(board.startCell);
            // A quarter of a tile's height, so the tip reaches into the tile; for a colour the
            // reach stays 0 and the tip ends at its centre.
            reach = float(std::max(tileHeight, 0)) / 4.0f;
            found = true;
        }
    } else {
        for (const auto& c : colours)
            if (!c->locked && int(c->index) != selectedColour) {
                aim = c->Centre(ColourSpec());
                found = true;
                break;
            }
    }
    if (!found) return TVec2(0, 0);  // the arrow keeps its own place
    for (const auto& tutorial : tutorialController.GetTutorials()) {
        if (tutorial->GetName() != str(name)) continue;
        // Works back from the aim to the rest point, so that the far end of the bounce touches the
        // target. With an aim of (400, 300), a bounce of (0, 20) and a reach of 15, the tip is
        // (400, 285) and the result (400, 265): adding the bounce leads back to the tip. A bounce
        // of no length would divide by zero and uses the aim directly.
        const TVec2 rest = tutorial->GetArrowRest(), far = tutorial->GetArrowFar();
        const TVec2 bounce(far.x - rest.x, far.y - rest.y);
        const float length = std::hypot(bounce.x, bounce.y);
        const TVec2 tip =
            length > 0.0f ? TVec2(aim.x - bounce.x / length * reach, aim.y - bounce.y / length * reach) : aim;
        return TVec2(tip.x - bounce.x, tip.y - bounce.y);
    }
    return TVec2(0, 0);
}

// Idle only once no tile is still growing in or turning: each of their
// ends checks the board again.
JournalMagicTab::State JournalMagicTab::SettledState() const {
    // Used where a tutorial ends. Going straight to kIdle would let a press turn a tile while
    // others are still growing in.
    if (pendingAppear > 0) return kBusy;
    for (const JournalTilePtr& tile : tiles)
        if (tile->rotating) return kBusy;
    return kIdle;
}

// The state is settled before Hide is called, so a callback that Hide may run finds the tutorial
// already over.
void JournalMagicTab::EndTutorial(const zvlib::GameplayCallback* callback, bool fade) {
    tutorialPending = false;
    state = SettledState();
    tutorialController.Hide(callback, fade);
}

bool JournalMagicTab::HitStartTile(const VO50::TPoint& point) {
    // False when the start cell has no view, as before a board is laid.
    const JournalTilePtr start = TileAt(board.startCell);
    return start && start->HitTest(point, GridSpec());
}

// ---------------------------------------------------------------- input

bool JournalMagicTab::OnMouseDown(const VO50::TPoint& point) {
    if (!constructed) return false;
    // While the pentagram flies, a press is neither taken nor kept.
    if (!visible || pentagramAnimating) return false;
    if (state == kTutorial) {
        // A press on the scroll itself declines the tutorials: they are marked as shown and the
        // press does nothing else.
        if (tutorialController.IsMouseOverDialog()) {
            if (QLNPlayerData* player = Player()) player->MarkAllTutorialsShown();
            EndTutorial(nullptr, true);
            return true;
        }
        const str current = tutorialController.GetCurrentName();
        // The tutorial gives way just to the press it asks for. Ending it settles the state, so
        // when that is kIdle the same press goes on below and turns the start tile or chooses the
        // colour. A press elsewhere leaves kTutorial in place and is refused further down.
        if (current == kNoColourTutorial) {
            if (HitStartTile(point)) {
                StartDelayed(rotateSounds);
                hot = true;
                EndTutorial(&tutorialClosedRecord, false);
                SetTutorialBit(kNoColourTutorial);
            }
        } else if (current == kColourTutorial && !TutorialBitSet(kColourTutorial)) {
            const TDrawSpec spec = ColourSpec();
            for (const auto& c : colours) {
                if (c->locked || int(c->index) == selectedColour || !c->HitTest(point, spec)) continue;
                EndTutorial(&tutorialClosedRecord, false);
                SetTutorialBit(kColourTutorial);
                PlaySound(soundMagicSelect);
                break;
            }
        }
    }
    // The presses kept before this one go first.
    if (state == kIdle) HandOnKeptPresses();
    std::string what;
    // The target is worked out after the kept presses were handed on, because one of them may just
    // have started a turn. That makes the state busy, and this press is then queued behind it.
    const zvlib::KeptPress::Target target = PressTargetAt(point, what);
    if (state != kIdle || keptPress.IsKept()) {
        // A turn runs that the screen does not show yet: the board drawn at
        // rest took the press, which goes to the rune or colour it was made
        // on once that turn has ended. One beside them goes nowhere.
        if (state == kBusy) keptPress.KeepIfShownAtRest(point, target, std::move(what));
        return false;
    }
    return TakePressOn(target);
}

// Finds what lies under a point without changing it. Tiles are asked before colours, and flagged
// tiles and locked colours are passed over. The result is a pointer with a part that tells which
// list it belongs to, and the text written to what names it for the log; an empty target means
// nothing was hit.
zvlib::KeptPress::Target JournalMagicTab::PressTargetAt(const VO50::TPoint& point, std::string& what) {
    const TDrawSpec grid = GridSpec();
    for (const JournalTilePtr& tile : tiles) {
        if (tile->model->flag || !tile->HitTest(point, grid)) continue;
        what = str::Format("the rune at column %d, row %d", tile->model->column, tile->model->row).CStr();
        return {tile.get(), kRuneTarget};
    }
    const TDrawSpec spec = ColourSpec();
    for (const auto& c : colours) {
        if (c->locked || !c->HitTest(point, spec)) continue;
        what = str::Format("the colour %d", int(c->index)).CStr();
        return {c.get(), kColourTarget};
    }
    return {};
}

// Carries out a press on a target found earlier, whether just now or while the board was busy. The
// pointer is compared with the current lists and not followed, so a tile that has gone in the
// meantime simply matches nothing. True is returned for a turned tile, false for a chosen colour.
bool JournalMagicTab::TakePressOn(const zvlib::KeptPress::Target& target) {
    if (target.part == kRuneTarget) {
        for (const JournalTilePtr& tile : tiles) {
            if (tile.get() != target.thing) continue;
            // The tile takes the chosen colour before it turns, so the flow check that follows the
            // turn sees both changes together.
            if (selectedColour != kNoColourIndex) tile->model->colour = uint8_t(selectedColour);
            tile->Rotate(&tileTurnedRecord, false);
            StartDelayed(rotateSounds);
            // kBusy holds until the turn reports back through tileTurnedRecord; presses made
            // before that are kept or dropped by OnMouseDown.
            state = kBusy;
            hot = true;
            return true;
        }
        return false;
    }
    for (const auto& c : colours) {
        if (c.get() != target.thing) continue;
        hot = true;
        // Also right when the chosen colour is pressed again: it is deselected here and selected
        // again below.
        if (selectedColour != kNoColourIndex) colours[size_t(selectedColour)]->Deselect();
        selectedColour = int(c->index);
        PlaySound(soundMagicSelect);
        c->Select();
    }
    return false;
}

void JournalMagicTab::HandOnKeptPresses() {
    using Now = zvlib::KeptPress::Now;
    // The first function says whether a kept press can act now, the second lets it act. A press
    // that turns a tile makes the state busy, so the next one is told kBusy and stays queued.
    // Something that has left the board or been locked is answered with kGone and a reason.
    keptPress.HandOn(
        [this](const zvlib::KeptPress::Press& kept, std::string& why) {
            if (state != kIdle) return Now::kBusy;
            const bool rune = kept.target.part == kRuneTarget;
            const bool there =
                rune ? std::any_of(tiles.begin(), tiles.end(),
                                   [&](const JournalTilePtr& t) { return t.get() == kept.target.thing; })
                     : std::any_of(colours.begin(), colours.end(),
                                   [&](const auto& c) { return c.get() == kept.target.thing && !c->locked; });
            if (there) return Now::kFree;
            why = rune ? "it is on the board no more" : "it is locked";
            return Now::kGone;
        },
        [this](const zvlib::KeptPress::Press& kept) {
            TakePressOn(kept.target);
            return true;
        });
}

bool JournalMagicTab::OnKeyDown(int key, int) {
    // These keys work just in cheat mode and on a visible page.
    if (!zvlib::IsCheatMode() || !visible) return false;
    if (key == VO50::kKeyPageUp) {
        Skip();
        return true;
    }
    if (key == VO50::kKeyPageDown && state == kTutorial) {
        if (QLNPlayerData* player = Player()) player->MarkAllTutorialsShown();
        tutorialPending = false;
        // The state is left at kTutorial here; the closed callback settles it once the scroll has
        // gone.
        tutorialController.Hide(&tutorialClosedRecord, true);
        return true;
    }
    return false;
}

void JournalMagicTab::Skip() {
    if (!constructed) return;
    if (disableButtons) disableButtons->Call(0);
    // From play the board is counted as completed and the finale starts, without checking how the
    // tiles stand.
    if (state == kIdle) {
        puzzleSolved = true;
        if (QLNPlayerData* player = Player()) player->record.AddBoardCompleted();
        StartFinaleFlight();
    }
    // At most one tutorial is marked per call, in the order in which they are shown. If both were
    // seen before, there is nothing to hide and the method ends.
    if (!TutorialBitSet(kNoColourTutorial)) {
        SetTutorialBit(kNoColourTutorial);
    } else if (!TutorialBitSet(kColourTutorial)) {
        SetTutorialBit(kColourTutorial);
    } else {
        return;
    }
    if (state == kTutorial) {
        tutorialPending = false;
        state = kIdle;
        tutorialController.Hide(nullptr, false);
    }
}

void JournalMagicTab::OnJournalClosing() {
    if (!constructed) return;
    if (state == kTutorial) {
        // Runs before the state changes, because KeepTutorialsAsClosing looks for kTutorial to
        // find out which tutorial is open.
        if (QLNPlayerData* player = Player()) KeepTutorialsAsClosing(player->record);
        tutorialPending = false;
        state = kIdle;
        tutorialController.Hide(nullptr, false);
    }
    StartClosingFlight();
    ManaPotsOff();
}

// Writes into the record it is given the tutorials that count as seen if the journal closed at
// this moment: those already marked and the one on screen. The tab itself is not changed, so it
// can be asked without closing.
void JournalMagicTab::KeepTutorialsAsClosing(PlayerDataRecord& record) {
    if (!constructed) return;
    const str current = state == kTutorial ? tutorialController.GetCurrentName() : str();
    for (const char* name : {kNoColourTutorial, kColourTutorial})
        if (current == name || TutorialBitSet(name))
            record.tutorialsShown |= TutorialBit(tutorialController.GetTutorialIndex(name));
}

// A board with an open tutorial still counts as at rest, since its tiles stand still. A tile that
// turns, grows in or waits to appear rules it out.
bool JournalMagicTab::IsBoardAtRest() const {
    if (!constructed || !board.present || board.TileCount() == 0) return false;
    if ((state != kIdle && state != kTutorial) || pendingAppear > 0) return false;
    return std::none_of(tiles.begin(), tiles.end(), [](const JournalTilePtr& tile) {
        return tile->rotating || tile->AwaitsAppearance();
    });
}

void JournalMagicTab::StartClosingFlight() {
    keptPress.DropAll("the journal was closed");
    // A board solved before the close keeps its charge: the closing flight
    // reports it done as the finale would have.
    if (state != kSolved && state != kFinale) puzzleSolved = false;
    // Running flights are cut off before the new one starts, so that their ends can't change the
    // state of a closing tab.
    RemovePentagramTweens();
    RemoveTweens(closeTimerTransform.get());
    state = kClosing;
    pentagramAnimating = true;
    TransformManager* m = Tweens();
    // Without a transform manager the journal would wait for a flight that can't end, so the
    // result is reported at once.
    if (!m) {
        PentagramAt(pentagramStart, pentagramStartScale, pentagramTransform->GetAlpha());
        OnClosingFlightDone();
        return;
    }
    const uint32_t ms = zvlib::MsOrZero(pentagramMoveTimeNonCelebration);
    auto* step = new zvlib::TM_Step;
    step->Add(new zvlib::TM_Scale(ms, pentagramStartScale, zvlib::kCurrentValue, 0, 3));
    // Turns the pentagram to the rotation of its target while it flies back along the same kind of
    // arc, so that it arrives in line with it.
    step->Add(new zvlib::TM_Rotate(ms, true, TargetRotation(), zvlib::kCurrentValue, 0, 3));
    AddArc(step, TVec2(pentagramTransform->GetX(), pentagramTransform->GetY()), pentagramStart, arcAmount, ms,
           0);
    m->Add(pentagramTransform.get(), step,
           MemberTweenCallback<JournalMagicTab, &JournalMagicTab::OnClosingFlightDone>(this));
}

void JournalMagicTab::OnClosingFlightDone() {
    pentagramAnimating = false;
    state = kNew;
    // The result is reported before the textures are released; the state is already kNew, so
    // Update does no page work from here until OnShown.
    ReportDone();
    Release();
}

void JournalMagicTab::Release() {
    // The board's tiles lose the prototype pictures they were made with:
    // the next opening wraps them afresh, or a board kept for it would
    // show no tiles at all.
    tilesStale = true;
    for (const auto& load : deferredLoads) load->Release();
    for (const JournalTilePtr& p : prototypes)
        if (p) p->ReleaseTextures();
    for (const JournalTilePtr& t : tiles) t->ReleaseTextures();
    for (const auto& g : topGems) g->ReleaseTextures();
    for (const auto& g : pentagramGems) g->ReleaseTextures();
    for (const auto& c : colours) c->ReleaseTextures();
}

// ---------------------------------------------------------------- callbacks

void JournalMagicTab::CallOnBoardChanged(void* self, int) {
    static_cast<JournalMagicTab*>(self)->OnBoardChanged();
}
void JournalMagicTab::CallOnColourUnlocked(void* self, int) {
    static_cast<JournalMagicTab*>(self)->OnColourUnlocked();
}
void JournalMagicTab::CallOnTutorialClosed(void* self, int) {
    auto* tab = static_cast<JournalMagicTab*>(self);
    tab->tutorialPending = false;
    // A press may have turned a tile since the scroll began to go: the
    // board stays busy until that turn ends.
    if (tab->state == kTutorial) tab->state = tab->SettledState();
}
void JournalMagicTab::CallOnTileAppeared(void* self, int) {
    auto* tab = static_cast<JournalMagicTab*>(self);
    // The check above 0 matters because WrapTiles and LoadState reset the count: a late report
    // must not take it below 0 or check the board too early.
    if (tab->pendingAppear > 0 && --tab->pendingAppear == 0) tab->OnBoardChanged();
}
void JournalMagicTab::CallOnTileScaled(void* self, int) {
    StartDelayed(static_cast<JournalMagicTab*>(self)->rotateSounds);
}
void JournalMagicTab::CallDrawFinale(void* self, int) {
    static_cast<JournalMagicTab*>(self)->DrawFinaleSystems(true);
}

// ---------------------------------------------------------------- frames

void JournalMagicTab::Update() {
    if (!constructed) return;
    keptPress.NoteUpdate();
    // One reading serves the whole frame, so the timers and particle systems below advance by the
    // same step.
    const int elapsed = ElapsedMs();
    if (keptPress.IsKept()) {
        if (!visible) {
            keptPress.DropAll("the magic tab was left");
        } else {
            // Free again by other means than a turn's end (a scroll gone):
            // what they were made on takes them now.
            if (state == kIdle) {
                const zvlib::PressAnswer answer(zvlib::FrameOnScreen(true));
                HandOnKeptPresses();
            }
            if (keptPress.IsKept()) keptPress.Age(uint32_t(elapsed));
        }
    }
    // The drain time and the finale's particles go on above the visibility check, so they advance
    // even while the page is hidden.
    if (puzzleSolved) flow.TickDrainTime(elapsed);
    for (size_t i = 0; i < finaleSystems.size(); ++i) {
        const auto& f = finaleSystems[i];
        const auto system = f->GetSystem();
        if (!system) continue;
        // Switched off and died out: the finale scripts make nothing while
        // "gActive" is 0, so an update would change nothing; the locus is
        // set again before the first update that may emit. A script state
        // shared with other systems shares their "gActive" too.
        const bool off = i >= 32 || !(finaleEmitting & (1u << i));
        if (off && system->GetParticleCount() == 0 && system->GetSystemIndex() == 0) continue;
        f->SetVectorComponent("dLocus", 0, pentagramTransform->GetX());
        f->SetVectorComponent("dLocus", 1, pentagramTransform->GetY());
        system->Update(elapsed);
    }
    if (!visible) {
        // A tutorial left open by a change of page is hidden without a callback, so the state has
        // to be put right here.
        if (tutorialPending) {
            tutorialPending = false;
            state = kIdle;
            tutorialController.Hide(nullptr, false);
        }
        return;
    }
    if (state == kNew) return;
    // Worked out anew in each frame; Draw may set it again for the tile under the pointer.
    hot = false;
    tooltipText = str();
    TickSounds(rotateSounds, elapsed);
    TickSounds(drainSounds, elapsed);

    const zvlib::Settings* settings = zvlib::Settings::Instance();
    const VO50::TPoint mouse =
        settings ? VO50::TPoint(settings->mouseX, settings->mouseY) : VO50::TPoint(-1, -1);
    const TDrawSpec colourSpec = ColourSpec();
    // Colours are advanced in every state, but the pointer counts just in play. A locked colour
    // explains itself in the tooltip and does not get the hover look.
    for (const auto& c : colours) {
        c->Update(elapsed, colourSpec);
        if (state != kIdle || pentagramAnimating || !c->HitTest(mouse, colourSpec)) continue;
        hot = true;
        if (c->locked) {
            tooltipText = lockedTexts[c->index];
        } else {
            c->hover = true;
            tooltipText = unlockedTexts[c->index];
        }
    }

    // With ballTimeMax 1000, 10 milliseconds left and a frame of 16, a ball starts and the timer
    // goes back to the full 1000; the 6 milliseconds over are not carried on. Long frames
    // therefore start one ball and not several.
    if (elapsed > ballTimer) {
        ballTimer = ballTimeMax;
        SpawnBall(board.startCell, 0);
    } else {
        ballTimer -= elapsed;
    }

    const TDrawSpec grid = GridSpec();
    balls.erase(
        std::remove_if(balls.begin(), balls.end(), [](const JournalBallPtr& b) { return b->finished; }),
        balls.end());
    // Goes through a copy, because a ball that reaches the end of a spline may cause the list to
    // change. The copy also keeps each ball alive until its own update has returned.
    for (const JournalBallPtr& b : std::vector<JournalBallPtr>(balls)) b->Update(elapsed, grid);
    // Callback records mark themselves done and are removed here, after the updates, and not while
    // one of them may still be running.
    ballCallbacks.remove_if([](const std::shared_ptr<BallCallback>& r) { return r->done; });
    if (!splineCallbacks.empty()) {
        // Comparing the size before and after tells the frame in which the last drain ended. An
        // empty list alone would be true in later frames too and would start the finale again.
        const size_t before = splineCallbacks.size();
        splineCallbacks.remove_if([](const std::shared_ptr<SplineCallback>& r) { return r->done; });
        // Only a drain still under way ends in the finale: after the journal
        // closed mid-drain the closing flight has already reported.
        if (before != splineCallbacks.size() && splineCallbacks.empty() && state == kSolved) {
            // A game without a charge asks whether to play again, and AnswerReplay or AnswerClose
            // carries on. A charged one goes straight to the finale.
            if (forFun) {
                playAgainAsked = true;
                zvlib::RunMainScript("ShowMinigamePlayAgainDialog();");
            } else
                StartFinaleFlight();
        }
    }

    // While closing, the top gems hang on the page itself instead of the bottom bracket. Draw
    // makes the same choice, and the two must agree or hit tests and picture would part.
    const TDrawSpec gemParent = state == kClosing ? drawState : BracketSpec(true);
    for (const auto& g : topGems) g->Update(elapsed, gemParent);
    const float alpha = drawState.alpha;
    // The systems are drawn as their own particles, so the page's alpha and the bracket's place
    // are handed to the script before each update.
    for (const auto& m : manaPotSystems) {
        if (!m->GetSystem()) continue;
        m->SetVectorComponent("dAlpha", 0, alpha);
        m->SetVectorComponent("dLocus", 0, bracketBottomSprite->spec.matrix.m[2][0]);
        m->SetVectorComponent("dLocus", 1, bracketBottomSprite->spec.matrix.m[2][1]);
        m->GetSystem()->Update(elapsed);
    }
    if (splineSystem->GetSystem()) {
        splineSystem->SetVectorComponent("dAlpha", 0, alpha);
        splineSystem->SetScriptNumber("gActive", double(splineController.splines.size()));
        splineSystem->GetSystem()->Update(elapsed);
    }
    if (explodeSystem->GetSystem()) {
        explodeController.SetActiveCount(*explodeSystem->GetSystem());
        explodeSystem->SetVectorComponent("dAlpha", 0, alpha);
        explodeSystem->GetSystem()->Update(elapsed);
    }
    if (celebrationSystem->GetSystem()) {
        celebrationSystem->SetVectorComponent("dAlpha", 0, alpha);
        celebrationSystem->GetSystem()->Update(elapsed);
    }
    tutorialController.Update();

    // Three sources compete for one text: a colour under the pointer has already set it, then come
    // the top gems and last the pentagram's gems. The later ones are asked just when the text is
    // still empty.
    if (tooltip) {
        bool gemText = false;
        if (tooltipText.IsEmpty()) {
            for (const auto& g : topGems)
                if (g->HitTest(mouse, gemParent)) {
                    tooltipText = manaPoolTexts[size_t(g->index)];
                    gemText = true;
                }
        }
        if (tooltipText.IsEmpty()) {
            for (const auto& g : pentagramGems) {
                if (!g->active || !g->sprite) continue;
                if (g->sprite->HitTest(mouse.x, mouse.y, pentagramSprite->spec, 1, -1)) {
                    tooltipText = nameTexts[size_t(g->index)];
                    gemText = true;
                }
            }
        }
        // The texts are gathered in other states as well, but the tooltip shows just in play with
        // the pentagram at rest.
        if (tooltipText.IsNotEmpty() && state == kIdle && !pentagramAnimating) {
            tooltip->Update(tooltipText, TVec2(float(mouse.x), float(mouse.y)), tooltipBackgroundColour,
                            false);
            if (gemText) hot = true;
        } else {
            tooltip->Hide(false);
        }
    }

    if (state == kTutorial) {
        const str current = tutorialController.GetCurrentName();
        if (current == kNoColourTutorial) {
            hot = HitStartTile(mouse);
        } else if (current == kColourTutorial && !TutorialBitSet(kColourTutorial) && !colours.empty()) {
            hot = colours.front()->HitTest(mouse, colourSpec);
        }
    }
}

void JournalMagicTab::Draw(bool intoTarget) {
    if (!constructed) return;
    if (!visible) return;
    // During the closing flight the page is painted just into the journal's picture; drawing it
    // here as well would show it twice.
    if (state == kClosing && !intoTarget) return;
    // What a press made before the next frame meets: tiles and colours at
    // rest take it.
    if (!intoTarget) keptPress.NoteDrawn(!pentagramAnimating && (state == kIdle || state == kTutorial));
    const bool selected = selectedColour != kNoColourIndex;
    // Without a chosen colour NewBoard laid no board, so the background, texts and brackets that
    // belong to it are left out.
    if (selected) {
        backgroundSprite->Draw(drawState, -1);
        headerText->Draw(BracketSpec(false));
        footerText->Draw(BracketSpec(true));
    }
    const TDrawSpec colourSpec = ColourSpec();
    for (const auto& c : colours) c->Draw(colourSpec);
    if (selected) {
        bracketTopSprite->Draw(drawState, -1);
        bracketBottomSprite->Draw(drawState, -1);
    }
    const TDrawSpec grid = GridSpec();
    // While a tile appears its new colour fades in over the old one.
    const auto drawTile = [&](const JournalTilePtr& tile) {
        tile->Draw(tile->model->colour, grid);
        if (tile->GetOverlayAlpha() == 0.0f) return;
        TDrawSpec over;
        tile->overlaySpec.Compose(over, grid);
        tile->Draw(tile->model->pendingColour, over);
    };
    // Tiles at rest are drawn first and turning ones in the loop below, so a turning tile's
    // corners lie over its neighbours and not under them.
    for (const JournalTilePtr& tile : tiles)
        if (!tile->rotating) drawTile(tile);
    const zvlib::Settings* settings = zvlib::Settings::Instance();
    const VO50::TPoint mouse =
        settings ? VO50::TPoint(settings->mouseX, settings->mouseY) : VO50::TPoint(-1, -1);
    const JournalTilePtr start = TileAt(board.startCell);
    for (const JournalTilePtr& tile : tiles) {
        if (tile->rotating) drawTile(tile);
        bool light = false;
        if (state == kIdle && !pentagramAnimating && !tile->model->flag && tile->HitTest(mouse, grid)) {
            hot = true;
            light = true;
        } else if (state == kTutorial && tile == start &&
                   tutorialController.GetCurrentName() == kNoColourTutorial && tile->HitTest(mouse, grid)) {
            // As for a tile in play: the pointer says so from the frame that
            // first draws the tile grown, not a frame after the update.
            hot = true;
            light = true;
        }
        if (light) {
            TDrawSpec at;
            tile->tileSpec.Compose(at, grid);
            highlightSprite->Draw(at, -1);
        }
    }
    // A resting pentagram belongs to the page and is drawn here. A flying one is left to PostDraw,
    // which puts it above the rest.
    if (!pentagramAnimating) {
        TDrawSpec pentagram;
        pentagramSprite->spec.Compose(pentagram, drawState);
        pentagramSprite->Draw(drawState, -1);
        for (const auto& g : pentagramGems) g->Draw(pentagram);
    }
    DrawSystem(splineSystem, grid);
    DrawSystem(celebrationSystem, grid);
    for (const JournalBallPtr& b : balls) DrawSystem(b->particles, grid);
    if (selected) {
        for (const auto& m : manaPotSystems) DrawSystem(m, drawState);
        if (state != kClosing || intoTarget) {
            const TDrawSpec bottom = BracketSpec(true);
            // The holder's picture has two frames: frame 0 goes behind the gems and frame 1 over
            // them, so they appear to sit inside it.
            gemHolderSprite->SetFrame(0);
            gemHolderSprite->Draw(bottom, -1);
            const TDrawSpec gemParent = state == kClosing ? drawState : bottom;
            for (const auto& g : topGems) g->Draw(gemParent);
            gemHolderSprite->SetFrame(1);
            gemHolderSprite->Draw(bottom, -1);
        }
    }
}

void JournalMagicTab::PostDraw() {
    if (!constructed) return;
    VO50::TRenderer* renderer = VO50::TRenderer::Peek();
    // Begin2d is paired with End2d just if it succeeded here, so a pass opened by the caller is
    // not closed too early.
    const bool began = renderer && renderer->Begin2d();
    // An invisible pentagram means no flight to show, so the finale, the pentagram and the
    // explosion are skipped together.
    if (pentagramTransform->GetAlpha() != 0.0f) {
        DrawFinaleSystems(false);
        if (pentagramAnimating && selectedColour != kNoColourIndex) {
            TDrawSpec pentagram;
            pentagramSprite->spec.Compose(pentagram, drawState);
            pentagramSprite->Draw(drawState, -1);
            for (const auto& g : pentagramGems) g->Draw(pentagram);
        }
        DrawSystem(explodeSystem, GridSpec());
    }
    if (tooltip) tooltip->Draw();
    if (state == kTutorial && (!TutorialBitSet(kNoColourTutorial) || !TutorialBitSet(kColourTutorial)))
        tutorialController.Draw();
    if (began) renderer->End2d();
}

// Called in two ways: from PostDraw inside its pass, and through finaleDrawRecord, where ownPass
// is true and the method sets up the screen for itself. In that case the viewport and clip are
// widened to 1024 by 768, so particles can leave the page, and both are put back afterwards.
void JournalMagicTab::DrawFinaleSystems(bool ownPass) {
    VO50::TRenderer* renderer = ownPass ? VO50::TRenderer::Peek() : nullptr;
    VO50::TRect viewport, clip;
    bool began = false;
    if (renderer) {
        viewport = renderer->GetViewport();
        clip = renderer->GetClipRect();
        renderer->SetViewport(VO50::TRect(0, 0, 1024, 768));
        renderer->PushClipRect(VO50::TRect(0, 0, 1024, 768));
        // A pass that is already open is used as it is, and just one begun here is ended below.
        began = !renderer->IsIn2d() && renderer->Begin2d();
    }
    // Drawn from last to first, so the first system ends up on top.
    for (auto it = finaleSystems.rbegin(); it != finaleSystems.rend(); ++it) DrawSystem(*it, TDrawSpec());
    if (renderer) {
        if (began) renderer->End2d();
        renderer->PopClipRect();
        renderer->SetViewport(viewport);
        (void)clip;
    }
}

// Stops the tweens of the page's parts and its delayed sounds. Resume walks the same lists, so a
// transform added here must be added there too, or it would stay frozen.
void JournalMagicTab::Pause() {
    JournalTab::Pause();
    if (!constructed) return;
    for (const auto& c : colours) {
        PauseTweens(c->buttonTransform.get(), true);
        PauseTweens(c->lockTransform.get(), true);
        PauseTweens(c->buttonSpriteTransform.get(), true);
        PauseTweens(c->lockedSpriteTransform.get(), true);
    }
    for (const JournalTilePtr& t : tiles) t->Pause();
    for (const auto& g : topGems) {
        PauseTweens(g->placeTransform.get(), true);
        PauseTweens(g->spriteTransform.get(), true);
        PauseTweens(g->glowTransform.get(), true);
    }
    for (const auto& g : pentagramGems) {
        PauseTweens(g->spriteTransform.get(), true);
        PauseTweens(g->glowTransform.get(), true);
    }
    for (const JournalBallPtr& b : balls) PauseTweens(b->transform.get(), true);
    // Splines live in two places: those made by the tab in ownSplines and those held by each tile,
    // so both are visited.
    for (const auto& [model, view] : ownSplines) PauseTweens(view->transform.get(), true);
    for (const JournalTilePtr& t : tiles)
        for (const JournalSplinePtr& s : t->Splines()) PauseTweens(s->transform.get(), true);
    PauseTweens(pentagramTransform.get(), true);
    PauseTweens(closeTimerTransform.get(), true);
    PauseSounds(rotateSounds);
    PauseSounds(drainSounds);
}

// The counterpart of Pause, with the same transforms and sounds in the same order. PauseTweens
// skips a missing target, so parts that were not made need no check here.
void JournalMagicTab::Resume() {
    JournalTab::Resume();
    if (!constructed) return;
    for (const auto& c : colours) {
        PauseTweens(c->buttonTransform.get(), false);
        PauseTweens(c->lockTransform.get(), false);
        PauseTweens(c->buttonSpriteTransform.get(), false);
        PauseTweens(c->lockedSpriteTransform.get(), false);
    }
    for (const JournalTilePtr& t : tiles) t->Resume();
    for (const auto& g : topGems) {
        PauseTweens(g->placeTransform.get(), false);
        PauseTweens(g->spriteTransform.get(), false);
        PauseTweens(g->glowTransform.get(), false);
    }
    for (const auto& g : pentagramGems) {
        PauseTweens(g->spriteTransform.get(), false);
        PauseTweens(g->glowTransform.get(), false);
    }
    for (const JournalBallPtr& b : balls) PauseTweens(b->transform.get(), false);
    for (const auto& [model, view] : ownSplines) PauseTweens(view->transform.get(), false);
    for (const JournalTilePtr& t : tiles)
        for (const JournalSplinePtr& s : t->Splines()) PauseTweens(s->transform.get(), false);
    PauseTweens(pentagramTransform.get(), false);
    PauseTweens(closeTimerTransform.get(), false);
    ResumeSounds(rotateSounds);
    ResumeSounds(drainSounds);
}

}  // namespace velmora
