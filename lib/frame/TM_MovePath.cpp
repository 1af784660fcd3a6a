/*
 * Moves a target along a line of points at a pace set by the easing curve over the whole path, not
 * over each segment. The points come from a comma-separated file or a vector, and BuildPath stores
 * for each the share of the path's length at which it lies. Update finds the segment that holds
 * the current progress and interpolates within it. The segment index only moves forward, until
 * Prepare sets it back.
 */
#include "lib/frame/TM_MovePath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/foundation/TFile.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Transform.h"

namespace zvlib {

namespace {

// Path files are short lists of points; anything bigger is not one.
constexpr int64_t kMaxPathFileBytes = 4 * 1024 * 1024;

bool IsKeepMark(const TVec2& v) {
    return v == TVec2(kCurrentValue, kCurrentValue);
}

}  // namespace

TM_MovePath::TM_MovePath(uint32_t duration, const str& pathFile, const TVec2& startPosition, bool face,
                         uint32_t delay, int easing)
    : TM_Instruction(duration, delay, easing, true), faceDirection(face) {
    LoadPath(pathFile, startPosition);
}

TM_MovePath::TM_MovePath(uint32_t duration, const std::vector<TVec2>& path, const TVec2& startPosition,
                         bool face, uint32_t delay, int easing)
    : TM_Instruction(duration, delay, easing, true), faceDirection(face) {
    BuildPath(path, startPosition);
}

void TM_MovePath::LoadPath(const str& fileName, const TVec2& startPosition) {
    VO50::TFile file;
    if (!file.Open(fileName, VO50::kFileRead)) {
        ReportError(fileName, "tminstruction", 216, false);
        return;
    }
    const int64_t size = file.GetSize();
    std::unique_ptr<char[]> buffer;
    size_t read = 0;
    if (size > 0 && size <= kMaxPathFileBytes) {
        buffer.reset(new char[size_t(size) + 1]);
        read = file.Read(buffer.get(), size_t(size));
        // The buffer has one byte more than the file for this zero, which strchr and strlen below
        // need to stop at.
        buffer[read] = 0;
    }
    if (read == 0) {
        ReportError("Unable to read file", "tminstruction", 226, false);
        return;
    }
    // Tokens between commas: the count first, then x and y by turns.
    std::vector<str> tokens;
    const char* text = buffer.get();
    for (const char* p = text;;) {
        const char* comma = std::strchr(p, ',');
        const size_t n = comma ? size_t(comma - p) : std::strlen(p);
        tokens.push_back(str::FromBytes(p, int(n)));
        if (!comma) break;
        p = comma + 1;
    }
    std::vector<TVec2> path;
    // The count only reserves; it never sizes more than the tokens hold.
    const int count = tokens.empty() ? 0 : tokens[0].ToInt();
    if (count > 0) path.reserve(std::min(size_t(count), tokens.size() / 2));
    // Stops when no full pair is left, so an odd last token is dropped. "2,10,20,30,40" gives
    // (10,20) and (30,40); a comma at the end adds just one empty token, which is ignored.
    for (size_t i = 1; i + 1 < tokens.size(); i += 2)
        path.emplace_back(tokens[i].ToFloat(), tokens[i + 1].ToFloat());
    BuildPath(path, startPosition);
}

void TM_MovePath::BuildPath(const std::vector<TVec2>& p, const TVec2& s) {
    points.clear();
    breaks.clear();
    mLength = 0.0;
    if (p.empty()) return;
    points.emplace_back(p[0].x, p[0].y, 0.0f);
    breaks.push_back(0.0);
    std::vector<float> lengths;
    for (size_t i = 1; i < p.size(); ++i) {
        const float length = (p[i] - p[i - 1]).Length();
        points.emplace_back(p[i].x, p[i].y, 0.0f);
        lengths.push_back(length);
        mLength += length;
    }
    // Moves the whole path so that it begins at s, which leaves the lengths measured above valid.
    // The mark here keeps the path's own coordinates; it does not stand for the target's position.
    if (!IsKeepMark(s) && !(p[0] == s)) {
        const float dx = s.x - p[0].x, dy = s.y - p[0].y;
        for (TVec3& point : points) {
            point.x += dx;
            point.y += dy;
        }
    }
    double acc = 0.0;
    for (float length : lengths) {
        // No length at all: every share stays 0 and the move ends at once.
        if (mLength > 0.0) acc += length / mLength;
        // breaks[i] is the share of the length covered on reaching points[i]. Points (0,0),
        // (30,0), (30,10) have lengths 30 and 10, giving breaks 0, 0.75 and 1.
        breaks.push_back(double(float(acc)));
    }
    firstPoint = points[0];
}

void TM_MovePath::Start(TM_Transform* t) {
    target = t;
    Prepare();
}

void TM_MovePath::Prepare() {
    segment = 0;
    segmentStart = firstPoint;
    segmentDelta = points.size() >= 2 ? points[1] - firstPoint : TVec3();
    progress = 0.0f;
}

float TM_MovePath::Angle(const TVec3& d) {
    // Equal to atan2(y, x) up to a full turn, in radians: 0 along +x and a quarter turn along +y.
    return float(1.5707963705062866 - std::atan2(double(d.x), double(d.y)));
}

float TM_MovePath::Local(float p) const {
    const double span = breaks[segment + 1] - breaks[segment];
    // Two equal points in a row make a segment of no length; 1.0 marks it as done, so Update steps
    // over it instead of dividing by zero.
    if (!(span > 0.0)) return 1.0f;
    return float((p - breaks[segment]) / span);
}

void TM_MovePath::Finish() {
    target->SetPosition(points.back());
    // Path points carry z 0, which SetPosition has just written, so z is put back to 1.0
    // afterwards.
    target->SetZ(1.0f);
}

bool TM_MovePath::Update(uint32_t elapsed) {
    if (!target || !CanMove()) return false;
    // Before any progress the target is turned straight to the first segment's direction; later
    // updates only ease towards the direction of travel.
    if (faceDirection && progress == 0.0f) target->SetRotationZ(Angle(points[segment + 1] - segmentStart));
    if (elapsed >= endTime) {
        Finish();
        return false;
    }
    const float p = UpdateProgress(elapsed);
    float local = Local(p);
    // A loop, because one long frame can pass several points. With breaks 0, 0.75 and 1, progress
    // 0.9 leaves the first segment and lands at 0.15 / 0.25 = 0.6 of the second.
    while (local >= 1.0f) {
        if (segment + 2 >= points.size()) {
            Finish();
            return false;
        }
        ++segment;
        segmentStart = points[segment];
        segmentDelta = points[segment + 1] - segmentStart;
        local = Local(p);
    }
    const TVec3 position(segmentStart.x + segmentDelta.x * local, segmentStart.y + segmentDelta.y * local,
                         segmentStart.z + segmentDelta.z * local);
    if (faceDirection) {
        const float r = target->GetRotationZ();
        // Turns a tenth of the remaining difference at each update: from 0 towards 1 it goes to
        // 0.1, then 0.19. This must come before SetPosition, since the direction is taken from the
        // old position to the new one.
        target->SetRotationZ(r + (Angle(position - target->GetPosition()) - r) / 10.0f);
    }
    target->SetPosition(position);
    target->SetZ(1.0f);
    return true;
}

}  // namespace zvlib
