// Writes two 16-bit PCM WAV files of the same length that differ by a little noise, as inputs of
// the end-to-end benchmark: stereo at 44.1 kHz unless the header is to say otherwise.
// Usage: make_wav_pair first.wav second.wav data_bytes [channels [rate]]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "output/wav_writer.h"
#include "platform/little_endian.h"

namespace {

constexpr uint32_t cd_rate = 44100;
constexpr int stereo = 2;
constexpr std::size_t chunk_samples = 1 << 18; // samples written per fwrite

// A small, fast generator of pseudo-random 32-bit words (xorshift32).
struct noise_source {
    uint32_t state = 2463534242u;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

int16_t clamp16(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: %s first.wav second.wav data_bytes [channels [rate]]\n", argv[0]);
        return 2;
    }
    unsigned long long channels = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : stereo;
    unsigned long long sample_rate = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : cd_rate;
    if (channels == 0 || channels > 65535 || sample_rate == 0 || sample_rate > 0xffffffffull) {
        std::fprintf(stderr, "channels must be between 1 and 65535, the rate between 1 and 2^32 - 1\n");
        return 2;
    }
    // Whole frames.
    unsigned long long data_bytes = std::strtoull(argv[3], nullptr, 10) / (2 * channels) * (2 * channels);
    if (data_bytes == 0 || data_bytes > 0xffffffffull - 36) {
        std::fprintf(stderr, "data_bytes must hold a frame and stay below 4 GiB\n");
        return 2;
    }
    std::FILE* first = std::fopen(argv[1], "wb");
    std::FILE* second = std::fopen(argv[2], "wb");
    if (!first || !second) {
        std::perror("fopen");
        return 1;
    }
    unsigned char header[wav_header_size];
    make_wav_header(header, static_cast<int64_t>(data_bytes / 2), static_cast<int>(channels),
                    static_cast<uint32_t>(sample_rate));
    std::fwrite(header, 1, sizeof header, first);
    std::fwrite(header, 1, sizeof header, second);

    // The signal: a triangle wave with a random walk on top, over the interleaved samples; the
    // second file adds noise of -4..3 to every sample.
    auto a = std::make_unique<unsigned char[]>(chunk_samples * 2);
    auto b = std::make_unique<unsigned char[]>(chunk_samples * 2);
    noise_source noise;
    int32_t walk = 0;
    uint64_t position = 0;
    unsigned long long left = data_bytes / 2;
    while (left > 0) {
        std::size_t n = left < chunk_samples ? static_cast<std::size_t>(left) : chunk_samples;
        for (std::size_t i = 0; i < n; ++i, ++position) {
            uint32_t r = noise.next();
            walk += static_cast<int32_t>(r & 63) - 32;
            walk -= walk / 256;
            int32_t phase = static_cast<int32_t>(position % 400);
            int32_t triangle = (phase < 200 ? phase : 400 - phase) * 150 - 15000;
            int16_t s = clamp16(triangle + walk);
            int16_t t = clamp16(s + static_cast<int32_t>(r >> 29) - 4);
            set_le16(a.get() + 2 * i, static_cast<uint16_t>(s));
            set_le16(b.get() + 2 * i, static_cast<uint16_t>(t));
        }
        if (std::fwrite(a.get(), 2, n, first) != n || std::fwrite(b.get(), 2, n, second) != n) {
            std::perror("fwrite");
            return 1;
        }
        left -= n;
    }
    if (std::fclose(first) != 0 || std::fclose(second) != 0) {
        std::perror("fclose");
        return 1;
    }
    return 0;
}
