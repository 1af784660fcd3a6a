// The XML animation description reader of TAnimSequence.

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/Log.h"
#include "core/foundation/WholeFile.h"
#include "core/foundation/XmlText.h"
#include "core/render/TAnimSequence.h"
#include "core/render/TKeyFramedAnimation.h"

namespace VO50 {

namespace {

// The C library's decimal conversion, kept inside int32.
int32_t ToInt(const char* text) {
    // An absent attribute arrives here as null and counts as 0, the same as text that does not
    // start with a number.
    if (!text) return 0;
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, 3000000000 gets this far and becomes 2147483647; a plain cast would
    // turn it negative. Where long has 32 bits, strtol has already stopped at the limits.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

float ToFloat(const char* text) {
    return text ? std::strtof(text, nullptr) : 0.0f;
}

// An attribute that is present but empty counts as not set, unlike a bare null test, which accepts
// the empty text.
bool IsSet(const char* text) {
    return text && text[0] != 0;
}

int32_t IntAttribute(const TiXmlElement* e, const char* key) {
    return ToInt(e->Attribute(key));
}

bool InXmlRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

}  // namespace

bool ReadAnimationImageNames(const str& file, str& image, str& mask) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, TAnimSequence::kMaxFileBytes, &bytes)) return false;
    // The document owns its elements and attribute texts, so the names are copied into str values
    // before it goes out of scope.
    TiXmlDocument doc;
    if (ParseXmlText(doc, reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
            TXmlTextCheck::kParsed ||
        doc.Error())
        return false;
    const TiXmlElement* root = doc.FirstChildElement();
    const TiXmlElement* img = root ? root->FirstChildElement("img") : nullptr;
    if (!img) return false;
    const char* name = img->Attribute("name");
    const char* maskName = img->Attribute("mask");
    // Both outputs are written only once the img node is found, so a false return leaves the
    // caller's strings untouched. A missing attribute gives an empty string.
    image = name ? str(name) : str();
    mask = maskName ? str(maskName) : str();
    return true;
}

bool TAnimSequence::ReadXml(const str& file, bool readOldScript) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, kMaxFileBytes, &bytes)) {
        WriteLog(str::Format("Animation %s could not be read", name.CStr()));
        Fail();
        return false;
    }
    return ReadXmlText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), readOldScript);
}

