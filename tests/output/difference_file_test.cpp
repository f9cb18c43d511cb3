// The difference file in process: which pairs write 32-bit floats and which 16-bit PCM, the float
// of each difference against a plain division, the header of a file of floats, and the length that
// such a file can hold.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "output/difference_file.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace {

// An opened file of samples of a kind (bits, is_float) whose samples the test gives the sink
// itself: only what it is counts.
class kind_file : public sound_file {
public:
    kind_file(int bits, bool is_float, int64_t length, int channels = 2, uint32_t rate = 48000) : sound_file("kind")
    {
        declared.type = "WAV";
        declared.has_format = true;
        declared.channels = channels;
        declared.sample_rate = rate;
        declared.bits = bits;
        declared.is_float = is_float;
        declared.length = remaining = length;
    }
    int open(int) override { return 1; }

protected:
    int read_samples(int16_t*, int) override { return 0; }
};

uint32_t le32(const bytes& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint32_t le16(const bytes& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

bool choose(difference_file& diff, const std::string& target)
{
    return diff.destination().guard(target.c_str(), {}, stdout, false) == output_choice::chosen;
}

} // namespace

// Any file of wide samples in the pair makes a file of floats, the first one's channels and rate
// in its header; two files of 8- or 16-bit samples make the 16-bit file of saturated differences.
TEST(difference_file, a_pair_with_wide_samples_writes_floats_and_any_other_16_bit_pcm)
{
    struct pair_case {
        int first_bits;
        bool first_float;
        int second_bits;
        bool second_float;
        bool floats;
    };
    const pair_case cases[] = {
        {16, false, 16, false, false}, {8, false, 16, false, false}, {8, false, 8, false, false},
        {24, false, 16, false, true},  {16, false, 32, false, true}, {16, false, 32, true, true},
        {64, true, 8, false, true},    {24, false, 24, false, true},
    };
    temp_dir dir;
    for (const pair_case& c : cases) {
        std::string name = std::to_string(c.first_bits) + (c.first_float ? " float" : "") + " against "
                         + std::to_string(c.second_bits) + (c.second_float ? " float" : "");
        const int16_t a16[] = {30000, -30000, 5, 0};
        const int16_t b16[] = {-30000, 30000, 7, 0};
        const double a[] = {30000, -30000, 5.5, 0};
        const double b[] = {-30000, 30000, 7, 0};
        kind_file first(c.first_bits, c.first_float, 4);
        kind_file second(c.second_bits, c.second_float, 4, 1, 8000);
        std::string target = dir.path("d.wav");
        {
            difference_file diff;
            ASSERT_TRUE(choose(diff, target)) << name;
            ASSERT_EQ(diff.start(first, second), 1) << name;
            ASSERT_EQ(c.floats ? diff.take_reals(a, b, 4, 0) : diff.take(a16, b16, 4, 0), 1) << name;
            ASSERT_EQ(diff.finish(), 1) << name;
            EXPECT_EQ(diff.clipped, c.floats ? 0 : 2) << name;
        }
        bytes file = read_file(target);
        int width = c.floats ? 4 : 2;
        ASSERT_EQ(file.size(), 44u + 4u * static_cast<unsigned>(width)) << name;
        EXPECT_EQ(le32(file, 4), 36u + 4u * static_cast<unsigned>(width)) << name;
        EXPECT_EQ(le32(file, 16), 16u) << name;
        EXPECT_EQ(le16(file, 20), c.floats ? 3u : 1u) << name;
        EXPECT_EQ(le16(file, 22), 2u) << name;
        EXPECT_EQ(le32(file, 24), 48000u) << name;
        EXPECT_EQ(le32(file, 28), 48000u * 2u * static_cast<unsigned>(width)) << name;
        EXPECT_EQ(le16(file, 32), 2u * static_cast<unsigned>(width)) << name;
        EXPECT_EQ(le16(file, 34), 8u * static_cast<unsigned>(width)) << name;
        EXPECT_EQ(le32(file, 40), 4u * static_cast<unsigned>(width)) << name;
        if (c.floats) {
            // (a - b) / 32768, not clipped: 60000 / 32768 is more than 1.
            const float expected[] = {60000.0f / 32768.0f, -60000.0f / 32768.0f, -1.5f / 32768.0f, 0.0f};
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(std::bit_cast<float>(le32(file, 44 + 4 * static_cast<std::size_t>(i))), expected[i])
                    << name << ", sample " << i;
        } else {
            const int16_t expected[] = {32767, -32768, -2, 0};
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(static_cast<int16_t>(le16(file, 44 + 2 * static_cast<std::size_t>(i))), expected[i])
                    << name << ", sample " << i;
        }
    }
}

// Differences of exact values in many passes, past the buffers of the destination: each the
// float nearest to (a - b) / 32768, in little-endian order on every system.
TEST(difference_file, float_differences_of_many_passes_are_the_plain_quotients)
{
    constexpr int passes = 70; // 70 x 4096 floats: more than one buffer of the writer's thread
    std::vector<double> a(block_samples);
    std::vector<double> b(block_samples);
    std::vector<float> expected;
    temp_dir dir;
    std::string target = dir.path("d.wav");
    kind_file first(24, false, int64_t{passes} * block_samples, 1, 96000);
    kind_file second(32, true, int64_t{passes} * block_samples - 3, 1, 96000);
    {
        difference_file diff;
        ASSERT_TRUE(choose(diff, target));
        ASSERT_EQ(diff.start(first, second), 1);
        for (int p = 0; p < passes; ++p) {
            for (int i = 0; i < block_samples; ++i) {
                int64_t n = int64_t{p} * block_samples + i;
                // 24-bit values in steps of 1/256 against floats with more bits than any 16-bit sample.
                a[static_cast<std::size_t>(i)] = static_cast<double>((n * 7919) % (1 << 24) - (1 << 23)) / 256.0;
                b[static_cast<std::size_t>(i)]
                    = static_cast<double>(static_cast<float>(std::sin(static_cast<double>(n) * 0.001))) * 32768.0;
                expected.push_back(static_cast<float>((a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)])
                                                      / 32768.0));
            }
            ASSERT_EQ(diff.take_reals(a.data(), b.data(), block_samples, int64_t{p} * block_samples), 1);
        }
        ASSERT_EQ(diff.finish(), 1);
        EXPECT_EQ(diff.clipped, 0);
    }
    bytes file = read_file(target);
    ASSERT_EQ(file.size(), 44 + 4 * expected.size());
    EXPECT_EQ(le16(file, 20), 3u);
    EXPECT_EQ(le32(file, 28), 96000u * 4u);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::bit_cast<uint32_t>(expected[i]) != le32(file, 44 + 4 * i) && wrong++ < 5)
            ADD_FAILURE() << "sample " << i << ": " << std::bit_cast<float>(le32(file, 44 + 4 * i)) << " for "
                          << expected[i];
    EXPECT_EQ(wrong, 0u);
}

