// The library's own decoding speed: a sound file read through libsndfile alone, opened by name, in
// reads of 4096 frames of 16-bit samples (the samples that audiff compares for a 16-bit file),
// with nothing done to them but a sum that keeps the reads from being dropped. Prints the frames,
// the seconds and the decoded megabytes (10^6 bytes of 16-bit samples) per second.
//
// Usage: library_decode file [reads]   (reads: the file is read that many times, default 1)
#include <sndfile.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: library_decode file [reads]\n");
        return 2;
    }
    const int reads = argc == 3 ? std::atoi(argv[2]) : 1;
    uint64_t sum = 0;
    int64_t frames = 0;
    int channels = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < reads; ++r) {
        SF_INFO info = {};
        SNDFILE* file = sf_open(argv[1], SFM_READ, &info);
        if (!file) {
            std::fprintf(stderr, "library_decode: %s: %s\n", argv[1], sf_strerror(nullptr));
            return 1;
        }
        channels = info.channels;
        std::vector<short> block(static_cast<std::size_t>(4096 * info.channels));
        for (sf_count_t got; (got = sf_readf_short(file, block.data(), 4096)) > 0;) {
            frames += got;
            for (sf_count_t i = 0; i < got * info.channels; ++i)
                sum += static_cast<uint16_t>(block[static_cast<std::size_t>(i)]);
        }
        sf_close(file);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double megabytes = static_cast<double>(frames) * channels * 2 / 1e6;
    std::printf("%lld frames of %d channels, %.3f s, %.1f MB/s decoded (sum %llu)\n",
                static_cast<long long>(frames), channels, seconds, megabytes / seconds,
                static_cast<unsigned long long>(sum));
    return 0;
}
