// Writes the seed corpora of the fuzz harnesses into FOLDER/<harness>/, from the test fixtures.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

bytes acm_header(uint32_t count, uint16_t channels, int levels, int subblocks)
{
    bytes out;
    put_le32(out, 0x01032897);
    put_le32(out, count);
    put_le16(out, channels);
    put_le16(out, 22050);
    put_le16(out, static_cast<uint32_t>(subblocks << 4 | levels));
    return out;
}

bytes concat(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A short stream of blocks: each begins with power 5 and step 291, then a few columns.
bytes acm_stream()
{
    return {0x35, 0x12, 0x00, 0x5b, 0xc1, 0x07, 0x35, 0x12, 0x80, 0x3f, 0x11, 0x22, 0x33, 0x44};
}

struct seed {
    const char* name;
    bytes content;
};

void write_seeds(const std::string& folder, const std::vector<seed>& seeds)
{
    for (const seed& s : seeds)
        write_file(folder + "/" + s.name, s.content);
}

bytes tokens(const std::vector<std::string>& words, const bytes& file_x = {})
{
    bytes out;
    for (const std::string& w : words) {
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(0);
    }
    if (!file_x.empty()) {
        out.push_back(0);
        out.insert(out.end(), file_x.begin(), file_x.end());
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    const bytes tone = pcm16({0, 1200, 2300, 3100, 3400, 3100, 2300, 1200, 0, -1200, -2300, -3100, -32768, 32767});
    const bytes wav16 = wav_bytes(tone);
    const bytes wav8 = wav_bytes({0, 127, 128, 255, 64}, {.bits_per_sample = 8});
    const bytes acm = concat(acm_header(40, 1, 2, 3), acm_stream());

    write_seeds(folder + "/fuzz_open_read", {
        {"wav16", wav16},
        {"wav8", wav8},
        {"wav_fact", wav_bytes(tone, {.with_fact = true})},
        {"wav_fmt14", wav_bytes(tone, {.fmt_size = 14})},
        {"wav_fmt20_stereo", wav_bytes(tone, {.fmt_size = 20, .channels = 2})},
        {"wav_data_too_long", wav_bytes(tone, {.data_size = 1000})},
        {"wav_tag2", wav_bytes(tone, {.format_tag = 2})},
        {"raw", tone},
        {"acm", acm},
        {"acm_levels0", concat(acm_header(9, 1, 0, 5), acm_stream())},
        {"acm_count0", acm_header(0, 2, 4, 1)},
        {"empty", {}},
    });
    bytes shape_and_stream = {0x02, 0x03, 0x00};
    write_seeds(folder + "/fuzz_acm_decoder", {
        {"levels2_rows3", concat(shape_and_stream, acm_stream())},
        {"levels0_rows5", concat({0x00, 0x05, 0x00}, acm_stream())},
        {"levels10_rows1", concat({0x0a, 0x01, 0x00}, acm_stream())},
    });
    write_seeds(folder + "/fuzz_run", {
        {"auto", tokens({"a.wav", "b.raw"})},
        {"options", tokens({"-acm", "c.acm", "-WAV", "a.wav", "extra"})},
        {"raw8_dir", tokens({"-8", "empty", "d"})},
        {"file_x_wav", tokens({"x", "-16", "b.raw"}, wav16)},
        {"file_x_acm", tokens({"-acm", "x", "x"}, acm)},
        {"usage", tokens({"-x", "a.wav"})},
    });
    return 0;
}
