// The WAV header rules and their messages, under -wav and under detection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/messages.h"
#include "formats/open_sound_file.h"
#include "formats/wav_file.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace {

enum class verdict { opens, not_wav, unsupported };

struct wav_case {
    const char* name;
    bytes content;
    verdict result;
    int64_t length;      // when it opens
    int is_16bit;        // when it opens
    bool odd_bits = false; // bits per sample other than 8 and 16: opens with a warning
};

bytes ten_bytes()
{
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

bytes riff_header(const char* form)
{
    bytes b;
    put_id(b, "RIFF");
    put_le32(b, 4);
    put_id(b, form);
    return b;
}

std::vector<wav_case> header_cases()
{
    const bytes data = ten_bytes();
    bytes short_riff = riff_header("WAVE");
    short_riff.resize(11);
    std::vector<wav_case> cases = {
        {"common header, D 8", wav_bytes(bytes(data.begin(), data.begin() + 8)), verdict::opens, 4, 1},
        {"D 7 drops the last byte", wav_bytes(bytes(data.begin(), data.begin() + 7)), verdict::opens, 3, 1},
        {"D 0", wav_bytes({}), verdict::opens, 0, 1},
        {"8-bit", wav_bytes(data, {.bits_per_sample = 8}), verdict::opens, 10, 0},
        {"stereo 16-bit", wav_bytes(bytes(16, 0), {.channels = 2}), verdict::opens, 8, 1},
        {"fmt 18", wav_bytes(data, {.fmt_size = 18}), verdict::opens, 5, 1},
        {"fmt 20", wav_bytes(data, {.fmt_size = 20}), verdict::opens, 5, 1},
        {"fmt 14 reads bits as 0", wav_bytes(data, {.fmt_size = 14}), verdict::opens, 10, 0, true},
        {"24-bit is read byte by byte", wav_bytes(data, {.bits_per_sample = 24}), verdict::opens, 10, 0, true},
        {"32-bit is read byte by byte", wav_bytes(data, {.bits_per_sample = 32}), verdict::opens, 10, 0, true},
        {"one fact skipped", wav_bytes(data, {.with_fact = true}), verdict::opens, 5, 1},
        {"fact of odd size", wav_bytes(data, {.with_fact = true, .fact_size = 3}), verdict::opens, 5, 1},
        {"data larger than the file", wav_bytes(data, {.data_size = 11}), verdict::opens, 5, 1},
        {"data size 2^32 - 1", wav_bytes(data, {.data_size = 0xffffffff}), verdict::opens, 0x7fffffff, 1},
        {"fmt 40", wav_bytes(data, {.fmt_size = 40}), verdict::unsupported, 0, 0},
        {"fmt 2^32 - 1", wav_bytes(data, {.fmt_size = 0xffffffff}), verdict::unsupported, 0, 0},
        {"format tag 2", wav_bytes(data, {.format_tag = 2}), verdict::unsupported, 0, 0},
        {"list chunk before data", wav_bytes(data, {.extra_chunk = "LIST"}), verdict::unsupported, 0, 0},
        {"second fact", wav_bytes(data, {.with_fact = true, .extra_chunk = "fact"}), verdict::unsupported, 0, 0},
        {"fact larger than the file", wav_bytes(data, {.with_fact = true, .fact_size = 0x80000000}),
         verdict::unsupported, 0, 0},
        {"no data chunk", wav_bytes(data, {.data_id = "dat "}), verdict::unsupported, 0, 0},
        {"another form type", riff_header("AVI "), verdict::not_wav, 0, 0},
        {"RIFF of 11 bytes", short_riff, verdict::not_wav, 0, 0},
        {"no RIFF", bytes(44, 0), verdict::not_wav, 0, 0},
    };
    // A file that ends inside the header: inside the first 12 bytes it is no WAV file, later
    // it is unsupported; with the whole header it opens, though its samples are missing.
    bytes whole = wav_bytes(bytes(8, 0));
    for (std::size_t size = 0; size <= 44; ++size) {
        verdict v = size < 12 ? verdict::not_wav : size < 44 ? verdict::unsupported : verdict::opens;
        cases.push_back({"header cut short", bytes(whole.begin(), whole.begin() + static_cast<long>(size)), v, 4, 1});
    }
    return cases;
}

TEST(wav_file, header_rules_under_wav_and_detection)
{
    temp_dir dir;
    diagnostics_capture capture;
    for (const wav_case& c : header_cases()) {
        std::string label = std::string(c.name) + " (" + std::to_string(c.content.size()) + " bytes)";
        std::string path = dir.write("case.wav", c.content);
        std::string unsupported = "Error: " + std::string(messages::unsupported_wav) + ": '" + path + "'\n";
        std::string warning = c.odd_bits ? "Warning: " + std::string(messages::odd_bits_per_sample) + ": '" + path + "'\n" : "";

        std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_wav);
        std::string err = capture.take();
        switch (c.result) {
        case verdict::opens:
            ASSERT_TRUE(file) << label;
            EXPECT_STREQ(file->type_name(), "WAV") << label;
            EXPECT_EQ(file->length, c.length) << label;
            EXPECT_EQ(file->remaining, c.length) << label;
            EXPECT_EQ(file->is_16bit, c.is_16bit) << label;
            EXPECT_EQ(err, warning) << label;
            break;
        case verdict::not_wav:
            EXPECT_FALSE(file) << label;
            EXPECT_EQ(err, "Error: Not a WAV file: '" + path + "'\n") << label;
            break;
        case verdict::unsupported:
            EXPECT_FALSE(file) << label;
            EXPECT_EQ(err, unsupported) << label;
            break;
        }

        // Detection prints "Unsupported WAV format" too, then takes the file as raw 16-bit.
        file = open_sound_file(path.c_str(), type_auto);
        err = capture.take();
        ASSERT_TRUE(file) << label;
        if (c.result == verdict::opens) {
            EXPECT_STREQ(file->type_name(), "WAV") << label;
        } else {
            EXPECT_STREQ(file->type_name(), "RAW16") << label;
            EXPECT_EQ(file->length, static_cast<int64_t>(c.content.size() / 2)) << label;
        }
        EXPECT_EQ(err, c.result == verdict::unsupported ? unsupported : warning) << label;
    }
}

