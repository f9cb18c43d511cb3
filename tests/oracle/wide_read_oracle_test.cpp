// The wide samples' loops (formats/wide_samples) and the WAV reader over them against plain
// conversions of the bytes, one sample at a time: the same values bit for bit, in both copies of
// the loops, at any address and length, across the read-ahead's refills.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/wav_file.h"
#include "formats/wide_samples.h"
#include "sound/messages.h"
#include "platform/vector_code_testing.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"
#include "tests/support/new_object.h"

namespace {

// The plain conversions: the integer of the sample's bytes, low byte first, with its sign; the
// float of its bits, times 32768, or 0 where that is no finite number.
int32_t plain_integer(const unsigned char* p, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | p[i];
    int64_t s = value;
    if (s >= int64_t{1} << (8 * width - 1))
        s -= int64_t{1} << (8 * width);
    return static_cast<int32_t>(s);
}

double plain_scaled_float(const unsigned char* p, int width)
{
    uint64_t bits = 0;
    for (int i = width - 1; i >= 0; --i)
        bits = bits << 8 | p[i];
    return width == 4 ? std::bit_cast<float>(static_cast<uint32_t>(bits)) * 32768.0 : std::bit_cast<double>(bits) * 32768.0;
}

double plain_real(const unsigned char* p, int width, bool is_float)
{
    if (!is_float)
        return plain_integer(p, width) / (width == 3 ? 256.0 : 65536.0);
    double scaled = plain_scaled_float(p, width);
    return std::isfinite(scaled) ? scaled : 0.0;
}

// Random bytes in which exponents of all ones, of floats and of doubles, come often.
bytes sample_bytes(std::size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<unsigned char>(random());
        if (random() % 8 == 0)
            out[i] |= 0x7f;
    }
    return out;
}

std::vector<uint64_t> bits_of(const std::vector<double>& values)
{
    std::vector<uint64_t> bits;
    for (double v : values)
        bits.push_back(std::bit_cast<uint64_t>(v));
    return bits;
}

struct kind {
    const char* name;
    int width;
    bool is_float;
};

const kind kinds[] = {{"pcm24", 3, false}, {"pcm32", 4, false}, {"float32", 4, true}, {"float64", 8, true}};

class wide_read_oracle : public ::testing::Test {
protected:
    void TearDown() override { force_portable_vector_code(false); }
};

TEST_F(wide_read_oracle, loops_match_plain_conversions_at_any_address_and_length)
{
    const bytes input = sample_bytes(8 * 300 + 8, 1);
    for (bool portable : {false, true}) {
        force_portable_vector_code(portable);
        for (const kind& k : kinds) {
            for (std::size_t offset = 0; offset < 8; ++offset) {
                for (std::size_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100, 299}) {
                    SCOPED_TRACE(testing::Message() << k.name << (portable ? ", portable" : "") << ", offset "
                                                    << offset << ", " << n << " samples");
                    const unsigned char* from = input.data() + offset;
                    const auto width = static_cast<std::size_t>(k.width);
                    std::vector<double> expected(n + 1, -7.0), reals(n + 1, -7.0);
                    bool plain_not_finite = false;
                    for (std::size_t i = 0; i < n; ++i) {
                        expected[i] = plain_real(from + i * width, k.width, k.is_float);
                        plain_not_finite = plain_not_finite || (k.is_float && !std::isfinite(plain_scaled_float(from + i * width, k.width)));
                    }
                    bool not_finite = false;
                    if (!k.is_float) {
                        std::vector<int32_t> units(n + 1, -7), expected_units(n + 1, -7);
                        for (std::size_t i = 0; i < n; ++i)
                            expected_units[i] = plain_integer(from + i * width, k.width);
                        (k.width == 3 ? units_of_pcm24 : units_of_pcm32)(from, n, units.data());
                        EXPECT_EQ(units, expected_units);
                        (k.width == 3 ? reals_of_pcm24 : reals_of_pcm32)(from, n, reals.data());
                    } else {
                        not_finite = (k.width == 4 ? reals_of_float32 : reals_of_float64)(from, n, reals.data());
                    }
                    EXPECT_EQ(bits_of(reals), bits_of(expected));
                    EXPECT_EQ(not_finite, plain_not_finite);
                }
            }
        }
    }
}

