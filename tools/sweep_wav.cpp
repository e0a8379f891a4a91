// SPDX-License-Identifier: MIT
// The sweep: a short rising chirp with soft edges, written as 16-bit mono
// PCM behind a RIFF header of our own (save_sample cannot write WAV).
#include "art.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

static constexpr int RATE = 22050;
static constexpr double LENGTH_S = 0.32;
static constexpr double START_HZ = 520.0;
static constexpr double END_HZ = 1560.0;
static constexpr double ATTACK_S = 0.012;
static constexpr double RELEASE_S = 0.11;
static constexpr double PEAK = 0.708;       // about -3 dBFS

// Product of three gains: a raised-cosine attack from zero, a raised-cosine release over the last
// RELEASE_S, and a linear sag from 1.0 to 0.65.
static double envelope(double t)
{
    const double pi = 3.14159265358979323846;
    double attack = t < ATTACK_S ? 0.5 - 0.5 * std::cos(pi * t / ATTACK_S) : 1.0;
    double left = LENGTH_S - t;
    double release = left < RELEASE_S ? 0.5 - 0.5 * std::cos(pi * left / RELEASE_S) : 1.0;
    double body = 1.0 - 0.35 * (t / LENGTH_S);
    return attack * release * body;
}

static std::vector<double> render()
{
    const double two_pi = 6.28318530717958647692;
    // 0.32 s at 22050 Hz gives 7056 samples.
    int n = (int)(LENGTH_S * RATE);
    std::vector<double> out(n);
    double phase = 0.0;
    for (int i = 0; i < n; i++) {
        double t = (double)i / RATE;
        double u = t / LENGTH_S;
        // exponential glide, so the pitch rises evenly to the ear
        double hz = START_HZ * std::pow(END_HZ / START_HZ, u);
        // Summing per-sample steps keeps the wave continuous while hz changes; the glide passes
        // about 901 Hz halfway.
        phase += two_pi * hz / RATE;
        double tone = std::sin(phase) + 0.30 * std::sin(2.0 * phase) + 0.12 * std::sin(3.0 * phase);
        out[i] = tone * envelope(t);
    }
    out[0] = 0.0;
    // The release is still slightly above zero one sample before LENGTH_S, so the end is pinned to
    // silence.
    out[n - 1] = 0.0;
    double peak = 0.0;
    for (double v : out)
        peak = std::fabs(v) > peak ? std::fabs(v) : peak;
    // The harmonics can add up past 1.0, so scaling by the measured peak bounds every sample by
    // PEAK.
    for (double &v : out)
        v = v / peak * PEAK;
    return out;
}

// Shifts put the low byte first whatever the host's byte order, as RIFF requires.
static void put_u32(std::FILE *f, uint32_t v)
{
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

static void put_u16(std::FILE *f, uint16_t v)
{
    unsigned char b[2] = {(unsigned char)v, (unsigned char)(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void make_sweep(const std::string &path)
{
    std::vector<double> wave = render();
    uint32_t data_bytes = (uint32_t)wave.size() * 2;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite("RIFF", 1, 4, f);
    // Counts what follows this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data header,
    // then 14112 sample bytes.
    put_u32(f, 36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put_u32(f, 16);
    put_u16(f, 1);                  // PCM
    put_u16(f, 1);                  // mono
    put_u32(f, RATE);
    // Bytes per second, then bytes per frame and bits per sample; these must agree with RATE and
    // 16-bit mono.
    put_u32(f, RATE * 2);
    put_u16(f, 2);
    put_u16(f, 16);
    std::fwrite("data", 1, 4, f);
    put_u32(f, data_bytes);
    // PEAK maps to 23199, well within int16_t; the unsigned cast keeps the two's complement bits
    // of negative samples.
    for (double v : wave)
        put_u16(f, (uint16_t)(int16_t)std::lround(v * 32767.0));
    // Closing flushes buffered bytes, so a full disk may only show here.
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}
