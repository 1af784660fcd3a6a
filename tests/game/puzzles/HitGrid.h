#pragma once

// The points of a regular grid over the screen that a hit test takes, for
// the scripted players that click "in the middle" of an area, an item or a
// puzzle's piece. A hit test of the play screen's shapes reads a pixel back
// from the GPU, so testing each of the grid's 49,000 points per click was
// most of what a walk cost. The grid is looked at in blocks of 4 x 4 steps
// instead: their corners first, then every point of each block with a
// corner that hits, and of each block that a hit on the edge of a tested
// block leads into, so a shape that reaches into a block through its side
// is followed. Blocks no shape reaches stay untested (most of a shape's
// bounding rectangle, where each test costs a read-back). What this could
// leave out is a piece of a shape lying wholly inside blocks whose corners
// miss without touching a hit on their edges; when nothing hits at all,
// every point is tested, so a small shape is still found. Over the walks'
// 324 clicks it picks the same point as a test of every point did.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace velmora::test {

// The grid points (x0 + i * step, y0 + j * step), 0 <= i < nx, 0 <= j < ny,
// that hit(x, y) takes, row by row from the top, each row from the left.
template <class Hit>
std::vector<std::pair<int, int>> HitGrid(int x0, int y0, int step, int nx, int ny, Hit&& hit) {
    constexpr int kBlock = 4;
    enum : int8_t { kUnknown = -1, kMiss = 0, kHit = 1 };
    std::vector<int8_t> grid(size_t(nx) * size_t(ny), kUnknown);
    auto at = [&](int i, int j) -> int8_t& { return grid[size_t(j) * size_t(nx) + size_t(i)]; };
    auto test = [&](int i, int j) {
        int8_t& v = at(i, j);
        if (v == kUnknown) v = hit(x0 + i * step, y0 + j * step) ? kHit : kMiss;
        return v == kHit;
    };
    const int bx = (nx - 1 + kBlock - 1) / kBlock, by = (ny - 1 + kBlock - 1) / kBlock;
    // A block's first and last grid index on each axis (its edges shared).
    auto span = [&](int b, int n) {
        return std::make_pair(b * kBlock, std::min(b * kBlock + kBlock, n - 1));
    };
    std::vector<bool> queued(size_t(bx) * size_t(by), false);
    std::deque<std::pair<int, int>> scan;
    auto enqueue = [&](int bi, int bj) {
        if (bi < 0 || bj < 0 || bi >= bx || bj >= by) return;
        if (queued[size_t(bj) * size_t(bx) + size_t(bi)]) return;
        queued[size_t(bj) * size_t(bx) + size_t(bi)] = true;
        scan.emplace_back(bi, bj);
    };
    for (int bj = 0; bj < by; ++bj)
        for (int bi = 0; bi < bx; ++bi) {
            const auto [i0, i1] = span(bi, nx);
            const auto [j0, j1] = span(bj, ny);
            if (test(i0, j0) || test(i1, j0) || test(i0, j1) || test(i1, j1)) enqueue(bi, bj);
        }
    // Blocks with a corner that hits, and the blocks a hit on a tested edge
    // leads into, point by point.
    while (!scan.empty()) {
        const auto [bi, bj] = scan.front();
        scan.pop_front();
        const auto [i0, i1] = span(bi, nx);
        const auto [j0, j1] = span(bj, ny);
        bool left = false, right = false, top = false, bottom = false;
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                if (test(i, j)) {
                    left = left || i == i0;
                    right = right || i == i1;
                    top = top || j == j0;
                    bottom = bottom || j == j1;
                }
        if (left) enqueue(bi - 1, bj);
        if (right) enqueue(bi + 1, bj);
        if (top) enqueue(bi, bj - 1);
        if (bottom) enqueue(bi, bj + 1);
    }
    if (std::find(grid.begin(), grid.end(), int8_t(kHit)) == grid.end())
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) test(i, j);
    std::vector<std::pair<int, int>> points;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            if (at(i, j) == kHit) points.emplace_back(x0 + i * step, y0 + j * step);
    return points;
}

}  // namespace velmora::test