TEST(wav_file, delivers_the_data_after_the_header)
{
    temp_dir dir;
    bytes data = pcm16({100, -200, 300, -32768});
    data.push_back(0x7f); // behind the data chunk: never delivered
    std::string path = dir.write("a.wav", wav_bytes(data, {.with_fact = true, .data_size = 8}));
    std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_auto);
    ASSERT_TRUE(file);
    std::vector<int16_t> buffer(6, 1);
    EXPECT_EQ(file->read(buffer.data(), 6), 4);
    EXPECT_EQ(buffer, (std::vector<int16_t>{100, -200, 300, -32768, 0, 0}));

    path = dir.write("b.wav", wav_bytes({0, 255, 128}, {.bits_per_sample = 8}));
    file = open_sound_file(path.c_str(), type_wav);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->read(buffer.data(), 6), 3);
    EXPECT_EQ(buffer, (std::vector<int16_t>{-32768, 32512, 0, 0, 0, 0}));
}

TEST(wav_file, keeps_the_channels_and_rate_of_its_fmt_chunk)
{
    temp_dir dir;
    struct format_case {
        const char* name;
        bytes content;
        int channels;
        uint32_t sample_rate;
    };
    const format_case cases[] = {
        {"mono 8000 Hz", wav_bytes(pcm16({1, 2})), 1, 8000},
        {"stereo 48000 Hz", wav_bytes(pcm16({1, 2}), {.channels = 2, .sample_rate = 48000}), 2, 48000},
        {"8-bit, 6 channels", wav_bytes({1, 2}, {.channels = 6, .bits_per_sample = 8, .sample_rate = 11025}), 6, 11025},
        {"no channels, rate 0", wav_bytes(pcm16({1}), {.channels = 0, .sample_rate = 0}), 0, 0},
        {"the largest fields", wav_bytes(pcm16({1}), {.channels = 65535, .sample_rate = 0xffffffff}), 65535,
         0xffffffff},
        {"fmt 14, behind a fact", wav_bytes({1}, {.fmt_size = 14, .channels = 3, .with_fact = true, .sample_rate = 96000}),
         3, 96000},
    };
    for (const format_case& c : cases) {
        std::string path = dir.write("f.wav", c.content);
        diagnostics_capture capture;
        std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_wav);
        ASSERT_TRUE(file) << c.name;
        auto* wav = dynamic_cast<wav_file*>(file.get());
        ASSERT_TRUE(wav) << c.name;
        EXPECT_EQ(wav->channels, c.channels) << c.name;
        EXPECT_EQ(wav->sample_rate, c.sample_rate) << c.name;
    }
}

TEST(wav_file, data_claiming_more_than_the_file_ends_at_the_first_short_read)
{
    temp_dir dir;
    diagnostics_capture capture;
    std::string path = dir.write("long.wav", wav_bytes(pcm16({1, 2, 3}), {.data_size = 0xffffffff}));
    std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_wav);
    ASSERT_TRUE(file);
    EXPECT_EQ(capture.take(), "");
    std::vector<int16_t> buffer(4096);
    EXPECT_EQ(file->read(buffer.data(), 4096), 3);
    EXPECT_EQ(file->remaining, 0);
    EXPECT_EQ(file->read(buffer.data(), 4096), 0);
    // Once, at the short read, and not again.
    EXPECT_EQ(capture.take(), "Warning: " + std::string(messages::ends_early) + ": '" + path + "'\n");
}

} // namespace
