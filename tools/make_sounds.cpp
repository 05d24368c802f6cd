// make_sounds: synthesises TALVEN's four sound effects and writes them as WAV.
//
//   make_sounds OUTDIR
//
// Writes sfx1.wav (take), sfx2.wav (refused move / menu step),
// sfx3.wav (board scroll) and sfx4.wav (scroll warning) into OUTDIR,
// creating the directory if needed.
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

namespace {

constexpr int kRate = 22000;
constexpr double kNyquist = kRate / 2.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Buffer = std::vector<double>;

std::size_t samples_for(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * kRate));
}

// Small xorshift32 generator; returns uniform values in [-1, 1).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

// Attack / exponential decay / release envelope.
// Rises with a raised-cosine over `attack` seconds, decays exponentially
// with time constant `tau`, and fades to exactly zero over the last
// `release` seconds of `length`.
double envelope(double t, double length, double attack, double tau, double release) {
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

void add_tone(Buffer& buf, double start, double length, double freq, double gain,
              const std::vector<Partial>& partials, double attack, double tau, double release) {
    std::size_t first = samples_for(start);
    std::size_t count = samples_for(length);
    for (std::size_t i = 0; i < count && first + i < buf.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double env = envelope(t, length, attack, tau, release);
        if (env == 0.0)
            continue;
        double s = 0.0;
        for (const Partial& p : partials) {
            double f = freq * p.ratio;
            if (f >= 0.9 * kNyquist)
                continue;
            // Higher partials die away faster, which keeps the tone soft.
            s += p.gain * std::exp(-t * (p.ratio - 1.0) * 6.0) * std::sin(kTwoPi * f * t);
        }
        buf[first + i] += gain * env * s;
    }
}

// Band-limited square wave: sum of the first odd harmonics (1/n amplitudes),
// keeping only those safely below Nyquist.
double soft_square(double phase, double freq, int max_harmonic) {
    double s = 0.0;
    for (int n = 1; n <= max_harmonic; n += 2) {
        if (freq * n >= 0.8 * kNyquist)
            break;
        s += std::sin(phase * n) / n;
    }
    return s * (4.0 / std::numbers::pi);
}

// One-pole high-pass used to strip any DC the envelopes leave behind.
void remove_dc(Buffer& buf, double cutoff_hz) {
    double rc = 1.0 / (kTwoPi * cutoff_hz);
    double dt = 1.0 / kRate;
    double alpha = rc / (rc + dt);
    double prev_in = 0.0;
    double prev_out = 0.0;
    for (double& x : buf) {
        double out = alpha * (prev_out + x - prev_in);
        prev_in = x;
        prev_out = out;
        x = out;
    }
}

// Short raised-cosine fades at both ends, with the first and last sample
// forced to exactly zero so playback never starts or stops with a step.
void fade_edges(Buffer& buf, double seconds) {
    std::size_t n = std::min(samples_for(seconds), buf.size() / 2);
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
void zero_mean(Buffer& buf) {
    if (buf.size() < 3)
        return;
    const double n = static_cast<double>(buf.size() - 1);
    double sum_x = 0.0;
    double sum_w = 0.0;
    for (std::size_t i = 0; i < buf.size(); ++i) {
        sum_x += buf[i];
        sum_w += 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / n);
    }
    const double c = sum_x / sum_w;
    for (std::size_t i = 0; i < buf.size(); ++i)
        buf[i] -= c * (0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / n));
    buf.front() = 0.0;
    buf.back() = 0.0;
}

