// Speed of the raw reader: a whole file from the page cache, in passes of block_samples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "compare/measure.h"
#include "formats/raw_file.h"
#include "formats/wav_file.h"
#include "platform/vector_code_testing.h"
#include "tests/support/new_object.h"

namespace {

constexpr std::size_t file_bytes = 64u << 20;

// What a WAV header declares for the samples behind it.
struct sample_kind {
    uint16_t format_tag = 1;
    uint16_t bits = 16;
};

// A file of file_bytes pseudo-random bytes behind a header of header_bytes, written once and
// read before timing so that it is in the page cache; removed at exit. Floats keep their
// exponents below all ones, so that every sample is a finite number.
class cached_file {
public:
    explicit cached_file(std::size_t header_bytes, sample_kind kind = {})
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
        if (kind.format_tag == 3) {
            const std::size_t width = kind.bits / 8u;
            for (std::size_t at = width - 1; at < chunk.size(); at += width)
                chunk[at] &= 0xbf;
        }
        if (header_bytes > 0) {
            // A stereo WAV header of the kind whose data chunk holds the rest of the file.
            std::vector<unsigned char> h(header_bytes, 0);
            auto le32 = [&](std::size_t at, uint32_t v) {
                for (int i = 0; i < 4; ++i)
                    h[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
            };
            const char* ids = "RIFF....WAVEfmt ";
            for (int i = 0; i < 16; ++i)
                h[static_cast<std::size_t>(i)] = static_cast<unsigned char>(ids[i]);
            le32(16, 16);
            h[20] = static_cast<unsigned char>(kind.format_tag);
            h[22] = 2;
            h[34] = static_cast<unsigned char>(kind.bits);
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

// Opens the input with a reader made by make and reads it to its end through read (or the
// reads of the samples at their own resolution, by the buffer's type), once per iteration.
template <typename Sample = int16_t, class make_reader>
void read_whole_file(benchmark::State& state, make_reader make)
{
    std::vector<Sample> buffer(block_samples);
    int64_t samples = 0;
    for (auto _ : state) {
        std::unique_ptr<sound_file> reader = make();
        if (!reader->open(1)) {
            state.SkipWithError("cannot open the input");
            return;
        }
        while (reader->remaining > 0) {
            if constexpr (std::is_same_v<Sample, int16_t>)
                samples += reader->read(buffer.data(), block_samples);
            else if constexpr (std::is_same_v<Sample, int32_t>)
                samples += reader->read_units(buffer.data(), block_samples);
            else
                samples += reader->read_reals(buffer.data(), block_samples);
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

// Wide samples at their own resolution: 24-bit integers as units and as reals, 32-bit floats
// and 64-bit floats as reals, and 24-bit integers at 16 bits as audiff-decode reads them.
void wav_read_24bit_units(benchmark::State& state)
{
    static cached_file input(44, {1, 24});
    read_whole_file<int32_t>(state, [&] { return new_object<wav_file>(input.path.c_str()); });
}
BENCHMARK(wav_read_24bit_units)->Unit(benchmark::kMillisecond);

void wav_read_24bit_reals(benchmark::State& state)
{
    static cached_file input(44, {1, 24});
    read_whole_file<double>(state, [&] { return new_object<wav_file>(input.path.c_str()); });
}
BENCHMARK(wav_read_24bit_reals)->Unit(benchmark::kMillisecond);

void wav_read_24bit_at_16_bits(benchmark::State& state)
{
    static cached_file input(44, {1, 24});
    read_whole_file(state, [&] { return new_object<wav_file>(input.path.c_str()); });
}
BENCHMARK(wav_read_24bit_at_16_bits)->Unit(benchmark::kMillisecond);

void wav_read_float32_reals(benchmark::State& state)
{
    static cached_file input(44, {3, 32});
    read_whole_file<double>(state, [&] { return new_object<wav_file>(input.path.c_str()); });
}
BENCHMARK(wav_read_float32_reals)->Unit(benchmark::kMillisecond);

void wav_read_float64_reals(benchmark::State& state)
{
    static cached_file input(44, {3, 64});
    read_whole_file<double>(state, [&] { return new_object<wav_file>(input.path.c_str()); });
}
BENCHMARK(wav_read_float64_reals)->Unit(benchmark::kMillisecond);

// The same on the portable copy of the wide samples' loops (the same as above where the
// processor lacks AVX2).
void wav_read_24bit_units_portable(benchmark::State& state)
{
    force_portable_vector_code(true);
    wav_read_24bit_units(state);
    force_portable_vector_code(false);
}
BENCHMARK(wav_read_24bit_units_portable)->Unit(benchmark::kMillisecond);

void wav_read_24bit_reals_portable(benchmark::State& state)
{
    force_portable_vector_code(true);
    wav_read_24bit_reals(state);
    force_portable_vector_code(false);
}
BENCHMARK(wav_read_24bit_reals_portable)->Unit(benchmark::kMillisecond);

void wav_read_float32_reals_portable(benchmark::State& state)
{
    force_portable_vector_code(true);
    wav_read_float32_reals(state);
    force_portable_vector_code(false);
}
BENCHMARK(wav_read_float32_reals_portable)->Unit(benchmark::kMillisecond);

} // namespace
