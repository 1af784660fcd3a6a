// The inventory object's saved record.
#include <algorithm>

#include "core/foundation/Log.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/HudState.h"
#include "lib/widgets/ProgressBar.h"

namespace zvlib {

// Only logs and changes nothing. The larger of the declared count and the found list is measured,
// because SaveState walks the list while the count may be ahead of it.
void GameplayInventory::ReportRecordFit() const {
    const size_t parts = std::max<size_t>(mPartCount, mPartsFound.size());
    if (parts > InventoryRecord::kParts)
        VO50::WriteLog(str::Format("Inventory %s has %d parts: its saved record keeps only the first %d",
                                   mName.CStr(), int(parts), int(InventoryRecord::kParts)));
    if (!FitsRecordCoordinate(mStripPosition.x) || !FitsRecordCoordinate(mStripPosition.y))
        VO50::WriteLog(str::Format("Inventory %s: its position (%g, %g) does not fit a saved record",
                                   mName.CStr(), double(mStripPosition.x), double(mStripPosition.y)));
}

void GameplayInventory::SaveState(std::vector<uint8_t>& blob) const {
    InventoryRecord r;
    r.flags = mFlags;
    // Part i becomes bit i: with parts 0 and 2 found the byte is 1 + 4 = 5. Parts from kParts on
    // are not written.
    for (size_t i = 0; i < mPartsFound.size() && i < InventoryRecord::kParts; ++i)
        if (mPartsFound[i]) r.partsFound |= uint8_t(1u << i);
    r.partsCounted = mPartsCounted;
    r.x = RecordCoordinate(mStripPosition.x);
    r.y = RecordCoordinate(mStripPosition.y);
    r.Write(blob);
}

// A record that cannot be read returns false before any member has changed.
bool GameplayInventory::LoadState(const uint8_t* bytes, size_t size) {
    InventoryRecord r;
    if (!r.Read(bytes, size)) return false;
    mFlags = r.flags;
    if (mFlags & kUsedUp) {
        // Used up: complete and counted, whatever the rest holds.
        mPartsCounted = mPartCount;
        mFlags = kUsedUp;
        mPartsFound.assign(mPartCount, true);
        return true;
    }
    if (mFlags & kInHud) {
        mFlags |= kVisible | kInHud;
        LoadImages();
    } else if (mFlags & kVisible) {
        LoadImages();
    }
    // The list keeps its present length, so bits beyond it are ignored, and parts past kParts come
    // back as not found.
    for (size_t i = 0; i < mPartsFound.size(); ++i)
        mPartsFound[i] = i < InventoryRecord::kParts && (r.partsFound >> i & 1u);
    // The empty test matters: find on an empty list returns end, which would mark an object
    // without parts complete.
    if (!mPartsFound.empty() &&
        std::find(mPartsFound.begin(), mPartsFound.end(), false) == mPartsFound.end()) {
        mFlags |= kComplete;
        if (mProgressBar) mProgressBar->hidden = true;
    }
    mPartsCounted = r.partsCounted;
    UpdateProgressBar();
    mStripPosition = TVec2(float(r.x), float(r.y));
    return true;
}

}  // namespace zvlib
