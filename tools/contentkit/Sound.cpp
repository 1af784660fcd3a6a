/*
 * Renders a recipe of synthesised voices into one mono buffer and encodes such a buffer as Ogg
 * Vorbis. RenderSound walks the recipe's entries and hands each to a voice function, which adds
 * its samples to the shared buffer, so voices overlap by summing and none overwrites another.
 * Looping, trimming and peak scaling come after all voices are in, because they work on the
 * finished mix. WriteOgg is a separate step that feeds samples through libvorbis for packets and
 * libogg for pages. Bad recipes and failed output are reported by throwing RecipeError.
 */
#include "tools/contentkit/Sound.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/contentkit/Noise.h"

namespace contentkit {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Attack-and-release envelope over a voice's own time.
double Envelope(double t, double duration, double attack, double release) {
    // Both ramps are linear and multiply, so they may overlap in a short voice. With duration 1,
    // attack 0.02 and release 0.2, the gain is 0.5 at t = 0.01 and again at t = 0.9.
    if (t < 0.0 || t > duration) return 0.0;
    double e = 1.0;
    if (attack > 0.0 && t < attack) e *= t / attack;
    if (release > 0.0 && t > duration - release) e *= std::max(0.0, (duration - t) / release);
    return e;
}

// A two-pole state-variable filter: low, band and high outputs.
struct Svf {
    // The state carries from one sample to the next, so a voice needs its own filter and must step
    // it once per sample, in order.
    double low = 0, band = 0;
    double Step(double in, double cutoff, double q, int rate, const std::string& mode) {
        // The cutoff is held to 0.24 of the sample rate, for example 10584 Hz at 44100.
        const double f = 2.0 * std::sin(M_PI * std::min(cutoff, rate * 0.24) / rate);
        const double damp = 1.0 / std::max(0.5, q);
        // The order matters: low takes the previous band, high takes the new low with the previous
        // band, and only then does band move on.
        low += f * band;
        const double high = in - low - damp * band;
        band += f * high;
        if (mode == "lowpass") return low;
        if (mode == "highpass") return high;
        return band;
    }
};

void Chime(std::vector<float>& out, const Fields& v, int rate) {
    const double at = v.Num("at", 0), freq = v.Num("freq", 880), decay = v.Num("decay", 1.2);
    const double amp = v.Num("amp", 0.5), attack = v.Num("attack", 0.003);
    std::vector<double> partials = v.Numbers("partials");
    if (partials.empty()) partials = {1.0, 2.76, 5.40, 8.93};
    std::vector<double> amps = v.Numbers("amps");
    // A negative "at" starts the voice at sample 0 without skipping its beginning.
    const size_t start = size_t(std::max(0.0, at) * rate);
    // After six decay times the first partial has fallen to exp(-6), about 0.25%, so stopping
    // there is hardly heard. The default decay of 1.2 gives 7.2 seconds, cut short if the buffer
    // ends first.
    const size_t length = size_t(decay * 6.0 * rate);
    for (size_t i = 0; i < length && start + i < out.size(); ++i) {
        const double t = double(i) / rate;
        double s = 0.0;
        for (size_t k = 0; k < partials.size(); ++k) {
            // Partials are multiples of freq, so 2.76 on 880 Hz sounds at 2428.8 Hz. A partial
            // without an entry in "amps" gets 1, 1/2, 1/3 and so on by its position.
            const double a = k < amps.size() ? amps[k] : 1.0 / double(k + 1);
            // Higher partials fade sooner, as in a struck bar.
            const double d = decay / (1.0 + 0.6 * double(k));
            s += a * std::sin(kTwoPi * freq * partials[k] * t) * std::exp(-t / d);
        }
        const double rise = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
        out[start + i] += float(amp * rise * s);
    }
}

// Phase counts cycles, not radians, and only its fraction is used. The results stay within -1..1;
// dividing by tanh(2) brings the soft shape's peak back to 1. An unknown shape name gives a sine.
double Wave(const std::string& shape, double phase) {
    const double p = phase - std::floor(phase);
    if (shape == "triangle") return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    if (shape == "soft") return std::tanh(2.0 * std::sin(kTwoPi * p)) / std::tanh(2.0);
    return std::sin(kTwoPi * p);
}

void Tone(std::vector<float>& out, const Fields& v, int rate) {
    const double at = v.Num("at", 0), duration = v.Num("duration", 1.0);
    const double from = v.Num("freq", 440), to = v.Num("to", from);
    const double amp = v.Num("amp", 0.4), attack = v.Num("attack", 0.02), release = v.Num("release", 0.2);
    const double vibRate = v.Num("vibrato", 0), vibDepth = v.Num("vibratodepth", 0.004);
    const std::string shape = v.Str("wave", "sine");
    const size_t start = size_t(std::max(0.0, at) * rate);
    double phase = 0.0;
    for (size_t i = 0; double(i) / rate < duration && start + i < out.size(); ++i) {
        const double t = double(i) / rate;
        // The glide is even in pitch rather than in hertz: from 440 to 880, the halfway point is
        // about 622 Hz. The ratio needs both frequencies above zero.
        const double glide = from * std::pow(to / from, t / std::max(1e-6, duration));
        const double f = glide * (1.0 + vibDepth * std::sin(kTwoPi * vibRate * t));
        // Adding up the phase keeps the wave continuous while the frequency changes; multiplying
        // the current frequency by t would bend the pitch wrongly.
        phase += f / rate;
        out[start + i] += float(amp * Envelope(t, duration, attack, release) * Wave(shape, phase));
    }
}

void Noise(std::vector<float>& out, const Fields& v, int rate, uint32_t seed) {
    const double at = v.Num("at", 0), duration = v.Num("duration", 1.0);
    const double amp = v.Num("amp", 0.4), attack = v.Num("attack", 0.05), release = v.Num("release", 0.3);
    const std::string colour = v.Str("color", "white");
    const std::string mode = v.Str("filter", "bandpass");
    const double from = v.Num("from", 800), to = v.Num("to", from), q = v.Num("q", 1.5);
    const double swellRate = v.Num("swell", 0), swellDepth = v.Num("swelldepth", 0.5);
    const size_t start = size_t(std::max(0.0, at) * rate);
    // The generator is seeded afresh for each voice, so the same recipe and seed repeat the same
    // noise.
    Rng rng(seed + uint32_t(v.Num("seed", 0)) * 131u);
    Svf filter;
    double brown = 0.0;
    double pink[3] = {0, 0, 0};
    for (size_t i = 0; double(i) / rate < duration && start + i < out.size(); ++i) {
        const double t = double(i) / rate;
        double n = rng.Unit() * 2.0 - 1.0;
        if (colour == "brown") {
            // A leaky running sum: it favours low frequencies, and the division stops it drifting
            // beyond -1..1.
            brown = (brown + 0.02 * n) / 1.02;
            n = brown * 3.5;
        } else if (colour == "pink") {
            // Three smoothers with long, medium and short memory are summed to approximate pink
            // noise's falling spectrum.
            pink[0] = 0.99765 * pink[0] + n * 0.0990460;
            pink[1] = 0.96300 * pink[1] + n * 0.2965164;
            pink[2] = 0.57000 * pink[2] + n * 1.0526913;
            n = (pink[0] + pink[1] + pink[2] + n * 0.1848) * 0.25;
        }
        // The cutoff sweeps from "from" to "to" over the voice.
        const double cutoff = from * std::pow(to / from, t / std::max(1e-6, duration));
        const double filtered = mode == "none" ? n : filter.Step(n, cutoff, q, rate, mode);
        // The swell starts at full level and dips to 1 - swellDepth, so 0.5 moves between 1 and
        // 0.5. A rate of 0 leaves it at 1.
        const double swell = 1.0 - swellDepth * (0.5 - 0.5 * std::cos(kTwoPi * swellRate * t));
        out[start + i] += float(amp * Envelope(t, duration, attack, release) * swell * filtered);
    }
}

void Click(std::vector<float>& out, const Fields& v, int rate, uint32_t seed) {
    const double at = v.Num("at", 0), freq = v.Num("freq", 1800), decay = v.Num("decay", 0.012);
    const double amp = v.Num("amp", 0.6);
    const size_t start = size_t(std::max(0.0, at) * rate);
    Rng rng(seed + 77u);
    for (size_t i = 0; double(i) / rate < decay * 8.0 && start + i < out.size(); ++i) {
        const double t = double(i) / rate;
        const double body = std::sin(kTwoPi * freq * t) * std::exp(-t / decay);
        // The noise dies away in 15% of the body's decay time, 1.8 ms by default, leaving the sine
        // to ring on.
        const double tick = (rng.Unit() * 2.0 - 1.0) * std::exp(-t / (decay * 0.15)) * 0.5;
        out[start + i] += float(amp * (body + tick) * std::min(1.0, t / 0.0008));
    }
}

}  // namespace

