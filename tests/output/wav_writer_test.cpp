// The WAV writer in process: the header at the limits of its fields, of 16-bit PCM and of floats,
// the RF64 header past them, and samples queued by copy and made in place that cross the destination's buffers intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "formats/open_sound_file.h"
#include "output/safe_output.h"
#include "output/wav_writer.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace {

// Chooses target with no input and opens it; whether both succeeded.
bool open_target(safe_output& output, const std::string& target)
{
    return output.guard(target.c_str(), {}, stdout, false) == output_choice::chosen && output.open() == 1;
}

// Samples that run through many values.
std::vector<int16_t> running_samples(std::size_t count)
{
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 7919);
    return samples;
}

} // namespace

// Samples written in pieces that straddle the buffer's end come out whole and in order.
TEST(wav_writer, samples_cross_the_output_buffer_intact)
{
    temp_dir dir;
    std::string target = dir.path("out.raw");
    std::vector<int16_t> samples = running_samples(safe_output::buffer_size + 12345);
    {
        safe_output output;
        ASSERT_TRUE(open_target(output, target));
        wav_writer wav(output);
        const unsigned char odd[1] = {0xab};
        ASSERT_EQ(output.write_bytes(odd, 1), 1); // every later sample straddles or lands off an even offset
        for (std::size_t at = 0; at < samples.size();) {
            int n = static_cast<int>(std::min<std::size_t>(4093, samples.size() - at));
            ASSERT_EQ(wav.write_samples(samples.data() + at, n), 1);
            at += static_cast<std::size_t>(n);
        }
        ASSERT_EQ(output.finish(), 1);
    }
    bytes expected = {0xab};
    bytes words = pcm16(samples);
    expected.insert(expected.end(), words.begin(), words.end());
    EXPECT_EQ(read_file(target), expected);
}

// Samples made in the room that the writer gives, behind the header, in line and on the writer's
// thread over several buffers: each room holds at least one sample and no more than asked, and
// the file holds the header and the samples in order, as little-endian words on every system.
TEST(wav_writer, samples_made_in_place_come_out_in_order)
{
    temp_dir dir;
    std::string target = dir.path("out.wav");
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "in the background" : "in line");
        std::size_t buffer = background ? safe_output::background_buffer_size : safe_output::buffer_size;
        std::vector<int16_t> samples = running_samples(3 * buffer / 2 + 4093);
        {
            safe_output output;
            ASSERT_TRUE(open_target(output, target));
            if (background)
                output.write_in_background();
            wav_writer wav(output);
            ASSERT_EQ(wav.write_header(static_cast<int64_t>(samples.size()), 1, 8000), 1);
            for (std::size_t at = 0; at < samples.size();) {
                int asked = static_cast<int>(std::min<std::size_t>(4093, samples.size() - at));
                int n = asked;
                int16_t* room = wav.sample_room(n);
                ASSERT_NE(room, nullptr);
                ASSERT_GE(n, 1);
                ASSERT_LE(n, asked);
                std::copy(samples.begin() + static_cast<std::ptrdiff_t>(at),
                          samples.begin() + static_cast<std::ptrdiff_t>(at) + n, room);
                wav.add_samples(n);
                at += static_cast<std::size_t>(n);
            }
            ASSERT_EQ(output.finish(), 1);
        }
        bytes expected = wav_header(wav_layout{}, 2 * samples.size());
        bytes words = pcm16(samples);
        expected.insert(expected.end(), words.begin(), words.end());
        bytes written = read_file(target);
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
    }
}

