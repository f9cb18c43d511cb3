// Fuzz harness: the input as a file, opened under every file type and read to its end, through
// read, through read_view and through read_reals.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/fuzz_limits.h"
#include "sound/diagnostics.h"
#include "tests/support/memory_source.h"
#include "formats/open_sound_file.h"

namespace {

// Blocks read per file type. An honest header may promise far more samples than the input holds
// (an ACM count decodes from zero bits behind the end), so reading stops here; a read that never
// returns still shows as a timeout.
constexpr int max_blocks = 16;
constexpr int block = 4096;
constexpr int16_t untouched = 0x5a5a;

// Checks one call's effect on remaining and on the entries behind the delivered samples.
void check_delivery(const sound_file& sound, int64_t before, int got, int count, const int16_t* samples, bool may_stall)
{
    if (got < 0 || got > count || got > before || sound.remaining < 0 || sound.remaining > before - got)
        __builtin_trap();
    for (int j = got; j < count; ++j)
        if (samples[j] != 0)
            __builtin_trap();
    // Only an ACM retry after an invalid fill code may deliver nothing and still promise more.
    if (got == 0 && sound.remaining > 0 && !may_stall)
        __builtin_trap();
}

// Checks a read_reals call against the read of the same count: the same count and remaining,
// finite values, zeros behind them, and, for 8- and 16-bit samples, the 16-bit samples
// themselves; for wide integers the 16-bit sample is the real one's whole part.
void check_reals(const sound_file& real, int got_real, const double* reals, const sound_file& copied, int got,
                 int count, const int16_t* samples)
{
    if (got_real != got || real.remaining != copied.remaining)
        __builtin_trap();
    const sound_info& info = real.info();
    for (int j = 0; j < count; ++j) {
        if (!std::isfinite(reals[j]) || (j >= got && reals[j] != 0.0))
            __builtin_trap();
        if (!holds_wide_samples(info) && reals[j] != samples[j])
            __builtin_trap();
        if (holds_wide_samples(info) && !info.is_float && j < got && std::floor(reals[j]) != samples[j])
            __builtin_trap();
    }
}

// Reads the file three times side by side, through read, through read_view and through
// read_reals, and checks that they deliver the same samples with the same effect on remaining.
// Most passes ask for a block as the driver does; every third asks for a count taken from the
// input, which moves the readers' buffers to other offsets.
void read_to_end(sound_file& copied, sound_file& viewed, sound_file& real, bool may_stall, unsigned odd_count)
{
    int16_t buffer[block];
    int16_t view_buffer[block];
    static double reals[block];
    int64_t length = copied.info().length;
    if (copied.remaining != length || length < 0 || viewed.info().length != length || real.info().length != length)
        __builtin_trap();
    for (int i = 0; i < max_blocks && (copied.remaining > 0 || viewed.remaining > 0); ++i) {
        int count = i % 3 == 2 ? static_cast<int>(1 + (odd_count * (i + 1)) % block) : block;
        for (int k = 0; k < block; ++k)
            buffer[k] = view_buffer[k] = untouched;
        int64_t before = copied.remaining;
        int got = copied.read(buffer, count);
        check_delivery(copied, before, got, count, buffer, may_stall);

        const int16_t* samples = nullptr;
        int got_view = viewed.read_view(view_buffer, count, samples);
        if (!samples || got_view != got || viewed.remaining != copied.remaining)
            __builtin_trap();
        check_delivery(viewed, before, got_view, count, samples, may_stall);
        if (std::memcmp(samples, buffer, static_cast<std::size_t>(count) * sizeof(int16_t)) != 0)
            __builtin_trap();

        int got_real = real.read_reals(reals, count);
        check_reals(real, got_real, reals, copied, got, count, buffer);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (acm_beyond_fuzz_limits(data, size))
        return 0;
    static std::FILE* null_stream = std::fopen("/dev/null", "w");
    set_diagnostic_stream(null_stream);
    // The input is a file in memory: the readers open it by path, as the tool does, through the
    // files in memory of the test support, and no file is written.
    memory_file input;
    input.path = "input";
    input.data = data;
    input.size = size;
    set_memory_files(&input, 1);
    const char* path = input.path;
    unsigned odd_count = size > 0 ? data[size - 1] * 257u + data[0] : 0;
    for (file_type type : {type_auto, type_raw8, type_raw16, type_wav, type_acm}) {
        std::unique_ptr<sound_file> copied = open_sound_file(path, type);
        std::unique_ptr<sound_file> viewed = open_sound_file(path, type);
        std::unique_ptr<sound_file> real = open_sound_file(path, type);
        if (!copied != !viewed || !copied != !real)
            __builtin_trap();
        if (copied)
            read_to_end(*copied, *viewed, *real, std::strcmp(copied->info().type, "ACM") == 0, odd_count);
    }
    set_memory_files(nullptr, 0);
    return 0;
}
