// Speed of the raw reader: a whole file from the page cache, in passes of block_samples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "compare/measure.h"
#include "formats/raw_file.h"
#include "formats/wav_file.h"
#include "tests/support/new_object.h"

namespace {

constexpr std::size_t file_bytes = 64u << 20;

// A file of file_bytes pseudo-random bytes behind a header of header_bytes, written once and
// read before timing so that it is in the page cache; removed at exit.
class cached_file {
public:
    explicit cached_file(std::size_t header_bytes)
    {
        char name[] = "/tmp/audiff-bench-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        path = name;
        std::FILE* out = std::fopen(name, "wb");
        std::vector<unsigned char> chunk(1 << 20);
        uint32_t x = 1;
        for (unsigned char& c : chunk) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<unsigned char>(x >> 24);
        }
        if (header_bytes > 0) {
            // A 16-bit PCM WAV header whose data chunk holds the rest of the file.
            std::vector<unsigned char> h(header_bytes, 0);
            auto le32 = [&](std::size_t at, uint32_t v) {
                for (int i = 0; i < 4; ++i)
                    h[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
            };
            const char* ids = "RIFF....WAVEfmt ";
            for (int i = 0; i < 16; ++i)
                h[static_cast<std::size_t>(i)] = static_cast<unsigned char>(ids[i]);
            le32(16, 16);
            h[20] = 1;
            h[22] = 2;
            h[34] = 16;
            const char* data = "data";
            for (int i = 0; i < 4; ++i)
                h[36 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(data[i]);
            le32(40, static_cast<uint32_t>(file_bytes));
            std::fwrite(h.data(), 1, h.size(), out);
        }
        for (std::size_t done = 0; done < file_bytes; done += chunk.size())
            std::fwrite(chunk.data(), 1, chunk.size(), out);
        std::fclose(out);
    }
    ~cached_file() { std::remove(path.c_str()); }
    cached_file(const cached_file&) = delete;
    cached_file& operator=(const cached_file&) = delete;

    std::string path;
};

// Opens the input with a reader made by make and reads it to its end, once per iteration.
template <class make_reader>
void read_whole_file(benchmark::State& state, make_reader make)
{
    std::vector<int16_t> buffer(block_samples);
    int64_t samples = 0;
    for (auto _ : state) {
        std::unique_ptr<sound_file> reader = make();
        if (!reader->open(1)) {
            state.SkipWithError("cannot open the input");
            return;
        }
        while (reader->remaining > 0) {
            samples += reader->read(buffer.data(), block_samples);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(samples);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file_bytes));
}

// Data at file offset 0: the case where a read buffer's place in its page matters most.
void raw_read_16bit(benchmark::State& state)
{
    static cached_file input(0);
    read_whole_file(state, [&] { return new_object<raw_file>(input.path.c_str(), 16); });
}
BENCHMARK(raw_read_16bit)->Unit(benchmark::kMillisecond);

void raw_read_8bit(benchmark::State& state)
{
    static cached_file input(0);
    read_whole_file(state, [&] { return new_object<raw_file>(input.path.c_str(), 8); });
}
BENCHMARK(raw_read_8bit)->Unit(benchmark::kMillisecond);

// Data behind a 44-byte header, read through the WAV reader.
void wav_read_16bit(benchmark::State& state)
{
    static cached_file input(44);
    read_whole_file(state, [&] { return new_object<wav_file>(input.path.c_str()); });
}
BENCHMARK(wav_read_16bit)->Unit(benchmark::kMillisecond);

} // namespace
