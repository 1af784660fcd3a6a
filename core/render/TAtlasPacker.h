#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/TRect.h"
#include "core/render/TImageInfo.h"

namespace VO50 {

// A node of the binary-tree packer: a free or used rectangle of the page.
// Children are both present or both absent.
struct TAtlasNode {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::unique_ptr<TAtlasNode> child[2];
    TImageInfo* image = nullptr;
};

// Packs image records into atlas pages: sizing a page from the total area,
// placing the largest first in a binary tree with 90-degree turns, and
// growing the page by the twelfth root of 2 on its shorter side until all
// fit or it is 2048 high. Pure computation on the records; any thread.
class TAtlasPacker {
public:
    using Records = std::vector<std::unique_ptr<TImageInfo>>;
    using StopFn = std::function<bool()>;

    static constexpr int kMaxPageSide = 2048;
    static constexpr int kMinPageSide = 32;

    // True for an image that no page can hold.
    static bool IsOversize(const TImageInfo& record);

    // The first page size for the records.
    static void InitialPageSize(const Records& records, int* width, int* height);

    // Places as many records as fit in the page rectangle. The records are
    // reordered: the placed ones first (in tree order), then the others in
    // the order tried. Returns the number placed.
    static int PackImages(const TRect& page, Records& records);

    // Places one record in the tree; the node that took it, or null.
    static TAtlasNode* Insert(TAtlasNode* node, TImageInfo* record);

    // Sizes and grows a page until all records fit or the page is at its
    // limit; the placed records lead the list. When nothing fits in the grown
    // page a full 2048 x 2048 page is tried. Returns the number placed, or -1
    // when stop() asked to give up.
    static int FitPage(Records& records, int* width, int* height, const StopFn& stop);
};

}  // namespace VO50
