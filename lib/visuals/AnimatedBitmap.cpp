/*
 * Builds a picture from a description and manages its textures, children and measurements. Both
 * constructors wrap their source in a BitmapDescription and hand it to Construct, which reads the
 * settings, resolves the image, loads it, starts the frames and tracks, and finally creates the
 * children through the same path. SetImage merely decides which names to use; Load turns names
 * into textures, and Unload drops the textures but keeps the names, so Load can follow again. The
 * sprite's draw spec is the shared state: the transform writes it, and the position and rectangle
 * queries read it.
 */
#include "lib/visuals/AnimatedBitmap.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/AssetNames.h"
#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TTexture.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowStyle.h"
#include "lib/audio/BitmapSound.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/Random.h"
#include "lib/frame/TransformManager.h"

namespace zvlib {

using namespace VO50;

namespace {

// Children of children of ...: a description whose list holds itself would
// otherwise recurse until the stack runs out.
constexpr int kMaxNesting = 32;
// Raised while a child list is being read, so it counts the ReadChildren calls now on the stack.
// Lists are read at counts 0 to 31; a bitmap whose list would be the 33rd level is still made, but
// without children.
thread_local int gNesting = 0;

// Holds a reference, not a copy: the table must outlive the adapter, which here lives just for the
// Construct call.
class TableDescription : public BitmapDescription {
public:
    explicit TableDescription(const TLuaTable& t) : mTable(t) {}
    double GetNumber(const char* key, double def) const override { return mTable.GetNumber(key, def); }
    bool GetBool(const char* key, bool def) const override { return mTable.GetBool(key, def); }
    str GetString(const char* key, const str& def) const override { return mTable.GetString(key, def); }
    TColor GetColor(const char* key, const TColor& def) const override { return mTable.GetColor(key, def); }
    TLuaTable* GetTable(const char* key) const override { return mTable.GetTable(key); }

private:
    const TLuaTable& mTable;
};

class StyleDescription : public BitmapDescription {
public:
    explicit StyleDescription(TWindowStyle& s) : mStyle(s) {}
    double GetNumber(const char* key, double def) const override { return mStyle.GetNumber(key, def); }
    bool GetBool(const char* key, bool def) const override { return mStyle.GetBool(key, def); }
    str GetString(const char* key, const str& def) const override { return mStyle.GetString(key, def); }
    TColor GetColor(const char* key, const TColor& def) const override { return mStyle.GetColor(key, def); }
    TLuaTable* GetTable(const char* key) const override { return mStyle.GetTable(key); }

private:
    TWindowStyle& mStyle;
};

// Numbers of a description truncated toward zero; what cannot be an int
// (NaN, out of range) is 0 or the nearest limit.
// The one seed draw from the library's shared generator.
uint32_t LibrarySeed() {
    // Without the shared generator the seed is 0, and bitmaps seeded that way all draw the same
    // random sequence.
    Random* random = Random::Instance();
    return random ? random->GetGenerator().Next() : 0u;
}

// A file of the name (under an image extension), or a texture the asset
// cache holds under it (made by code).
bool PictureExists(const str& name) {
    return !ResolveImageFile(name, true).IsEmpty() || TTexture::Find(name) != nullptr;
}

}  // namespace

std::shared_ptr<AnimatedBitmap> CreateAnimatedBitmap(const TLuaTable& table, bool sayMissing) {
    return std::make_shared<AnimatedBitmap>(table, sayMissing);
}

// mTransform keeps a pointer into the sprite's spec, so mSprite must stay declared ahead of it in
// the class, whatever the order written here.
AnimatedBitmap::AnimatedBitmap(const TLuaTable& table, bool sayMissing)
    : mSprite(TAnimatedSprite::Create(0)), mTransform(&mSprite->spec) {
    // Must precede Construct, whose SetImage call reads it; the generator too has to be seeded by
    // then, since ReadChildren draws from it.
    mSayMissing = sayMissing;
    mRandom.Seed(LibrarySeed());
    Construct(TableDescription(table));
}

AnimatedBitmap::AnimatedBitmap(TWindowStyle& style)
    : mSprite(TAnimatedSprite::Create(0)), mTransform(&mSprite->spec) {
    mRandom.Seed(LibrarySeed());
    Construct(StyleDescription(style));
}

AnimatedBitmap::~AnimatedBitmap() {
    mChildren.clear();
    for (int t = 0; t < kTrackCount; ++t) TrackAt(t).sound.reset();
    // The transform's own destructor ends its tweens; nothing calls back.
    if (TransformManager* manager = TransformManager::Instance()) manager->RemoveTarget(&mTransform);
}

// The order matters: the frame speed and image names must be set before Load, which uses both, and
// the picture is loaded before the frame playback and tracks are set up.
void AnimatedBitmap::Construct(const BitmapDescription& d) {
    mSprite->SetLayer(TruncateToInt32(d.GetNumber("depth", 0.0)));
    mName = d.GetString("name", str());
    mFrameSpeed = TruncateToInt32(d.GetNumber("framespeed", 0.0));
    mFrameTimeLeft = uint32_t(mFrameSpeed);
    mCycleDelay = TruncateToInt32(d.GetNumber("framespeeddelay", 0.0));
    // A missing component keeps the kNoCentre marker, which ApplyOrigin tests later.
    mCentre.y = float(d.GetNumber("ycenter", kNoCentre));
    mCentre.x = float(d.GetNumber("xcenter", kNoCentre));
    mAlignFlags = TruncateToInt32(d.GetNumber("flags", 0.0));
    mCrossfade = d.GetBool("crossfade", false);
    // The sign of the speed gives the direction: -50 starts backwards, 0 and 50 forwards.
    mForward = mFrameSpeed >= 0;
    mFitToPixel = d.GetBool("fittopixel", false);
    mTransform.SetUniformScale(float(d.GetNumber("initialscale", 1.0)));
    mTransform.SetRotationZ(float(d.GetNumber("rotation", 0.0)));
    mTransform.SetAlpha(float(d.GetNumber("initialalpha", 1.0)));
    mTransform.SetY(float(d.GetNumber("y", 0.0)));
    mTransform.SetX(float(d.GetNumber("x", 0.0)));
    mSprite->spec.color = d.GetColor("tint", TColor(1.0f, 1.0f, 1.0f, 1.0f));
    SetImage(d.GetString("image", str()));
    // With "initialload" false the names are kept and the owner has to call Load before there is a
    // texture to show.
    if (d.GetBool("initialload", true)) Load();
    const str mode = d.GetString("animation", str());
    const int frame = TruncateToInt32(d.GetNumber("initialframe", 0.0));
    SetFrameAnimation(mode, frame, mFrameSpeed, mCrossfade, nullptr);

    using Setter = void (AnimatedBitmap::*)(const TLuaTable*, TM_CallBack*);
    // Maps description keys to setters. The key "alpha" sets the flicker track, while "fade" has a
    // track of its own. A key without a table leaves its track at the defaults.
    static const struct {
        const char* key;
        Setter set;
    } kTracks[] = {{"move", &AnimatedBitmap::SetMoveTrack},     {"rotate", &AnimatedBitmap::SetRotateTrack},
                   {"alpha", &AnimatedBitmap::SetFlickerTrack}, {"fade", &AnimatedBitmap::SetFadeTrack},
                   {"path", &AnimatedBitmap::SetPathTrack},     {"scale", &AnimatedBitmap::SetScaleTrack}};
    for (const auto& track : kTracks) {
        std::unique_ptr<TLuaTable> t(d.GetTable(track.key));
        if (t) (this->*track.set)(t.get(), nullptr);
    }

    // Read after Load, whose loop over mChildren therefore finds none yet; each child loads during
    // its own construction, by its own "initialload".
    std::unique_ptr<TLuaTable> children(d.GetTable("children"));
    if (children) ReadChildren(*children);
}

void AnimatedBitmap::ReadChildren(const TLuaTable& table) {
    mChildMinDelay = TruncateToInt32(table.GetNumber("mindelay", 0.0));
    mChildMaxDelay = TruncateToInt32(table.GetNumber("maxdelay", 0.0));
    mChildCountdown = NextInt(mChildMinDelay, mChildMaxDelay);
    const str action = table.GetString("action", str());
    if (action == "showall")
        mChildMode = kShowAll;
    else if (action == "random")
        mChildMode = kChildRandom;
    else if (action == "linear")
        mChildMode = kLinear;
    else if (action == "randomnowait")
        mChildMode = kRandomNoWait;
    else
        mChildMode = kOther;

    std::unique_ptr<TLuaTable> list(table.GetTable("list"));
    if (!list) {
        ReportError("listTable", __FILE__, __LINE__, true);
        return;
    }
    if (gNesting >= kMaxNesting) {
        WriteLog(str::Format("AnimatedBitmap %s: children nested deeper than %d levels are left out",
                             mName.CStr(), kMaxNesting));
        return;
    }
    // Paired with the decrement after the loop. An early return added in between would leave the
    // count raised and cut the nesting allowed to later bitmaps on this thread.
    ++gNesting;
    TLuaObjectWrapper* key = nullptr;
    while (TLuaObjectWrapper* value = list->Next(&key)) {
        // Frees the value on both ways out of the iteration; the key is passed back to Next each
        // time and deleted once after the loop.
        std::unique_ptr<TLuaObjectWrapper> held(value);
        lua_State* L = value->GetState();
        value->Push();
        if (!lua_istable(L, -1)) {
            // The pushed value is taken off again, so skipped entries do not pile up on the Lua
            // stack.
            lua_pop(L, 1);
            WriteLog(str::Format("AnimatedBitmap %s: a child that is not a table is left out", mName.CStr()));
            continue;
        }
        TLuaTable child(L);
        mChildren.push_back(CreateAnimatedBitmap(child));
    }
    delete key;
    --gNesting;
    // Stable, so children of equal depth keep the order they were read in: depths 5, -1, 5 become
    // -1, first 5, second 5.
    std::stable_sort(mChildren.begin(), mChildren.end(),
                     [](const std::shared_ptr<AnimatedBitmap>& a, const std::shared_ptr<AnimatedBitmap>& b) {
                         return a->mSprite->GetLayer() < b->mSprite->GetLayer();
                     });
    mCurrentChild = 0;
}

// Records names and loads nothing. An animation file wins over images; an empty name leaves both
// the animation name and the image list empty, which makes the next Load clear the picture.
void AnimatedBitmap::SetImage(const str& name) {
    mAnimationName = str();
    mMissingPicture = str();
    mImageNames.clear();
    if (name.IsEmpty()) return;
    if (FileExists(name + ".xml") || FileExists(name + ".anm")) {
        mAnimationName = name;
        return;
    }
    str cursor;
    int takenLength = -1;
    // The cursor is both the last match and the place to search on from, so the body must not
    // change it.
    while (FindNextAssetFile(name, cursor, true)) {
        if (cursor.Find(".db") >= 0) continue;
        // The first accepted match fixes the length of the run. For "fire", if "fire01" comes
        // first, "fire02" joins it and "fireplace" (9 characters against 6) is left out.
        if (takenLength >= 0 && cursor.Length() != takenLength) continue;
        takenLength = cursor.Length();
        mImageNames.push_back(cursor);
    }
    if (mImageNames.empty() && !PictureExists(name)) {
        // Nothing to load or draw: said once here, not at every load.
        mMissingPicture = name;
        if (mSayMissing && !IsAssetReported(name)) WriteLog(str::Format("Image %s not found", name.CStr()));
    }
    // A missing name is listed as well, so that Load can pick the picture up once it exists.
    if (mImageNames.empty()) mImageNames.push_back(name);
}

void AnimatedBitmap::Load() {
    if (mAnimationName.IsNotEmpty()) {
        std::shared_ptr<TAnimatedTexture> texture = TAnimatedTexture::Get(mAnimationName, true);
        mSprite->SetTexture(texture);
        mTransform.height = texture ? texture->GetHeight() : 0;
        mTransform.width = texture ? texture->GetWidth() : 0;
        const int frames = texture ? texture->GetFrameCount() : 0;
        // -1 asks for the last frame, which can be worked out only now that the count is known: 8
        // frames give 7, and a texture that failed to load gives 0.
        if (mShownFrame == -1) mShownFrame = std::max(frames - 1, 0);
        if (frames > 1 && mFrameSpeed != 0) {
            mAnimating = true;
            FrameStep();
        }
    } else if (!mImageNames.empty() && (mMissingPicture.IsEmpty() || PictureExists(mMissingPicture))) {
        // A picture made since (a file added, a texture made by code) is taken.
        mMissingPicture = str();
        // Rebuilt from the names, so a repeated Load does not append the run twice. Entries may be
        // null, hence the checks below.
        mImages.clear();
        for (const str& image : mImageNames) mImages.push_back(TTexture::Get(image));
        mSprite->SetTexture(mImages.front());
        mTransform.height = mImages.front() ? mImages.front()->GetHeight() : 0;
        mTransform.width = mImages.front() ? mImages.front()->GetWidth() : 0;
        if (mShownFrame == -1) mShownFrame = int(mImages.size()) - 1;
        if (mImages.size() > 1 && mFrameSpeed != 0) {
            mAnimating = true;
            FrameStep();
        }
        ApplyOrigin();
    } else {
        mSprite->SetTexture(nullptr);
        mImages.clear();
        mShownFrame = 0;
        mAnimating = false;
    }
    for (const auto& child : mChildren) child->Load();
    // Nested loads end here too, and the clock is shared, so this affects everything that reads
    // DeltaTime.
    if (DeltaTime* clock = DeltaTime::Instance()) clock->Reset();
}

void AnimatedBitmap::ApplyOrigin() {
    TDrawSpec& spec = mSprite->spec;
    spec.flags |= kDrawOrigin;
    // Both components are needed: with just "xcenter" given, the alignment flags decide. The exact
    // comparison works because 100000000 is exactly representable as a float.
    if (mCentre.x != kNoCentre && mCentre.y != kNoCentre) {
        spec.origin = mCentre;
        return;
    }
    if (mAlignFlags >= 0 && mAlignFlags <= 10) mTransform.SetAnchor(mAlignFlags);
}

void AnimatedBitmap::Unload() {
    for (const auto& child : mChildren) child->Unload();
    // Empties the slots but keeps the vector's size, so GetWidth and GetHeight must test the entry
    // they pick for null.
    for (auto& image : mImages) image.reset();
    mSprite->SetTexture(nullptr);
}

// The sprite's texture comes first. Without one, a run of two or more images answers with its
// shown frame; a single image gives 0.
unsigned AnimatedBitmap::GetWidth() const {
    if (std::shared_ptr<TTexture> texture = mSprite->GetTexture()) return texture->GetWidth();
    if (mImages.size() >= 2) {
        const int i = ResolveFrame(mShownFrame);
        if (mImages[size_t(i)]) return mImages[size_t(i)]->GetWidth();
    }
    return 0;
}

unsigned AnimatedBitmap::GetHeight() const {
    if (std::shared_ptr<TTexture> texture = mSprite->GetTexture()) return texture->GetHeight();
    if (mImages.size() >= 2) {
        const int i = ResolveFrame(mShownFrame);
        if (mImages[size_t(i)]) return mImages[size_t(i)]->GetHeight();
    }
    return 0;
}

// Uses the composed translation and the unscaled texture size; scale and rotation do not change
// the extent. Without an origin the picture is centred: 64 x 32 at (100.7, 50.2) gives left 100 -
// 32 = 68, top 50 - 16 = 34, right 132, bottom 66.
TRect AnimatedBitmap::GetScreenRect(const TDrawSpec& parentSpec) const {
    TDrawSpec s;
    mSprite->spec.Compose(s, parentSpec);
    const int w = int(GetWidth()), h = int(GetHeight());
    int left = int(s.matrix.m[2][0]), top = int(s.matrix.m[2][1]);
    if (s.flags & kDrawOrigin) {
        left -= int(s.origin.x);
        top -= int(s.origin.y);
    } else {
        left -= w / 2;
        top -= h / 2;
    }
    return TRect(left, top, left + w, top + h);
}

TVec2 AnimatedBitmap::GetPosition() const {
    TVec2 p(mSprite->spec.matrix.m[2][0], mSprite->spec.matrix.m[2][1]);
    // Floor, unlike an int cast, also rounds negative positions down: -0.5 becomes -1, not 0.
    if (FitsToPixel()) p = TVec2(std::floor(p.x), std::floor(p.y));
    return p;
}

// Searches direct children only; among equal names the one with the lowest depth wins.
std::shared_ptr<AnimatedBitmap> AnimatedBitmap::FindChild(const str& name) const {
    for (const auto& child : mChildren)
        if (child->mName == name) return child;
    return nullptr;
}

// Appends to the list without clearing it, which lets the recursion gather the whole tree in one
// vector.
void AnimatedBitmap::GetImageNames(std::vector<str>& out) const {
    // A picture without a file is not asked for again.
    if (mMissingPicture.IsEmpty()) out.insert(out.end(), mImageNames.begin(), mImageNames.end());
    for (const auto& child : mChildren) child->GetImageNames(out);
}

void AnimatedBitmap::GetAnimationNames(std::vector<str>& out) const {
    if (mAnimationName.IsNotEmpty()) out.push_back(mAnimationName);
    for (const auto& child : mChildren) child->GetAnimationNames(out);
}

AnimatedBitmap* AnimatedBitmap::GetCurrentChild() const {
    // The bounds test covers the empty list, where the index is 0 but no child exists.
    return mCurrentChild < mChildren.size() ? mChildren[mCurrentChild].get() : nullptr;
}

int AnimatedBitmap::NextInt(int a, int b) {
    return mRandom.NextInt(a, b);
}

}  // namespace zvlib
