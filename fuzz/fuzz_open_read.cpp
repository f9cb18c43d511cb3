// Fuzz harness: the input as a file, opened under every file type and read to its end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "fuzz/fuzz_limits.h"
#include "sound/diagnostics.h"
#include "sound/sound_file.h"

namespace {

// Blocks read per file type. An honest header may promise far more samples than the input holds
// (an ACM count decodes from zero bits behind the end), so reading stops here; a read that never
// returns still shows as a timeout.
constexpr int max_blocks = 16;
constexpr int block = 4096;
constexpr int16_t untouched = 0x5a5a;

const char* input_path()
{
    static char path[] = "/tmp/fuzz_open_read-XXXXXX";
    static int fd = mkstemp(path);
    if (fd < 0)
        std::abort();
    return path;
}

void write_input(const char* path, const uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
        std::abort();
}

// Reads the file as the driver does and checks the contract of read on every call.
void read_to_end(sound_file& sound, bool may_stall)
{
    int16_t buffer[block];
    if (sound.remaining != sound.length || sound.length < 0)
        __builtin_trap();
    for (int i = 0; i < max_blocks && sound.remaining > 0; ++i) {
        for (int16_t& s : buffer)
            s = untouched;
        int64_t before = sound.remaining;
        int got = sound.read(buffer, block);
        if (got < 0 || got > block || got > before || sound.remaining < 0 || sound.remaining > before - got)
            __builtin_trap();
        for (int j = got; j < block; ++j)
            if (buffer[j] != 0)
                __builtin_trap();
        // Only an ACM retry after an invalid fill code may deliver nothing and still promise more.
        if (got == 0 && sound.remaining > 0 && !may_stall)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (acm_beyond_fuzz_limits(data, size))
        return 0;
    static std::FILE* null_stream = std::fopen("/dev/null", "w");
    set_diagnostic_stream(null_stream);
    const char* path = input_path();
    write_input(path, data, size);
    for (file_type type : {type_auto, type_raw8, type_raw16, type_wav, type_acm}) {
        std::unique_ptr<sound_file> sound = open_sound_file(path, type);
        if (sound)
            read_to_end(*sound, std::strcmp(sound->type_name(), "ACM") == 0);
    }
    return 0;
}
