// make_sounds: synthesises TALVEN's sound effects and writes them as WAV.
//
//   make_sounds OUTDIR
//
// Writes the file of every effect of SOUND_EFFECTS (model/sound_effects.h),
// under its own name, into OUTDIR, creating the directory if needed; an
// effect without a synthesiser here is an error.
//
// Output is 16-bit signed PCM, mono, 22000 Hz: the game's mixer runs at
// exactly that rate, so the files can be played without resampling.
// Everything is computed from fixed parameters and a fixed-seed PRNG, so
// repeated runs produce byte-identical files.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "model/little_endian.h"
#include "model/sound_effects.h"
#include "tools/xorshift.h"

namespace {

constexpr int SAMPLE_RATE = 22000;
constexpr double NYQUIST = SAMPLE_RATE / 2.0;
constexpr double TWO_PI = 2.0 * std::numbers::pi;

using Buffer = std::vector<double>;

std::size_t SamplesFor(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * SAMPLE_RATE));
}

// White noise: uniform values in [-1, 1).
double NextNoise(XorShift& noise) {
    return static_cast<double>(NextXorShift(noise)) / 2147483648.0 - 1.0;
}

// Attack / exponential decay / release envelope.
// Rises with a raised-cosine over `attack` seconds, decays exponentially
// with time constant `tau`, and fades to exactly zero over the last
// `release` seconds of `length`.
double Envelope(double t, double length, double attack, double tau, double release) {
    if (t <= 0.0 || t >= length)
        return 0.0;
    double a = 1.0;
    if (t < attack)
        a = 0.5 - 0.5 * std::cos(std::numbers::pi * t / attack);
    double d = std::exp(-t / tau);
    double r = 1.0;
    double left = length - t;
    if (left < release)
        r = 0.5 - 0.5 * std::cos(std::numbers::pi * left / release);
    return a * d * r;
}

// Adds a tone with harmonics starting at `start` seconds into `buf`.
// `partials` lists (frequency multiple, relative amplitude); any partial
// at or above 90 % of Nyquist is skipped so nothing aliases.
struct Partial {
    double ratio;
    double gain;
};

void AddTone(Buffer& buf, double start, double length, double freq, double gain,
             const std::vector<Partial>& partials, double attack, double tau, double release) {
    std::size_t first = SamplesFor(start);
    std::size_t count = SamplesFor(length);
    for (std::size_t i = 0; i < count && first + i < buf.size(); ++i) {
        double t = static_cast<double>(i) / SAMPLE_RATE;
        double env = Envelope(t, length, attack, tau, release);
        if (env == 0.0)
            continue;
        double s = 0.0;
        for (const Partial& p : partials) {
            double f = freq * p.ratio;
            if (f >= 0.9 * NYQUIST)
                continue;
            // Higher partials die away faster, which keeps the tone soft.
            s += p.gain * std::exp(-t * (p.ratio - 1.0) * 6.0) * std::sin(TWO_PI * f * t);
        }
        buf[first + i] += gain * env * s;
    }
}

// Band-limited square wave: sum of the first odd harmonics (1/n amplitudes),
// keeping only those safely below Nyquist.
double SoftSquare(double phase, double freq, int maxHarmonic) {
    double s = 0.0;
    for (int n = 1; n <= maxHarmonic; n += 2) {
        if (freq * n >= 0.8 * NYQUIST)
            break;
        s += std::sin(phase * n) / n;
    }
    return s * (4.0 / std::numbers::pi);
}

// One-pole high-pass used to strip any DC the envelopes leave behind.
void RemoveDc(Buffer& buf, double cutoffHz) {
    double rc = 1.0 / (TWO_PI * cutoffHz);
    double dt = 1.0 / SAMPLE_RATE;
    double alpha = rc / (rc + dt);
    double previousIn = 0.0;
    double previousOut = 0.0;
    for (double& x : buf) {
        double out = alpha * (previousOut + x - previousIn);
        previousIn = x;
        previousOut = out;
        x = out;
    }
}

// Short raised-cosine fades at both ends, with the first and last sample
// forced to exactly zero so playback never starts or stops with a step.
void FadeEdges(Buffer& buf, double seconds) {
    std::size_t n = std::min(SamplesFor(seconds), buf.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
        double w = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) /
                                        static_cast<double>(n));
        buf[i] *= w;
        buf[buf.size() - 1 - i] *= w;
    }
    if (!buf.empty()) {
        buf.front() = 0.0;
        buf.back() = 0.0;
    }
}

