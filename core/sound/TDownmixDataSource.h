#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/sound/TSoundDataSource.h"

namespace VO50 {

// The mixer plays one or two channels. A source of more is heard through
// this one: stereo, each frame folded down as it is read, so that neither
// the sound's memory copy nor its buffer holds channels nobody hears.
//
// The first eight channel counts follow the Vorbis channel order (3: left,
// centre, right; 4: front and rear pairs; 5 and 6 add the centre and, last,
// the low-frequency channel; 7 and 8 side and rear channels): each channel
// goes to its side, a centre channel to both at -3 dB, the low-frequency
// channel nowhere, and each side is scaled so that its gains add up to 1
// (the fold never clips). Past eight channels no order is defined: every
// channel goes to both sides at an equal share.
class TDownmixDataSource : public TSoundDataSource {
public:
    // source has more than two channels.
    explicit TDownmixDataSource(std::shared_ptr<TSoundDataSource> source);

    uint32_t Read(uint8_t* buffer, uint32_t position, uint32_t bytes) override;
    int64_t GetLength() override { return mFrames * 4; }
    int GetRate() override { return mSource->GetRate(); }
    int GetChannels() override { return 2; }
    double GetDuration() override { return mSource->GetDuration(); }

    // Gain of source channel c on the left and right side, for a source of
    // channels channels.
    static void GainsOf(int channels, int c, float& left, float& right);

private:
    std::shared_ptr<TSoundDataSource> mSource;
    int mChannels = 0;
    int64_t mFrames = 0;
    std::vector<float> mLeft, mRight;  // gain of each source channel
    std::vector<uint8_t> mScratch;     // source frames of one step
};

// source itself when the mixer plays its channels, else its fold to stereo.
std::shared_ptr<TSoundDataSource> MakePlayableSource(const std::shared_ptr<TSoundDataSource>& source);

}  // namespace VO50
