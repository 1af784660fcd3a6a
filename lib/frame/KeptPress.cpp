#include "lib/frame/KeptPress.h"

#include <algorithm>
#include <vector>

#include "core/foundation/Log.h"
#include "core/foundation/str.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/TM_Instruction.h"

namespace zvlib {

namespace {

// Every owner's kept presses (main thread only). Never destroyed: an owner
// may go at the process's exit after the statics.
std::vector<KeptPress*>& Owners() {
    static auto* owners = new std::vector<KeptPress*>();
    return *owners;
}

std::string At(const VO50::TPoint& at) {
    return VO50::str::Format("(%d, %d)", int(at.x), int(at.y)).CStr();
}

std::string Presses(size_t n) {
    return VO50::str::Format("%d kept %s", int(n), n == 1 ? "press" : "presses").CStr();
}

}  // namespace

KeptPress::KeptPress(std::string owner) : mOwner(std::move(owner)) {
    Owners().push_back(this);
}

KeptPress::~KeptPress() {
    std::vector<KeptPress*>& owners = Owners();
    owners.erase(std::remove(owners.begin(), owners.end(), this), owners.end());
}

void KeptPress::Say(const std::string& line) const {
    VO50::WriteLog(VO50::str((mOwner + ": " + line).c_str()));
}

bool KeptPress::KeepAt(size_t index, const VO50::TPoint& at, const Target& target, std::string what,
                       bool released) {
    if (!target) return false;
    if (mPresses.size() >= kMostPresses) {
        // A hand that goes on pressing makes a run of them: one line.
        if (!mDroppingRun)
            Say("presses made while " + Presses(mPresses.size()) +
                " wait for their targets are dropped until one of those goes, from the one at " + At(at) +
                " on " + what);
        mDroppingRun = true;
        return false;
    }
    index = std::min(index, mPresses.size());
    // A new first press waits from now.
    if (index == 0) Restart();
    mPresses.insert(mPresses.begin() + std::ptrdiff_t(index), Press{at, target, std::move(what), released});
    return true;
}

size_t KeptPress::HandOn(const Check& check, const Give& give) {
    size_t given = 0;
    while (!mPresses.empty() && !mHandingOn) {
        std::string why;
        const Now now = check(mPresses.front(), why);
        if (now == Now::kBusy) break;
        Press press = std::move(mPresses.front());
        mPresses.pop_front();
        if (now == Now::kFree) {
            mHandingOn = true;
            const bool taken = give(press);
            mHandingOn = false;
            if (!taken) {
                // Busy still: it waits first, its wait going on.
                mPresses.push_front(std::move(press));
                break;
            }
            ++given;
        } else {
            Say("a press at " + At(press.at) + " kept for " + press.what + " is dropped: " + why);
        }
        // The next waits from now, and a press made past the bound again
        // starts a new run.
        mDroppingRun = false;
        Restart();
    }
    return given;
}

bool KeptPress::Age(uint32_t dtMs) {
    if (mPresses.empty()) return false;
    ++mWaitUpdates;
    mWaitMs += dtMs;
    if (mWaitUpdates <= kMostWaitUpdates || mWaitMs <= kMostWaitMs) return true;
    // The backstop: the answer before the first press never came to rest.
    const Press& first = mPresses.front();
    std::string line =
        VO50::str::Format(
            "a press at %s kept for %s is dropped after %d updates and %.1f s: "
            "the answer before it has not ended",
            At(first.at).c_str(), first.what.c_str(), int(mWaitUpdates), double(mWaitMs) / 1000.0)
            .CStr();
    if (mPresses.size() > 1) line += ", and " + Presses(mPresses.size() - 1) + " behind it with it";
    Say(line);
    Drop();
    return false;
}

void KeptPress::DropAll(const std::string& why) {
    if (mPresses.empty()) return;
    const Press& first = mPresses.front();
    Say(Presses(mPresses.size()) + " dropped, the first at " + At(first.at) + " on " + first.what + ": " +
        why);
    Drop();
}

void KeptPress::Drop() {
    mPresses.clear();
    mDroppingRun = false;
    Restart();
}

bool KeptPress::AnyKept() {
    const std::vector<KeptPress*>& owners = Owners();
    return std::any_of(owners.begin(), owners.end(), [](const KeptPress* k) { return k->IsKept(); });
}

void KeptPress::DropEverywhere(const std::string& why) {
    for (KeptPress* owner : std::vector<KeptPress*>(Owners())) owner->DropAll(why);
}

uint32_t FrameOnScreen(bool inUpdate) {
    const DeltaTime* clock = DeltaTime::Instance();
    if (!clock) return 0;
    if (inUpdate && !clock->firstFrame && clock->delta > 0) return clock->lastTime - uint32_t(clock->delta);
    return clock->lastTime;
}

namespace {
// The press being answered now (main thread only).
const PressAnswer* gAnswer = nullptr;
}  // namespace

PressAnswer::PressAnswer(uint32_t frameOnScreen) : mOuter(gAnswer), mFrameOnScreen(frameOnScreen) {
    gAnswer = this;
}

PressAnswer::~PressAnswer() {
    gAnswer = mOuter;
}

bool PressAnswer::Active() {
    return gAnswer != nullptr;
}

TM_Step* FromTheFrameShown(TM_Step* step) {
    if (!step) return step;
    if (gAnswer && gAnswer->mFrameOnScreen != 0) {
        step->BeginAt(gAnswer->mFrameOnScreen);
        return step;
    }
    // The tweens' clock is the heartbeat's: between two frames its last time
    // is the frame shown.
    const DeltaTime* clock = DeltaTime::Instance();
    if (clock && clock->lastTime != 0) step->BeginAt(clock->lastTime);
    return step;
}

}  // namespace zvlib