// Removes whatever mean is left by subtracting a scaled Hann window that
// spans the whole buffer: the correction is far below audible pitch and,
// being zero at both ends, keeps the endpoints at exactly zero.
void RemoveMean(Buffer& buf) {
    if (buf.size() < 3)
        return;
    const double n = static_cast<double>(buf.size() - 1);
    double sampleSum = 0.0;
    double windowSum = 0.0;
    for (std::size_t i = 0; i < buf.size(); ++i) {
        sampleSum += buf[i];
        windowSum += 0.5 - 0.5 * std::cos(TWO_PI * static_cast<double>(i) / n);
    }
    const double c = sampleSum / windowSum;
    for (std::size_t i = 0; i < buf.size(); ++i)
        buf[i] -= c * (0.5 - 0.5 * std::cos(TWO_PI * static_cast<double>(i) / n));
    buf.front() = 0.0;
    buf.back() = 0.0;
}

// Scales the buffer so its largest magnitude equals `peak` (fraction of
// full scale).
void Normalise(Buffer& buf, double peak) {
    double m = 0.0;
    for (double x : buf)
        m = std::max(m, std::abs(x));
    if (m <= 0.0)
        return;
    double k = peak / m;
    for (double& x : buf)
        x *= k;
}

// Final polish shared by every effect.
void Finish(Buffer& buf, double peak) {
    RemoveDc(buf, 20.0);
    FadeEdges(buf, 0.003);
    RemoveMean(buf);
    Normalise(buf, peak);
}

// SOUND_TAKE. A quick rising chime, C6 then G6 then C7, each note a bell-ish
// tone with a few harmonics; notes overlap so it rings as a bright arpeggio.
Buffer TakeSound() {
    const double length = 0.34;
    Buffer buf(SamplesFor(length), 0.0);
    const std::vector<Partial> bell = {{1.0, 1.0}, {2.0, 0.35}, {3.0, 0.15}, {4.0, 0.06}};
    const double notes[] = {1046.50, 1567.98, 2093.00};
    const double starts[] = {0.000, 0.055, 0.110};
    const double gains[] = {0.80, 0.90, 1.00};
    for (int k = 0; k < 3; ++k) {
        double noteLength = length - starts[k];
        AddTone(buf, starts[k], noteLength, notes[k], gains[k], bell, 0.004, 0.075 + 0.02 * k,
                0.04);
    }
    Finish(buf, 0.60);
    return buf;
}

// SOUND_REFUSED. A short, soft, low-mid bonk: a sine whose pitch sags from
// 220 Hz to 160 Hz, with a touch of second harmonic, dying away in ~90 ms.
// Kept quiet and rounded since it also ticks on every menu move.
Buffer RefusedSound() {
    const double length = 0.10;
    Buffer buf(SamplesFor(length), 0.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < buf.size(); ++i) {
        double t = static_cast<double>(i) / SAMPLE_RATE;
        double f = 160.0 + 60.0 * std::exp(-t / 0.02);
        phase += TWO_PI * f / SAMPLE_RATE;
        double env = Envelope(t, length, 0.004, 0.03, 0.03);
        double s = std::sin(phase) + 0.25 * std::sin(2.0 * phase) * std::exp(-t / 0.015);
        buf[i] = env * s;
    }
    Finish(buf, 0.35);
    return buf;
}

// SOUND_SCROLL. A low thump that glides down from 130 Hz to 45 Hz, under a
// bed of low-passed noise for rumble.
Buffer ScrollSound() {
    const double length = 0.42;
    Buffer buf(SamplesFor(length), 0.0);
    XorShift noise{0x7A1E5u};
    double phase = 0.0;
    double lp1 = 0.0;
    double lp2 = 0.0;
    // Two cascaded one-pole low-passes at ~250 Hz for a dark rumble.
    const double a = 1.0 - std::exp(-TWO_PI * 250.0 / SAMPLE_RATE);
    for (std::size_t i = 0; i < buf.size(); ++i) {
        double t = static_cast<double>(i) / SAMPLE_RATE;
        double f = 45.0 + 85.0 * std::exp(-t / 0.09);
        phase += TWO_PI * f / SAMPLE_RATE;
        double body = std::sin(phase) + 0.3 * std::sin(2.0 * phase);
        lp1 += a * (NextNoise(noise) - lp1);
        lp2 += a * (lp1 - lp2);
        double rumble = 2.5 * lp2;
        double bodyEnvelope = Envelope(t, length, 0.006, 0.14, 0.08);
        double noiseEnvelope = Envelope(t, length, 0.004, 0.07, 0.08);
        buf[i] = bodyEnvelope * body + noiseEnvelope * rumble;
    }
    Finish(buf, 0.65);
    return buf;
}

