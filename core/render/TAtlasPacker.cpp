/*
 * Packs image rectangles into a page by cutting the page into a binary tree of boxes. FitPage
 * starts from the size InitialPageSize estimates, lets PackImages place the records and enlarges
 * the page until they fit or its height reaches the limit. PackImages hands the records to Insert,
 * largest first, and Insert writes the box it found into the record. The tree lives for one
 * PackImages call; the records stay owned by the caller's list, reordered with the placed ones in
 * front.
 */
#include "core/render/TAtlasPacker.h"

#include <algorithm>
#include <cmath>

namespace VO50 {

namespace {

// The twelfth root of 2: twelve growth steps double a side.
constexpr double kGrowth = 1.0594630943592953;

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Starts at 2, so 0 and 1 also give 2. The bound keeps the shift from overflowing an int.
int NextPowerOfTwo(int v) {
    int p = 2;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}

void CollectPlaced(TAtlasNode* node, std::vector<TImageInfo*>* out) {
    if (!node) return;
    // Insert puts images on uncut boxes and does not cut a box that has one, so a node has an
    // image or children, not both.
    if (node->image) out->push_back(node->image);
    CollectPlaced(node->child[0].get(), out);
    CollectPlaced(node->child[1].get(), out);
}

// Splits a node into two children, the first D wide (vertical) or high.
bool Split(TAtlasNode* node, bool vertical, uint32_t d) {
    const uint32_t nw = uint32_t(node->right - node->left);
    const uint32_t nh = uint32_t(node->bottom - node->top);
    auto a = std::make_unique<TAtlasNode>();
    auto b = std::make_unique<TAtlasNode>();
    // The second child starts one past the cut, which leaves a gap of one pixel: a box 100 wide
    // cut at 70 gives children 70 and 29 wide.
    if (vertical) {
        if (d > nw) return false;
        *a = TAtlasNode{node->left, node->top, node->left + int32_t(d), node->bottom, {}, nullptr};
        *b = TAtlasNode{node->left + int32_t(d) + 1, node->top, node->right, node->bottom, {}, nullptr};
    } else {
        if (d > nh) return false;
        *a = TAtlasNode{node->left, node->top, node->right, node->top + int32_t(d), {}, nullptr};
        *b = TAtlasNode{node->left, node->top + int32_t(d) + 1, node->right, node->bottom, {}, nullptr};
    }
    node->child[0] = std::move(a);
    node->child[1] = std::move(b);
    return true;
}

}  // namespace

bool TAtlasPacker::IsOversize(const TImageInfo& r) {
    return r.Width() > kMaxPageSide || r.Height() > kMaxPageSide;
}

void TAtlasPacker::InitialPageSize(const Records& records, int* width, int* height) {
    uint64_t area = 0;
    int32_t longest = 0;
    for (const auto& r : records) {
        area += uint64_t(uint32_t(r->Width())) * uint32_t(r->Height());
        longest = std::max({longest, r->Width(), r->Height()});
    }
    // The width is about the square root of the total area, but not less than the longest side.
    // For 100 x 100 and 50 x 60 the area is 13000: side 114, width raised to 128, height 13000 /
    // 128 = 101, before the limits apply.
    const int64_t side = int64_t(std::sqrt(double(area)) + 0.5);
    int64_t w = longest < side ? side : longest;
    int64_t h = w > 0 ? int64_t(area / uint64_t(w)) : 0;
    if (!IsPowerOfTwo(int(std::min<int64_t>(w, 1 << 30)))) {
        w = NextPowerOfTwo(int(std::min<int64_t>(w, 1 << 30)));
        h = int64_t(area / uint64_t(w));
    }
    if (w > kMaxPageSide) {
        w = kMaxPageSide;
        h = kMaxPageSide;
    }
    h = std::min<int64_t>(h, kMaxPageSide);
    if (w < kMinPageSide) w = kMinPageSide;
    if (h < kMinPageSide) h = kMinPageSide;
    *width = int(w);
    *height = int(h);
}

TAtlasNode* TAtlasPacker::Insert(TAtlasNode* node, TImageInfo* r) {
    const uint32_t w = uint32_t(r->Width());
    const uint32_t h = uint32_t(r->Height());
    for (;;) {
        const uint32_t nw = uint32_t(node->right - node->left);
        const uint32_t nh = uint32_t(node->bottom - node->top);
        // A quick refusal. A record that may turn is tested by its longer side alone; if the
        // shorter one does not fit, Split fails further down.
        if (r->noRotate) {
            if (w > nw || h > nh) return nullptr;
        } else {
            const uint32_t l = std::max(w, h);
            if (l > nw && l > nh) return nullptr;
        }
        if (node->child[0]) {
            if (TAtlasNode* n = Insert(node->child[0].get(), r)) return n;
            return Insert(node->child[1].get(), r);
        }
        if (node->image) return nullptr;
        if (w == nw && h == nh) {
            node->image = r;
            r->left = node->left;
            r->top = node->top;
            r->right = node->right;
            r->bottom = node->bottom;
            return node;
        }
        bool vertical;
        uint32_t d;
        if (r->noRotate) {
            // Cuts in the direction with more room to spare: 30 x 20 in a 100 x 50 box leaves 70
            // and 30, so the cut is vertical at 30.
            vertical = nw - w > nh - h;
            d = vertical ? w : h;
        } else {
            // An exact fit after a quarter turn. The record takes the box's sides, so its width
            // and height change places, and rotated notes it.
            if (w == nh && h == nw) {
                node->image = r;
                r->left = node->left;
                r->top = node->top;
                r->right = node->right;
                r->bottom = node->bottom;
                r->rotated = true;
                return node;
            }
            const uint32_t s = std::min(w, h);
            const uint32_t l = std::max(w, h);
            // A side equal to the longer length l means the other is cut to s, for an exact fit on
            // the next pass. Otherwise a side that l fills by more than about 60 percent is cut to
            // l: of 100, lengths 61 to 99 qualify. Failing that, the box's larger side is cut.
            if (l == nw) {
                vertical = false;
                d = s;
            } else if (l == nh) {
                vertical = true;
                d = s;
            } else if (nw > l && (uint64_t(nw) * 6) / 10 < l) {
                vertical = true;
                d = l;
            } else if (nh > l && (uint64_t(nh) * 6) / 10 < l) {
                vertical = false;
                d = l;
            } else {
                vertical = nw >= nh;
                d = l;
            }
        }
        if (!Split(node, vertical, d)) return nullptr;
        // The first child has the cut length on one side, so going on there ends in an exact fit
        // or a refusal.
        node = node->child[0].get();
    }
}

int TAtlasPacker::PackImages(const TRect& page, Records& records) {
    TAtlasNode root{page.left, page.top, page.right, page.bottom, {}, nullptr};

    std::vector<TImageInfo*> order;
    order.reserve(records.size());
    for (auto& r : records) order.push_back(r.get());
    // Longer side first, then the shorter; a record that may not turn counts by height, then
    // width. The sort is ascending and the loop below walks it backwards, so the largest goes in
    // first.
    auto keys = [](const TImageInfo* r) {
        const int32_t w = r->Width(), h = r->Height();
        if (r->noRotate) return std::make_pair(h, w);
        return std::make_pair(std::max(w, h), std::min(w, h));
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const TImageInfo* a, const TImageInfo* b) { return keys(a) < keys(b); });

