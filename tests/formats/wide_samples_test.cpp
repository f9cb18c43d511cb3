// The samples at their own resolution: wide WAV samples from their bytes (read_units and
// read_reals), and those of every other reader, which are its 16-bit samples.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formats/open_sound_file.h"
#include "sound/messages.h"
#include "tests/support/acm_stream.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"

namespace {

// Checks what read_units and read_reals deliver. Builder functions pair the bytes of a WAV data
// chunk with the results worked out from the same inputs, and wide_cases gathers them. The first
// test writes each case to disk and drains it through read_all at several call sizes, comparing
// values, format details and warnings. The second makes an in-memory file fail partway through a
// sample. The third needs no worked-out values: it steps three openings of one file in lockstep,
// one for each way of reading. Captured diagnostics are taken after each stage, so a message
// counts for the step that gave it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A WAV file of wide samples and what they are: their values on the 16-bit scale and, for
// integers, the integers themselves.
struct wide_case {
    std::string name;
    wav_layout layout;
    bytes data;
    std::vector<double> reals;
    std::vector<int32_t> units; // integers only
    // How many low bits of a unit lie below one 16-bit step, so reals[i] is units[i] /
    // 2^fraction_bits: 8 for pcm24, 16 for pcm32. It stays 0 for floats, whose units are empty and
    // not compared.
    int fraction_bits = 0;
    const char* format = "";
    bool not_finite = false;
    bool ends_early = false;
};

// bits goes into the layout only: each value takes three bytes whatever it says, so 20-bit callers
// must pass values already shifted to the top of the 24 bits.
wide_case pcm24(std::string name, const std::vector<int32_t>& values, uint16_t bits = 24, uint16_t channels = 1)
{
    wide_case c{std::move(name), {.channels = channels, .bits_per_sample = bits}, {}, {}, values, 8, "pcm24"};
    for (int32_t v : values) {
        auto word = static_cast<uint32_t>(v);
        // Low byte first. Going through uint32_t keeps the two's complement pattern, so -1 becomes
        // ff ff ff, and the top byte dropped here is only sign extension for values within 24
        // bits.
        for (int shift : {0, 8, 16})
            c.data.push_back(static_cast<unsigned char>(word >> shift));
        // The 16-bit scale has 256 steps of a 24-bit unit: 0x7fffff gives 32767.99609375 and
        // -0x800000 gives -32768. The division by a power of two is exact in a double.
        c.reals.push_back(v / 256.0);
    }
    return c;
}

wide_case pcm32(std::string name, const std::vector<int32_t>& values)
{
    wide_case c{std::move(name), {.bits_per_sample = 32}, {}, {}, values, 16, "pcm32"};
    for (int32_t v : values) {
        put_le32(c.data, static_cast<uint32_t>(v));
        // Exact for every int32_t, as a double holds 53 significant bits: INT32_MIN gives -32768
        // and 1 gives 2^-16.
        c.reals.push_back(v / 65536.0);
    }
    return c;
}

// Floats: f * 32768, or 0 where that is no finite number.
wide_case float32(std::string name, const std::vector<float>& values, uint16_t channels = 1)
{
    wide_case c{std::move(name), {.format_tag = 3, .channels = channels, .bits_per_sample = 32}, {}, {}, {}, 0, "float32"};
    for (float f : values) {
        put_le32(c.data, std::bit_cast<uint32_t>(f));
        // Widened before scaling, so that FLT_MAX * 32768 stays finite and the smallest denormal
        // stays exact. Only a NaN or an infinity in the input can therefore set not_finite here.
        double scaled = static_cast<double>(f) * 32768;
        c.not_finite = c.not_finite || !std::isfinite(scaled);
        c.reals.push_back(std::isfinite(scaled) ? scaled : 0.0);
    }
    return c;
}

wide_case float64(std::string name, const std::vector<double>& values)
{
    wide_case c{std::move(name), {.format_tag = 3, .bits_per_sample = 64}, {}, {}, {}, 0, "float64"};
    for (double d : values) {
        auto word = std::bit_cast<uint64_t>(d);
        // The low half goes first, which with put_le32 makes the eight bytes little-endian as a
        // whole.
        put_le32(c.data, static_cast<uint32_t>(word));
        put_le32(c.data, static_cast<uint32_t>(word >> 32));
        // Unlike float32, a finite input can overflow here: 6e303 * 32768 is about 1.97e308, above
        // DBL_MAX, so it counts as not finite and is expected as 0. 1e300 still fits.
        double scaled = d * 32768;
        c.not_finite = c.not_finite || !std::isfinite(scaled);
        c.reals.push_back(std::isfinite(scaled) ? scaled : 0.0);
    }
    return c;
}

// The case with its data chunk claiming extra_samples more than it holds, and half a sample:
// zeros up to the declared length.
wide_case cut_short(wide_case c, int extra_samples)
{
    c.name += ", ending early";
    // Rounded up to whole bytes, so that 20 bits count as 3.
    std::size_t width = (c.layout.bits_per_sample + 7u) / 8u;
    // For the eleven 24-bit values and 5 extra samples this is 33 + 15 + 1 = 49 bytes. The odd
    // byte makes no whole sample, so the expected length is 16.
    c.layout.data_size = static_cast<int64_t>(c.data.size() + width * static_cast<std::size_t>(extra_samples) + width / 2);
    c.reals.resize(c.reals.size() + static_cast<std::size_t>(extra_samples), 0.0);
    // Float cases must keep units empty, since the test takes that as the sign to skip read_units.
    if (!c.units.empty())
        c.units.resize(c.reals.size(), 0);
    c.ends_early = true;
    return c;
}

std::vector<wide_case> wide_cases()
{
    const std::vector<int32_t> values24 = {0, 1, -1, 0x7fffff, -0x800000, 0x123456, -0x123457, 255, 256, -256, 0x10101};
    std::vector<int32_t> values20;
    for (int32_t v : {0x7ffff, -0x80000, 1, -1, 0x12345})
        values20.push_back(v * 16); // left-justified in 24 bits
    const std::vector<float> floats = {0.0f, 1.0f, -1.0f, 0.5f, -0.25f, 1.5f, -3.75f, 1000.0f, FLT_MAX, -FLT_MAX,
                                       FLT_MIN, std::numeric_limits<float>::denorm_min(), 1.0f / 65536, -0.0f, 0.1f};
    // Finite values stand between the bad ones, so a reader that drops a bad sample instead of
    // delivering 0 shifts the rest and fails.
    const std::vector<float> not_finite = {0.5f, static_cast<float>(nan), static_cast<float>(-inf), 0.25f,
                                           static_cast<float>(inf), -0.5f, static_cast<float>(-nan), 2.0f, 3.0f};
    return {
        pcm24("24-bit mono", values24),
        pcm24("24-bit stereo", {100, -100, 0x7fffff, -0x800000, 3, 4, 5, 6}, 24, 2),
        pcm24("20-bit in 3 bytes", values20, 20),
        pcm32("32-bit", {0, 1, -1, INT32_MAX, INT32_MIN, 0x12345678, -65536, 65535, 7}),
        float32("float32 mono, beyond +-1.0 too", floats),
        float32("float32 stereo", {0.25f, -0.25f, 1.0f, -1.0f, 4.0f, -8.0f}, 2),
        float32("float32 with NaN and infinities", not_finite),
        float64("float64, beyond +-1.0 too", {1.0, -1.0, 0.1, -2.5, 1e300, DBL_MIN, 5e-324, 1.0 / 3, -0.0}),
        float64("float64 beyond the range of a double once scaled", {DBL_MAX, 1.0, -DBL_MAX, 0.5, 6e303}),
        float64("float64 with NaN and infinities", {nan, 0.5, inf, -inf, -0.75}),
        cut_short(pcm24("24-bit", values24), 5),
        cut_short(pcm32("32-bit", {INT32_MIN, 3}), 2),
        cut_short(float32("float32 with NaN", not_finite), 3),
        cut_short(float64("float64", {0.125, -0.125}), 1),
    };
}

// Text for a failure message; gtest evaluates it only when the comparison before it fails.
template <typename Sample>
std::string values_text(const std::vector<Sample>& values)
{
    std::string text;
    for (Sample v : values)
        text += testing::PrintToString(v) + " ";
    return text;
}

// Reads the whole file with read(buffer, count) in calls of count, each checked against the
// rule of read: the number delivered, zeros behind it up to count, nothing written past count.
template <typename Sample, typename Read>
std::vector<Sample> read_all(sound_file& file, int count, Read read)
{
    constexpr Sample untouched = 77;
    std::vector<Sample> all;
    // One entry more than read is told of, to catch a write past count.
    std::vector<Sample> buffer(static_cast<std::size_t>(count) + 1);
    // The limit ends the loop even if remaining never reaches 0.
    for (int calls = 0; calls < 100000; ++calls) {
        // Refilled before each call; otherwise zeros left by an earlier call could pass for ones
        // this call wrote.
        std::fill(buffer.begin(), buffer.end(), untouched);
        // Must be taken before the read, which lowers remaining.
        int64_t before = file.remaining;
        int delivered = read(buffer.data(), count);
        EXPECT_EQ(delivered, std::min<int64_t>(before, count));
        EXPECT_EQ(buffer.back(), untouched) << "written past count";
        for (int i = delivered; i < count; ++i)
            EXPECT_EQ(buffer[static_cast<std::size_t>(i)], Sample{}) << "entry " << i;
        all.insert(all.end(), buffer.begin(), buffer.begin() + delivered);
        // Tested on the value from before the call, so one more read is made at the end of the
        // file: it must deliver 0 and zero the whole buffer.
        if (before == 0)
            break;
    }
    return all;
}

// In the RF64 and BW64 forms too, whose data size the ds64 chunk holds.
TEST(wide_samples, read_at_their_own_resolution)
{
    temp_dir dir;
    diagnostics_capture capture;
    for (const char* form : {"RIFF", "RF64", "BW64"}) {
        for (const wide_case& c : wide_cases()) {
            const bytes wav = wav_bytes(c.data, c.layout);
            // Compared as strings, since comparing form itself would compare pointers. The other
            // two forms are made from the same RIFF bytes.
            std::string path = dir.write("wide.wav", std::string(form) == "RIFF" ? wav : rf64_of(wav, form));
            std::string warnings;
            // The order of the two lines matters: a case with both faults must warn of the bad
            // sample first, even when a single call of 4096 meets both.
            if (c.not_finite)
                warnings += "Warning: " + std::string(messages::not_finite) + ": '" + path + "'\n";
            if (c.ends_early)
                warnings += "Warning: " + std::string(messages::ends_early) + ": '" + path + "'\n";
            // One sample a call meets each not-finite one in a read of its own: the warning is given
            // once a file all the same.
            for (int count : {1, 3, 4096}) {
                SCOPED_TRACE(std::string(form) + ", " + c.name + ", " + std::to_string(count) + " a call");
                std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_auto);
                ASSERT_TRUE(file);
                // Opening must be silent even for a file that ends early; the warnings are due
                // only once samples are read.
                EXPECT_EQ(capture.take(), "");
                EXPECT_TRUE(holds_wide_samples(file->info()));
                EXPECT_STREQ(sample_format_name(file->info()), c.format);
                EXPECT_EQ(file->info().length, static_cast<int64_t>(c.reals.size()));
                std::vector<double> reals = read_all<double>(*file, count, [&](double* b, int n) { return file->read_reals(b, n); });
                // Bit for bit: a sample read as 0 is +0, a -0.0 stays -0.0.
                std::vector<uint64_t> got_bits, expected_bits;
                for (double v : reals)
                    got_bits.push_back(std::bit_cast<uint64_t>(v));
                for (double v : c.reals)
                    expected_bits.push_back(std::bit_cast<uint64_t>(v));
                EXPECT_EQ(got_bits, expected_bits) << values_text(reals);
                EXPECT_EQ(capture.take(), warnings);
                if (c.units.empty())
                    continue;
                // Opened anew because the reads above used up the samples. The warnings are
                // expected a second time, as they are given once for each opening.
                file = open_sound_file(path.c_str(), type_wav);
                ASSERT_TRUE(file);
                EXPECT_EQ(fraction_bits(file->info()), c.fraction_bits);
                EXPECT_EQ(read_all<int32_t>(*file, count, [&](int32_t* b, int n) { return file->read_units(b, n); }), c.units);
                EXPECT_EQ(capture.take(), warnings);
            }
        }
    }
}

