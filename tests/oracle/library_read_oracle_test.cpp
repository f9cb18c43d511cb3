// The reader through the sound-file library, which decodes integers straight into the caller's
// array where the counts allow, against a plain reader, its oracle: the library's own opening of
// the file by name, the whole file decoded in one call, then cut into the counts asked for. The
// same samples, zeros, counts and remaining for every pattern of read calls, through read and
// read_units, on files that sox writes (FLAC of 1, 2 and 3 channels, 16 and 24 bits, AIFF, a FLAC
// file cut short). Built only with the library; skipped without sox.
#include "formats/library_file.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "sound/diagnostics.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

// The program's path on the search path; empty when there is none.
std::string program_path(const std::string& name)
{
    process_result r = run_program("/bin/sh", {"-c", "command -v " + name});
    return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
}

struct written_case {
    const char* name; // the file's name, whose extension tells sox its format
    int channels;
    int bits;
    double cut_to = 1.0; // the part of the file kept, before both readers open it
};

const written_case cases[] = {
    {"stereo16.flac", 2, 16},
    {"mono16.flac", 1, 16},
    {"three16.flac", 3, 16},
    {"stereo24.flac", 2, 24},
    {"three24.flac", 3, 24},
    {"stereo16.aiff", 2, 16},
    {"cut16.flac", 2, 16, 0.6},
};

// Writes the case's file with sox: 1.3 seconds of noise at 44.1 kHz, several blocks of the codec.
std::string write_case(const temp_dir& dir, const written_case& c)
{
    std::string path = dir.path(c.name);
    process_result r = run_program(program_path("sox"),
                                   {"-R", "-n", "-r", "44100", "-c", std::to_string(c.channels), "-b",
                                    std::to_string(c.bits), path, "synth", "1.3", "whitenoise", "gain", "-3"});
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.cut_to < 1.0) {
        auto size = std::filesystem::file_size(path);
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(static_cast<double>(size) * c.cut_to));
    }
    return path;
}

// The plain reader's samples: the file's declared length of them, as the library decodes it
// opened by name, left-justified 32-bit integers in one call; zeros behind where the decode
// ends early. 16-bit samples are the top 16 bits, units the sample at its own resolution.
struct plain_samples {
    std::vector<int16_t> samples;
    std::vector<int32_t> units;
};

// value / 2^bits, rounded down.
int32_t floor_divide(int32_t value, int bits)
{
    const int32_t unit = int32_t{1} << bits;
    return value / unit - (value % unit < 0 ? 1 : 0);
}

plain_samples plain_decode(const std::string& path, int bits)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    plain_samples out;
    if (!file)
        return out;
    const auto length = static_cast<std::size_t>(info.frames * info.channels);
    std::vector<int32_t> raw(length, 0);
    sf_read_int(file, raw.data(), static_cast<sf_count_t>(length));
    sf_close(file);
    for (int32_t value : raw) {
        out.samples.push_back(static_cast<int16_t>(floor_divide(value, 16)));
        out.units.push_back(floor_divide(value, bits == 24 ? 8 : 16));
    }
    return out;
}

// Reads the case's file with the reader, each call with the next count of the pattern (the
// pattern repeats), through read or read_units, until two calls at the end, and compares every
// call's count, remaining and array with the plain samples cut the same way; nothing is written
// past the count.
template <typename Sample>
void expect_same_reads(const written_case& c, const std::string& path, const std::vector<Sample>& plain,
                       const std::vector<int>& pattern)
{
    diagnostics_capture warnings;
    std::unique_ptr<sound_file> file = make_library_file(path.c_str(), "FLAC", process_diagnostics());
    ASSERT_TRUE(file && file->open(1)) << c.name;
    ASSERT_EQ(file->remaining, static_cast<int64_t>(plain.size())) << c.name;

    constexpr Sample untouched = 0x5a5a;
    constexpr int guard = 8;
    const int max_count = *std::max_element(pattern.begin(), pattern.end());
    std::vector<Sample> buffer(static_cast<std::size_t>(max_count + guard));
    std::vector<Sample> expected(buffer.size());
    std::size_t at_sample = 0;
    int ends = 0;
    for (std::size_t call = 0; ends < 2; ++call) {
        const int count = pattern[call % pattern.size()];
        std::fill(buffer.begin(), buffer.end(), untouched);
        std::fill(expected.begin(), expected.end(), untouched);
        const std::size_t left = plain.size() - at_sample;
        const int wanted = left < static_cast<std::size_t>(count) ? static_cast<int>(left) : count;
        std::copy(plain.begin() + static_cast<std::ptrdiff_t>(at_sample),
                  plain.begin() + static_cast<std::ptrdiff_t>(at_sample) + wanted, expected.begin());
        std::fill(expected.begin() + wanted, expected.begin() + count, Sample{});
        at_sample += static_cast<std::size_t>(wanted);

        int got = 0;
        if constexpr (std::is_same_v<Sample, int16_t>)
            got = file->read(buffer.data(), count);
        else
            got = file->read_units(buffer.data(), count);
        ASSERT_EQ(got, wanted) << c.name << ", call " << call << ", count " << count;
        ASSERT_EQ(file->remaining, static_cast<int64_t>(plain.size() - at_sample)) << c.name << ", call " << call;
        ASSERT_EQ(buffer, expected) << c.name << ", call " << call << ", count " << count;
        ASSERT_EQ(file->read_error, 0) << c.name;
        if (wanted == 0)
            ++ends;
    }
    // The samples of a cut file end early: zeros follow, with the warning.
    EXPECT_EQ(warnings.take().find("ends before its declared length") != std::string::npos, c.cut_to < 1.0)
        << c.name;
}

const std::vector<std::vector<int>>& patterns()
{
    static const std::vector<std::vector<int>> all = [] {
        std::vector<std::vector<int>> p = {{4096}, {1}, {7}, {1024}, {4095, 4097}, {1, 4095, 3, 8192, 5}, {100000}};
        std::mt19937 random(5);
        std::uniform_int_distribution<int> small(1, 40);
        std::uniform_int_distribution<int> large(1, 20000);
        std::vector<int> mixed;
        for (int i = 0; i < 200; ++i)
            mixed.push_back(i % 3 == 0 ? large(random) : small(random));
        p.push_back(mixed);
        return p;
    }();
    return all;
}

} // namespace

TEST(library_read_oracle, samples_and_units_match_the_plain_decode_for_every_pattern_of_counts)
{
    if (program_path("sox").empty())
        GTEST_SKIP() << "no sox";
    temp_dir dir;
    for (const written_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write_case(dir, c);
        plain_samples plain = plain_decode(path, c.bits);
        ASSERT_FALSE(plain.samples.empty());
        for (const std::vector<int>& pattern : patterns()) {
            expect_same_reads(c, path, plain.samples, pattern);
            expect_same_reads(c, path, plain.units, pattern);
        }
    }
}