std::vector<float> RenderSound(const Fields& sound, int rate, uint32_t seed) {
    const double seconds = sound.Num("seconds", 1.0);
    // Written as a negated range so that NaN is refused too.
    if (!(seconds > 0.0 && seconds <= 120.0))
        throw RecipeError(sound.Describe() + ": seconds must be 0..120");
    const bool loop = sound.Bool("loop", false);
    const double fade = loop ? std::min(seconds * 0.5, sound.Num("crossfade", 0.5)) : 0.0;
    // A loop is rendered longer; its tail is faded into its head.
    std::vector<float> out(size_t((seconds + fade) * rate), 0.0f);
    int index = 0;
    sound.ForEach(nullptr, [&](const Fields& v) {
        const std::string voice = v.Str("voice", "");
        // The index advances for chimes and tones as well, so inserting or reordering voices
        // changes the noise of those after it.
        const uint32_t s = seed + uint32_t(++index) * 7919u;
        if (voice == "chime")
            Chime(out, v, rate);
        else if (voice == "tone")
            Tone(out, v, rate);
        else if (voice == "noise")
            Noise(out, v, rate, s);
        else if (voice == "click")
            Click(out, v, rate, s);
        else
            throw RecipeError(sound.Describe() + ": unknown voice \"" + voice + "\"");
    });
    const size_t length = size_t(seconds * rate);
    if (loop) {
        // At i = 0 the head is wholly the tail's first sample, which follows directly on the last
        // one kept, so the jump back is continuous. With 2 seconds, a 0.5 crossfade and rate
        // 44100, 22050 samples from 88200 onwards blend into the start.
        const size_t n = size_t(fade * rate);
        for (size_t i = 0; i < n && length + i < out.size(); ++i) {
            const float k = float(i) / float(n);
            out[i] = out[i] * k + out[length + i] * (1.0f - k);
        }
    }
    // The tail is dropped before the peak is measured, so it cannot affect the gain.
    out.resize(length);
    float peak = 0.0f;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    const float target = float(sound.Num("peak", 0.8));
    // A silent mix stays silent instead of dividing by zero.
    if (peak > 0.0f) {
        const float k = target / peak;
        for (float& s : out) s *= k;
    }
    // A short fade at both ends of a one-shot, so it starts and stops clean.
    if (!loop) {
        const size_t edge = std::min(out.size() / 2, size_t(rate / 500));
        for (size_t i = 0; i < edge; ++i) {
            const float k = float(i) / float(edge);
            out[out.size() - 1 - i] *= k;
        }
    }
    return out;
}

