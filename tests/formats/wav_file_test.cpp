// The WAV header rules and their messages, under -wav and under detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "sound/messages.h"
#include "formats/library_file.h"
#include "formats/open_sound_file.h"
#include "formats/wav_file.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"

namespace {

// coding: a format tag that the WAV reader does not take, which goes to the sound-file library
// where the build has it (these bytes are no file of that coding: the library refuses them with
// its own reason), and is "Unsupported WAV format" where it has none.
enum class verdict { opens, not_wav, unsupported, coding };

// The refusal of a WAV file at path that err holds: "Unsupported WAV format", or for a coding
// that the library refuses where the build has it, the library's reason.
bool refused_as_expected(const std::string& err, const std::string& path, bool coding)
{
    std::string unsupported = "Error: " + std::string(messages::unsupported_wav) + ": '" + path + "'\n";
    // Without the library the refusal of a coding reads like that of every other unsupported
    // header, so the whole line is compared exactly.
    if (!coding || !library_formats_available())
        return err == unsupported;
    // The reason's wording belongs to the library, so only the frame of the message is held: it
    // starts with "Error: ", ends with the quoted path and a newline, and differs from the WAV
    // reader's own refusal.
    return err != unsupported && err.starts_with("Error: ") && err.ends_with(": '" + path + "'\n");
}

// One file and what opening it must give. The cases fill the members by position, so their order
// matters; length and bits are read for the verdict opens alone, and refused cases carry fillers
// there.
struct wav_case {
    const char* name;
    bytes content;
    verdict result;
    // Counts samples over all the channels, not frames: the stereo case holds 16 bytes of 16-bit
    // samples and expects 8, not 4.
    int64_t length;      // when it opens
    int bits;            // when it opens: bits per sample as the file holds them
};

// Ten bytes give another length at each width: 10 samples of 8 bits, 5 of 16, 3 of 24 (one byte
// left over) and 2 of 32 (two left over). A wrongly chosen width therefore shows in the length.
bytes ten_bytes()
{
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

// Builds the 12 bytes before any chunk. The stored size of 4 counts the form alone, as no chunk
// follows.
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
    // One byte short of the 12-byte header: the identifier RIFF is there but the form is cut, so
    // the file must not count as RIFF at all. Detection then reads it as raw samples, 11 / 2 = 5
    // of them.
    short_riff.resize(11);
    // Three data sizes, 0xffffffff, 0x7fffffff and 0x7ffff000, stand for "to the end of the file"
    // and give the 5 samples held. Other sizes are taken as stored: 0x7ffffffe gives 0x3fffffff
    // samples from a file of ten data bytes, and 11 gives 11 / 2 = 5. Widths are rounded up to
    // whole bytes, so 12 bits read as 16 and 4 bits as 8.
    std::vector<wav_case> cases = {
        {"common header, D 8", wav_bytes(bytes(data.begin(), data.begin() + 8)), verdict::opens, 4, 16},
        {"D 7 drops the last byte", wav_bytes(bytes(data.begin(), data.begin() + 7)), verdict::opens, 3, 16},
        {"D 0", wav_bytes({}), verdict::opens, 0, 16},
        {"8-bit", wav_bytes(data, {.bits_per_sample = 8}), verdict::opens, 10, 8},
        {"stereo 16-bit", wav_bytes(bytes(16, 0), {.channels = 2}), verdict::opens, 8, 16},
        {"fmt 18", wav_bytes(data, {.fmt_size = 18}), verdict::opens, 5, 16},
        {"fmt 20", wav_bytes(data, {.fmt_size = 20}), verdict::opens, 5, 16},
        {"fmt 14: no bits, width from block align", wav_bytes(data, {.fmt_size = 14}), verdict::opens, 5, 16},
        {"fmt 12: no bits, no block align: bytes", wav_bytes(data, {.fmt_size = 12}), verdict::opens, 10, 8},
        {"24-bit", wav_bytes(data, {.bits_per_sample = 24}), verdict::opens, 3, 24},
        {"32-bit", wav_bytes(data, {.bits_per_sample = 32}), verdict::opens, 2, 32},
        {"12-bit is 16-bit", wav_bytes(data, {.bits_per_sample = 12}), verdict::opens, 5, 16},
        {"4-bit is 8-bit", wav_bytes(data, {.bits_per_sample = 4}), verdict::opens, 10, 8},
        {"40-bit", wav_bytes(data, {.bits_per_sample = 40}), verdict::unsupported, 0, 0},
        {"one fact skipped", wav_bytes(data, {.with_fact = true}), verdict::opens, 5, 16},
        {"fact of odd size", wav_bytes(data, {.with_fact = true, .fact_size = 3}), verdict::opens, 5, 16},
        {"data larger than the file", wav_bytes(data, {.data_size = 11}), verdict::opens, 5, 16},
        {"data size 2^32 - 1 runs to the end", wav_bytes(data, {.data_size = 0xffffffff}), verdict::opens, 5, 16},
        {"data size 2^31 - 1 runs to the end", wav_bytes(data, {.data_size = 0x7fffffff}), verdict::opens, 5, 16},
        {"data size 0x7ffff000 runs to the end", wav_bytes(data, {.data_size = 0x7ffff000}), verdict::opens, 5, 16},
        {"data size 2^31 - 2 is taken as it stands", wav_bytes(data, {.data_size = 0x7ffffffe}), verdict::opens, 0x3fffffff, 16},
        {"fmt 40", wav_bytes(data, {.fmt_size = 40}), verdict::opens, 5, 16},
        {"fmt 64", wav_bytes(data, {.fmt_size = 64}), verdict::opens, 5, 16},
        {"fmt 2^32 - 1", wav_bytes(data, {.fmt_size = 0xffffffff}), verdict::unsupported, 0, 0},
        {"format tag 2", wav_bytes(data, {.format_tag = 2}), verdict::coding, 0, 0},
        {"list chunk before data", wav_bytes(data, {.extra_chunk = "LIST"}), verdict::opens, 5, 16},
        {"second fact", wav_bytes(data, {.with_fact = true, .extra_chunk = "fact"}), verdict::opens, 5, 16},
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
    // The header is 12 bytes of RIFF and form, 24 of the fmt chunk and 8 of the data chunk's
    // identifier and size, 44 together. The last cut thus holds a data size of 8 with no data
    // behind it, and still opens with 4 samples.
    for (std::size_t size = 0; size <= 44; ++size) {
        verdict v = size < 12 ? verdict::not_wav : size < 44 ? verdict::unsupported : verdict::opens;
        cases.push_back({"header cut short", bytes(whole.begin(), whole.begin() + static_cast<long>(size)), v, 4, 16});
    }
    return cases;
}

// Opens each case twice, first as a WAV file by request and then under detection. The two agree on
// files that open and on unsupported ones, and part where the file is no WAV file: the request is
// refused, while detection may turn to raw samples.
TEST(wav_file, header_rules_under_wav_and_detection)
{
    temp_dir dir;
    // One capture serves all the cases, so take() has to follow each open; text left in it would
    // be compared with the next open's messages.
    diagnostics_capture capture;
    for (const wav_case& c : header_cases()) {
        std::string label = std::string(c.name) + " (" + std::to_string(c.content.size()) + " bytes)";
        // The .wav ending is part of the test: detection warns when a file so named is read as raw
        // samples.
        std::string path = dir.write("case.wav", c.content);

        std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_wav);
        std::string err = capture.take();
        switch (c.result) {
        case verdict::opens:
            // An ASSERT, because the lines below use the pointer. It ends the whole test, so the
            // cases behind a failing one are not run.
            ASSERT_TRUE(file) << label;
            EXPECT_STREQ(file->info().type, "WAV") << label;
            EXPECT_EQ(file->info().length, c.length) << label;
            // Nothing has been read yet, so what remains is the whole length.
            EXPECT_EQ(file->remaining, c.length) << label;
            EXPECT_EQ(file->info().bits, c.bits) << label;
            EXPECT_EQ(err, "") << label; // samples wider than 16 bits too
            break;
        case verdict::not_wav:
            EXPECT_FALSE(file) << label;
            EXPECT_EQ(err, "Error: Not a WAV file: '" + path + "'\n") << label;
            break;
        case verdict::unsupported:
        case verdict::coding:
            EXPECT_FALSE(file) << label;
            EXPECT_TRUE(refused_as_expected(err, path, c.result == verdict::coding)) << label << ": " << err;
            break;
        }

        // Detection prints "Unsupported WAV format" too and stops there; a RIFF file of another
        // form is refused for it; any other file that is no WAV file is taken as raw 16-bit, with
        // a warning for its name.
        file = open_sound_file(path.c_str(), type_auto);
        err = capture.take();
        if (c.result == verdict::unsupported || c.result == verdict::coding) {
            EXPECT_FALSE(file) << label;
            EXPECT_TRUE(refused_as_expected(err, path, c.result == verdict::coding)) << label << ": " << err;
            continue;
        }
        // The size is tested first, which keeps begin() + 4 inside the content for the empty file.
        // It also sends the RIFF file of 11 bytes to the raw reading below, although its first
        // four bytes match.
        bool other_form = c.content.size() >= 12 && std::string(c.content.begin(), c.content.begin() + 4) == "RIFF";
        if (c.result == verdict::not_wav && other_form) {
            EXPECT_FALSE(file) << label;
            EXPECT_EQ(err, "Error: Unsupported sound format (RIFF): '" + path + "'\n") << label;
            continue;
        }
        ASSERT_TRUE(file) << label;
        if (c.result == verdict::opens) {
            EXPECT_STREQ(file->info().type, "WAV") << label;
            EXPECT_EQ(err, "") << label;
        } else {
            EXPECT_STREQ(file->info().type, "RAW16") << label;
            // An odd last byte makes no sample: the cut of 11 bytes gives 5 samples, the 44 zero
            // bytes give 22.
            EXPECT_EQ(file->info().length, static_cast<int64_t>(c.content.size() / 2)) << label;
            EXPECT_EQ(err, "Warning: The name says WAV, but the file is read as raw samples: '" + path + "'\n") << label;
        }
    }
}

TEST(wav_file, delivers_the_data_after_the_header)
{
    temp_dir dir;
    bytes data = pcm16({100, -200, 300, -32768});
    data.push_back(0x7f); // behind the data chunk: never delivered
    // The data holds 9 bytes, but the chunk claims 8, so the ninth must not become part of a
    // sample. The fact chunk puts the data at another offset than in the plain header.
    std::string path = dir.write("a.wav", wav_bytes(data, {.with_fact = true, .data_size = 8}));
    std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_auto);
    ASSERT_TRUE(file);
    // Filled with ones so that the zeros expected behind the four samples can only come from read,
    // which clears the part of the buffer it has no samples for.
    std::vector<int16_t> buffer(6, 1);
    EXPECT_EQ(file->read(buffer.data(), 6), 4);
    EXPECT_EQ(buffer, (std::vector<int16_t>{100, -200, 300, -32768, 0, 0}));