bool TAnimSequence::ReadXmlText(const char* text, size_t size, bool readOldScript) {
    timelines.clear();
    // The format must hold exactly one %s, which takes the asset name. Faults with more to report
    // write their own log line and then call Fail themselves.
    auto fail = [&](const char* format) {
        WriteLog(str::Format(format, name.CStr()));
        Fail();
        return false;
    };
    TiXmlDocument doc;
    switch (ParseXmlText(doc, text, text ? size : 0)) {
        case TXmlTextCheck::kNotUtf8:
            return fail("Animation %s is not UTF-8 text");
        case TXmlTextCheck::kTooDeep:
            return fail("Animation %s is nested too deeply");
        case TXmlTextCheck::kTooManyAttributes:
            return fail("Animation %s has an element with too many attributes");
        case TXmlTextCheck::kParsed:
            break;
    }
    const TiXmlElement* root = doc.FirstChildElement();
    // Tested before the parser's error, so text that breaks off before its first element is
    // reported as having no sequence node.
    if (!root) return fail("Animation %s does not contain a sequence node");
    // A cut or unclosed file parses up to the error: what was read is not
    // the whole description.
    if (doc.Error()) {
        WriteLog(str::Format("Animation %s is not well-formed XML (%s, line %d)", name.CStr(),
                             doc.ErrorDesc(), doc.ErrorRow()));
        Fail();
        return false;
    }
    // Header fields are assigned only when their attribute is present; otherwise they keep the
    // value they had before the read.
    if (const char* v = root->Attribute("name")) sequenceName = v;
    if (const char* v = root->Attribute("source")) source = v;

    const TiXmlElement* img = root->FirstChildElement("img");
    if (!img) return fail("Animation %s does not contain an img node");
    // regx decides for the pair: regy without regx is ignored, and regx without regy sets regY to
    // 0.
    if (img->Attribute("regx")) {
        regX = IntAttribute(img, "regx");
        regY = IntAttribute(img, "regy");
    }
    if (img->Attribute("w")) imageWidth = IntAttribute(img, "w");
    if (img->Attribute("h")) imageHeight = IntAttribute(img, "h");
    if (const char* v = img->Attribute("name")) imageName = v;
    if (const char* v = img->Attribute("mask")) maskName = v;

    const TiXmlElement* framelist = root->FirstChildElement("framelist");
    if (!framelist) return fail("Animation %s does not contain a framelist node");
    // Counting first lets the vector get its final size in one step. It does not grow during the
    // fill, so the references to the current and the previous frame stay valid.
    int count = 0;
    for (const TiXmlElement* e = framelist->FirstChildElement("frame"); e; e = e->NextSiblingElement("frame"))
        ++count;
    if (count == 0) return fail("Animation %s does not contain any frames!");

    // Each frame starts from the defaults, also on a repeated read; anchorCount is counted up from
    // 0 below and the inheritance rules rely on unset fields.
    frames.assign(size_t(count), TAnimFrame());
    frameCount = count;
    maxFrameWidth = 0;
    maxFrameHeight = 0;
    int i = 0;
    for (const TiXmlElement* e = framelist->FirstChildElement("frame"); e;
         e = e->NextSiblingElement("frame"), ++i) {
        TAnimFrame& f = frames[size_t(i)];
        f.x = IntAttribute(e, "x");
        f.y = IntAttribute(e, "y");
        f.w = IntAttribute(e, "w");
        f.h = IntAttribute(e, "h");
        if (const char* v = e->Attribute("name")) f.name = v;
        const char* alpha = e->Attribute("alpha");
        // Opacity is not inherited: a frame without alpha is opaque even after a translucent one.
        f.alpha = IsSet(alpha) ? ToFloat(alpha) : 1.0f;
        // Registration point and transform carry over from the previous frame, so one value can
        // serve a whole run: if frame 1 states regx 10 and frames 2 and 3 state none, all three
        // get 10. The first frame falls back to the defaults.
        const TAnimFrame* prev = i > 0 ? &frames[size_t(i - 1)] : nullptr;
        if (e->Attribute("regx")) {
            f.regX = IntAttribute(e, "regx");
            f.regY = IntAttribute(e, "regy");
        } else if (prev) {
            f.regX = prev->regX;
            f.regY = prev->regY;
        }
        if (const char* xform = e->Attribute("xform")) {
            // Up to six numbers separated by spaces; the rest keep the defaults.
            const char* p = xform;
            // With "1 0 0 1 5 7" each pass converts the number at p, then moves just past the next
            // space. "2 0 0 2" ends after four passes and leaves the last two entries at 0. A
            // frame with its own xform takes nothing from its predecessor's.
            for (int k = 0; k < 6 && *p; ++k) {
                f.xform[k] = std::strtof(p, nullptr);
                p = std::strchr(p, ' ');
                if (!p) break;
                ++p;
            }
        } else if (prev) {
            // Copies the no-transform mark as well, so HasTransform stays false along a run in
            // which no frame has stated an xform.
            std::memcpy(f.xform, prev->xform, sizeof f.xform);
        }
        // Checked after inheritance and before the frame counts towards the maxima. With both
        // terms at most 1 << 20 in size, sums such as x + w in GetFrameSourceRect stay far inside
        // int32.
        if (!InXmlRange(f.x, 0, kMaxCoordinate) || !InXmlRange(f.y, 0, kMaxCoordinate) ||
            !InXmlRange(f.w, 0, kMaxCoordinate) || !InXmlRange(f.h, 0, kMaxCoordinate) ||
            !InXmlRange(f.regX, -kMaxCoordinate, kMaxCoordinate) ||
            !InXmlRange(f.regY, -kMaxCoordinate, kMaxCoordinate)) {
            // Frames are numbered from 1 in the log, as key frames number them in the file.
            WriteLog(str::Format("Animation %s has a bad frame %d (%d,%d %dx%d)", name.CStr(), i + 1, f.x,
                                 f.y, f.w, f.h));
            Fail();
            return false;
        }
        if (f.w > maxFrameWidth) maxFrameWidth = f.w;
        if (f.h > maxFrameHeight) maxFrameHeight = f.h;
        for (const TiXmlElement* a = e->FirstChildElement("anchor"); a; a = a->NextSiblingElement("anchor"))
            ++f.anchorCount;
        f.anchors.reserve(size_t(f.anchorCount));
        for (const TiXmlElement* a = e->FirstChildElement("anchor"); a; a = a->NextSiblingElement("anchor")) {
            TAnimAnchor anchor;
            if (const char* v = a->Attribute("name")) anchor.name = v;
            anchor.x = IntAttribute(a, "x");
            anchor.y = IntAttribute(a, "y");
            f.anchors.push_back(anchor);
        }
    }

    bool anyTimeline = false;
    // Time lines are read after the frames because ReadTimeline checks key frames against
    // frameCount.
    for (const TiXmlElement* t = root->FirstChildElement("timeline"); t;
         t = t->NextSiblingElement("timeline")) {
        std::shared_ptr<TKeyFramedAnimation> timeline;
        // ReadTimeline has already logged the reason, so only the clean-up is left to do here.
        if (!ReadTimeline(t, &timeline)) {
            Fail();
            return false;
        }
        // When two time lines have names the map treats as equal, the later one replaces the
        // earlier.
        timelines[timeline->GetName()] = timeline;
        anyTimeline = true;
    }
    // A single timeline element is enough to suppress the default, even when its name is not
    // "main".
    if (!anyTimeline) BuildDefaultTimeline();

    if (readOldScript) {
        if (const TiXmlElement* s = root->FirstChildElement("script")) {
            // A luascript attribute that is not empty wins over the element's text; with neither,
            // script becomes empty.
            const char* lua = s->Attribute("luascript");
            if (IsSet(lua))
                script = lua;
            else
                script = s->GetText() ? s->GetText() : "";
        }
    }
    return true;
}