// A read error in the samples: the whole samples before it, then the error, once, and the end.
TEST(wide_samples, a_read_error_ends_the_file)
{
    for (const wide_case& c : {pcm24("24-bit", std::vector<int32_t>(300, -0x123456)),
                               float32("float32", std::vector<float>(300, 0.75f)),
                               float64("float64", std::vector<double>(300, -1.5))}) {
        SCOPED_TRACE(c.name);
        const bytes content = wav_bytes(c.data, c.layout);
        const std::size_t width = c.layout.bits_per_sample / 8u;
        // Counts back from the end, which holds only as long as the samples are the last thing in
        // the content.
        const std::size_t data_start = content.size() - c.data.size();
        const std::size_t whole = 101;
        // The error lies one byte into sample 101, counted from 0: for 24 bits at byte 304 of the
        // data. The partly read sample must not be delivered.
        const memory_file file = memory_file_of("error.wav", content, static_cast<int64_t>(data_start + whole * width + 1));
        memory_files_guard seam(file);
        diagnostics_capture capture;
        std::unique_ptr<sound_file> sound = open_sound_file(file.path, type_wav);
        ASSERT_TRUE(sound);
        std::vector<double> got;
        std::vector<double> buffer(64);
        // Ends only if the error brings remaining to 0. With 64 a call, the 101 good samples take
        // one full call and 37 from the next.
        while (sound->remaining > 0) {
            int delivered = sound->read_reals(buffer.data(), 64);
            got.insert(got.end(), buffer.begin(), buffer.begin() + delivered);
        }
        EXPECT_EQ(got, std::vector<double>(c.reals.begin(), c.reals.begin() + whole));
        EXPECT_NE(sound->read_error, 0);
        EXPECT_EQ(capture.take(), "Error: Input/output error: 'error.wav'\n");
    }
}