    path = dir.write("b.wav", wav_bytes({0, 255, 128}, {.bits_per_sample = 8}));
    file = open_sound_file(path.c_str(), type_wav);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->read(buffer.data(), 6), 3);
    // 8-bit samples are unsigned around 128 and come out as (byte - 128) * 256: 0 gives -32768,
    // 255 gives 127 * 256 = 32512, 128 gives 0. The buffer still held -32768 in its fourth place
    // from the read above, so the zero there shows the clearing again.
    EXPECT_EQ(buffer, (std::vector<int16_t>{-32768, 32512, 0, 0, 0, 0}));
}

// Checks that the fmt fields are reported as stored, even where they make no playable format: no
// channels, a rate of 0, or the largest values that the fields hold do not stop the open.
TEST(wav_file, keeps_the_channels_and_rate_of_its_fmt_chunk)
{
    temp_dir dir;
    struct format_case {
        const char* name;
        bytes content;
        int channels;
        uint32_t sample_rate;
    };
    // The first case sets no options, so it rests on the defaults of wav_bytes, one channel at
    // 8000 Hz. The last has a fmt body that ends before the bits per sample and a fact chunk as
    // well, and must still give its channels and rate.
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
        // Holds for the zero fields too: has_format says that the header gave the values, so a
        // rate of 0 with it set is a rate that was read, not one left out.
        EXPECT_TRUE(file->info().has_format) << c.name;
        EXPECT_EQ(file->info().channels, c.channels) << c.name;
        EXPECT_EQ(file->info().sample_rate, c.sample_rate) << c.name;
    }
}