TEST(wav_writer, header_fields_at_their_limits)
{
    static_assert(max_wav_samples == 2147483629);
    static_assert(max_wav_channels == 32767);
    struct header_case {
        int64_t samples;
        int channels;
        uint32_t rate;
        uint32_t riff_size, byte_rate, block_align, data_size;
    };
    const header_case cases[] = {
        {0, 1, 44100, 36, 88200, 2, 0},
        {5, 2, 8000, 46, 32000, 4, 10},
        {max_wav_samples, 1, 2147483647, 0xfffffffe, 0xfffffffe, 2, 0xffffffda},
        {max_wav_samples, max_wav_channels, 65538, 0xfffffffe, 65538u * 65534u, 65534, 0xffffffda},
    };
    for (const header_case& c : cases) {
        unsigned char h[wav_header_size];
        make_wav_header(h, c.samples, c.channels, c.rate);
        auto le32 = [&](int at) {
            return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
        };
        auto le16 = [&](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8; };
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "RIFF");
        EXPECT_EQ(le32(4), c.riff_size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 8), 8), "WAVEfmt ");
        EXPECT_EQ(le32(16), 16u);
        EXPECT_EQ(le16(20), 1u);
        EXPECT_EQ(le16(22), static_cast<uint32_t>(c.channels));
        EXPECT_EQ(le32(24), c.rate);
        EXPECT_EQ(le32(28), c.byte_rate);
        EXPECT_EQ(le16(32), c.block_align);
        EXPECT_EQ(le16(34), 16u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 36), 4), "data");
        EXPECT_EQ(le32(40), c.data_size);
    }
    // The rules that keep every field true.
    EXPECT_TRUE(wav_can_hold_channels(1));
    EXPECT_TRUE(wav_can_hold_channels(max_wav_channels));
    EXPECT_FALSE(wav_can_hold_channels(0));
    EXPECT_FALSE(wav_can_hold_channels(max_wav_channels + 1));
    EXPECT_TRUE(wav_can_hold_rate(1, 1));
    EXPECT_TRUE(wav_can_hold_rate(2147483647, 1));
    EXPECT_FALSE(wav_can_hold_rate(2147483648, 1));
    EXPECT_FALSE(wav_can_hold_rate(0, 1));
    EXPECT_TRUE(wav_can_hold_rate(65538, max_wav_channels));
    EXPECT_FALSE(wav_can_hold_rate(65539, max_wav_channels));
}

// The header of a file of 32-bit floats: format tag 3 and 4 bytes a sample in every field that
// counts bytes, up to the limits of those fields.
TEST(wav_writer, float_header_fields_at_their_limits)
{
    constexpr int64_t most = max_wav_samples_of(wav_samples::float32);
    constexpr int channels = max_wav_channels_of(wav_samples::float32);
    struct header_case {
        int64_t samples;
        int channels;
        uint32_t rate;
        uint32_t riff_size, byte_rate, block_align, data_size;
    };
    const header_case cases[] = {
        {0, 1, 44100, 36, 176400, 4, 0},
        {5, 2, 8000, 56, 64000, 8, 20},
        {most, 1, 1073741823, 0xfffffffc, 0xfffffffc, 4, 0xffffffd8},
        {most, channels, 65540, 0xfffffffc, 65540u * 65532u, 65532, 0xffffffd8},
    };
    for (const header_case& c : cases) {
        unsigned char h[wav_header_size];
        make_wav_header(h, c.samples, c.channels, c.rate, wav_samples::float32);
        auto le32 = [&](int at) {
            return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
        };
        auto le16 = [&](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8; };
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 4), "RIFF");
        EXPECT_EQ(le32(4), c.riff_size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 8), 8), "WAVEfmt ");
        EXPECT_EQ(le32(16), 16u);
        EXPECT_EQ(le16(20), 3u);
        EXPECT_EQ(le16(22), static_cast<uint32_t>(c.channels));
        EXPECT_EQ(le32(24), c.rate);
        EXPECT_EQ(le32(28), c.byte_rate);
        EXPECT_EQ(le16(32), c.block_align);
        EXPECT_EQ(le16(34), 32u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 36), 4), "data");
        EXPECT_EQ(le32(40), c.data_size);
    }
    EXPECT_TRUE(wav_can_hold_channels(channels, wav_samples::float32));
    EXPECT_FALSE(wav_can_hold_channels(channels + 1, wav_samples::float32));
    EXPECT_TRUE(wav_can_hold_rate(1073741823, 1, wav_samples::float32));
    EXPECT_FALSE(wav_can_hold_rate(1073741824, 1, wav_samples::float32));
    EXPECT_TRUE(wav_can_hold_rate(65540, channels, wav_samples::float32));
    EXPECT_FALSE(wav_can_hold_rate(65541, channels, wav_samples::float32));
}