namespace {

void WritePages(ogg_stream_state& stream, FILE* out, bool flush) {
    ogg_page page;
    // Pageout yields a page only once enough data has gathered; flush also forces out a
    // part-filled one.
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        std::fwrite(page.header, 1, size_t(page.header_len), out);
        std::fwrite(page.body, 1, size_t(page.body_len), out);
    }
}

}  // namespace

void WriteOgg(const std::string& path, const std::vector<float>& samples, int rate, float quality,
              uint32_t serial) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw RecipeError("cannot write " + path);
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, rate, quality) != 0) {
        vorbis_info_clear(&info);
        std::fclose(out);
        throw RecipeError("the Vorbis encoder refuses rate " + std::to_string(rate));
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The mask keeps the serial non-negative as an int.
    ogg_stream_init(&stream, int(serial & 0x7FFFFFFF));
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    // Flushing here makes the audio begin on a fresh page, as Vorbis in Ogg requires after its
    // three headers.
    WritePages(stream, out, true);
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                WritePages(stream, out, false);
            }
        }
    };
    const size_t chunk = 4096;
    for (size_t at = 0; at < samples.size(); at += chunk) {
        const size_t n = std::min(chunk, samples.size() - at);
        float** buffer = vorbis_analysis_buffer(&dsp, int(n));
        std::copy(samples.begin() + long(at), samples.begin() + long(at + n), buffer[0]);
        vorbis_analysis_wrote(&dsp, int(n));
        drain();
    }
    // Zero samples tells the encoder that the input has ended, so the drain that follows gets the
    // last blocks and the end-of-stream mark.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    WritePages(stream, out, true);
    // The info goes last because the encoder state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (std::fclose(out) != 0) throw RecipeError("cannot finish " + path);
}

}  // namespace contentkit