TEST(wav_file, data_claiming_more_than_the_file_holds_delivers_zeros_behind_it)
{
    temp_dir dir;
    diagnostics_capture capture;
    // 0xfffffffe is one below the placeholder 0xffffffff, so it is taken as a real size and the
    // length is 0x7fffffff samples, though the file holds three.
    std::string path = dir.write("long.wav", wav_bytes(pcm16({1, 2, 3}), {.data_size = 0xfffffffe}));
    std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_wav);
    ASSERT_TRUE(file);
    EXPECT_EQ(capture.take(), "");
    int64_t length = file->info().length;
    ASSERT_EQ(length, 0xfffffffe / 2);
    std::vector<int16_t> buffer(4096, 7);
    // The count returned is the full 4096: the missing samples are delivered as zeros and counted
    // like real ones. The sevens put into the buffer beforehand would show through if read left
    // those places alone.
    EXPECT_EQ(file->read(buffer.data(), 4096), 4096);
    std::vector<int16_t> expected(4096, 0);
    expected[0] = 1;
    expected[1] = 2;
    expected[2] = 3;
    EXPECT_EQ(buffer, expected);
    // The zeros use up the length as well, so a reader that loops until nothing remains comes to
    // an end at the claimed size.
    EXPECT_EQ(file->remaining, length - 4096);
    EXPECT_EQ(file->read(buffer.data(), 4096), 4096);
    EXPECT_EQ(buffer, std::vector<int16_t>(4096, 0));
    EXPECT_EQ(file->remaining, length - 8192);
    // Once, at the early end, and not again.
    EXPECT_EQ(capture.take(), "Warning: " + std::string(messages::ends_early) + ": '" + path + "'\n");
}