// Floats written in pieces that straddle the buffer's end, behind a byte that sets every one off
// a multiple of 4, come out whole, in order and little-endian on every system.
TEST(wav_writer, floats_cross_the_output_buffer_intact)
{
    temp_dir dir;
    std::string target = dir.path("out.raw");
    std::vector<float> floats(safe_output::buffer_size / 2 + 12345);
    for (std::size_t i = 0; i < floats.size(); ++i)
        floats[i] = static_cast<float>(static_cast<int32_t>(i * 7919) - 40000) / 3.0f;
    {
        safe_output output;
        ASSERT_TRUE(open_target(output, target));
        wav_writer wav(output);
        const unsigned char odd[1] = {0xab};
        ASSERT_EQ(output.write_bytes(odd, 1), 1);
        for (std::size_t at = 0; at < floats.size();) {
            int n = static_cast<int>(std::min<std::size_t>(4093, floats.size() - at));
            ASSERT_EQ(wav.write_floats(floats.data() + at, n), 1);
            at += static_cast<std::size_t>(n);
        }
        ASSERT_EQ(output.finish(), 1);
    }
    bytes expected = {0xab};
    for (float f : floats)
        put_le32(expected, std::bit_cast<uint32_t>(f));
    EXPECT_TRUE(read_file(target) == expected);
}

// Past what a WAV file holds the header is RF64's: the 32-bit sizes 0xffffffff, and the RIFF
// size, the data size and the whole frames in the ds64 chunk; up to it the 44-byte header as
// ever. The reader takes the written header back at its length.
TEST(wav_writer, the_rf64_header_past_what_a_wav_file_holds)
{
    struct rf64_case {
        int64_t samples;
        int channels;
        uint32_t rate;
        wav_samples kind;
    };
    constexpr int64_t most16 = max_wav_samples;
    constexpr int64_t most_floats = max_wav_samples_of(wav_samples::float32);
    const rf64_case cases[] = {
        {most16, 1, 44100, wav_samples::pcm16},
        {most16 + 1, 1, 44100, wav_samples::pcm16},
        {most16 + 2, 2, 48000, wav_samples::pcm16}, // an odd sample count: the whole frames
        {int64_t{3} << 32, 6, 96000, wav_samples::pcm16},
        {max_rf64_samples_of(wav_samples::pcm16), 1, 8000, wav_samples::pcm16},
        {most_floats, 2, 44100, wav_samples::float32},
        {most_floats + 1, 2, 44100, wav_samples::float32},
    };
    temp_dir dir;
    std::string target = dir.path("header.wav");
    for (const rf64_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, " << c.channels << " channels");
        const bool floats = c.kind == wav_samples::float32;
        const uint32_t width = floats ? 4 : 2;
        const uint64_t data_bytes = static_cast<uint64_t>(c.samples) * width;
        const wav_layout layout{.format_tag = static_cast<uint16_t>(floats ? 3 : 1),
                                .channels = static_cast<uint16_t>(c.channels),
                                .bits_per_sample = static_cast<uint16_t>(8 * width),
                                .sample_rate = c.rate};
        const bytes expected = data_bytes + 36 <= 0xffffffff ? wav_header(layout, static_cast<std::size_t>(data_bytes))
                                                             : rf64_header(layout, data_bytes);
        EXPECT_EQ(wav_header_size_of(c.samples, c.kind), static_cast<int>(expected.size()));
        {
            safe_output output;
            ASSERT_TRUE(open_target(output, target));
            wav_writer wav(output);
            ASSERT_EQ(wav.write_header(c.samples, c.channels, c.rate, c.kind), 1);
            ASSERT_EQ(output.finish(), 1);
        }
        EXPECT_EQ(read_file(target), expected);
        // The samples are missing, which the reader finds only when it reads them.
        diagnostics_capture capture;
        std::unique_ptr<sound_file> file = open_sound_file(target.c_str(), type_wav);
        ASSERT_TRUE(file);
        EXPECT_STREQ(file->info().type, expected.size() == rf64_header_size ? "RF64" : "WAV");
        EXPECT_EQ(file->info().length, c.samples);
        EXPECT_EQ(file->info().channels, c.channels);
        EXPECT_EQ(file->info().sample_rate, c.rate);
        EXPECT_EQ(capture.take(), "");
    }
}
