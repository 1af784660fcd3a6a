/*
 * Turns the saved conversation state into bytes and back. GetSize and Write both work on the
 * record that Fitted returns, so the size announced matches the bytes written and each count fits
 * its single byte. Read takes the fields in the order Write puts them, through a Reader that
 * checks the remaining length before each one. The first failure stops the reading and leaves the
 * record empty.
 */
#include "lib/adventure/ConversationState.h"

#include <cstring>

namespace zvlib {

namespace {

// Counts bytes, not characters: an accented letter can take two in UTF-8.
size_t Bytes(const str& s) {
    return std::strlen(s.CStr());
}

// The string must have at most 255 bytes. With 256 the count byte would wrap to 0 while all the
// bytes still followed, and the reader would lose its place. Write passes only strings that Fitted
// let through.
void PutString(std::vector<uint8_t>& out, const str& s) {
    const size_t n = Bytes(s);
    out.push_back(uint8_t(n));
    const auto* p = reinterpret_cast<const uint8_t*>(s.CStr());
    out.insert(out.end(), p, p + n);
}

// Borrows the bytes, which must outlive it. After a failure, problem holds the reason.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool Byte(uint8_t& v, const char* what) {
        if (mAt >= mSize) return Fail(what);
        v = mData[mAt++];
        return true;
    }
    bool String(str& s, const char* what) {
        uint8_t n = 0;
        if (!Byte(n, what)) return false;
        // Byte keeps mAt at or below mSize, so the subtraction cannot wrap. At byte 8 of 10, a
        // count of 3 fails because 2 bytes remain.
        if (mSize - mAt < n) return Fail(what);
        // A NUL would cut the text short: such a name was never written by us.
        if (std::memchr(mData + mAt, 0, n)) {
            problem = std::string(what) + " holds a NUL byte at byte " + std::to_string(mAt);
            return false;
        }
        s = str(std::string(reinterpret_cast<const char*>(mData + mAt), n).c_str());
        mAt += n;
        return true;
    }
    size_t At() const { return mAt; }
    std::string problem;

private:
    bool Fail(const char* what) {
        problem = std::string("the record ends inside ") + what + " at byte " + std::to_string(mAt);
        return false;
    }
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

}  // namespace

// Starts from an empty record and copies only what fits, so an item on show with any other kind is
// saved as nothing on show.
ConversationStateRecord ConversationStateRecord::Fitted(std::vector<std::string>* problems) const {
    ConversationStateRecord r;
    auto note = [&](const std::string& p) {
        if (problems) problems->push_back(p);
    };
    for (const str& name : logNames) {
        if (Bytes(name) > kMaxString) {
            note(std::string("logged conversation name of ") + std::to_string(Bytes(name)) +
                 " bytes left out (at most 255)");
            continue;
        }
        // Tested after the length, so a name that is too long does not use up one of the 255
        // places. The loop stops here, and the problem is noted once however many names remain.
        if (r.logNames.size() == kMaxNames) {
            note("more than 255 logged conversations: the newer ones are left out");
            break;
        }
        r.logNames.push_back(name);
    }
    if (showing == 1 && kind == 2) {
        if (Bytes(shownName) > kMaxString) {
            note("shown conversation name longer than 255 bytes: saved as nothing on show");
        } else {
            r.showing = 1;
            r.kind = 2;
            r.shownName = shownName;
        }
    } else if (showing == 1 && kind == 4) {
        if (Bytes(infoName) > kMaxString || Bytes(infoText) > kMaxString) {
            note("info box conversation name or text longer than 255 bytes: saved as nothing on show");
        } else {
            r.showing = 1;
            r.kind = 4;
            r.infoName = infoName;
            r.infoText = infoText;
            r.addToLog = addToLog;
        }
    }
    return r;
}

// A log holding just "ab" with nothing on show takes 1 + 3 + 1 = 5 bytes; showing "abc" as kind 2
// adds 1 + 1 + 3 and makes 10. Problems are not collected here, so that they are described by
// Write alone.
size_t ConversationStateRecord::GetSize() const {
    const ConversationStateRecord r = Fitted(nullptr);
    size_t size = 1;
    for (const str& name : r.logNames) size += 1 + Bytes(name);
    size += 1;
    if (r.showing == 1 && r.kind == 2) size += 1 + 1 + Bytes(r.shownName);
    if (r.showing == 1 && r.kind == 4) size += 1 + (1 + Bytes(r.infoName)) + (1 + Bytes(r.infoText)) + 1;
    return size;
}

void ConversationStateRecord::Write(std::vector<uint8_t>& out, std::vector<std::string>* problems) const {
    const ConversationStateRecord r = Fitted(problems);
    out.push_back(uint8_t(r.logNames.size()));
    for (const str& name : r.logNames) PutString(out, name);
    out.push_back(r.showing);
    if (r.showing != 1) return;
    out.push_back(r.kind);
    if (r.kind == 2) {
        PutString(out, r.shownName);
    } else {
        PutString(out, r.infoName);
        PutString(out, r.infoText);
        out.push_back(r.addToLog ? 1 : 0);
    }
}

bool ConversationStateRecord::Read(const uint8_t* data, size_t size, size_t* used, std::string* problem) {
    *this = ConversationStateRecord();
    Reader in(data, size);
    uint8_t count = 0;
    bool ok = in.Byte(count, "the log count");
    // The index is a byte like the count, and stops at 255 at the latest without wrapping.
    for (uint8_t i = 0; ok && i < count; ++i) {
        str name;
        ok = in.String(name, "a logged name");
        if (ok) logNames.push_back(name);
    }
    ok = ok && in.Byte(showing, "the showing byte");
    if (ok && showing == 1) {
        ok = in.Byte(kind, "the kind byte");
        if (ok && kind == 2) ok = in.String(shownName, "the shown name");
        if (ok && kind == 4) {
            uint8_t add = 0;
            ok = in.String(infoName, "the info box name") && in.String(infoText, "the info box text") &&
                 in.Byte(add, "the add-to-log byte");
            addToLog = add == 1;
        }
    }
    // Set on failure too, where it tells how far the reading got. Bytes after the record are
    // ignored, so a caller can go on from here.
    if (used) *used = in.At();
    if (!ok) {
        if (problem) *problem = in.problem;
        *this = ConversationStateRecord();
    }
    return ok;
}

}  // namespace zvlib