// Float words that are all finite but for the few placed in them, over several runs of the
// loop's checks (which take 256 samples at a time and convert again a run that holds a NaN or an
// infinity): the values and the flag of the plain conversion, at every place of such a word,
// at a run's first and last sample, in the tail behind the last whole run, and beyond the end.
TEST_F(wide_read_oracle, float32_words_with_a_few_not_finite_ones_match_plain_conversions)
{
    constexpr std::size_t count = 1000;
    std::mt19937 random(11);
    std::vector<uint32_t> finite(count);
    for (uint32_t& word : finite) {
        word = static_cast<uint32_t>(random());
        if ((word & 0x7f800000u) == 0x7f800000u)
            word &= ~0x00800000u;
    }
    // Zeros, the smallest and largest magnitudes, and the largest below the NaNs' patterns.
    const uint32_t edges[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, 0x7f7fffffu, 0xff7fffffu};
    for (std::size_t i = 0; i < std::size(edges); ++i)
        finite[10 * i + 1] = edges[i];
    struct placed {
        std::size_t at;
        uint32_t word;
    };
    const std::vector<placed> cases[] = {
        {},
        {{0, 0x7f800000u}},
        {{255, 0xff800000u}},
        {{256, 0x7fc00000u}},
        {{511, 0x7f800001u}},
        {{767, 0xffffffffu}, {768, 0x7fffffffu}},
        {{999, 0xffc00001u}},
        {{3, 0x7fa00000u}, {700, 0xff800000u}},
    };
    for (bool portable : {false, true}) {
        force_portable_vector_code(portable);
        for (const std::vector<placed>& nans : cases) {
            std::vector<uint32_t> words = finite;
            for (const placed& p : nans)
                words[p.at] = p.word;
            bytes input(4 * count + 4);
            for (std::size_t i = 0; i < count; ++i)
                for (int b = 0; b < 4; ++b)
                    input[4 * i + static_cast<std::size_t>(b)] = static_cast<unsigned char>(words[i] >> (8 * b));
            for (std::size_t n : {count, std::size_t{512}, std::size_t{256}, std::size_t{255}}) {
                SCOPED_TRACE(testing::Message() << (portable ? "portable, " : "") << nans.size() << " not finite, first at "
                                                << (nans.empty() ? 0 : nans[0].at) << ", " << n << " samples");
                std::vector<double> expected(n), reals(n, -7.0);
                bool plain_not_finite = false;
                for (std::size_t i = 0; i < n; ++i) {
                    expected[i] = plain_real(input.data() + 4 * i, 4, true);
                    plain_not_finite = plain_not_finite || !std::isfinite(plain_scaled_float(input.data() + 4 * i, 4));
                }
                EXPECT_EQ(reals_of_float32(input.data(), n, reals.data()), plain_not_finite);
                EXPECT_EQ(bits_of(reals), bits_of(expected));
            }
        }
    }
}

// Whole files of each kind, larger than a refill, at even and odd offsets, with a data chunk that
// claims more than the file holds: every call of a pattern of counts against the plain
// conversion of the file's bytes, with zeros behind its end.
TEST_F(wide_read_oracle, the_reader_matches_plain_conversions_across_refills)
{
    const std::size_t data_bytes = 2 * input_stream::read_size + 4099;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> counts(-2, 9000);
    std::vector<int> mixed;
    for (int i = 0; i < 60; ++i)
        mixed.push_back(i % 7 == 0 ? 70000 : counts(random));
    temp_dir dir;
    for (const kind& k : kinds) {
        for (uint32_t fmt_size : {16u, 17u, 18u}) {
            const bytes data = sample_bytes(data_bytes, fmt_size);
            wav_layout layout;
            layout.fmt_size = fmt_size;
            layout.format_tag = k.is_float ? 3 : 1;
            layout.bits_per_sample = static_cast<uint16_t>(8 * k.width);
            layout.data_size = static_cast<int64_t>(data_bytes) + 5 * k.width; // five more samples
            std::string path = dir.write("wide.wav", wav_bytes(data, layout));
            const std::size_t held = data_bytes / static_cast<std::size_t>(k.width);
            std::vector<double> expected(held + 5, 0.0);
            for (std::size_t i = 0; i < held; ++i)
                expected[i] = plain_real(data.data() + i * static_cast<std::size_t>(k.width), k.width, k.is_float);
            for (const std::vector<int>& pattern : {std::vector<int>{4096}, std::vector<int>{1, 3, 4097}, mixed}) {
                for (bool units : {false, true}) {
                    if (units && k.is_float)
                        continue;
                    SCOPED_TRACE(testing::Message() << k.name << ", fmt " << fmt_size << ", pattern of "
                                                    << pattern.size() << (units ? ", units" : ", reals"));
                    diagnostics_capture capture;
                    std::unique_ptr<wav_file> file = new_object<wav_file>(path.c_str());
                    ASSERT_TRUE(file->open(1));
                    std::vector<double> got;
                    std::vector<double> reals;
                    std::vector<int32_t> unit_buffer;
                    const double unit = k.width == 3 ? 1 / 256.0 : 1 / 65536.0;
                    for (std::size_t at = 0; file->remaining > 0; ++at) {
                        int count = pattern[at % pattern.size()];
                        std::size_t room = count > 0 ? static_cast<std::size_t>(count) : 0;
                        int64_t before = file->remaining;
                        int delivered = 0;
                        if (units) {
                            unit_buffer.assign(room, -1);
                            delivered = file->read_units(unit_buffer.data(), count);
                            reals.resize(room);
                            for (std::size_t i = 0; i < room; ++i)
                                reals[i] = unit_buffer[i] * unit;
                        } else {
                            reals.assign(room, -1.0);
                            delivered = file->read_reals(reals.data(), count);
                        }
                        ASSERT_EQ(delivered, count <= 0 ? 0 : std::min<int64_t>(before, count));
                        for (std::size_t i = static_cast<std::size_t>(delivered); i < room; ++i)
                            ASSERT_EQ(reals[i], 0.0) << "entry " << i << " behind the delivered ones";
                        got.insert(got.end(), reals.begin(), reals.begin() + delivered);
                    }
                    ASSERT_EQ(bits_of(got), bits_of(expected));
                    std::string warnings = capture.take();
                    EXPECT_NE(warnings.find(messages::ends_early), std::string::npos);
                    EXPECT_EQ(warnings.find(messages::not_finite) != std::string::npos, k.is_float);
                }
            }
        }
    }
}

} // namespace
