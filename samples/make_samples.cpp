// Writes the bundled sample files into a folder: a 16-bit WAV tone, the same tone as 8-bit WAV,
// as raw 16-bit PCM with a little noise, and as a lossy ACM stream.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/acm_writer.h"
#include "tests/support/fixtures.h"

namespace {

constexpr int sample_rate = 8000;
constexpr int tone_samples = 2000; // a quarter of a second
constexpr double tone_hz = 440.0;
constexpr double amplitude = 12000.0;
constexpr int acm_rows = 250;     // samples per ACM block: one column of 250 rows
constexpr int acm_power = 10;     // amplitude indices -1024 .. 1023
constexpr int acm_step = 16;      // the quantiser's step: the ACM tone is off by at most 8

// A small deterministic generator, so that the samples are the same on every machine.
uint32_t next_random(uint64_t& state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
}

std::vector<int16_t> tone()
{
    std::vector<int16_t> samples(tone_samples);
    for (int i = 0; i < tone_samples; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * tone_hz * i / sample_rate)));
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    std::vector<int16_t> samples = tone();

    write_file(folder + "/tone16.wav", wav_bytes(pcm16(samples)));

    bytes eight_bit;
    for (int16_t s : samples) // rounded to the nearest multiple of 256; the tone stays below the top
        eight_bit.push_back(static_cast<unsigned char>(((s + 128) >> 8) + 128));
    write_file(folder + "/tone8.wav", wav_bytes(eight_bit, {.bits_per_sample = 8}));

    uint64_t state = 1;
    std::vector<int16_t> noisy = samples;
    for (int16_t& s : noisy)
        s = static_cast<int16_t>(s + static_cast<int>(next_random(state) % 7) - 3);
    write_file(folder + "/tone_noise.raw", pcm16(noisy));

    // One column per block, so that every value is a sample: the tone rounded to the step.
    acm_stream_writer acm(0, acm_rows);
    acm.header(tone_samples, 1, sample_rate);
    for (int start = 0; start < tone_samples; start += acm_rows) {
        std::vector<int> indices;
        for (int i = start; i < start + acm_rows; ++i)
            indices.push_back(static_cast<int>(std::lround(samples[static_cast<std::size_t>(i)] / double(acm_step))));
        acm.block(acm_power, acm_step, indices);
    }
    write_file(folder + "/tone.acm", acm.data());
    return 0;
}