    std::vector<TImageInfo*> unplaced;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (!Insert(&root, *it)) unplaced.push_back(*it);

    std::vector<TImageInfo*> placed;
    CollectPlaced(&root, &placed);

    // Rearrange the owning list to the new order.
    std::vector<TImageInfo*> arranged = placed;
    arranged.insert(arranged.end(), unplaced.begin(), unplaced.end());
    // The pointers in arranged are the ones this list owns. All are let go before the resets, or a
    // reset would delete a record that still has to go to another place.
    for (auto& r : records) r.release();
    for (size_t i = 0; i < arranged.size(); ++i) records[i].reset(arranged[i]);
    return int(placed.size());
}

int TAtlasPacker::FitPage(Records& records, int* width, int* height, const StopFn& stop) {
    int w, h;
    InitialPageSize(records, &w, &h);
    if (stop && stop()) return -1;
    const int count = int(records.size());
    int placed;
    for (;;) {
        placed = PackImages(TRect(0, 0, w, h), records);
        // At full height the loop ends even with records left over; those stand behind the first
        // placed ones in the list.
        if (placed == count || h >= kMaxPageSide) break;
        // Grows the shorter side, or the width when both are equal: 128 x 64 becomes 128 x 68.
        if (w > h)
            h = std::min(int(h * kGrowth + 0.5), kMaxPageSide);
        else
            w = std::min(int(w * kGrowth + 0.5), kMaxPageSide);
        // Takes back the turns before the next try: a 30 x 50 box becomes 50 x 30 again, so
        // sorting starts from the original sides. Insert sets rotated but does not clear it.
        for (auto& r : records) {
            if (!r->rotated) continue;
            std::swap(r->left, r->top);
            std::swap(r->right, r->bottom);
            r->rotated = false;
        }
        if (stop && stop()) return -1;
    }
    if (placed == 0 && count > 0 && (w < kMaxPageSide || h < kMaxPageSide)) {
        // The growth ended on the height while the width stayed short: a
        // full page always takes the first record, so the build goes on.
        for (auto& r : records) {
            if (!r->rotated) continue;
            std::swap(r->left, r->top);
            std::swap(r->right, r->bottom);
            r->rotated = false;
        }
        w = h = kMaxPageSide;
        placed = PackImages(TRect(0, 0, w, h), records);
    }
    *width = w;
    *height = h;
    return placed;
}

}  // namespace VO50