// SOUND_WARNING. Two quick square-ish beeps at 1320 Hz, band-limited to a
// few odd harmonics, with the second beep a step higher for urgency.
Buffer WarningSound() {
    const double beep = 0.065;
    const double gap = 0.035;
    const double length = 2.0 * beep + gap + 0.01;
    Buffer buf(SamplesFor(length), 0.0);
    const double freqs[] = {1320.0, 1480.0};
    for (int k = 0; k < 2; ++k) {
        std::size_t first = SamplesFor(k * (beep + gap));
        std::size_t count = SamplesFor(beep);
        for (std::size_t i = 0; i < count && first + i < buf.size(); ++i) {
            double t = static_cast<double>(i) / SAMPLE_RATE;
            double env = Envelope(t, beep, 0.004, 1.0, 0.012);
            double phase = TWO_PI * freqs[k] * t;
            buf[first + i] += env * SoftSquare(phase, freqs[k], 7);
        }
    }
    Finish(buf, 0.50);
    return buf;
}

std::int16_t ToPcm(double x) {
    long v = std::lround(x * 32767.0);
    v = std::clamp(v, -32767L, 32767L);
    return static_cast<std::int16_t>(v);
}

constexpr std::size_t WAV_HEADER_SIZE = 44;

// Canonical 44-byte RIFF/WAVE header followed by the PCM data; every number
// in the file is little-endian.
std::vector<std::uint8_t> EncodeWav(const Buffer& buf) {
    constexpr std::uint16_t channels = 1;
    constexpr std::uint16_t bits = 16;
    constexpr std::uint16_t blockAlign = channels * bits / 8;
    constexpr std::uint32_t byteRate = SAMPLE_RATE * blockAlign;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(buf.size()) * blockAlign;

    std::vector<std::uint8_t> out(WAV_HEADER_SIZE + dataBytes);
    std::memcpy(&out[0], "RIFF", 4);
    WriteLittleEndian(&out[4], 36 + dataBytes, 4);
    std::memcpy(&out[8], "WAVEfmt ", 8);
    WriteLittleEndian(&out[16], 16, 4);  // fmt chunk size
    WriteLittleEndian(&out[20], 1, 2);   // PCM
    WriteLittleEndian(&out[22], channels, 2);
    WriteLittleEndian(&out[24], SAMPLE_RATE, 4);
    WriteLittleEndian(&out[28], byteRate, 4);
    WriteLittleEndian(&out[32], blockAlign, 2);
    WriteLittleEndian(&out[34], bits, 2);
    std::memcpy(&out[36], "data", 4);
    WriteLittleEndian(&out[40], dataBytes, 4);
    std::uint8_t* sample = &out[WAV_HEADER_SIZE];
    for (double x : buf) {
        WriteLittleEndian(sample, static_cast<std::uint16_t>(ToPcm(x)), blockAlign);
        sample += blockAlign;
    }
    return out;
}

bool WriteWav(const std::filesystem::path& path, const Buffer& buf) {
    const std::vector<std::uint8_t> out = EncodeWav(buf);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return false;
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// The synthesiser of each effect, by its request bit.
Buffer (*SynthesiserOf(std::uint32_t bit))() {
    struct Synthesiser {
        std::uint32_t bit;
        Buffer (*make)();
    };
    constexpr Synthesiser SYNTHESISERS[] = {
        {SOUND_TAKE, TakeSound},
        {SOUND_REFUSED, RefusedSound},
        {SOUND_SCROLL, ScrollSound},
        {SOUND_WARNING, WarningSound},
    };
    for (const Synthesiser& synthesiser : SYNTHESISERS) {
        if (synthesiser.bit == bit) {
            return synthesiser.make;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << (argc > 0 ? argv[0] : "make_sounds") << " OUTDIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::cerr << "make_sounds: cannot create " << dir << ": " << ec.message() << "\n";
        return 1;
    }

    int status = 0;
    for (const SoundEffect& effect : SOUND_EFFECTS) {
        const std::filesystem::path path = dir / std::filesystem::path(effect.file).filename();
        Buffer (*const make)() = SynthesiserOf(effect.bit);
        if (make == nullptr) {
            std::cerr << "make_sounds: no sound is made here for " << effect.file << " ("
                      << effect.requestedBy << ")\n";
            status = 1;
        } else if (!WriteWav(path, make())) {
            std::cerr << "make_sounds: cannot write " << path << "\n";
            status = 1;
        }
    }
    return status;
}
