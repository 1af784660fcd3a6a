#pragma once

#include <vector>

#include "core/foundation/str.h"
#include "lib/frame/TM_Instruction.h"

namespace zvlib {

using VO50::str;

// Moves a target along a polyline read from a path file, at constant speed
// along the line's length (easing bends the time of the whole path), and
// optionally turns it to face its way. Always absolute; z is held at 1.0.
//
// Path file: comma-separated tokens, the point count first (a hint only),
// then x and y of each point. A path with fewer than two points, or of no
// length, ends at its first update without moving the target; segments of
// no length are passed over.
class TM_MovePath : public TM_Instruction {
public:
    // A start position of (1e8, 1e8) keeps the file's coordinates; any other
    // moves the whole path so that its first point lies on it.
    TM_MovePath(uint32_t duration, const str& pathFile, const TVec2& startPosition, bool faceDirection,
                uint32_t delay = 0, int easing = 3);
    // The same over points given directly.
    TM_MovePath(uint32_t duration, const std::vector<TVec2>& path, const TVec2& startPosition,
                bool faceDirection, uint32_t delay = 0, int easing = 3);

    void Start(TM_Transform* target) override;
    void Prepare() override;
    bool Update(uint32_t elapsed) override;

    // Reads the file and builds the path; errors are reported and leave
    // the path empty.
    void LoadPath(const str& fileName, const TVec2& startPosition);
    void BuildPath(const std::vector<TVec2>& path, const TVec2& startPosition);

    // Heading of d from the +x axis towards +y, in radians.
    static float Angle(const TVec3& d);

    std::vector<TVec3> points;
    std::vector<double> breaks;
    uint32_t segment = 0;
    TVec3 segmentStart;
    TVec3 segmentDelta;
    bool faceDirection;
    TVec3 firstPoint;

private:
    bool CanMove() const { return points.size() >= 2 && mLength > 0.0; }
    // Where the segment's local fraction stands at eased progress p; a
    // segment of no length counts as passed.
    float Local(float p) const;
    void Finish();

    double mLength = 0.0;
};

}  // namespace zvlib