bool TAnimSequence::ReadTimeline(const TiXmlElement* element, std::shared_ptr<TKeyFramedAnimation>* out) {
    const char* nameAttr = element->Attribute("name");
    const str timelineName = IsSet(nameAttr) ? str(nameAttr) : str("main");
    // An absent frametime is passed on as 0.
    auto timeline = std::make_shared<TKeyFramedAnimation>(timelineName, IntAttribute(element, "frametime"));
    int index = 0;
    for (const TiXmlElement* e = element->FirstChildElement("keyframe"); e;
         e = e->NextSiblingElement("keyframe"), ++index) {
        T2dKeyFrame k;
        k.time = kTimeDefault;
        k.frame = 0;
        k.action = T2dKeyFrame::kNone;
        const char* frame = e->Attribute("frame");
        if (IsSet(frame)) {
            k.action = T2dKeyFrame::kFrame;
            const int32_t number = ToInt(frame);
            // Files count frames from 1.
            if (number < 1 || number > frameCount) {
                WriteLog(str::Format("Animation %s: key frame %d of time line %s shows frame %d of %d",
                                     name.CStr(), index + 1, timelineName.CStr(), number, frameCount));
                return false;
            }
            k.frame = number - 1;
        }
        if (const char* v = e->Attribute("name")) k.name = v;
        static const struct {
            const char* key;
            int32_t action;
        } kArguments[] = {{"jumpto", T2dKeyFrame::kJumpTo},
                          {"switchtotimeline", T2dKeyFrame::kSwitchTimeline},
                          {"lua", T2dKeyFrame::kLua},
                          {"comment", T2dKeyFrame::kComment}};
        // The first set argument in table order wins and the others are ignored, so jumpto beats
        // lua on the same key frame. It also replaces the kFrame action set above.
        for (const auto& a : kArguments) {
            const char* v = e->Attribute(a.key);
            if (!IsSet(v)) continue;
            k.action = a.action;
            k.argument = v;
            // The two jumping actions drop the frame number; lua and comment keep it, so frame="3"
            // with lua stores frame 2 beside the kLua action.
            if (a.action == T2dKeyFrame::kJumpTo || a.action == T2dKeyFrame::kSwitchTimeline) k.frame = 0;
            break;
        }
        // Without a time the key frame takes the default mark; the word "pause" must match
        // exactly, and other text goes through ToInt, so "120" gives 120 and an unknown word gives
        // 0.
        const char* time = e->Attribute("time");
        if (!IsSet(time))
            k.time = kTimeDefault;
        else if (std::strcmp(time, "pause") == 0)
            k.time = kTimePause;
        else
            k.time = ToInt(time);
        timeline->GetKeyFrames().PushBack(k);
    }
    // Runs once the list is complete, and the caller's pointer is set only after it, so a failed
    // read hands out no time line.
    timeline->ResolveKeyFrames();
    *out = timeline;
    return true;
}

}  // namespace VO50
