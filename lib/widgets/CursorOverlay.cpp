/*
 * Keeps a list of named mouse cursors, each a main bitmap with an optional shadow, and draws the
 * one that is current. A task on the platform's list calls UpdateCursor while the window is
 * active; that writes the mouse position into cursorSpec and advances the bitmaps, and Draw hands
 * the same cursorSpec to the current overlay. Scripts fill the list and choose from it through
 * three Lua bindings. The iterator current equals overlays.end() when nothing is selected, so it
 * must be compared with end() before it is dereferenced.
 */
#include "lib/widgets/CursorOverlay.h"

#include "core/platform/TPlatform.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/visuals/AnimatedBitmap.h"
#include "lib/widgets/Settings.h"

namespace zvlib {

using namespace VO50;

CursorOverlay::CursorOverlay(const TLuaTable& table) {
    std::unique_ptr<TLuaTable> mainTable(table.GetTable("main"));
    if (!mainTable) {
        ReportError("CursorOverlay has no main table!", "cursoroverlay", 23, true);
        // Leaves main null, which is what IsValid tests; the object itself still exists.
        return;
    }
    main = CreateAnimatedBitmap(*mainTable);
    std::unique_ptr<TLuaTable> shadowTable(table.GetTable("shadow"));
    if (shadowTable) shadow = CreateAnimatedBitmap(*shadowTable);
}

CursorOverlay::~CursorOverlay() {
    shadow.reset();
    main.reset();
}

str CursorOverlay::GetName() const {
    return main ? main->GetName() : str();
}

void CursorOverlay::Update() {
    if (main) main->Update();
    if (shadow) shadow->Update();
}

void CursorOverlay::Draw(const TDrawSpec& drawSpec) {
    Settings* settings = Settings::Instance();
    if (!settings || !settings->cursorInWindow) return;
    TDrawSpec composed;
    spec.Compose(composed, drawSpec);
    TRenderer* renderer = TRenderer::Peek();
    // The guard gets true only when this call opened the 2D pass itself, so a pass the caller
    // already had open is not claimed here.
    Begin2dGuard guard(renderer && !renderer->IsIn2d() && renderer->Begin2d());
    if (shadow) shadow->Draw(composed);
    if (main) main->Draw(composed);
}

TWindow* CursorOverlayController::Create() {
    return new CursorOverlayController();
}

// The class declares overlays before current, so the list is already built when its end() is
// taken.
CursorOverlayController::CursorOverlayController() : current(overlays.end()) {
    SetPosition(0, 0);
    SetSize(1024, 768);
    drawTask = new OnDrawTask(this);
    if (TPlatform* platform = TPlatform::Instance())
        platform->AddTask(drawTask);
    else {
        // With no platform there is no list to run or free the task.
        delete drawTask;
        drawTask = nullptr;
    }
    if (lua_State* L = WindowScriptState()) {
        LuaBinding::Register(L, "AddOverlay", this, &CursorOverlayController::AddOverlay);
        LuaBinding::Register(L, "SetCurrent", this, &CursorOverlayController::SetCurrent);
        LuaBinding::Register(L, "IsCurrent", this, &CursorOverlayController::IsCurrent);
    }
}

CursorOverlayController::~CursorOverlayController() {
    // The task holds a plain pointer to this window: it leaves with it.
    if (drawTask) {
        // Cut first: the task's destructor then no longer writes to this window, and a task that
        // stays listed ends at its next Animate.
        drawTask->controller = nullptr;
        TPlatform* platform = TPlatform::Instance();
        if (platform && platform->RemoveTask(drawTask)) delete drawTask;
        drawTask = nullptr;
    }
    lua_State* L = WindowScriptState();
    for (const char* name : {"AddOverlay", "SetCurrent", "IsCurrent"}) ClearBindingOf(L, name, this);
    for (auto& overlay : overlays) {
        // FindOverlay gives out shared pointers, so an overlay can outlive the list. It then has
        // no bitmaps, an empty name and IsValid false.
        overlay->shadow.reset();
        overlay->main.reset();
    }
    overlays.clear();
}

CursorOverlayController::OnDrawTask::~OnDrawTask() {
    if (controller) controller->drawTask = nullptr;
}

bool CursorOverlayController::OnDrawTask::Animate() {
    // A controller that is gone ends the task (the list deletes it).
    if (!controller) return false;
    // Inactive only skips the work; the task stays listed, so setting active is enough to start it
    // again.
    if (controller->active) controller->UpdateCursor();
    return true;
}

void CursorOverlayController::AddOverlay(TLuaTable* table) {
    if (!table) {
        ReportError("CursorOverlay has no main table!", "cursoroverlay", 23, true);
        return;
    }
    auto overlay = std::make_shared<CursorOverlay>(*table);
    // The quit is on its way; a cursor without a picture is not kept.
    if (!overlay->IsValid()) return;
    InsertOverlay(std::move(overlay));
}

void CursorOverlayController::InsertOverlay(std::shared_ptr<CursorOverlay> overlay) {
    if (!overlay) return;
    const str name = overlay->GetName();
    for (const auto& o : overlays)
        if (o->GetName() == name) return;
    overlays.push_back(std::move(overlay));
    // push_back on a std::list leaves end() and other iterators valid, so the test still means
    // "nothing selected" after the insertion.
    if (current == overlays.end()) current = std::prev(overlays.end());
}

void CursorOverlayController::RemoveOverlay(const str& name) {
    for (auto it = overlays.begin(); it != overlays.end(); ++it) {
        if ((*it)->GetName() != name) continue;
        // Compared before erase, which invalidates it. Removing a current last entry leaves end():
        // no cursor is drawn until SetCurrent succeeds or another overlay is inserted.
        const bool wasCurrent = it == current;
        auto next = overlays.erase(it);
        if (wasCurrent) current = next;
        return;
    }
}

bool CursorOverlayController::SetCurrent(str name) {
    for (auto it = overlays.begin(); it != overlays.end(); ++it)
        if ((*it)->GetName() == name) {
            current = it;
            return true;
        }
    // A failed lookup leaves the earlier cursor selected.
    repeatedLines.Say(
        "names that name nothing", str::Format("Cannot find cursor '%s'", RepeatedLines::Shown(name).CStr()),
        std::string(), [](const str& line) { ReportError(line, "cursoroverlaycontroller", 146, false); });
    return false;
}

bool CursorOverlayController::IsCurrent(str name) {
    return current != overlays.end() && (*current)->GetName() == name;
}

std::shared_ptr<CursorOverlay> CursorOverlayController::FindOverlay(const str& name) const {
    for (const auto& overlay : overlays)
        if (overlay->GetName() == name) return overlay;
    return nullptr;
}

CursorOverlay* CursorOverlayController::GetCurrent() const {
    return current == overlays.end() ? nullptr : current->get();
}

void CursorOverlayController::UpdateCursor() {
    CursorOverlay* overlay = GetCurrent();
    if (!overlay) return;
    if (Settings* settings = Settings::Instance()) {
        // Row 2 of the matrix is the translation: a mouse at (300, 200) gives m[2][0] = 300 and
        // m[2][1] = 200. Without settings the last position stays.
        cursorSpec.matrix.m[2][0] = float(settings->mouseX);
        cursorSpec.matrix.m[2][1] = float(settings->mouseY);
    }
    overlay->Update();
}

void CursorOverlayController::Draw() {
    if (!active) return;
    if (CursorOverlay* overlay = GetCurrent()) overlay->Draw(cursorSpec);
}

}  // namespace zvlib