// The float of a difference: the nearest float wherever there is one, the greatest float up to
// half its step beyond it and infinity from there on, of either sign; no clipping to +-1.
TEST(difference_file, a_difference_is_the_nearest_float_of_its_quotient)
{
    const double half_step = 0x1p103; // half the step of the floats at FLT_MAX
    const double top = static_cast<double>(FLT_MAX);
    struct float_case {
        double a, b;
        float expected;
    };
    const float_case cases[] = {
        {0.0, 0.0, 0.0f},
        {1.0 / 256, 0.0, 0x1p-23f},
        {0.0, 1.0 / 65536, -0x1p-31f},
        {32767.99609375, -32768.0, 65535.99609375f / 32768.0f},
        {98304.0, 0.0, 3.0f},
        {1.0 + 0x1p-40, 1.0, 0x1p-55f},
        {top * 32768, 0.0, FLT_MAX},
        {(top + half_step / 2) * 32768, 0.0, FLT_MAX},
        {0.0, (top + half_step / 2) * 32768, -FLT_MAX},
        {(top + half_step) * 32768, 0.0, INFINITY},
        {-1e300, 1e300, -INFINITY},
    };
    for (const float_case& c : cases)
        EXPECT_EQ(float_difference(c.a, c.b), c.expected) << c.a << " - " << c.b;
}

// A file of floats holds half the samples of a 16-bit one: the difference of a wide pair longer
// than that is refused before the output is opened, where a 16-bit pair of its length is not.
TEST(difference_file, a_file_of_floats_holds_as_many_samples_as_its_32_bit_sizes_allow)
{
    static_assert(max_wav_samples_of(wav_samples::float32) == 1073741814);
    static_assert(max_wav_channels_of(wav_samples::float32) == 16383);
    constexpr int64_t most = max_wav_samples_of(wav_samples::float32);
    struct length_case {
        int bits;
        int64_t length;
        int started;
    };
    const length_case cases[] = {
        {24, most, 1},
        {24, most + 1, 0},
        {16, most + 1, 1},
    };
    for (const length_case& c : cases) {
        kind_file first(c.bits, false, c.length);
        kind_file second(16, false, 1);
        diagnostics_capture capture;
        difference_file diff;
        ASSERT_TRUE(choose(diff, null_device));
        EXPECT_EQ(diff.start(first, second), c.started) << c.bits << " bits, " << c.length;
        std::string said = capture.take();
        EXPECT_EQ(said.find(difference_messages::too_long) != std::string::npos, c.started == 0) << said;
    }
}
