/*
 * Turns the jump targets of a key frame list into indices and adds up its running time.
 * ResolveKeyFrames is called once the list is filled and ends by computing the duration;
 * SetFrameTime computes it again. Edits made through GetKeyFrames do not update the duration until
 * RecomputeDuration runs.
 */
#include "core/render/TKeyFramedAnimation.h"

#include "core/foundation/Log.h"

namespace VO50 {

namespace {

// Calls fn with each key frame and its index until fn returns false. Every walk has its own
// iterators, so FindKeyFrame can run inside the walk of ResolveKeyFrames.
template <class Fn>
void ForEachKeyFrame(TZvVectorList<T2dKeyFrame>& list, Fn fn) {
    IteratorHolder<T2dKeyFrame> it, end;
    list.Begin(it.Out());
    list.End(end.Out());
    if (!it || !end) return;
    for (int i = 0; !it->Equals(*end); it->Next(), ++i)
        if (!fn(*it->Get(), i)) return;
}

bool StartsWithDigit(const str& text) {
    const char c = text.CStr()[0];
    return c >= '0' && c <= '9';
}

}  // namespace

TKeyFramedAnimation::TKeyFramedAnimation(const str& name, int frameTime)
    : T2dAnimation(name), mFrameTime(frameTime) {}

TKeyFramedAnimation::~TKeyFramedAnimation() = default;

TTypeId TKeyFramedAnimation::TypeId() {
    return reinterpret_cast<TTypeId>(&TKeyFramedAnimation::TypeId);
}

bool TKeyFramedAnimation::IsClass(TTypeId id) const {
    return id == TypeId() || T2dAnimation::IsClass(id);
}

// With duplicate names the first key frame wins; -1 means none was found.
int TKeyFramedAnimation::FindKeyFrame(const str& name) {
    int found = -1;
    ForEachKeyFrame(mKeyFrames, [&](const T2dKeyFrame& k, int i) {
        if (!k.name.Equals(name)) return true;
        found = i;
        return false;
    });
    return found;
}

void TKeyFramedAnimation::SetFrameTime(int milliseconds) {
    mFrameTime = milliseconds;
    RecomputeDuration();
}

void TKeyFramedAnimation::ResolveKeyFrames() {
    ForEachKeyFrame(mKeyFrames, [&](T2dKeyFrame& k, int) {
        if (k.action != T2dKeyFrame::kJumpTo || StartsWithDigit(k.argument)) return true;
        int index = FindKeyFrame(k.argument);
        if (index == -1) {
            WriteLog(str::Format("Frame name not found: %s", k.argument.CStr()));
            index = 0;
        }
        // A jump to "intro" at index 3 becomes "3;intro". The leading digit makes a second run
        // skip it.
        k.argument = str::Format("%d;%s", index, k.argument.CStr());
        return true;
    });
    RecomputeDuration();
}

void TKeyFramedAnimation::RecomputeDuration() {
    float duration = 0.0f;
    ForEachKeyFrame(mKeyFrames, [&](const T2dKeyFrame& k, int) {
        // Other actions, such as jumps, take no time here; milliseconds become seconds.
        if (k.action == T2dKeyFrame::kFrame || k.action == T2dKeyFrame::kNone)
            duration += float(GetKeyFrameDuration(k, kTimeDefault)) / 1000.0f;
        return true;
    });
    mDuration = duration;
}

}  // namespace VO50
