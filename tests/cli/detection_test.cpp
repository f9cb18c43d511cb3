// End-to-end: files of the other sound formats under detection, refused with their names and
// never measured as raw samples, and a raw file whose name says a sound format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/library_file.h"
#include "tests/support/cli.h"
#include "tests/support/fixtures.h"

namespace {

using cli_text::banner;
using cli_text::cannot_open;

// A small file that starts with the four characters of a mark, copied without the terminating
// zero, and goes on with 16-bit samples. The mark must have at least four characters.
bytes marked(const char* mark, const std::vector<int16_t>& samples)
{
    bytes b(mark, mark + 4);
    bytes words = pcm16(samples);
    b.insert(b.end(), words.begin(), words.end());
    return b;
}

// The whole of standard error for a refused file: the line with the format's name and the path,
// then the general message that the file cannot be opened.
std::string refused(const char* format, const std::string& path)
{
    return "Error: Unsupported sound format (" + std::string(format) + "): '" + path + "'\n" + cannot_open;
}

// The report lines of two streams of samples, the shorter padded with zeros, as a plain sum.
std::string figure_lines(std::vector<long> a, std::vector<long> b)
{
    // The sum is divided by n, so at least one stream must hold a sample.
    std::size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    long max1 = 0, max2 = 0, error = 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        max1 = std::max(max1, std::labs(a[i]));
        max2 = std::max(max2, std::labs(b[i]));
        error = std::max(error, std::labs(a[i] - b[i]));
        // The factors are made double before the product: a difference of 65535 squares to
        // 4294836225, too much for the 32-bit long of Windows.
        sum += static_cast<double>(a[i] - b[i]) * static_cast<double>(a[i] - b[i]);
    }
    char mse[32], rmse[32];
    std::snprintf(mse, sizeof mse, "%g", sum / static_cast<double>(n));
    // The width of 10 pads with spaces, so that zero becomes "     0.000".
    std::snprintf(rmse, sizeof rmse, "%10.3f", std::sqrt(sum / static_cast<double>(n)));
    return "Max. abs. value in the 1st file: " + std::to_string(max1) + "\nMax. abs. value in the 2nd file: "
        + std::to_string(max2) + "\nMax. error: " + std::to_string(error) + "\nMean square error: " + mse
        + "\nRoot mean square error: " + rmse + "\n";
}

// The 16-bit little-endian words of content, and its bytes as 8-bit samples, (b - 128) * 256.
std::vector<long> words_of(const bytes& content)
{
    std::vector<long> words;
    // An odd last byte makes no word and is left out. The cast gives the sign: the bytes 9C FF
    // make 0xFF9C, which is -100.
    for (std::size_t i = 0; i + 1 < content.size(); i += 2)
        words.push_back(static_cast<int16_t>(content[i] | content[i + 1] << 8));
    return words;
}

std::vector<long> bytes_of(const bytes& content)
{
    std::vector<long> samples;
    // Byte 0 gives -32768, 128 gives 0 and 255 gives 32512.
    for (unsigned char b : content)
        samples.push_back((b - 128L) * 256);
    return samples;
}

TEST(detection, signed_files_are_refused_with_their_names_and_raw_only_when_asked)
{
    temp_dir dir;
    const bytes wavpack_bytes = marked("wvpk", {100, -100});
    std::string wavpack = dir.write("song.wv", wavpack_bytes);
    bytes avi_bytes = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    std::string avi = dir.write("clip.avi", avi_bytes);
    // The box declares 0x18 = 24 bytes and the file holds only 14; the refusal is expected all the
    // same.
    bytes mp4_bytes = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ', 1, 2};
    std::string mp4 = dir.write("song.m4a", mp4_bytes);
    const bytes flac_bytes = marked("fLaC", {7, 8});
    std::string flac = dir.write("mix.flac", flac_bytes);
    std::string two = dir.write("two.raw", pcm16({5, -5}));

    struct run_case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    };
    // A raw option covers only the file after it: -16 before the first name leaves the second
    // under detection, and -8 is given twice to read both as bytes. Read with -16, the WavPack
    // file's mark counts as samples too: "wv" is 0x7677 = 30327 and "pk" is 27504, then 100 and
    // -100. Against 5, -5 and two padding zeros the largest error is 30327 - 5 = 30322.
    std::vector<run_case> cases = {
        {"WavPack, refused in every build", {wavpack, two}, banner, refused("WavPack", wavpack), 1},
        {"RIFF of another form", {avi, two}, banner, refused("RIFF", avi), 1},
        {"MP4, ftyp at byte 4", {mp4, two}, banner, refused("MP4", mp4), 1},
        {"WavPack as the second file", {"-16", two, wavpack}, banner, refused("WavPack", wavpack), 1},
        {"-16 reads the WavPack file as bytes", {"-16", wavpack, two},
         banner + info_line(wavpack, "RAW16", 4) + info_line(two, "RAW16", 2) + "Comparing...\n" + cli_text::sizes_differ
             + figure_lines(words_of(wavpack_bytes), {5, -5}),
         "", 0},
        {"-8 reads the RIFF file as bytes", {"-8", avi, "-8", avi},
         banner + info_line(avi, "RAW8", 12) + info_line(avi, "RAW8", 12) + "Comparing...\n"
             + figure_lines(bytes_of(avi_bytes), bytes_of(avi_bytes)),
         "", 0},
    };
    // This refusal depends on the build, so the case is added at run time.
    if (!library_formats_available())
        cases.push_back({"FLAC in a build without the library", {flac, two}, banner, refused("FLAC", flac), 1});
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        process_result r = run_audiff(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(detection, a_raw_file_whose_name_says_a_format_is_compared_with_a_warning)
{
    temp_dir dir;
    std::string take = dir.write("take.MP3", pcm16({5, -5}));
    std::string two = dir.write("two.raw", pcm16({5, -5}));
    // One expected report serves both runs: the warning goes to standard error alone and changes
    // neither the figures nor the status.
    const std::string same = report(info_line(take, "RAW16", 2), info_line(two, "RAW16", 2), false, {5, 5, 0, "0", "     0.000"});
    process_result r = run_audiff({take, two});
    EXPECT_EQ(r.out, same);
    EXPECT_EQ(r.err, "Warning: The name says MP3, but the file is read as raw samples: '" + take + "'\n");
    EXPECT_EQ(r.status, 0);
    // Asked for as raw, it is what the user said.
    r = run_audiff({"-16", take, two});
    EXPECT_EQ(r.out, same);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

} // namespace