// Samples of 8 and 16 bits, of every reader, are at their own resolution what read delivers,
// call for call: the same counts, the same values, the same warnings.
TEST(wide_samples, narrow_samples_are_their_16_bit_samples)
{
    struct narrow_case {
        const char* name;
        bytes content;
        file_type type;
        const char* format;
    };
    std::vector<int16_t> samples;
    for (int i = 0; i < 5000; ++i)
        samples.push_back(static_cast<int16_t>(i * 977 - 30000));
    bytes bytes8;
    for (int i = 0; i < 5000; ++i)
        bytes8.push_back(static_cast<unsigned char>(i * 7));
    acm_stream acm(3, 4, 3000);
    splitmix64 rng(9);
    acm.add_random(rng, 40);
    acm_stream_writer dropping(2, 2);
    dropping.header(24);
    dropping.block(15, 1, {3000, -200, 45, 7, -2600, 310, -4, 0});
    dropping.block(15, 1, {-1000, 20, 3, -60, 700, -5, 0, 9}, {1}); // an invalid fill code
    dropping.block(15, 1, {5, 5, 5, 5, 5, 5, 5, 5});
    const narrow_case cases[] = {
        {"16-bit WAV", wav_bytes(pcm16(samples)), type_auto, "pcm16"},
        {"8-bit WAV", wav_bytes(bytes8, {.bits_per_sample = 8}), type_wav, "pcm8"},
        {"16-bit WAV ending early", wav_bytes(pcm16(samples), {.data_size = 12000}), type_wav, "pcm16"},
        {"raw 16-bit", pcm16(samples), type_raw16, "pcm16"},
        {"raw 8-bit", bytes8, type_raw8, "pcm8"},
        {"ACM", acm.writer.data(), type_acm, "pcm16"},
        {"ACM dropping a block", dropping.data(), type_acm, "pcm16"},
    };
    temp_dir dir;
    for (const narrow_case& c : cases) {
        std::string path = dir.write("narrow.in", c.content);
        for (int count : {7, 4096}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " a call");
            diagnostics_capture capture;
            // Three openings of the same path, since each read moves its own file on.
            std::unique_ptr<sound_file> by_read = open_sound_file(path.c_str(), c.type);
            std::unique_ptr<sound_file> by_units = open_sound_file(path.c_str(), c.type);
            std::unique_ptr<sound_file> by_reals = open_sound_file(path.c_str(), c.type);
            ASSERT_TRUE(by_read && by_units && by_reals);
            EXPECT_FALSE(holds_wide_samples(by_units->info()));
            EXPECT_STREQ(sample_format_name(by_units->info()), c.format);
            EXPECT_EQ(fraction_bits(by_units->info()), 0);
            // Empties the capture, so that messages from opening do not count towards the first
            // read.
            std::string opened = capture.take();
            std::vector<int16_t> read_buffer(static_cast<std::size_t>(count));
            std::vector<int32_t> unit_buffer(static_cast<std::size_t>(count));
            std::vector<double> real_buffer(static_cast<std::size_t>(count));
            std::string read_warnings, unit_warnings, real_warnings;
            for (int calls = 0; by_read->remaining > 0 || by_units->remaining > 0 || by_reals->remaining > 0; ++calls) {
                ASSERT_LT(calls, 100000);
                int read = by_read->read(read_buffer.data(), count);
                // Taken after every single read, so that each warning is put down to the file that
                // gave it.
                read_warnings += capture.take();
                ASSERT_EQ(by_units->read_units(unit_buffer.data(), count), read);
                unit_warnings += capture.take();
                ASSERT_EQ(by_reals->read_reals(real_buffer.data(), count), read);
                real_warnings += capture.take();
                // The whole buffers are compared, not just the delivered part, so the entries
                // behind a short read must match too: at 7 a call, 5000 samples leave 2 for the
                // last one.
                ASSERT_EQ(unit_buffer, std::vector<int32_t>(read_buffer.begin(), read_buffer.end()));
                ASSERT_EQ(real_buffer, std::vector<double>(read_buffer.begin(), read_buffer.end()));
                ASSERT_EQ(by_units->remaining, by_read->remaining);
                ASSERT_EQ(by_reals->remaining, by_read->remaining);
            }
            EXPECT_EQ(unit_warnings, read_warnings);
            EXPECT_EQ(real_warnings, read_warnings);
        }
    }
}

} // namespace
