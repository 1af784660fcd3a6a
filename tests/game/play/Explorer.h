#pragma once

// A player who does not follow the designer's path: seeded detours between
// the steps of a place's walk, on what is drawn and can be clicked now (the
// scene's areas and items anywhere on their pictures, the HUD's buttons on
// their drawn pictures, the strip, the journal's buttons and tabs, the
// buttons of any box on screen, empty places), Escape, and a leave to the
// menu and back. After every step the player's checks run:
//   - every box, scroll or dialog on screen closes by the player's means
//     (its button clicked where it is drawn; the box clicked, Enter or
//     Space where it has none) within two seconds of game time;
//   - a click at the centre of each HUD button's drawn picture reaches that
//     button;
//   - a detour's press where the pointer or a lit button promised a click
//     changes something the player sees;
//   - no text of the window tree is a raw string label or "#####";
//   - no error line was logged.
// A fault is reported once, with the seed, the step and the screen, so that
// a failure can be played again with the same seed.
//
// Use it over a place's walk: Explorer<Location01Walk>.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/TPlatformEvent.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TText.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/WindowList.h"
#include "game/journal/GameplayJournal.h"
#include "game/journal/JournalMagicTab.h"
#include "core/render/TAnimatedSprite.h"
#include "game/play/GameplayHint.h"
#include "game/play/MagicDialog.h"
#include "game/play/QLNGameplay.h"
#include "game/play/QLNGameplayHud.h"
#include "game/puzzles/PuzzleScene.h"
#include "game/screens/QLNGameplayTutorialController.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/ConversationController.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayItem.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplayToolTip.h"
#include "lib/adventure/GameplayTutorialController.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/TextObject.h"
#include "lib/widgets/ToolTip.h"
#include "tests/game/play/GameAssets.h"

namespace velmora::test {

// The seeds a test plays: ZV_EXPLORER_SEEDS ("first-last", or a list
// "a,b,c") when set, else the given ones.
inline std::vector<uint32_t> ExplorerSeeds(std::vector<uint32_t> fallback) {
    const char* text = std::getenv("ZV_EXPLORER_SEEDS");
    if (!text || !*text) return fallback;
    std::vector<uint32_t> seeds;
    const std::string s = text;
    const size_t dash = s.find('-');
    if (dash != std::string::npos) {
        const unsigned long first = std::strtoul(s.substr(0, dash).c_str(), nullptr, 10);
        const unsigned long last = std::strtoul(s.substr(dash + 1).c_str(), nullptr, 10);
        for (unsigned long v = first; v <= last && seeds.size() < 100000; ++v) seeds.push_back(uint32_t(v));
    } else {
        std::stringstream list(s);
        for (std::string item; std::getline(list, item, ',');)
            if (!item.empty()) seeds.push_back(uint32_t(std::strtoul(item.c_str(), nullptr, 10)));
    }
    return seeds.empty() ? fallback : seeds;
}

// A text that a string table left as its key: lower-case words joined by
// underscores, or the table's mark for a missing label.
inline bool LooksLikeRawLabel(const std::string& text) {
    if (text.find("#####") != std::string::npos) return true;
    if (text.find('_') == std::string::npos) return false;
    for (char c : text)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
              c == '_'))
            return false;
    return std::islower(static_cast<unsigned char>(text[0])) != 0;
}

// Log lines that say something went wrong.
inline bool IsErrorLine(const std::string& line) {
    for (const char* mark : {"ERROR", "rror:", "Missing string", "#####", "not loaded", "not found", "cannot",
                             "Cannot", "failed", "Failed", "refused", "unknown", "Unknown"})
        if (line.find(mark) != std::string::npos) return true;
    return false;
}

template <class Walk>
class Explorer : public Walk {
protected:
    using Point = VO50::TPoint;
    using Walk::data;
    using Walk::gp;
    using Walk::manager;
    using Walk::play;

    // --- the run -------------------------------------------------------------
    void BeginExploring(uint32_t s) {
        seed = s;
        rng.seed(s);
        stepNo = 0;
        // Half the players put the tutorials away at one of the first ones.
        gotItAt = Random(2) == 0 ? 1 + Random(6) : -1;
        faults.clear();
        logSeen = this->Log().size();
        // As the engine's start turns it on: labels go through the strings.
        if (VO50::TWindowScript* script = manager->GetScript()) script->SetLabelTranslation(true);
    }
    // Where the player is, for every message: seed, step, screen.
    std::string Where() const {
        std::ostringstream out;
        out << "[seed " << seed << " (ZV_EXPLORER_SEEDS=" << seed << "), step " << stepNo << ": " << lastStep
            << "; scene " << this->SceneName() << ", play state " << (gp ? gp->GetStateWord() : -1)
            << ", top " << TopName() << "]";
        return out.str();
    }
    std::string TopName() const {
        VO50::TModalWindow* top = manager->GetTopModal();
        return top ? top->GetName().CStr() : "(none)";
    }
    // A fault, once per kind: the same broken button is named once, not at
    // every step.
    void Fault(const std::string& kind, const std::string& what) {
        if (!faults.insert(kind).second) return;
        ADD_FAILURE() << what << " " << Where();
    }
    int Random(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }

    // One step of the player, then the checks.
    void Step(const std::string& what) {
        ++stepNo;
        lastStep = what;
        // ZV_EXPLORER_TRACE: every step said as it is taken, to follow a seed.
        if (std::getenv("ZV_EXPLORER_TRACE")) std::printf("%s\n", Where().c_str());
        AfterStep();
    }

    // --- what is drawn -------------------------------------------------------
    // The screen drawn now.
    std::vector<uint32_t> Drawn() { return this->Screen(); }
    // The pixels where the button's picture is drawn: the screen with and
    // without it, compared. Empty when it draws nothing.
    std::vector<Point> DrawnPixels(zvlib::KTButton* button) {
        std::vector<Point> out;
        if (!button || button->hidden || !button->IsShownInTree()) return out;
        const std::vector<uint32_t> with = Drawn();
        // Hidden both ways: its own pictures, and the windows it is drawn with.
        const uint32_t flags = button->GetFlags();
        button->hidden = true;
        button->SetFlags(flags & ~uint32_t(VO50::kWindowVisible));
        const std::vector<uint32_t> without = Drawn();
        button->SetFlags(flags);
        button->hidden = false;
        const VO50::TRect r = button->ScreenRect();
        // The picture may lie beside its window: look well round it.
        const int x0 = std::max(0, r.left - 160), y0 = std::max(0, r.top - 160),
                  x1 = std::min(1024, r.right + 160), y1 = std::min(768, r.bottom + 160);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const size_t i = size_t(y) * 1024 + size_t(x);
                if (Distance(with[i], without[i]) > 40) out.emplace_back(x, y);
            }
        return out;
    }
    static Point Centre(const std::vector<Point>& pixels) {
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        for (const Point& p : pixels) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        return Point((x0 + x1) / 2, (y0 + y1) / 2);
    }
    // Whether a press at the screen point reaches the button: the window
    // found there is the button or inside it, and the button's own test
    // takes the point.
    bool PressReaches(zvlib::KTButton* button, Point at) {
        VO50::TModalWindow* top = manager->GetTopModal();
        if (!top || !button) return false;
        VO50::TPoint p = at;
        top->FromScreen(p);
        VO50::TWindow* hit = top->FindWindowAt(p, -1);
        bool inside = false;
        for (VO50::TWindow* w = hit; w; w = w->GetParent())
            if (w == button) inside = true;
        if (!inside) return false;
        VO50::TPoint local = at;
        button->FromScreen(local);
        return button->HitTestSprite(local);
    }
    static std::string Name(VO50::TWindow* w) { return w ? w->GetName().CStr() : "(none)"; }
    static std::string At(Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }
    // The window a press at the point reaches first.
    std::string WindowAt(Point at) {
        VO50::TModalWindow* top = manager->GetTopModal();
        if (!top) return "(no modal)";
        VO50::TPoint p = at;
        top->FromScreen(p);
        VO50::TWindow* hit = top->FindWindowAt(p, -1);
        return hit ? std::string(hit->GetClassName()) + " '" + Name(hit) + "'" : "(nothing)";
    }

    // Every window shown under the modal, depth first.
    static void ForEachShown(VO50::TWindow* w, const std::function<void(VO50::TWindow*)>& f) {
        if (!w || !w->HasFlags(VO50::kWindowVisible)) return;
        f(w);
        for (VO50::TWindow* c : VO50::WindowListSnapshot(w->GetChildren())) ForEachShown(c, f);
    }
    VO50::TWindow* RootModal() const {
        VO50::TWindow* w = manager->GetTopModal();
        while (w && w->GetParent()) w = w->GetParent();
        return w;
    }
    // The shown, enabled library buttons of the top modal, but the HUD's.
    std::vector<zvlib::KTButton*> ShownButtons(bool withHud) {
        std::vector<zvlib::KTButton*> out;
        VO50::TWindow* hud = gp ? gp->GetHud() : nullptr;
        ForEachShown(manager->GetTopModal(), [&](VO50::TWindow* w) {
            auto* b = VO50::WindowCast<zvlib::KTButton>(w);
            if (!b || b->hidden || b->IsDisabled() || !b->IsShownInTree()) return;
            if (!b->HasFlags(VO50::kWindowEnabled)) return;
            if (!withHud && hud)
                for (VO50::TWindow* p = w; p; p = p->GetParent())
                    if (p == hud) return;
            out.push_back(b);
        });
        return out;
    }
    std::vector<zvlib::KTButton*> HudButtons() {
        std::vector<zvlib::KTButton*> out;
        VO50::TWindow* hud = gp ? gp->GetHud() : nullptr;
        ForEachShown(hud, [&](VO50::TWindow* w) {
            auto* b = VO50::WindowCast<zvlib::KTButton>(w);
            if (b && !b->hidden && b->IsShownInTree() && b->HasFlags(VO50::kWindowEnabled)) out.push_back(b);
        });
        return out;
    }

    // --- the checks after a step ---------------------------------------------
    void AfterStep() {
        CheckLog();
        CheckTexts();
        CheckHudButtons();
        CheckHintMeter();
        CloseBoxes();
        CheckLog();
    }

    // No error line since the last look (the content causes none on purpose).
    void CheckLog() {
        const std::string log = this->Log();
        if (log.size() <= logSeen) return;
        std::stringstream lines(log.substr(logSeen));
        logSeen = log.size();
        for (std::string line; std::getline(lines, line);) {
            // The line without its time stamp ("Mon Dec 14 05:39:40 2026: ").
            const size_t stamp = line.find(": ");
            const std::string said = stamp != std::string::npos && stamp < 30 ? line.substr(stamp + 2) : line;
            bool allowed = false;
            for (const std::string& a : allowedLog) allowed = allowed || said.find(a) != std::string::npos;
            if (IsErrorLine(said) && !allowed)
                Fault("log " + said, "an error line was logged: \"" + said + "\"");
        }
    }

    // No raw label or "#####" among the texts the window tree draws.
    void CheckTexts() {
        ForEachShown(RootModal(), [&](VO50::TWindow* w) {
            std::string text;
            if (auto* t = VO50::WindowCast<VO50::TText>(w))
                text = t->GetLabel().CStr();
            else if (auto* b = VO50::WindowCast<zvlib::KTButton>(w))
                text = b->GetShownText() ? b->GetShownText()->GetText().CStr() : "";
            if (!text.empty() && LooksLikeRawLabel(text))
                Fault("label " + Name(w) + text, "the window '" + Name(w) + "' (" + w->GetClassName() +
                                                     ") draws the raw label \"" + text + "\"");
        });
        if (gp && gp->GetMagicConversations()) {
            const MagicDialog& d = this->Dialog();
            if (d.GetState() != MagicDialog::kHidden && d.GetText()) {
                const std::string text = d.GetText()->GetText().CStr();
                if (LooksLikeRawLabel(text))
                    Fault("magic dialog text", "the magic dialog draws the raw label \"" + text + "\"");
            }
        }
    }

    // A click at the centre of each HUD button's drawn picture reaches it.
    void CheckHudButtons() {
        if (!gp || gp->GetStateWord() == zvlib::Gameplay::kLoading ||
            gp->GetStateWord() == zvlib::Gameplay::kStart)
            return;
        // Under the journal or a scroll of the front end the HUD takes no
        // press: what covers it answers.
        if (OverlayModal() || JournalShown() || gp->GetStateWord() == 10) return;
        for (zvlib::KTButton* b : HudButtons()) {
            const VO50::TRect r = b->ScreenRect();
            const std::string key = Name(b) + " " + std::to_string(r.left) + "," + std::to_string(r.top) +
                                    " " + std::to_string(b->GetCurrentGraphic());
            if (hudChecked.count(key)) continue;
            hudChecked.insert(key);
            const std::vector<Point> pixels = DrawnPixels(b);
            drawnPixels[Name(b)] = pixels;
            if (pixels.size() < 20) continue;  // faded out: nothing to click
            const Point c = Centre(pixels);
            if (!PressReaches(b, c))
                Fault("hud " + Name(b), "the HUD button '" + Name(b) + "' is drawn round " + At(c) +
                                            " but a click there reaches " + WindowAt(c) + " (its window is " +
                                            At(Point(r.left, r.top)) + " to " + At(Point(r.right, r.bottom)) +
                                            ")");
        }
    }

    // The hint meter (the vial the HUD draws, not a window): a click at the
    // middle of its drawn picture is a click on it.
    void CheckHintMeter() {
        auto* hud = dynamic_cast<QLNGameplayHud*>(gp ? gp->GetHud() : nullptr);
        GameplayHint* meter = hud ? hud->GetHintMeter() : nullptr;
        if (!meter || hintChecked || !hud->IsShownInTree()) return;
        hintChecked = true;
        VO50::TAnimatedSprite& sprite = meter->GetSprite();
        const std::shared_ptr<VO50::TTexture> picture = sprite.GetTexture();
        if (!picture) return;
        const std::vector<uint32_t> with = Drawn();
        sprite.SetTexture(nullptr);
        const std::vector<uint32_t> without = Drawn();
        sprite.SetTexture(picture);
        std::vector<Point> pixels;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                if (Distance(with[size_t(y) * 1024 + size_t(x)], without[size_t(y) * 1024 + size_t(x)]) > 40)
                    pixels.emplace_back(x, y);
        if (pixels.size() < 20) return;
        const Point c = Centre(pixels);
        if (!hud->HintButtonHitTest(VO50::TVec2(float(c.x), float(c.y)), false)) {
            const VO50::TRect& b = meter->GetBounds();
            Fault("hint meter", "the hint meter is drawn round " + At(c) + " but its click box is " +
                                    At(Point(b.left, b.top)) + " to " + At(Point(b.right, b.bottom)));
        }
    }

    // --- the boxes on screen and the player's means to close them ------------
    // A box is settled when it has come to rest and takes input.
    bool TutorialShown() const {
        auto* t = gp ? gp->GetTutorialController() : nullptr;
        return t && gp->GetStateWord() == 3 && !t->GetCurrentName().IsEmpty();
    }
    bool MagicTabTutorialShown() const {
        JournalMagicTab* tab = gp && gp->GetJournal() ? gp->GetJournal()->GetMagicTab() : nullptr;
        return tab && tab->visible && tab->state == JournalMagicTab::kTutorial;
    }
    bool InfoBoxShown() const { return this->ConversationState() == zvlib::ConversationController::kInfoBox; }
    bool LogShown() const { return this->ConversationState() == zvlib::ConversationController::kLogOpen; }
    bool MagicDialogShown() const {
        return gp && gp->GetMagicConversations() && this->Dialog().GetState() != MagicDialog::kHidden;
    }
    bool JournalShown() const { return gp && gp->GetStateWord() == 10; }
    bool OverlayModal() const { return TopName() != "location" && TopName() != "(none)"; }

    // Frames until done, at most ms of game time.
    bool Within(int ms, const std::function<bool()>& done) {
        for (int i = 0; i < ms / 20 && !done(); ++i) this->Frame();
        return done();
    }
    // After a box missed its two seconds: how much longer it took, or that
    // it stayed (the player stuck behind it).
    std::string Later(const std::function<bool()>& done) {
        for (int i = 0; i < 1000; ++i) {
            if (done()) return " (it went " + std::to_string(2 + i / 50) + " s after the click)";
            this->Frame();
        }
        return " (it was still there 22 s after the click)";
    }
    // A press on the button where it is drawn (anywhere on its picture for
    // a detour, its middle for a check).
    bool PressDrawn(zvlib::KTButton* b, bool anywhere) {
        const std::vector<Point> pixels = DrawnPixels(b);
        if (pixels.size() < 20) return false;
        const Point p = anywhere ? pixels[size_t(Random(int(pixels.size())))] : Centre(pixels);
        lastPress = p;
        this->ClickPoint(p);
        return true;
    }
    zvlib::KTButton* Button(const char* name) {
        VO50::TModalWindow* top = manager->GetTopModal();
        return top ? VO50::WindowCast<zvlib::KTButton>(top->FindChild(name, -1)) : nullptr;
    }
    // Keys as the program sends them: Enter, Space, Escape.
    void PressKey(int key, char character) {
        for (int type : {int(VO50::kEventKeyDown), int(VO50::kEventChar), int(VO50::kEventKeyUp)}) {
            VO50::TPlatformEvent e;
            e.type = type;
            e.key = type == VO50::kEventChar ? int(static_cast<unsigned char>(character)) : key;
            manager->HandleEvent(&e);
        }
        this->Frame();
    }

    // Closes what is on screen, one box at a time, as a player: a tutorial
    // scroll is followed (its step done by the walk) or put away with its
    // button, at the seed's whim; every other box is closed.
    void CloseBoxes() {
        for (int guard = 0; guard < 12; ++guard) {
            if (OverlayModal()) {
                if (!CloseOverlay()) return;
            } else if (MagicDialogShown()) {
                if (!CloseMagicDialog()) return;
            } else if (InfoBoxShown()) {
                if (!CloseInfoBox()) return;
            } else if (LogShown()) {
                if (!CloseLog()) return;
            } else if (JournalShown() && !MagicTabTutorialShown()) {
                if (!CloseJournal()) return;
            } else if (TutorialShown() || MagicTabTutorialShown()) {
                CheckTutorialButton();
                return;
            } else {
                return;
            }
        }
    }
    // The tutorial's "Got it": drawn, on screen, reached by a click at its
    // middle. Pressed (which puts every tutorial away) the first time at the
    // seed's whim, and then the scroll must be gone within two seconds.
    void CheckTutorialButton() {
        auto* controller = dynamic_cast<QLNGameplayTutorialController*>(gp->GetTutorialController());
        const bool tab = MagicTabTutorialShown();
        const std::string name = tab ? "the magic tab's tutorial" : "the tutorial '" + TutorialName() + "'";
        if (!tab && controller && controller->IsBusy()) return;  // still unrolling
        zvlib::KTButton* b = Button("tutorialskip");
        if (!b || b->hidden || !b->IsShownInTree()) {
            Fault("tutorial button " + name, name + " shows no button to put it away");
            return;
        }
        this->Frames(25);  // the scroll read
        const std::vector<Point> pixels = DrawnPixels(b);
        if (pixels.size() < 20) {
            Fault("tutorial button drawn " + name, name + "'s button '" + Name(b) + "' is not drawn");
            return;
        }
        const Point c = Centre(pixels);
        if (c.x < 0 || c.y < 0 || c.x >= 1024 || c.y >= 768) {
            Fault("tutorial button place " + name, name + "'s button is drawn off the screen at " + At(c));
            return;
        }
        // The player puts the tutorials away at one tutorial of the seed's
        // choosing (or never): the rest then never show.
        const std::string seen = tab ? "magic tab " + std::to_string(tab) : TutorialName();
        if (tutorialsSeen.insert(seen).second) ++tutorialCount;
        if (gotItTried || tutorialCount != gotItAt) return;
        gotItTried = true;
        lastPress = c;
        this->ClickPoint(c);
        auto gone = [&] { return tab ? !MagicTabTutorialShown() : !TutorialShown(); };
        if (!Within(2000, gone)) {
            Fault("tutorial close " + name, name + " did not close within 2 s of a click on its button '" +
                                                Name(b) + "' at " + At(c) + Later(gone));
            // The fault said, the test's hand puts it away to play on.
            // As the play window does with a press on the button once the
            // press reaches it: every tutorial put away, play goes on.
            if (!gone() && !tab) {
                gp->SkipAllTutorials();
                if (gp->GetStateWord() == 3 || gp->GetStateWord() == 11)
                    gp->SetStateWord(zvlib::Gameplay::kPlay);
            }
        }
    }
    std::string TutorialName() const {
        auto* t = gp ? gp->GetTutorialController() : nullptr;
        return t ? t->GetCurrentName().CStr() : "";
    }
    bool CloseMagicDialog() {
        if (!Within(4000, [&] { return this->Dialog().GetState() == MagicDialog::kOpen; })) {
            Fault("magic dialog open", "the magic dialog never came to rest");
            return false;
        }
        this->Frames(20);  // its line read
        zvlib::KTButton* ok = this->Dialog().GetButton();
        if (!ok || !PressDrawn(ok, false)) {
            Fault("magic dialog button", "the magic dialog shows no button to take its gift");
            return false;
        }
        if (!Within(2000, [&] { return this->Dialog().GetState() != MagicDialog::kOpen; })) {
            Fault("magic dialog close",
                  "the magic dialog did not close within 2 s of a click on its button at " + At(lastPress) +
                      " (a click there reaches " + WindowAt(lastPress) + ")" +
                      Later([&] { return this->Dialog().GetState() != MagicDialog::kOpen; }));
            if (this->Dialog().GetState() == MagicDialog::kOpen) return false;
        }
        return Within(80000, [&] { return this->Dialog().GetState() == MagicDialog::kHidden; });
    }
    bool CloseInfoBox() {
        zvlib::ConversationBox& box = gp->GetConversationController()->GetBox();
        for (int line = 0; line < 8 && InfoBoxShown(); ++line) {
            if (!Within(3000, [&] { return box.GetState() == 2 || !InfoBoxShown(); })) {
                Fault("info box rest", "the info box never came to rest");
                return false;
            }
            if (!InfoBoxShown()) break;
            this->Frames(10);
            zvlib::KTButton* b = box.button.Get();
            std::string means;
            std::string buttonSaid = !b                    ? "it has no button"
                                     : b->hidden           ? "its button is hidden"
                                     : !b->IsShownInTree() ? "its button is not shown"
                                                           : "its button '" + Name(b) + "' draws nothing";
            if (b && !b->hidden && b->IsShownInTree() && PressDrawn(b, false)) {
                means =
                    "a click on its button at " + At(lastPress) + " (reaching " + WindowAt(lastPress) + ")";
            } else {
                // No button: the box itself, as a player clicks on it.
                const Point p(box.targetX, box.targetY);
                this->ClickPoint(p);
                means = "a click on the box at " + At(p) + " (" + buttonSaid + ")";
            }
            const int before = line;
            // A box of several lines answers by its next line.
            const auto shownLine = box.conversation ? box.conversation->GetCurrentLine() : nullptr;
            auto answered = [&] {
                return !InfoBoxShown() || box.GetState() != 2 ||
                       (box.conversation && box.conversation->GetCurrentLine() != shownLine);
            };
            if (!Within(2000, answered)) {
                // The player tries the keys too before giving up.
                PressKey(VO50::kKeyEnter, '\r');
                PressKey(' ', ' ');
                Fault("info box close",
                      "the info box did not answer within 2 s to " + means +
                          (InfoBoxShown() && box.GetState() == 2 ? ", nor to Enter and Space" : "") +
                          " (line " + std::to_string(before + 1) + ")");
                // The fault said, the test's hand closes it to play on.
                if (InfoBoxShown() && box.GetState() == 2) box.Close();
            }
        }
        if (!Within(2000, [&] { return !InfoBoxShown(); })) {
            Fault("info box gone", "the info box did not go within 2 s of its last line");
            return false;
        }
        return true;
    }
    bool CloseLog() {
        zvlib::KTButton* b = Button("conversationlog");
        if (b && PressDrawn(b, false) && Within(2000, [&] { return !LogShown(); })) return true;
        this->ClickPoint(Point(512, 100));
        if (Within(2000, [&] { return !LogShown(); })) return true;
        Fault("log close",
              "the conversation log did not close within 2 s of a click on its button or beside it");
        return false;
    }
    bool CloseJournal() {
        GameplayJournal* journal = gp->GetJournal();
        if (!Within(4000, [&] { return journal->GetMode() == GameplayJournal::kOpen || !JournalShown(); })) {
            Fault("journal open", "the journal never came to rest open");
            return false;
        }
        if (!JournalShown()) return true;
        JournalMagicTab* tab = journal->GetMagicTab();
        // A board being solved finishes its turn first.
        Within(3000, [&] { return !tab || !tab->visible || !tab->IsBusy(); });
        this->Frames(5);
        zvlib::KTButton* close = Button("closebutton");
        // A close button greyed while the tab works comes back: the player waits.
        Within(5000,
               [&] { return !close || !close->IsDisabled() || MagicTabTutorialShown() || !JournalShown(); });
        if (!JournalShown() || MagicTabTutorialShown()) return true;
        // The magic tab asked on the front end's scroll meanwhile: it is
        // answered first.
        if (OverlayModal()) return true;
        if (!close || !PressDrawn(close, false)) {
            Fault("journal close button", "the open journal shows no close button");
            return false;
        }
        const bool disabled = close->IsDisabled();
        if (!Within(2000, [&] { return !JournalShown() || OverlayModal(); })) {
            const std::string tabShown = tab && tab->visible
                                             ? " on the magic tab (state " + std::to_string(tab->state) + ")"
                                             : " on tab " + std::to_string(journal->GetActiveTab());
            Fault("journal close",
                  "the journal" + tabShown + " did not close within 2 s of a click on its close button" +
                      (disabled ? " (shown disabled)" : "") + " at " + At(lastPress) + " (reaching " +
                      WindowAt(lastPress) + ")" + Later([&] { return !JournalShown(); }));
            return !JournalShown();
        }
        return true;
    }
    // A dialog of the front end over the play screen (the pause): its
    // answer that goes back, or Escape.
    bool CloseOverlay() {
        const std::string name = TopName();
        this->Frames(60);  // unrolled
        for (const char* answer : {"resume", "back", "close", "ok", "cancel"})
            if (zvlib::KTButton* b = Button(answer)) {
                if (!PressDrawn(b, false)) continue;
                if (Within(2000, [&] { return TopName() != name; })) return true;
                Fault("overlay " + name, "the dialog '" + name +
                                             "' did not close within 2 s of a click on '" + answer + "' at " +
                                             At(lastPress));
                return false;
            }
        PressKey(VO50::kKeyEscape, 27);
        if (Within(2000, [&] { return TopName() != name; })) return true;
        Fault("overlay " + name, "the dialog '" + name + "' has no answer to close it and Escape does not");
        return false;
    }

    // --- detours ---------------------------------------------------------------
    // n random things a player does between two steps of the walk, each
    // followed by the checks.
    void Detours(int n) {
        for (int i = 0; i < n; ++i) {
            if (!gp) return;
            // Only once the screen takes input: a player waits for the fade.
            this->Frames(Random(20));
            Detour();
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    void Detour() {
        const int kind = Random(100);
        if (kind < 30)
            ClickSceneThing();
        else if (kind < 45)
            ClickAnyButton();
        else if (kind < 55)
            ClickStripThing();
        else if (kind < 70)
            ClickEmpty();
        else if (kind < 78)
            EscapeKey();
        else if (kind < 90)
            JournalTour();
        else if (kind < 93 && allowLeave)
            LeaveAndComeBack();
        else
            Wait();
    }
    void ClickSceneThing() {
        zvlib::GameplayScene* scene = gp->GetCurrentScene();
        if (!scene) return Wait();
        struct Thing {
            std::string what;
            VO50::TRect bounds;
            std::function<bool(const VO50::TVec2&)> hits;
        };
        std::vector<Thing> things;
        for (zvlib::GameplayArea* a : scene->GetAreas())
            if (a->HasFlag(zvlib::GameplayEntity::kActive))
                things.push_back({"area '" + std::string(a->GetName().CStr()) + "'",
                                  a->GetBounds(VO50::TDrawSpec()),
                                  [a](const VO50::TVec2& p) { return a->HitTest(p); }});
        for (zvlib::GameplayItem* it : scene->GetItems())
            if (it->HasFlag(zvlib::GameplayEntity::kActive) && !it->HasFlag(zvlib::GameplayEntity::kComplete))
                things.push_back({"item '" + std::string(it->GetName().CStr()) + "'",
                                  it->GetBounds(VO50::TDrawSpec()),
                                  [it](const VO50::TVec2& p) { return it->HitTest(VO50::TDrawSpec(), p); }});
        if (things.empty()) return ClickEmpty();
        const Thing& t = things[size_t(Random(int(things.size())))];
        VO50::TRect r = t.bounds;
        r.left = std::clamp(r.left, 0, 1023), r.right = std::clamp(r.right, r.left + 1, 1024);
        r.top = std::clamp(r.top, 0, 767), r.bottom = std::clamp(r.bottom, r.top + 1, 768);
        // Anywhere on its picture: a point of its shape when one is found,
        // else anywhere in its drawn rectangle.
        Point p(r.left + Random(r.right - r.left), r.top + Random(r.bottom - r.top));
        for (int tries = 0; tries < 60; ++tries) {
            const Point q(r.left + Random(r.right - r.left), r.top + Random(r.bottom - r.top));
            if (t.hits(VO50::TVec2(float(q.x), float(q.y)))) {
                p = q;
                break;
            }
        }
        Click("click on " + t.what + " at " + At(p), p);
    }
    void ClickAnyButton() {
        std::vector<zvlib::KTButton*> buttons = ShownButtons(true);
        // Leaving the place by a puzzle's skip is a detour of its own kind.
        if (buttons.empty()) return ClickEmpty();
        zvlib::KTButton* b = buttons[size_t(Random(int(buttons.size())))];
        const std::string name = Name(b);
        const std::vector<Point> pixels = DrawnPixels(b);
        if (pixels.size() < 20) return ClickEmpty();
        const Point p = pixels[size_t(Random(int(pixels.size())))];
        Click("click on the button '" + name + "' at " + At(p), p);
    }
    void ClickStripThing() {
        zvlib::GameplayHud* hud = gp->GetHud();
        if (!hud) return ClickEmpty();
        std::vector<Point> slots;
        for (int y = 640; y < 768; y += 6)
            for (int x = 200; x < 800; x += 6)
                if (hud->GetInventoryAt(VO50::TVec2(float(x), float(y)))) slots.emplace_back(x, y);
        if (slots.empty()) return ClickEmpty();
        const Point p = slots[size_t(Random(int(slots.size())))];
        Click("click on the strip at " + At(p), p);
    }
    void ClickEmpty() {
        Point p(Random(1024), Random(768));
        Click("click at " + At(p), p);
    }
    void EscapeKey() {
        PressKey(VO50::kKeyEscape, 27);
        Step("Escape");
    }
    void Wait() {
        this->Frames(25 + Random(100));
        Step("a wait");
    }
    // The pointer comes to the point, rests, then one press: where the
    // pointer or a lit button promised a click there, something the player
    // sees answers it within a second (the checks of a puzzle's own pieces
    // are its players').
    void Click(const std::string& what, Point p) {
        this->PointerTo(p.x, p.y);
        this->Frames(1 + Random(4));
        const std::string promise = Promise(p);
        const std::string before = Seen();
        this->Press(p.x, p.y);
        this->Frame();
        this->Release(p.x, p.y);
        this->Frame();
        if (!promise.empty() && !Within(1000, [&] { return Seen() != before || TooltipUp(); }))
            Fault("promise " + promise + " " + what,
                  promise + " promised a click, and the " + what + " changed nothing the player sees");
        Step(what);
    }
    // What promises a click at the point: the pointing hand, the hint's
    // glass, or a lit button there that takes presses; "" when nothing
    // does.
    std::string Promise(Point at) {
        // A line of the open log answers with its voice, which is not looked at here.
        if (!gp || OverlayModal() || dynamic_cast<PuzzleScene*>(gp->GetCurrentScene()) || LogShown())
            return "";
        zvlib::Settings* settings = zvlib::Settings::Instance();
        zvlib::CursorOverlayController* c = settings ? settings->GetCursorOverlay() : nullptr;
        const std::string cursor = c && c->active && c->GetCurrent() ? c->GetCurrent()->GetName().CStr() : "";
        if (cursor == "pointer" || cursor == "hint") return "the pointer '" + cursor + "'";
        std::string lit;
        ForEachShown(manager->GetTopModal(), [&](VO50::TWindow* w) {
            auto* b = VO50::WindowCast<zvlib::KTButton>(w);
            if (b && !b->hidden && !b->IsDisabled() && b->GetCurrentGraphic() == zvlib::KTButton::kRollover &&
                b->ScreenRect().Contains(at.x, at.y))
                lit = Name(b);
        });
        return lit.empty() ? std::string() : "the lit button '" + lit + "'";
    }
    // A tooltip is up: a press that brings one at once is answered (the
    // hand over the strip's half-found things, the bars, the star).
    bool TooltipUp() const {
        if (!gp) return false;
        auto up = [](const zvlib::ToolTip* t) {
            return t && (t->state == zvlib::ToolTip::kVisible || t->state == zvlib::ToolTip::kFadingIn);
        };
        const zvlib::GameplayToolTip* items = gp->GetInventoryToolTip();
        return up(gp->GetBasicToolTip()) || up(gp->GetHintToolTip()) ||
               (items && items->GetState() != zvlib::GameplayToolTip::kHidden);
    }
    // What the player sees of the place's state, in words: the screen on
    // top, the play state, the scene and what is on it, what is in hand,
    // the boxes, the tutorial, the journal, the strip and the hint.
    std::string Seen() const {
        std::ostringstream out;
        out << TopName();
        if (!gp) return out.str();
        out << " state " << gp->GetStateWord() << " scene " << this->SceneName() << " conversation "
            << this->ConversationState();
        if (const auto c = gp->GetConversationController()) out << " box " << c->GetBox().GetState();
        const zvlib::GameplayInventory* held = gp->GetHeldInventory();
        out << " held " << (held ? held->GetName().CStr() : "-");
        if (auto* t = gp->GetTutorialController()) out << " tutorial " << t->GetCurrentName().CStr();
        if (GameplayJournal* j = gp->GetJournal()) out << " journal " << j->GetMode() << j->GetActiveTab();
        if (zvlib::GameplayHud* hud = gp->GetHud()) {
            out << " strip";
            for (int x = 200; x < 800; x += 8)
                if (const zvlib::GameplayInventory* g = hud->GetInventoryAt(VO50::TVec2(float(x), 704.0f)))
                    out << " " << g->GetName().CStr() << "@" << x;
        }
        out << " hint " << gp->IsHintTrailFlying() << gp->IsHudBusy();
        if (zvlib::GameplayScene* scene = gp->GetCurrentScene()) {
            for (zvlib::GameplayArea* a : scene->GetAreas()) out << " a" << int(a->GetFlags());
            for (zvlib::GameplayItem* i : scene->GetItems()) out << " i" << int(i->GetFlags());
        }
        return out.str();
    }
    // The journal opened from its book, a tab or two, then closed (the
    // checks close it).
    void JournalTour() {
        if (!gp || gp->GetStateWord() != zvlib::Gameplay::kPlay) return Wait();
        zvlib::KTButton* book = Button("book");
        if (!book || book->IsDisabled()) return Wait();
        if (!PressDrawn(book, true)) return Wait();
        ++stepNo;
        lastStep = "click on the book at " + At(lastPress);
        if (!Within(3000,
                    [&] { return JournalShown() && gp->GetJournal()->GetMode() == GameplayJournal::kOpen; }))
            return Step("the journal asked for");
        for (int i = Random(4); i > 0; --i) {
            std::vector<zvlib::KTButton*> buttons;
            for (const char* n : {"magictab", "goalstab", "maptab", "leftbutton", "rightbutton"})
                if (zvlib::KTButton* b = Button(n); b && !b->IsDisabled() && b->IsShownInTree() && !b->hidden)
                    buttons.push_back(b);
            if (buttons.empty()) break;
            zvlib::KTButton* b = buttons[size_t(Random(int(buttons.size())))];
            const std::string name = Name(b);
            if (!PressDrawn(b, true)) continue;
            this->Frames(20);
            ++stepNo;
            lastStep = "click on the journal's '" + name + "' at " + At(lastPress);
            CheckLog();
            CheckTexts();
            if (!JournalShown()) break;
        }
        Step("the journal looked through");
    }
    // Out to the menu (the place saved) and in again.
    void LeaveAndComeBack() {
        if (!gp || OverlayModal()) return Wait();
        this->LeaveToMenu();
        ++stepNo;
        lastStep = "left for the menu";
        CheckLog();
        Reopen();
        Step("back from the menu");
    }
    virtual void Reopen() = 0;

    uint32_t seed = 0;
    std::mt19937 rng;
    int stepNo = 0;
    std::string lastStep = "the start";
    std::set<std::string> faults;
    std::set<std::string> hudChecked;
    bool hintChecked = false;
    std::map<std::string, std::vector<Point>> drawnPixels;
    size_t logSeen = 0;
    Point lastPress;
    // The chance that the player puts the tutorials away with "Got it" at
    // the first one that shows (the rest then never show).
    int gotItAt = -1;
    int tutorialCount = 0;
    std::set<std::string> tutorialsSeen;
    bool gotItTried = false;
    bool allowLeave = true;
    // Log lines the test's own set-up causes (parts of them).
    std::vector<std::string> allowedLog;
};

}  // namespace velmora::test
