// Writes the seed corpora of the fuzz harnesses into FOLDER/<harness>/, from the test fixtures.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/acm_writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/random.h"

namespace {

// An ACM file of whole blocks made by the stream writer. The columns' values grow in range from
// column to column, so the writer picks many different fill codes.
bytes acm_file_bytes(int levels, int subblocks, int block_count, int32_t sample_count, uint64_t seed)
{
    acm_stream_writer writer(levels, subblocks);
    writer.header(sample_count, 1, 22050);
    splitmix64 rng(seed);
    for (int b = 0; b < block_count; ++b) {
        // A block holds subblocks rows of writer.columns values each, laid out row after row, so i
        // modulo the columns is the column of a value.
        std::vector<int> indices(static_cast<std::size_t>(subblocks * writer.columns));
        for (std::size_t i = 0; i < indices.size(); ++i) {
            // The bound is a power of two that starts again every eight columns: 1 in column 0, 8
            // in column 3, 128 in column 7, and 1 again in column 8.
            int range = 1 << (static_cast<int>(i % static_cast<std::size_t>(writer.columns)) % 8);
            // One statement per draw: the order of evaluation of operands is unspecified.
            int value = rng.between(-range, range - 1);
            // Drawn for every index, after the value, so that the generator moves on by the same
            // draws whether or not the value is kept. Adding or reordering a draw changes all that
            // follows in the file.
            bool zero = rng.between(0, 3) == 0;
            indices[i] = zero ? 0 : value;
        }
        int power = rng.between(3, 9);
        int step = rng.between(1, 700);
        writer.block(power, static_cast<uint32_t>(step), indices);
    }
    return writer.data();
}

// The decoder harness's input: levels and subblocks in three bytes, then the bit stream.
bytes decoder_input(int levels, int subblocks, int block_count, uint64_t seed)
{
    // The sample count of 0 is only a filler here: the first 14 bytes of the file are dropped
    // below, so the file must be at least that long.
    bytes file = acm_file_bytes(levels, subblocks, block_count, 0, seed);
    // The low byte of subblocks comes first: 3 gives 3, 0 and 300 gives 44, 1. Levels must fit one
    // byte and subblocks two.
    bytes out = {static_cast<unsigned char>(levels), static_cast<unsigned char>(subblocks & 0xff),
                 static_cast<unsigned char>(subblocks >> 8)};
    out.insert(out.end(), file.begin() + 14, file.end());
    return out;
}

// One corpus file: name becomes the file's name in its harness's folder. The pointer is borrowed,
// which suits the string literals in main.
struct seed {
    const char* name;
    bytes content;
};

// Missing parent folders are made too, and a folder that exists is accepted. Nothing is removed,
// so seeds of an earlier run under other names stay.
void write_seeds(const std::string& folder, const std::vector<seed>& seeds)
{
    std::filesystem::create_directories(folder);
    for (const seed& s : seeds)
        write_file(folder + "/" + s.name, s.content);
}

// Each word ends in a zero byte, and one more zero, an empty word, stands before the content of
// file_x. The word "x" with the content "AB" gives x, 0, 0, A, B; without content the second zero
// is left out. An empty string in words would look like that separator.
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
    // Fourteen samples that end in both extremes of 16 bits. The variants below put these same
    // bytes under headers of other formats, without converting them.
    const bytes tone = pcm16({0, 1200, 2300, 3100, 3400, 3100, 2300, 1200, 0, -1200, -2300, -3100, -32768, 32767});
    const bytes wav16 = wav_bytes(tone);
    // Both extremes and the two values around the middle of unsigned 8-bit sound, in an odd number
    // of bytes.
    const bytes wav8 = wav_bytes({0, 127, 128, 255, 64}, {.bits_per_sample = 8});
    const bytes acm = acm_file_bytes(2, 3, 4, 40, 1);

    write_seeds(folder + "/fuzz_open_read", {
        {"wav16", wav16},
        {"wav8", wav8},
        {"wav_fact", wav_bytes(tone, {.with_fact = true})},
        {"wav_fmt14", wav_bytes(tone, {.fmt_size = 14})},
        {"wav_fmt20_stereo", wav_bytes(tone, {.fmt_size = 20, .channels = 2})},
        {"wav_data_too_long", wav_bytes(tone, {.data_size = 1000})},
        {"wav_tag2", wav_bytes(tone, {.format_tag = 2})},
        {"wav24", wav_bytes(tone, {.channels = 2, .bits_per_sample = 24})},
        {"wav32", wav_bytes(tone, {.bits_per_sample = 32})},
        {"wav_float32", wav_bytes(tone, {.format_tag = 3, .bits_per_sample = 32})},
        {"wav_float64", wav_bytes(tone, {.format_tag = 3, .bits_per_sample = 64})},
        {"rf64_16", rf64_of(wav16)},
        {"bw64_24", rf64_of(wav_bytes(tone, {.channels = 2, .bits_per_sample = 24}), "BW64")},
        {"raw", tone},
        {"acm", acm},
        {"acm_levels0", acm_file_bytes(0, 5, 2, 9, 2)},
        {"acm_levels4_short", acm_file_bytes(4, 3, 2, 200, 3)},
        {"acm_levels6", acm_file_bytes(6, 2, 3, 300, 4)},
        {"acm_count0", acm_file_bytes(4, 1, 0, 0, 5)},
        {"empty", {}},
    });
    write_seeds(folder + "/fuzz_acm_decoder", {
        {"levels2_rows3", decoder_input(2, 3, 4, 6)},
        {"levels0_rows5", decoder_input(0, 5, 3, 7)},
        {"levels5_rows4", decoder_input(5, 4, 2, 8)},
        {"levels8_rows1", decoder_input(8, 1, 2, 9)},
    });
    // The words are laid out like command-line arguments. Where content is passed as well, the
    // word "x" is among them.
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