// Scales the buffer so its largest magnitude equals `peak` (fraction of
// full scale).
void normalise(Buffer& buf, double peak) {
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
void finish(Buffer& buf, double peak) {
    remove_dc(buf, 20.0);
    fade_edges(buf, 0.003);
    zero_mean(buf);
    normalise(buf, peak);
}

// sfx1: TAKE. A quick rising chime, C6 then G6 then C7, each note a bell-ish
// tone with a few harmonics; notes overlap so it rings as a bright arpeggio.
Buffer make_take() {
    const double length = 0.34;
    Buffer buf(samples_for(length), 0.0);
    const std::vector<Partial> bell = {{1.0, 1.0}, {2.0, 0.35}, {3.0, 0.15}, {4.0, 0.06}};
    const double notes[] = {1046.50, 1567.98, 2093.00};
    const double starts[] = {0.000, 0.055, 0.110};
    const double gains[] = {0.80, 0.90, 1.00};
    for (int k = 0; k < 3; ++k) {
        double note_len = length - starts[k];
        add_tone(buf, starts[k], note_len, notes[k], gains[k], bell, 0.004, 0.075 + 0.02 * k, 0.04);
    }
    finish(buf, 0.60);
    return buf;
}

// sfx2: REFUSED. A short, soft, low-mid bonk: a sine whose pitch sags from
// 220 Hz to 160 Hz, with a touch of second harmonic, dying away in ~90 ms.
// Kept quiet and rounded since it also ticks on every menu move.
Buffer make_refused() {
    const double length = 0.10;
    Buffer buf(samples_for(length), 0.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < buf.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double f = 160.0 + 60.0 * std::exp(-t / 0.02);
        phase += kTwoPi * f / kRate;
        double env = envelope(t, length, 0.004, 0.03, 0.03);
        double s = std::sin(phase) + 0.25 * std::sin(2.0 * phase) * std::exp(-t / 0.015);
        buf[i] = env * s;
    }
    finish(buf, 0.35);
    return buf;
}

// sfx3: SCROLL. A low thump that glides down from 130 Hz to 45 Hz, under a
// bed of low-passed noise for rumble.
Buffer make_scroll() {
    const double length = 0.42;
    Buffer buf(samples_for(length), 0.0);
    Noise noise(0x7A1E5u);
    double phase = 0.0;
    double lp1 = 0.0;
    double lp2 = 0.0;
    // Two cascaded one-pole low-passes at ~250 Hz for a dark rumble.
    const double a = 1.0 - std::exp(-kTwoPi * 250.0 / kRate);
    for (std::size_t i = 0; i < buf.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        double f = 45.0 + 85.0 * std::exp(-t / 0.09);
        phase += kTwoPi * f / kRate;
        double body = std::sin(phase) + 0.3 * std::sin(2.0 * phase);
        lp1 += a * (noise.next() - lp1);
        lp2 += a * (lp1 - lp2);
        double rumble = 2.5 * lp2;
        double env_body = envelope(t, length, 0.006, 0.14, 0.08);
        double env_noise = envelope(t, length, 0.004, 0.07, 0.08);
        buf[i] = env_body * body + env_noise * rumble;
    }
    finish(buf, 0.65);
    return buf;
}

// sfx4: WARNING. Two quick square-ish beeps at 1320 Hz, band-limited to a
// few odd harmonics, with the second beep a step higher for urgency.
Buffer make_warning() {
    const double beep = 0.065;
    const double gap = 0.035;
    const double length = 2.0 * beep + gap + 0.01;
    Buffer buf(samples_for(length), 0.0);
    const double freqs[] = {1320.0, 1480.0};
    for (int k = 0; k < 2; ++k) {
        std::size_t first = samples_for(k * (beep + gap));
        std::size_t count = samples_for(beep);
        for (std::size_t i = 0; i < count && first + i < buf.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            double env = envelope(t, beep, 0.004, 1.0, 0.012);
            double phase = kTwoPi * freqs[k] * t;
            buf[first + i] += env * soft_square(phase, freqs[k], 7);
        }
    }
    finish(buf, 0.50);
    return buf;
}

std::int16_t to_pcm(double x) {
    long v = std::lround(x * 32767.0);
    v = std::clamp(v, -32767L, 32767L);
    return static_cast<std::int16_t>(v);
}

constexpr std::size_t WAV_HEADER_SIZE = 44;

// Canonical 44-byte RIFF/WAVE header followed by the PCM data; every number
// in the file is little-endian.
std::vector<std::uint8_t> encode_wav(const Buffer& buf) {
    constexpr std::uint16_t channels = 1;
    constexpr std::uint16_t bits = 16;
    constexpr std::uint16_t block_align = channels * bits / 8;
    constexpr std::uint32_t byte_rate = kRate * block_align;
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(buf.size()) * block_align;

    std::vector<std::uint8_t> out(WAV_HEADER_SIZE + data_bytes);
    std::memcpy(&out[0], "RIFF", 4);
    WriteLittleEndian(&out[4], 36 + data_bytes, 4);
    std::memcpy(&out[8], "WAVEfmt ", 8);
    WriteLittleEndian(&out[16], 16, 4);  // fmt chunk size
    WriteLittleEndian(&out[20], 1, 2);   // PCM
    WriteLittleEndian(&out[22], channels, 2);
    WriteLittleEndian(&out[24], kRate, 4);
    WriteLittleEndian(&out[28], byte_rate, 4);
    WriteLittleEndian(&out[32], block_align, 2);
    WriteLittleEndian(&out[34], bits, 2);
    std::memcpy(&out[36], "data", 4);
    WriteLittleEndian(&out[40], data_bytes, 4);
    std::uint8_t* sample = &out[WAV_HEADER_SIZE];
    for (double x : buf) {
        WriteLittleEndian(sample, static_cast<std::uint16_t>(to_pcm(x)), block_align);
        sample += block_align;
    }
    return out;
}

bool write_wav(const std::filesystem::path& path, const Buffer& buf) {
    const std::vector<std::uint8_t> out = encode_wav(buf);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return false;
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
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

    struct Effect {
        const char* name;
        Buffer (*make)();
    };
    const Effect effects[] = {
        {"sfx1.wav", make_take},
        {"sfx2.wav", make_refused},
        {"sfx3.wav", make_scroll},
        {"sfx4.wav", make_warning},
    };

    int status = 0;
    for (const Effect& e : effects) {
        const std::filesystem::path path = dir / e.name;
        if (!write_wav(path, e.make())) {
            std::cerr << "make_sounds: cannot write " << path << "\n";
            status = 1;
        }
    }
    return status;
}
