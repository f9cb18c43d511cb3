// Writes two WAV files of wide samples, 24-bit PCM or 32-bit float, of the same length that differ
// by a little noise, as inputs of the end-to-end benchmark of wide pairs: stereo at 44.1 kHz.
// Usage: make_wide_wav_pair first.wav second.wav frames pcm24|float32
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/little_endian.h"

namespace {

constexpr uint32_t cd_rate = 44100;
constexpr int stereo = 2;
constexpr std::size_t chunk_frames = 1 << 17; // frames written per fwrite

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

int32_t clamp24(int32_t v)
{
    return v > 8388607 ? 8388607 : v < -8388608 ? -8388608 : v;
}

// The 44-byte header of a plain fmt chunk: tag 1 (PCM) or 3 (IEEE float).
void write_header(unsigned char* h, uint64_t data_bytes, int tag, int bytes_per_sample)
{
    std::memcpy(h, "RIFF", 4);
    set_le32(h + 4, static_cast<uint32_t>(36 + data_bytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    set_le32(h + 16, 16);
    set_le16(h + 20, static_cast<uint16_t>(tag));
    set_le16(h + 22, stereo);
    set_le32(h + 24, cd_rate);
    set_le32(h + 28, cd_rate * stereo * static_cast<uint32_t>(bytes_per_sample));
    set_le16(h + 32, static_cast<uint16_t>(stereo * bytes_per_sample));
    set_le16(h + 34, static_cast<uint16_t>(8 * bytes_per_sample));
    std::memcpy(h + 36, "data", 4);
    set_le32(h + 40, static_cast<uint32_t>(data_bytes));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[4], "pcm24") != 0 && std::strcmp(argv[4], "float32") != 0)) {
        std::fprintf(stderr, "usage: %s first.wav second.wav frames pcm24|float32\n", argv[0]);
        return 2;
    }
    const bool is_float = std::strcmp(argv[4], "float32") == 0;
    const int width = is_float ? 4 : 3;
    unsigned long long frames = std::strtoull(argv[3], nullptr, 10);
    unsigned long long data_bytes = frames * stereo * static_cast<unsigned>(width);
    if (frames == 0 || data_bytes > 0xffffffffull - 36) {
        std::fprintf(stderr, "frames must be at least 1 and the data below 4 GiB\n");
        return 2;
    }
    std::FILE* first = std::fopen(argv[1], "wb");
    std::FILE* second = std::fopen(argv[2], "wb");
    if (!first || !second) {
        std::perror("fopen");
        return 1;
    }
    unsigned char header[44];
    write_header(header, data_bytes, is_float ? 3 : 1, width);
    std::fwrite(header, 1, sizeof header, first);
    std::fwrite(header, 1, sizeof header, second);

    // The signal: a triangle wave with a random walk on top, over the interleaved samples, at 24
    // bits; the second file adds noise of -4..3 steps of 24 bits to every sample. The float files
    // hold the same values divided by 2^23.
    const std::size_t chunk_bytes = chunk_frames * stereo * static_cast<std::size_t>(width);
    auto a = std::make_unique<unsigned char[]>(chunk_bytes);
    auto b = std::make_unique<unsigned char[]>(chunk_bytes);
    noise_source noise;
    int32_t walk = 0;
    uint64_t position = 0;
    unsigned long long left = frames * stereo;
    while (left > 0) {
        std::size_t n = left < chunk_frames * stereo ? static_cast<std::size_t>(left) : chunk_frames * stereo;
        for (std::size_t i = 0; i < n; ++i, ++position) {
            uint32_t r = noise.next();
            walk += static_cast<int32_t>(r & 16383) - 8192;
            walk -= walk / 256;
            int32_t phase = static_cast<int32_t>(position % 400);
            int32_t triangle = ((phase < 200 ? phase : 400 - phase) * 150 - 15000) * 256;
            int32_t s = clamp24(triangle + walk);
            int32_t t = clamp24(s + static_cast<int32_t>(r >> 29) - 4);
            if (is_float) {
                set_le32(a.get() + 4 * i, std::bit_cast<uint32_t>(static_cast<float>(s) / 8388608.0f));
                set_le32(b.get() + 4 * i, std::bit_cast<uint32_t>(static_cast<float>(t) / 8388608.0f));
            } else {
                for (int k = 0; k < 3; ++k) {
                    a[3 * i + k] = static_cast<unsigned char>(static_cast<uint32_t>(s) >> (8 * k));
                    b[3 * i + k] = static_cast<unsigned char>(static_cast<uint32_t>(t) >> (8 * k));
                }
            }
        }
        std::size_t bytes = n * static_cast<std::size_t>(width);
        if (std::fwrite(a.get(), 1, bytes, first) != bytes || std::fwrite(b.get(), 1, bytes, second) != bytes) {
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