// A chunk: identifier, size as stored (the body's own by default), body.
bytes chunk(const char* id, const bytes& body, int64_t stored_size = -1)
{
    bytes b;
    put_id(b, id);
    // The parameter has 64 bits so that -1, for "the body's own size", stays apart from
    // 0xffffffff, which the RF64 cases store as a placeholder.
    put_le32(b, stored_size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(stored_size));
    // No pad byte is added behind an odd body. Cases that want one append it themselves, which
    // lets them build files both with it and without it.
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// The fmt body: tag, channels, rate, byte rate, block align, bits; then, for the extensible
// layout, the 2-byte extension size, valid bits, channel mask and the 16-byte sub-format.
bytes fmt_body(uint16_t tag, uint16_t channels, uint16_t bits, int sub_format = -1)
{
    bytes f;
    put_le16(f, tag);
    put_le16(f, channels);
    put_le32(f, 44100);
    // Each sample takes whole bytes: 20 bits give (20 + 7) / 8 = 3, so one channel has a block
    // align of 3, and two channels of 32 bits have 8.
    uint32_t align = channels * ((bits + 7u) / 8u);
    put_le32(f, 44100 * align);
    put_le16(f, align);
    put_le16(f, bits);
    // Tag 0xfffe with sub_format left at -1 gives a body of 16 bytes that calls itself extensible
    // but ends before its sub-format, which is one of the refused cases.
    if (sub_format >= 0) {
        // The 22 bytes that follow this field: 2 of valid bits, 4 of channel mask and 16 of
        // sub-format. The whole body is then 40 bytes.
        put_le16(f, 22);
        put_le16(f, bits);
        put_le32(f, 0);
        // The sub-format starts with the real format tag, 1 for integer samples or 3 for floats;
        // the 14 bytes below fill up its 16.
        put_le16(f, static_cast<uint32_t>(sub_format));
        const unsigned char guid_rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        f.insert(f.end(), guid_rest, guid_rest + 14);
    }
    return f;
}

bytes riff(const std::vector<bytes>& chunks)
{
    bytes body;
    put_id(body, "WAVE");
    for (const bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    bytes out;
    put_id(out, "RIFF");
    // The size counts the form and the chunks, but not the 8 bytes of the identifier and the size
    // itself.
    put_le32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bytes le32s(const std::vector<uint32_t>& words)
{
    bytes b;
    for (uint32_t w : words)
        put_le32(b, w);
    return b;
}

// Stores the bit pattern of each value, so NaN and the infinities arrive in the file as they are,
// in little-endian order whatever the host's order is.
bytes floats(const std::vector<float>& values)
{
    bytes b;
    for (float v : values)
        put_le32(b, std::bit_cast<uint32_t>(v));
    return b;
}

bytes doubles(const std::vector<double>& values)
{
    bytes b;
    for (double v : values) {
        auto w = std::bit_cast<uint64_t>(v);
        // The low word goes first, which makes the two 32-bit writes one little-endian 64-bit
        // value.
        put_le32(b, static_cast<uint32_t>(w));
        put_le32(b, static_cast<uint32_t>(w >> 32));
    }
    return b;
}

// All the samples of a file opened as type, and what it printed.
struct opened {
    bool ok = false;
    std::vector<int16_t> samples;
    std::string err;
};

opened open_and_read(const std::string& path, file_type type)
{
    // Made before the open and emptied after the last read, so err holds the messages of both. An
    // empty err therefore says that neither the open nor any read printed something.
    diagnostics_capture capture;
    opened result;
    std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type);
    if (file) {
        result.ok = true;
        // Sized from the header's length up front. The copies below stay inside it as long as the
        // reads together deliver no more than that, and a file that delivers less leaves zeros at
        // the end.
        result.samples.resize(static_cast<std::size_t>(file->info().length));
        std::vector<int16_t> buffer(4096);
        std::size_t at = 0;
        while (file->remaining > 0) {
            int got = file->read(buffer.data(), 4096);
            std::copy(buffer.begin(), buffer.begin() + got, result.samples.begin() + static_cast<long>(at));
            at += static_cast<std::size_t>(got);
        }
    }
    result.err = capture.take();
    return result;
}

// Runs one set of samples behind different chunk orders, with and without pad bytes, under -wav
// and under detection. Files that open must give the same three samples without a message,
// whatever stands before the data.
TEST(wav_file, walks_every_chunk_before_the_data)
{
    const bytes fmt16 = chunk("fmt ", fmt_body(1, 1, 16));
    const bytes data = chunk("data", pcm16({7, -7, 300}));
    const std::vector<int16_t> samples = {7, -7, 300};
    bytes odd_fmt = fmt_body(1, 1, 16);
    // An odd body needs a pad byte behind it by the RIFF rules; the cases below add it as a
    // separate one-byte piece or leave it out.
    odd_fmt.push_back(0); // a body of 17 bytes
    bytes odd_junk = chunk("JUNK", {1, 2, 3});
    bytes odd_junk_padded = odd_junk;
    odd_junk_padded.push_back(0);
    struct walk_case {
        const char* name;
        std::vector<bytes> chunks;
        bool opens;
        bool coding = false; // refused for its coding: see refused_as_expected
    };
    // A missing pad byte behind an odd chunk is forgiven where data or fact follows at once, but
    // not where LIST does: the walk is then one byte off and the file is refused. A tag that the
    // reader lacks goes to the library only when it stands in the fmt chunk itself; inside an
    // extensible layout it gives the plain WAV refusal, so coding stays false there.
    const walk_case cases[] = {
        {"LIST after fmt", {fmt16, chunk("LIST", bytes(26, 'x')), data}, true},
        {"JUNK before fmt", {chunk("JUNK", bytes(28, 0)), fmt16, data}, true},
        {"bext, cue and a second fact", {chunk("bext", bytes(602, 0)), fmt16, chunk("fact", le32s({3})),
                                         chunk("cue ", bytes(28, 1)), chunk("fact", le32s({3})), data}, true},
        {"odd JUNK with its pad byte", {fmt16, odd_junk_padded, data}, true},
        {"odd JUNK without its pad byte before data", {fmt16, odd_junk, data}, true},
        {"odd JUNK without its pad byte before fact", {fmt16, odd_junk, chunk("fact", le32s({3})), data}, true},
        {"odd fmt with its pad byte", {chunk("fmt ", odd_fmt), bytes{0}, data}, true},
        {"odd fmt without it", {chunk("fmt ", odd_fmt), data}, true},
        {"odd JUNK without its pad byte before LIST", {fmt16, odd_junk, chunk("LIST", {}), data}, false},
        {"data before fmt", {data, fmt16}, false},
        {"no fmt", {chunk("LIST", {}), data}, false},
        {"no data", {fmt16, chunk("LIST", {})}, false},
        {"a chunk running past the end", {fmt16, chunk("LIST", {1, 2}, 1000), data}, false},
        {"tag 2", {chunk("fmt ", fmt_body(2, 1, 16)), data}, false, true},
        {"extensible with tag 2 inside", {chunk("fmt ", fmt_body(0xfffe, 1, 16, 2)), data}, false},
        {"extensible cut before its sub-format", {chunk("fmt ", fmt_body(0xfffe, 1, 16)), data}, false},
    };
    temp_dir dir;
    for (const walk_case& c : cases) {
        std::string path = dir.write("walk.wav", riff(c.chunks));
        for (file_type type : {type_wav, type_auto}) {
            opened got = open_and_read(path, type);
            EXPECT_EQ(got.ok, c.opens) << c.name;
            if (c.opens) {
                EXPECT_EQ(got.samples, samples) << c.name;
                EXPECT_EQ(got.err, "") << c.name;
            } else {
                // Under detection too: no raw reading.
                EXPECT_TRUE(refused_as_expected(got.err, path, c.coding)) << c.name << ": " << got.err;
            }
        }
    }
}

// The 16-bit samples of wide files, which audiff-decode writes: without a word on the way.
TEST(wav_file, wide_samples_read_at_16_bits)
{
    struct sample_case {
        const char* name;
        bytes fmt;
        bytes data;
        std::vector<int16_t> expected;
    };
    // 24-bit: bytes 0x7f 0xff 0x80 are 0x80ff7f; its top 16 bits 0x80ff, -32513.
    const bytes data24 = {0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x7f, 0xff, 0x80, 0x00, 0x00, 0x7f, 0xff, 0x7f, 0x00};
    // The low byte is dropped, not rounded: the last three bytes are 0x007fff, whose top 16 bits
    // are 0x007f, 127, where rounding would give 128. The fourth sample, 0x7f0000, gives 0x7f00,
    // 32512.
    const std::vector<int16_t> samples24 = {0, -1, -32513, 32512, 127};
    const std::vector<int16_t> samples32 = {0, -1, -32768, 32767, 1};
    // Here the low 16 bits are dropped: 0x0001ffff gives 1, not 2, and 0xffffffff stays -1.
    const bytes data32 = le32s({0, 0xffffffff, 0x80000000, 0x7fffffff, 0x0001ffff});
    // Floats: times 32768, ties to even (0.5/32768 -> 0, 1.5/32768 -> 2, -2.5/32768 -> -2),
    // clipped, NaN as 0.
    const std::vector<float> float_values = {0.0f, 0.5f, -0.25f, 1.0f, -1.0f, 2.0f, -7.0f, 0.5f / 32768, 1.5f / 32768,
                                             -2.5f / 32768, std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(), 32767.4f / 32768};
    const std::vector<int16_t> float_samples = {0, 16384, -8192, 32767, -32768, 32767, -32768, 0, 2, -2, 0, 32767, 32767};
    // Every float widens to a double without change, so the same results are expected from both
    // widths.
    std::vector<double> double_values(float_values.begin(), float_values.end());
    // Half a step below the lowest 16-bit value; it must come out as -32768 and not wrap round to
    // a positive sample.
    double_values.push_back(-32768.5 / 32768);
    std::vector<int16_t> double_samples = float_samples;
    double_samples.push_back(-32768);
    // The 20-bit case shares data and results with 24 bits, as the samples are read from their 3
    // bytes whatever the stated bits. The two-channel float case holds 13 samples, six frames and
    // a half, and all 13 are expected: the length is not cut to whole frames.
    const sample_case cases[] = {
        {"24-bit", fmt_body(1, 1, 24), data24, samples24},
        {"20-bit in 3 bytes", fmt_body(1, 1, 20), data24, samples24},
        {"extensible 24-bit", fmt_body(0xfffe, 1, 24, 1), data24, samples24},
        {"32-bit", fmt_body(1, 1, 32), data32, samples32},
        {"32-bit float", fmt_body(3, 1, 32), floats(float_values), float_samples},
        {"extensible 32-bit float", fmt_body(0xfffe, 2, 32, 3), floats(float_values), float_samples},
        {"64-bit float", fmt_body(3, 1, 64), doubles(double_values), double_samples},
    };
    temp_dir dir;
    for (const sample_case& c : cases) {
        std::string path = dir.write("wide.wav", riff({chunk("fmt ", c.fmt), chunk("data", c.data)}));
        opened got = open_and_read(path, type_auto);
        ASSERT_TRUE(got.ok) << c.name;
        EXPECT_EQ(got.samples, c.expected) << c.name;
        EXPECT_EQ(got.err, "") << c.name;
    }
}

// Covers the layouts that end in 16-bit or 8-bit reading and those that state no bits per sample,
// where the reader has to work out the width from other fields.
TEST(wav_file, narrow_samples_in_every_layout)
{
    struct narrow_case {
        const char* name;
        bytes fmt;
        bytes data;
        std::vector<int16_t> expected;
    };
    // With no bits per sample, block align / channels bytes give the width: 4 bytes wide here.
    bytes no_bits = fmt_body(1, 2, 32);
    // Bytes 14 and 15 hold the bits per sample, behind tag, channels, rate, byte rate and block
    // align (2 + 2 + 4 + 4 + 2). Block align keeps its 8, which over 2 channels gives the 4 bytes;
    // the sample 0x12345678 then reads as its top half, 0x1234.
    no_bits[14] = no_bits[15] = 0;
    bytes no_bits_8 = fmt_body(1, 2, 48); // 12 bytes a channel: read as bytes
    no_bits_8[14] = no_bits_8[15] = 0;
    // With no channels the block align is 0 too, so there is nothing to divide and the data is
    // read as bytes: 128 is the middle value and gives 0.
    bytes no_bits_no_channels = fmt_body(1, 0, 16);
    no_bits_no_channels[14] = no_bits_no_channels[15] = 0;
    const narrow_case cases[] = {
        {"extensible 16-bit", fmt_body(0xfffe, 4, 16, 1), pcm16({1, -2, 3, -4}), {1, -2, 3, -4}},
        {"bits 0, 4 bytes a channel", no_bits, le32s({0x12345678}), {0x1234}},
        {"bits 0, 12 bytes a channel", no_bits_8, {0, 255}, {-32768, 32512}},
        {"bits 0, no channels", no_bits_no_channels, {128}, {0}},
    };
    temp_dir dir;
    for (const narrow_case& c : cases) {
        std::string path = dir.write("narrow.wav", riff({chunk("fmt ", c.fmt), chunk("data", c.data)}));
        opened got = open_and_read(path, type_wav);
        ASSERT_TRUE(got.ok) << c.name;
        EXPECT_EQ(got.samples, c.expected) << c.name;
    }
}

// Many chunks before the data: the walk reads ahead behind its first chunks, across refills of
// the buffer, and still takes the same chunks, pad bytes and samples; a read error stops the
// open where it lies before the data, or the samples where it lies in them, as reads of exactly
// the bytes taken would.
TEST(wav_file, many_chunks_before_the_data_read_as_a_few_do)
{
    const bytes fmt16 = chunk("fmt ", fmt_body(1, 1, 16));
    std::vector<int16_t> samples(3000);
    // The values wrap round in 16 bits, but the factor 37 is odd, so no two of the 3000 are equal.
    // A sample that is lost, doubled or moved by the buffering changes the comparison.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 37 - 20000);
    const bytes data = chunk("data", pcm16(samples));
    auto run = [](std::size_t count, const bytes& one) { return std::vector<bytes>(count, one); };
    bytes odd = chunk("JUNK", {9});
    bytes odd_padded = odd;
    odd_padded.push_back(0);
    struct layout {
        const char* name;
        std::vector<bytes> before; // behind the fmt chunk
    };
    // 15, 16 and 17 chunks stand on both sides of a small count, so that a change in how the walk
    // reads shows at its border. The 40000 empty chunks take 320000 bytes of headers, and the odd
    // ones 300000 with their pad bytes.
    std::vector<layout> layouts = {
        {"15 empty chunks", run(15, chunk("JUNK", {}))},
        {"16 empty chunks", run(16, chunk("JUNK", {}))},
        {"17 empty chunks", run(17, chunk("JUNK", {}))},
        {"40000 empty chunks, over a buffer", run(40000, chunk("JUNK", {}))},
        {"30000 odd chunks with their pad bytes", run(30000, odd_padded)},
    };
    std::vector<bytes> mixed = run(20, chunk("LIST", bytes(6, 'x')));
    mixed.push_back(chunk("LIST", bytes(300000, 'y'))); // passed over by a seek
    // Every third chunk is an odd one with its pad byte. The others have bodies of 0, 2, 4, 6 or 8
    // bytes, all even, so none of them needs one.
    for (int i = 0; i < 5000; ++i)
        mixed.push_back(i % 3 == 0 ? odd_padded : chunk("cue ", bytes(static_cast<std::size_t>(i % 5) * 2, 1)));
    mixed.push_back(chunk("fact", le32s({3000})));
    mixed.push_back(odd); // no pad byte before the data
    layouts.push_back({"small, large and odd chunks", mixed});
    std::vector<bytes> no_pad = run(100, chunk("JUNK", {}));
    no_pad.push_back(odd);
    no_pad.push_back(chunk("LIST", {})); // an odd chunk without its pad byte before LIST
    layouts.push_back({"an odd chunk without its pad byte before LIST", no_pad});

    for (const layout& l : layouts) {
        SCOPED_TRACE(l.name);
        std::vector<bytes> chunks = {fmt16};
        chunks.insert(chunks.end(), l.before.begin(), l.before.end());
        chunks.push_back(data);
        const bytes file_bytes = riff(chunks);
        // Just the last layout ends its chunks with an empty LIST, and it is the one that must be
        // refused, so the comparison tells it from the others.
        const bool opens = l.before.back() != chunk("LIST", {});
        // The samples are the last thing in the file, so their start is found from its end: 2 *
        // 3000 = 6000 bytes back.
        const auto data_start = static_cast<int64_t>(file_bytes.size() - 2 * samples.size());
        // -1 stands for no error. The others lie among the first chunks, on the last byte before
        // the samples, on the first sample, inside the second, inside the one at index 2000, and
        // on the last byte of the file.
        for (int64_t error_at : {int64_t{-1}, int64_t{100}, data_start - 1, data_start, data_start + 3,
                                 data_start + 4001, static_cast<int64_t>(file_bytes.size()) - 1}) {
            SCOPED_TRACE(testing::Message() << "error at " << error_at);
            const memory_file file = memory_file_of("many.wav", file_bytes, error_at);
            // Stands before the open and is declared before the sound, so it is destroyed after
            // it: the file in memory stays in place while the sound can still read from it.
            memory_files_guard seam(file);
            diagnostics_capture capture;
            std::unique_ptr<sound_file> sound = open_sound_file(file.path, type_wav);
            const std::string io_error = "Error: Input/output error: 'many.wav'\n";
            if (!opens && error_at >= data_start)
                continue; // the walk goes astray behind the odd chunk and seeks past the end
            if (!opens && error_at < 0) {
                EXPECT_FALSE(sound);
                EXPECT_EQ(capture.take(), "Error: " + std::string(messages::unsupported_wav) + ": 'many.wav'\n");
                continue;
            }
            // Also reached by the layout that does not open: an error before the data is met first
            // on the walk, so it is reported in place of the unsupported format.
            if (error_at >= 0 && error_at < data_start) {
                EXPECT_FALSE(sound);
                EXPECT_EQ(capture.take(), io_error);
                continue;
            }
            ASSERT_TRUE(sound);
            EXPECT_EQ(capture.take(), "");
            // The length comes from the header, so an error that lies in the samples does not
            // shorten it; it shows only in what the reads deliver.
            EXPECT_EQ(sound->info().length, static_cast<int64_t>(samples.size()));
            std::vector<int16_t> got;
            std::vector<int16_t> buffer(1000);
            // Needs a failed read to leave nothing remaining, or the loop would go on behind the
            // error.
            while (sound->remaining > 0) {
                int delivered = sound->read(buffer.data(), 1000);
                got.insert(got.end(), buffer.begin(), buffer.begin() + delivered);
            }
            // Only samples wholly before the error count. An error 3 bytes in leaves 3 / 2 = 1
            // sample, 4001 bytes in leaves 2000, and one on the last byte leaves 2999.
            std::size_t whole = error_at < 0 ? samples.size() : static_cast<std::size_t>(error_at - data_start) / 2;
            EXPECT_EQ(got, std::vector<int16_t>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(whole)));
            EXPECT_EQ(capture.take(), error_at < 0 ? "" : io_error);
        }
    }
}

bytes joined(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An RF64 (or BW64) file: form, the 32-bit size 0xffffffff, "WAVE", then the chunks, the ds64
// chunk among them where the case puts it.
bytes rf64(const char* form, const std::vector<bytes>& chunks)
{
    bytes out;
    put_id(out, form);
    put_le32(out, 0xffffffff);
    put_id(out, "WAVE");
    for (const bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// RF64 and BW64 take the chunk walk, the fmt rules and the placeholders of WAV; a chunk whose
// 32-bit size is 0xffffffff has the ds64 chunk's size, the data's or its table's.
TEST(wav_file, rf64_and_bw64_read_as_wav_with_the_sizes_of_their_ds64_chunk)
{
    const bytes fmt16 = chunk("fmt ", fmt_body(1, 1, 16));
    const bytes samples_bytes = pcm16({7, -7, 300});
    const std::vector<int16_t> samples = {7, -7, 300};
    const bytes data = chunk("data", samples_bytes, 0xffffffff);
    const bytes ds64 = ds64_chunk(0, 6, 3);
    // Cut free of the 8 bytes of identifier and size in front and of the 4-byte table length
    // behind, so that the cases below can put their own entry counts to otherwise good fields.
    const bytes ds64_fields(ds64.begin() + 8, ds64.end() - 4); // the body up to its table's length
    bytes ds64_padded = ds64_chunk(0, 6, 3, {{"LIST", 26}});
    ds64_padded.resize(ds64_padded.size() + 8, 0xee); // a body longer than its fields: skipped
    // Raises just the lowest byte of the stored size, to cover the 8 bytes added. This is enough
    // while the sum stays below 256, as it does for a ds64 with a single entry.
    ds64_padded[4] = static_cast<unsigned char>(ds64_padded[4] + 8);
    // A table of more entries than the reader keeps: the one for LIST behind them is skipped.
    std::vector<std::pair<const char*, uint64_t>> long_table(16, {"JUNK", 2});
    // The 17th entry. A LIST chunk of size 0xffffffff then finds no size for itself, so the file
    // is refused and not read with a guess.
    long_table.push_back({"LIST", 26});
    struct rf64_case {
        const char* name;
        std::vector<bytes> chunks;
        std::vector<int16_t> expected; // the samples, when it opens
        bool opens = true;
        bool coding = false; // refused for its coding: see refused_as_expected
    };
    // A size of 5 bytes gives 5 / 2 = 2 samples. The ds64 sizes count only where the chunk's own
    // size is 0xffffffff: a stored 4 wins over 100, and LIST with its true size ignores the 1000
    // in the table. The ds64 chunk must come first, be long enough for the entries that it claims,
    // and give a data size below 2^63, with 2^64 - 1 set apart as "to the end".
    const std::vector<rf64_case> cases = {
        {"the data's size from ds64", {ds64, fmt16, data}, samples},
        {"ds64 size smaller than the data held", {ds64_chunk(0, 4, 2), fmt16, data}, {7, -7}},
        {"ds64 size of an odd byte", {ds64_chunk(0, 5, 2), fmt16, data}, {7, -7}},
        {"a 32-bit data size that is no placeholder stands", {ds64_chunk(0, 100, 50), fmt16, chunk("data", samples_bytes, 4)}, {7, -7}},
        {"the 32-bit placeholder 0x7fffffff runs to the end", {ds64_chunk(0, 2, 1), fmt16, chunk("data", samples_bytes, 0x7fffffff)}, samples},
        {"ds64 data size 2^64 - 1 runs to the end", {ds64_chunk(0, UINT64_MAX, 0), fmt16, data}, samples},
        {"ds64 data size 0", {ds64_chunk(0, 0, 0), fmt16, data}, {}},
        {"LIST of size 0xffffffff from the table", {ds64_chunk(0, 6, 3, {{"LIST", 26}}), fmt16, chunk("LIST", bytes(26, 'x'), 0xffffffff), data}, samples},
        {"LIST and JUNK from a table of three", {ds64_chunk(0, 6, 3, {{"axml", 9}, {"LIST", 26}, {"JUNK", 2}}), chunk("JUNK", {0, 0}, 0xffffffff), fmt16, chunk("LIST", bytes(26, 'x'), 0xffffffff), data}, samples},
        {"an odd size from the table, with its pad byte", {ds64_chunk(0, 6, 3, {{"JUNK", 3}}), chunk("JUNK", {1, 2, 3, 0}, 0xffffffff), fmt16, data}, samples},
        {"a longer ds64 body, its extra bytes skipped", {ds64_padded, chunk("LIST", bytes(26, 'x'), 0xffffffff), fmt16, data}, samples},
        {"the table is for sizes of 0xffffffff only", {ds64_chunk(0, 6, 3, {{"LIST", 1000}}), chunk("LIST", bytes(26, 'x')), fmt16, data}, samples},
        {"JUNK, bext and fact as WAV has them", {ds64, chunk("JUNK", bytes(28, 0)), chunk("bext", bytes(602, 0)), fmt16, chunk("fact", le32s({3})), data}, samples},
        {"8-bit", {ds64_chunk(0, 3, 3), chunk("fmt ", fmt_body(1, 1, 8)), chunk("data", {0, 255, 128}, 0xffffffff)}, {-32768, 32512, 0}},
        {"extensible 16-bit", {ds64, chunk("fmt ", fmt_body(0xfffe, 1, 16, 1)), data}, samples},
        // Refused as "Unsupported WAV format", under detection too.
        {"no ds64", {fmt16, data}, {}, false},
        {"ds64 behind JUNK", {chunk("JUNK", bytes(4, 0)), ds64, fmt16, data}, {}, false},
        {"ds64 of 27 bytes", {chunk("ds64", bytes(27, 0)), fmt16, data}, {}, false},
        {"ds64 of 0 bytes", {chunk("ds64", {}), fmt16, data}, {}, false},
        {"ds64 too short for its table", {chunk("ds64", joined(ds64_fields, le32s({1}))), fmt16, data}, {}, false},
        {"ds64 table of 2^32 - 1 entries", {chunk("ds64", joined(joined(ds64_fields, le32s({0xffffffff})), bytes(12, 0))), fmt16, data}, {}, false},
        {"ds64 data size 2^63", {ds64_chunk(0, uint64_t{1} << 63, 0), fmt16, data}, {}, false},
        {"a size of 0xffffffff that the table does not list", {ds64, chunk("LIST", bytes(26, 'x'), 0xffffffff), fmt16, data}, {}, false},
        {"an entry behind those kept", {ds64_chunk(0, 6, 3, long_table), chunk("LIST", bytes(26, 'x'), 0xffffffff), fmt16, data}, {}, false},
        {"no fmt", {ds64, data}, {}, false},
        {"no data", {ds64, fmt16}, {}, false},
        {"tag 2", {ds64, chunk("fmt ", fmt_body(2, 1, 16)), data}, {}, false, true},
        {"40-bit", {ds64, chunk("fmt ", fmt_body(1, 1, 40)), data}, {}, false},
    };
    temp_dir dir;
    for (const char* form : {"RF64", "BW64"}) {
        for (const rf64_case& c : cases) {
            SCOPED_TRACE(std::string(form) + ": " + c.name);
            std::string path = dir.write("case.rf64", rf64(form, c.chunks));
            for (file_type type : {type_wav, type_auto}) {
                opened got = open_and_read(path, type);
                ASSERT_EQ(got.ok, c.opens);
                if (!c.opens) {
                    EXPECT_TRUE(refused_as_expected(got.err, path, c.coding)) << got.err;
                    continue;
                }
                EXPECT_EQ(got.err, "");
                EXPECT_EQ(got.samples, c.expected);
                // The file is opened a second time because open_and_read closes its own and
                // returns only samples and messages.
                diagnostics_capture capture;
                std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type);
                ASSERT_TRUE(file);
                // Files that start with BW64 are reported as RF64 too.
                EXPECT_STREQ(file->info().type, "RF64");
                EXPECT_TRUE(file->info().has_format);
                EXPECT_EQ(file->info().sample_rate, 44100u);
            }
        }
    }
}

// A file that ends inside the RF64 header: no WAV file inside the first 12 bytes, unsupported
// up to the whole data chunk header, then open (its samples missing); the form's identifier must
// be RF64 or BW64 and its form WAVE.
TEST(wav_file, rf64_headers_cut_short_and_other_forms)
{
    const bytes whole = rf64_of(wav_bytes(pcm16({1, 2})));
    const std::size_t header = whole.size() - 4;
    // The 44 bytes of the plain WAV header and 36 of the ds64 chunk, 8 in front and 28 of body.
    // The loop below depends on this border: one byte less is refused, the full 80 open with 2
    // samples though none is held.
    ASSERT_EQ(header, 80u);
    temp_dir dir;
    diagnostics_capture capture;
    for (std::size_t size = 0; size <= header; ++size) {
        SCOPED_TRACE(size);
        std::string path = dir.write("cut.rf64", bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
        std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_wav);
        std::string err = capture.take();
        if (size < 12) {
            EXPECT_FALSE(file);
            EXPECT_EQ(err, "Error: Not a WAV file: '" + path + "'\n");
        } else if (size < header) {
            EXPECT_FALSE(file);
            EXPECT_EQ(err, "Error: " + std::string(messages::unsupported_wav) + ": '" + path + "'\n");
        } else {
            ASSERT_TRUE(file);
            EXPECT_EQ(file->info().length, 2);
        }
    }
    // Near misses: another last digit, lower case, a shortened BW64 and the big-endian form of
    // RIFF. Only the first four bytes differ from a good file, so the identifier alone causes the
    // refusal.
    for (const char* other : {"RF65", "rf64", "BW6 ", "RIFX"}) {
        bytes content = whole;
        std::copy(other, other + 4, content.begin());
        std::string path = dir.write("other.wav", content);
        EXPECT_FALSE(open_sound_file(path.c_str(), type_wav)) << other;
        EXPECT_EQ(capture.take(), "Error: Not a WAV file: '" + path + "'\n") << other;
    }
    bytes avi = whole;
    // The form lies behind the 4-byte identifier and the 4-byte size, at offset 8.
    std::copy_n("AVI ", 4, avi.begin() + 8);
    std::string path = dir.write("avi.rf64", avi);
    EXPECT_FALSE(open_sound_file(path.c_str(), type_wav));
    EXPECT_EQ(capture.take(), "Error: Not a WAV file: '" + path + "'\n");
}

// A sparse RF64 file of more than 4 GiB of 16-bit stereo samples, read to its end at 16 bits:
// the length from the ds64 chunk, the first and the last samples where they lie.
TEST(wav_file, an_rf64_file_above_4_gib_is_read_to_its_end)
{
    const uint64_t data_bytes = (uint64_t{1} << 32) + 4 * 3; // 2^30 + 3 frames
    const std::vector<int16_t> first = {1000, -1000, 2, -3};
    const std::vector<int16_t> last = {-32768, 32767, 12345, -4321};
    // The 32-bit field can take only the low half of the size, which is 12 here; the full 64-bit
    // values are written over the ds64 fields below.
    bytes head = rf64_of(wav_bytes(pcm16(first), {.channels = 2, .data_size = static_cast<int64_t>(data_bytes & 0xffffffff)}));
    // The ds64 chunk's data size and frames, past 32 bits.
    for (int i = 0; i < 8; ++i) {
        // The data size starts at 28: 12 bytes of file header, 8 of the chunk's identifier and
        // size, and 8 of the RIFF size. The frame count follows at 36. Both are little-endian, so
        // the data size has 0x0c in its first byte and 0x01 in its fifth.
        head[28 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(data_bytes >> (8 * i));
        head[36 + static_cast<std::size_t>(i)] = static_cast<unsigned char>((data_bytes / 4) >> (8 * i));
    }
    const std::size_t header = head.size() - 2 * first.size();
    temp_dir dir;
    std::string path = dir.path("big.rf64");
    // Head and last samples lie at the two ends of the file; the gap between them takes no written
    // data and reads as zeros, which the fifth sample below confirms.
    write_sparse_file(path, head, static_cast<int64_t>(header + data_bytes), pcm16(last));
    diagnostics_capture capture;
    std::unique_ptr<sound_file> file = open_sound_file(path.c_str(), type_auto);
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->info().type, "RF64");
    EXPECT_EQ(file->info().channels, 2);
    const auto length = static_cast<int64_t>(data_bytes / 2);
    ASSERT_EQ(file->info().length, length);
    constexpr int block = 1 << 16;
    std::vector<int16_t> buffer(block);
    // read_view sets this pointer to the samples, which need not lie in the buffer passed to it,
    // so the checks go through the pointer and never through the buffer.
    const int16_t* samples = nullptr;
    ASSERT_EQ(file->read_view(buffer.data(), block, samples), block);
    EXPECT_EQ(std::vector<int16_t>(samples, samples + 4), first);
    EXPECT_EQ(samples[4], 0);
    std::vector<int16_t> tail;
    // The length is 2^31 + 6 samples, more than an int holds, so the count left is kept in 64
    // bits. 2^31 is a multiple of the block of 65536, and the last call is for the 6 samples that
    // remain.
    for (int64_t left = length - block; left > 0;) {
        int count = left < block ? static_cast<int>(left) : block;
        ASSERT_EQ(file->read_view(buffer.data(), count, samples), count);
        left -= count;
        // True after the last call only, as the full blocks leave at least 6. That call delivers 6
        // samples, enough for the step back of 4.
        if (left < 4)
            tail.assign(samples + count - 4, samples + count);
    }
    EXPECT_EQ(tail, last);
    EXPECT_EQ(file->remaining, 0);
    // With the length used up, this shows that the end was reached by reading and not by a failure
    // on the way.
    EXPECT_EQ(file->read_error, 0);
    EXPECT_EQ(capture.take(), "");
}

} // namespace
