/*
 * Loads an animation description and its picture, and draws the current frame as a rectangle of
 * that picture. Create registers a texture under its name and then queues its load, which runs
 * Process, or calls LoadHeld at once under a picture hold. Both go through LoadDescription and
 * then LoadImage; Process makes the frame textures right after, while LoadHeld leaves them pending
 * until first use. With "proxyload" nothing is queued and CollectFrameTextures looks the frames up
 * instead. The results gather in mSequence, which the drawing and query methods read, so a user
 * selects its frame with SetFrame before each Draw.
 */
#include "core/render/TAnimatedTexture.h"

#include <atomic>
#include <string>

#include "core/foundation/AssetNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TFile.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"
#include "core/render/TKeyFramedAnimation.h"
#include "core/render/TProxyTexture.h"
#include "core/render/TSurfaceTexture.h"

namespace VO50 {

namespace {

// -1 not read yet, else 0 or 1.
std::atomic<int> gReadOldScript{-1};

// Caches the setting, since LoadDescription asks for it on each load and may do so on the loader
// thread, hence the atomic. Two threads that both find -1 simply both read the setting.
bool ReadOldScript() {
    int v = gReadOldScript.load();
    if (v < 0) {
        v = IsSettingTrue(SettingKeys::kAnimReadOldScript) ? 1 : 0;
        gReadOldScript.store(v);
    }
    return v == 1;
}

// The options text of a name, from its '?' on; empty without one.
str OptionsOf(const str& name) {
    const int q = name.FindChar('?');
    return q < 0 ? str() : name.Substring(q);
}

// The text after key in the options, up to the next ',' or '?'.
str OptionValue(const str& options, const char* key) {
    const int at = options.Find(key);
    if (at < 0) return str();
    // For "?image=a.png,norotate" and the key "image=" the rest is "a.png,norotate" and the cut
    // gives "a.png". With no ',' or '?' left, end is npos and substr takes the whole rest.
    std::string rest = options.Substring(at + str(key).Length()).CStr();
    const size_t end = rest.find_first_of(",?");
    return str(rest.substr(0, end).c_str());
}

// A file name from a description, used relative to the animation's folder:
// no parent steps, no absolute path, no prefix.
bool IsSafeRelativeName(const str& name) {
    const std::string n = name.CStr();
    // An empty name passes, as an animation need not have a mask.
    if (n.empty()) return true;
    if (n[0] == '/' || n[0] == '\\' || n.find(':') != std::string::npos) return false;
    size_t start = 0;
    // Compares whole path parts, with both kinds of slash as separators: "parts/../a.png" is
    // refused at its second part, while "a..b.png" passes.
    while (start <= n.size()) {
        const size_t end = n.find_first_of("/\\", start);
        const std::string part = n.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

// The folder the loader takes a description's picture and mask from:
// beside the description, else by their names alone. False when neither
// has them both.
bool PictureFolder(const str& beside, const str& named, const str& mask, str& folder) {
    // Picture and mask have to come from the same folder: with the picture found solely beside the
    // description and the mask solely by its bare name, the answer is false.
    auto there = [&](const str& prefix) {
        return !ResolveImageFile(prefix + named, true).IsEmpty() &&
               (mask.IsEmpty() || !ResolveImageFile(prefix + mask, true).IsEmpty());
    };
    folder = beside;
    if (there(folder)) return true;
    // With an empty folder the second try would repeat the first. On failure folder keeps the
    // value of beside.
    if (folder.IsEmpty() || !there(str())) return false;
    folder = str();
    return true;
}

// The folder of a description's asset name, with its separator.
str FolderOf(const str& base) {
    const std::string b = base.CStr();
    const size_t cut = b.find_last_of("/\\");
    return cut == std::string::npos ? str() : str(b.substr(0, cut + 1).c_str());
}

}  // namespace

TAnimatedTexture::TAnimatedTexture(const str& name) : mSequence(name) {}

str TAnimatedTexture::FindMissingFile(const str& name, bool* description) {
    if (description) *description = false;
    str file = StripAssetOptions(name);
    file.ToLower();
    const std::string f = file.CStr();
    // The size test comes first because size() - 4 would wrap around for a shorter name and
    // compare would throw. The name is lowered before, so "Walk.XML" counts as having the ending
    // and "Walk" becomes "walk.xml".
    if (f.size() < 4 || f.compare(f.size() - 4, 4, ".xml") != 0) file = file + ".xml";
    if (!FileExists(file)) {
        if (description) *description = true;
        return file;
    }
    // A texture already loaded under the full name, options included, needs no further lookup.
    if (TAssetManager* manager = TAssetManager::Instance())
        if (std::shared_ptr<TAsset> cached = manager->FindAsset(name))
            if (cached->GetState() == kLoaded) return str();
    const str base = StripAssetOptions(name);
    str read = base;
    if (!FileExists(read)) read = base + ".xml";
    str image, mask;
    if (!FileExists(read) || !ReadAnimationImageNames(read, image, mask)) return str();
    const str options = OptionsOf(name);
    if (options.Find("image=") >= 0) image = OptionValue(options, "image=");
    const int q = image.FindChar('?');
    if (q >= 0) image = image.Substring(0, q);
    // LoadDescription refuses such names by itself, so they are not reported as missing files.
    if (!IsSafeRelativeName(image) || !IsSafeRelativeName(mask)) return str();
    str folder;
    if (PictureFolder(FolderOf(base), image, mask, folder)) return str();
    folder = FolderOf(base);
    // At least one of the two is not beside the description: the picture is named if it is that
    // one, else the mask.
    return ResolveImageFile(folder + image, true).IsEmpty() ? folder + image : folder + mask;
}

TAnimatedTexture::~TAnimatedTexture() = default;

// The address of this function serves as the class id. Distinct functions have distinct addresses,
// so no registry of numbers is needed.
TTypeId TAnimatedTexture::TypeId() {
    return reinterpret_cast<TTypeId>(&TAnimatedTexture::TypeId);
}

// The next LoadDescription reads the setting afresh; textures already loaded keep what they have.
void TAnimatedTexture::ResetCachedSettings() {
    gReadOldScript.store(-1);
}

void TAnimatedTexture::RegisterLoaders() {
    for (const char* ext : {"xml", "anm"})
        TAssetManager::RegisterLoader(ext, [](const str& file) -> std::shared_ptr<TAsset> {
            return TAnimatedTexture::Get(file, false);
        });
}

std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Get(const str& name, bool urgent) {
    str file = StripAssetOptions(name);
    file.ToLower();
    const std::string f = file.CStr();
    if (f.size() < 4 || f.compare(f.size() - 4, 4, ".xml") != 0) file = file + ".xml";
    if (!FileExists(file)) return {};
    if (TAssetManager* manager = TAssetManager::Instance()) {
        // An asset of another class under this name gives null and is not replaced. A cached
        // animation is returned as it is, without waiting for its load even when urgent is set.
        if (std::shared_ptr<TAsset> cached = manager->FindAsset(name))
            return cached->IsClass(TypeId()) ? std::static_pointer_cast<TAnimatedTexture>(cached) : nullptr;
    }
    const str options = OptionsOf(name);
    if (options.Find("mask=") >= 0 && ResolveImageFile(OptionValue(options, "mask=")).IsEmpty()) return {};
    std::shared_ptr<TAnimatedTexture> t = Create(name, urgent);
    // This also loads a "proxyload" texture, for which Create queued nothing. One made under a
    // hold is already kLoaded or kFailed, and then nothing happens here.
    if (urgent) t->EnsureLoaded();
    return t;
}

std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Create(const str& name, bool urgent) {
    // A shared_ptr has to own the texture before it loads, since LoadDescription calls
    // shared_from_this. It is registered before its load starts, so a second Get of the name finds
    // this one even while it is loading.
    auto t = std::make_shared<TAnimatedTexture>(name);
    if (TAssetManager* manager = TAssetManager::Instance()) manager->AddAsset(name, t, false);
    const str options = OptionsOf(name);
    bool proxyLoad = false;
    if (options.IsNotEmpty()) {
        t->mSequence.keepSurface = options.Find("keepsurface") >= 0;
        t->mSequence.noRotate = options.Find("norotate") >= 0;
        if (options.Find("image=") >= 0) t->mSequence.imageName = OptionValue(options, "image=");
        proxyLoad = options.Find("proxyload") >= 0;
    }
    if (proxyLoad) return t;
    // A place's scenes being built: their animations' pictures wait with
    // theirs, and nothing waits for the loader now.
    if (TSurfaceTexture::GetLoadHold() && TAssetManager::Instance())
        t->LoadHeld();
    else
        t->QueueLoad(urgent);
    return t;
}

// Runs the load steps directly and therefore sets the state itself. The frame textures are left
// pending if both steps succeed; a failure ends in kFailed, which EnsureLoaded does not try again.
void TAnimatedTexture::LoadHeld() {
    const bool loaded = LoadDescription(mSequence.imageName, mSequence.maskName) && LoadImage(true);
    mFramesPending = loaded;
    SetState(loaded ? kLoaded : kFailed);
}

std::shared_ptr<TSurfaceTexture> TAnimatedTexture::RequestImage() {
    // Until its load is done the picture is the loader's to set.
    if (GetState() != kLoaded) return nullptr;
    std::shared_ptr<TSurfaceTexture> image = TSurfaceTexture::GetSurfaceTexture(mSequence.image);
    if (!image || image->GetState() != kNotLoaded) return nullptr;
    // Not held any more and not loaded: queued already, or its hold ended
    // unloaded; a second request of a queued picture finds it loaded.
    if (!image->ReleaseHeld()) image->LoadIfNotLoaded(false);
    return image;
}

void TAnimatedTexture::EnsureLoaded() {
    // A load that failed is not tried again: every use of a texture whose
    // file is missing would wait for another urgent load and log it again.
    if (GetState() == kNotLoaded) LoadIfNotLoaded();
}

// Each step needs the one before: the picture's name belongs to the description, and the frame
// textures cut the picture by the description's rectangles. With "proxyload" the frame list is
// left for CollectFrameTextures to fill.
bool TAnimatedTexture::Process() {
    if (!LoadDescription(mSequence.imageName, mSequence.maskName)) return false;
    if (!LoadImage(false)) return false;
    if (OptionsOf(mSequence.name).Find("proxyload") < 0) BuildFrameTextures();
    return true;
}

bool TAnimatedTexture::LoadDescription(const str& imageOverride, const str& maskOverride) {
    const bool oldScript = ReadOldScript();
    const str base = StripAssetOptions(mSequence.name);
    str file = base;
    // For the name "walk" the tries are "walk", "walk.xml" and, with the old script setting on,
    // "walk.anm".
    if (!FileExists(file)) {
        file = base + ".xml";
        if (!FileExists(file) && oldScript) file = base + ".anm";
        if (!FileExists(file)) return false;
    }
    // The reader is chosen by the file's name, not its content. A file found under a name with
    // neither ending in it fails the load.
    bool ok;
    if (file.Find(".xml", str::Flags::kIgnoreCase) >= 0)
        ok = mSequence.ReadXml(file, oldScript);
    else if (oldScript && file.Find(".anm", str::Flags::kIgnoreCase) >= 0)
        ok = mSequence.ReadAnm(file);
    else
        ok = false;
    if (!ok) return false;

    mSequence.folder = FolderOf(base);
    if (imageOverride.IsNotEmpty()) mSequence.imageName = imageOverride;
    if (maskOverride.IsNotEmpty()) mSequence.maskName = maskOverride;
    if (!IsSafeRelativeName(StripAssetOptions(mSequence.imageName)) ||
        !IsSafeRelativeName(mSequence.maskName)) {
        WriteLog(str::Format("Animation %s names an image outside its folder: %s %s", mSequence.name.CStr(),
                             mSequence.imageName.CStr(), mSequence.maskName.CStr()));
        return false;
    }
    // Carries this texture's options over to the picture: "walk.png" and "?norotate" become
    // "walk.png?norotate". LoadImage takes that apart again and, with no mask and no hold, asks
    // for "walk.png?noqueue,norotate".
    mSequence.imageName = mSequence.imageName + OptionsOf(mSequence.name);
    // The time lines belong to this texture.
    auto self = std::static_pointer_cast<TTexture>(shared_from_this());
    for (auto& [timelineName, timeline] : mSequence.timelines) timeline->SetOwner(self);
    return true;
}

bool TAnimatedTexture::LoadImage(bool hold) {
    TAssetManager* manager = TAssetManager::Instance();
    const str base = StripAssetOptions(mSequence.name);
    // Frame 0 is already registered as "name[0]", so no picture is loaded. mSequence.image is not
    // set on this path, one reason why other methods test it for null.
    if (manager && manager->FindAsset(base + "[0]")) return true;

    str imageOptions;
    const int q = mSequence.imageName.FindChar('?');
    if (q >= 0) {
        // Kept with a leading comma so that the options can follow those added below; the held
        // call drops the comma and puts '?' in its place.
        imageOptions = str(",") + mSequence.imageName.Substring(q + 1);
        mSequence.imageName = mSequence.imageName.Substring(0, q);
    }
    // The image beside the description, else by its name alone; one that
    // is in neither place is said once, with the description's folder.
    const str& named = mSequence.imageName;
    const str& mask = mSequence.maskName;
    str folder;
    if (!PictureFolder(mSequence.folder, named, mask, folder)) {
        ResolveImageFile(mSequence.folder + named);
        if (mask.IsNotEmpty()) ResolveImageFile(mSequence.folder + mask);
        return false;
    }
    std::shared_ptr<TSurfaceTexture> image;
    // Held, the picture is shared and cached as any picture of its name, so
    // that a scene's loading finds it; a masked one is made whole now.
    const bool held = hold && mask.IsEmpty();
    if (mask.IsNotEmpty())
        image = TSurfaceTexture::GetWithMask(folder + named + "?alpha,noqueue" + imageOptions, folder + mask,
                                             false);
    else if (held)
        image = TSurfaceTexture::Get(
            folder + named + (imageOptions.IsEmpty() ? str() : "?" + imageOptions.Substring(1)), false);
    else
        image = TSurfaceTexture::Get(folder + named + "?noqueue" + imageOptions, false);
    if (!image) return false;
    // Decoded here and now, because Process goes on to cut frames from the picture. The state is
    // set by hand since the picture's Process is called directly.
    if (!held && !image->IsLoaded()) {
        if (!image->Process()) return false;
        image->SetState(kLoaded);
    }
    mSequence.image = image;
    // A held picture is not decoded yet, so its alpha is not noted; HasAlpha asks the picture
    // itself later.
    if (!held) mSequence.hasAlpha = image->HasAlpha();
    return true;
}

void TAnimatedTexture::BuildFrameTextures() {
    const str base = StripAssetOptions(mSequence.name);
    mSequence.frameTextures.clear();
    for (int i = 0; i < mSequence.frameCount; ++i) {
        const TAnimFrame& f = mSequence.frames[size_t(i)];
        // From position and size to left, top, right and bottom: x 10, y 20, w 30, h 40 gives 10,
        // 20, 40, 60.
        const int32_t rect[4] = {f.x, f.y, f.x + f.w, f.y + f.h};
        mSequence.frameTextures.push_back(
            TProxyTexture::Create(str::Format("%s[%d]", base.CStr(), i), mSequence.image, rect, false));
    }
}

void TAnimatedTexture::BuildPendingFrames() const {
    if (!mFramesPending) return;
    // Const methods such as GetCurrentFrameTexture need the frames, hence the const_cast. The flag
    // is cleared before the build, so a call that comes back here meanwhile returns at once.
    auto* self = const_cast<TAnimatedTexture*>(this);
    self->mFramesPending = false;
    self->BuildFrameTextures();
}

void TAnimatedTexture::CollectFrameTextures() {
    // With the flag left set, the next FrameTexture call would build the frames again and replace
    // the ones found here.
    mFramesPending = false;
    const str base = StripAssetOptions(mSequence.name);
    mSequence.frameTextures.clear();
    // A result is pushed for each frame, found or not, so that position i stays frame i.
    for (int i = 0; i < mSequence.frameCount; ++i)
        mSequence.frameTextures.push_back(TProxyTexture::Find(str::Format("%s[%d]", base.CStr(), i)));
}

// Lends a pointer that mSequence.frameTextures owns; do not keep it across a rebuild or a new
// collecting of the frames.
TTexture* TAnimatedTexture::FrameTexture() const {
    BuildPendingFrames();
    const int i = mSequence.currentFrame;
    if (i < 0 || size_t(i) >= mSequence.frameTextures.size()) return nullptr;
    return mSequence.frameTextures[size_t(i)].get();
}

std::shared_ptr<TTexture> TAnimatedTexture::GetCurrentFrameTexture() const {
    BuildPendingFrames();
    const int i = mSequence.currentFrame;
    if (i < 0 || size_t(i) >= mSequence.frameTextures.size()) return {};
    return mSequence.frameTextures[size_t(i)];
}

int TAnimatedTexture::GetFrameCount() {
    EnsureLoaded();
    return mSequence.frameCount;
}

// Loads first, because the range check needs the frame count from the description. With 8 frames
// -1 to 7 are taken, while 8 leaves the earlier frame current.
void TAnimatedTexture::SetFrame(int index) {
    EnsureLoaded();
    if (index < -1 || index >= mSequence.frameCount) return;
    mSequence.currentFrame = index;
}

void TAnimatedTexture::GetRegistrationPoint(int* x, int* y) const {
    *x = mSequence.regX;
    *y = mSequence.regY;
}

void TAnimatedTexture::GetFrameRegistration(int index, int* x, int* y) const {
    mSequence.GetFrameRegistration(index, x, y);
}

TRect TAnimatedTexture::GetFrameRect(int index) const {
    return mSequence.GetFrameRect(index);
}

TRect TAnimatedTexture::GetFrameSourceRect(int index) const {
    return mSequence.GetFrameSourceRect(index);
}

const TAnimFrame* TAnimatedTexture::GetFrameInfo(int index) const {
    return mSequence.IsValidFrame(index) ? &mSequence.frames[size_t(index)] : nullptr;
}

void TAnimatedTexture::Draw(const TDrawSpec& spec) {
    // Tested before EnsureLoaded, so drawing a texture that shows nothing does not load it.
    if (mSequence.currentFrame == -1) return;
    EnsureLoaded();
    const TAnimFrame* frame = GetFrameInfo(mSequence.currentFrame);
    TTexture* texture = FrameTexture();
    if (!frame || !texture) return;
    TDrawSpec s = spec;
    // An origin from the caller wins; otherwise the frame's registration point is used.
    if (!(s.flags & kDrawOrigin)) {
        s.flags |= kDrawOrigin;
        s.origin = TVec2(float(frame->regX), float(frame->regY));
    }
    if (frame->HasTransform()) {
        TMat3 m;
        // The frame's transform is the first factor and the caller's matrix the second.
        // TAnimatedSprite::GetBoundingRect repeats this order, and the two have to stay alike.
        TMat3::Multiply(m, frame->GetTransform(), s.matrix);
        s.matrix = m;
    }
    // Multiplied, not replaced: 0.5 from the caller and 0.5 from the frame draw at 0.25.
    s.alpha *= frame->alpha;
    texture->Draw(s);
}

void TAnimatedTexture::DrawSprite(float x, float y, float alpha, float scale, float rotation,
                                  uint32_t flags) {
    TDrawSpec s(TVec2(x, y), alpha, scale, flags);
    if (rotation != 0.0f) {
        // The translation is taken out while Rotate works and put back unchanged, so turning the
        // sprite cannot shift its position.
        const float tx = s.matrix.m[2][0], ty = s.matrix.m[2][1];
        s.matrix.m[2][0] = 0.0f;
        s.matrix.m[2][1] = 0.0f;
        s.matrix.Rotate(rotation);
        s.matrix.m[2][0] = tx;
        s.matrix.m[2][1] = ty;
    }
    Draw(s);
}

void TAnimatedTexture::CopyTo(int x, int y, const int32_t* sourceRect,
                              const std::shared_ptr<TTexture>& destination) {
    EnsureLoaded();
    if (TTexture* t = FrameTexture()) t->CopyTo(x, y, sourceRect, destination);
}

bool TAnimatedTexture::Lock(uint32_t** pixels, int* pitch, int mode) {
    // Takes the whole source picture, not the current frame's rectangle; the frame texture serves
    // when there is no picture.
    TTexture* t = mSequence.image ? mSequence.image.get() : FrameTexture();
    if (!t || !t->Lock(pixels, pitch, mode)) return false;
    // Unlock must reach this same texture even if SetFrame was called in between. The pointer does
    // not keep the texture alive.
    mLocked = t;
    return true;
}

void TAnimatedTexture::Unlock() {
    if (mLocked) mLocked->Unlock();
    mLocked = nullptr;
}

// The width of the current frame, or 0 when that is -1 or has no record. Asking does not start a
// load.
unsigned TAnimatedTexture::GetWidth() const {
    const TAnimFrame* f = GetFrameInfo(mSequence.currentFrame);
    return f ? unsigned(f->w) : 0u;
}

unsigned TAnimatedTexture::GetHeight() const {
    const TAnimFrame* f = GetFrameInfo(mSequence.currentFrame);
    return f ? unsigned(f->h) : 0u;
}

bool TAnimatedTexture::IsSlow() const {
    return mSequence.image && mSequence.image->IsSlow();
}

bool TAnimatedTexture::IsRenderTarget() const {
    return mSequence.image && mSequence.image->IsRenderTarget();
}

bool TAnimatedTexture::HasAlpha() const {
    // After ReleaseImage the value noted by LoadImage still answers.
    return mSequence.image ? mSequence.image->HasAlpha() : mSequence.hasAlpha;
}

void TAnimatedTexture::Clear() {
    // Acts on the whole picture when there is one, and so on all frames cut from it.
    if (TTexture* t = mSequence.image ? mSequence.image.get() : FrameTexture()) t->Clear();
}

bool TAnimatedTexture::Save(const str& fileName, float quality) {
    TTexture* t = mSequence.image ? mSequence.image.get() : FrameTexture();
    return t && t->Save(fileName, quality);
}

bool TAnimatedTexture::IsRotated() const {
    // Although a const query, this may build the pending frames, which loads a held picture.
    const TTexture* t = FrameTexture();
    return t && t->IsRotated();
}

void TAnimatedTexture::OnDeviceLost() {
    if (mSequence.image) mSequence.image->OnDeviceLost();
}

void TAnimatedTexture::OnDeviceRestored() {
    if (mSequence.image) mSequence.image->OnDeviceRestored();
}

}  // namespace VO50
