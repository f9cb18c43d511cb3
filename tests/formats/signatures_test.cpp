// The signatures of the other sound formats under detection, -16 and -8: the table of first
// bytes, the ID3v2 tag in front of them, the names that say a format, and the WAV codings that
// are handed on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/library_file.h"
#include "formats/open_sound_file.h"
#include "formats/signatures.h"
#include "formats/wav_file.h"
#include "sound/messages.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"

namespace {

bytes text_bytes(const char* text, std::size_t length)
{
    return bytes(text, text + length);
}

bytes text_bytes(const char* text)
{
    return text_bytes(text, std::strlen(text));
}

bytes operator+(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Bytes of no format: a little noise behind any mark, as a real file's header would be.
bytes filler(std::size_t count)
{
    bytes b;
    for (std::size_t i = 0; i < count; ++i)
        b.push_back(static_cast<unsigned char>(0x20 + i * 7 % 61));
    return b;
}

// An MPEG audio frame of length bytes, its four header bytes first, the rest zeros.
bytes mpeg_frame(unsigned char b1, unsigned char b2, unsigned char b3, std::size_t length)
{
    bytes frame(length, 0);
    frame[0] = 0xff;
    frame[1] = b1;
    frame[2] = b2;
    frame[3] = b3;
    return frame;
}

// MPEG-1 Layer III, no CRC, 128 kbit/s at 44100 Hz, joint stereo: 144 * 128000 / 44100 = 417
// bytes, 418 with the padding bit.
bytes mp3_frame(bool padded = false)
{
    return mpeg_frame(0xfb, padded ? 0x92 : 0x90, 0x44, padded ? 418 : 417);
}

// The same at 48000 Hz: 144 * 128000 / 48000 = 384 bytes.
bytes mp3_frame_48k()
{
    return mpeg_frame(0xfb, 0x94, 0x44, 384);
}

// MPEG-2 Layer III, 64 kbit/s at 22050 Hz, mono: 72 * 64000 / 22050 = 208 bytes.
bytes mpeg2_frame()
{
    return mpeg_frame(0xf3, 0x80, 0xc4, 208);
}

// MPEG-1 Layer II, 384 kbit/s at 32000 Hz: 144 * 384000 / 32000 = 1728 bytes.
bytes layer2_frame()
{
    return mpeg_frame(0xfd, 0xe8, 0x04, 1728);
}

// MPEG-1 Layer I, 32 kbit/s at 32000 Hz: (12 * 32000 / 32000) * 4 = 48 bytes.
bytes layer1_frame()
{
    return mpeg_frame(0xff, 0x18, 0x04, 48);
}

// A first frame that holds an encoder's header, tag, where a decoder looks for it: behind the
// 32 bytes of MPEG-1 stereo side information, or at offset at.
bytes tagged_frame(const char* tag, std::size_t at = 4 + 32)
{
    bytes frame = mp3_frame();
    std::memcpy(frame.data() + at, tag, 4);
    return frame;
}

// An ADTS frame of length bytes: sync, MPEG-4, no CRC, AAC LC, 44100 Hz (index 4), 2 channels.
bytes adts_frame(std::size_t length)
{
    bytes frame(length, 0);
    frame[0] = 0xff;
    frame[1] = 0xf1;
    frame[2] = 0x50;
    frame[3] = static_cast<unsigned char>(0x80 | (length >> 11 & 3));
    frame[4] = static_cast<unsigned char>(length >> 3 & 0xff);
    frame[5] = static_cast<unsigned char>((length & 7) << 5 | 0x1f);
    frame[6] = 0xfc;
    return frame;
}

// An Ogg page header (version 0, one segment of the packet's size) and the packet.
bytes ogg_page(const bytes& packet, unsigned char version = 0)
{
    bytes page = text_bytes("OggS");
    page.push_back(version);
    page.push_back(2); // the first page of the stream
    page.resize(26, 0);
    page.push_back(1);
    page.push_back(static_cast<unsigned char>(packet.size()));
    return page + packet;
}

bytes form(const char* type)
{
    bytes b = text_bytes("FORM");
    put_le32(b, 100);
    put_id(b, type);
    return b + filler(20);
}

bytes riff(const char* form_type)
{
    bytes b = text_bytes("RIFF");
    put_le32(b, 100);
    put_id(b, form_type);
    return b + filler(20);
}

// An ID3v2.4 tag of body bytes of zeros (the syncsafe size), with a footer when asked.
bytes id3_tag(uint32_t body, bool footer = false)
{
    bytes tag = text_bytes("ID3");
    tag.push_back(4);
    tag.push_back(0);
    tag.push_back(footer ? 0x10 : 0x00);
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(static_cast<unsigned char>(body >> shift & 0x7f));
    tag.resize(tag.size() + body + (footer ? 10 : 0), 0);
    return tag;
}

const bytes wave64_guid = {'r', 'i', 'f', 'f', 0x2e, 0x91, 0xcf, 0x11, 0xa5, 0xd6, 0x28, 0xdb, 0x04, 0xc1, 0x00, 0x00};
const bytes asf_guid = {0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11, 0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c};

// The formats that no build reads.
bool refused_everywhere(const std::string& name)
{
    for (const char* refused : {"WavPack", "APE", "MIDI", "MP4", "WMA", "AAC", "RIFF"})
        if (name == refused)
            return true;
    return false;
}

struct signature_case {
    const char* label;
    bytes content;
    const char* format; // the name under detection; null: read as raw 16-bit
};

std::vector<signature_case> signature_cases()
{
    bytes short_ogg = ogg_page(text_bytes("OpusHead"));
    short_ogg.resize(20);
    bytes ogg_without_lacing = ogg_page(text_bytes("OpusHead"));
    ogg_without_lacing[26] = 3; // three lacing values, of which the file holds the first
    ogg_without_lacing.resize(28);
    bytes wrong_guid = wave64_guid + filler(8);
    wrong_guid[15] = 1;
    bytes short_form = form("AIFF");
    short_form.resize(11);
    bytes short_riff = riff("AVI ");
    short_riff.resize(11);
    bytes free_format = mp3_frame();
    free_format[2] = 0x00; // bit-rate index 0: no length to find the next frame by
    bytes reserved_emphasis = mp3_frame();
    reserved_emphasis[3] = 0x46;
    bytes id3_bad_size = id3_tag(16);
    id3_bad_size[9] = 0x80; // a size byte that is not syncsafe: no tag
    return {
        {"fLaC", text_bytes("fLaC") + filler(40), "FLAC"},
        {"fLaC alone", text_bytes("fLaC"), "FLAC"},
        {"fLa", text_bytes("fLa"), nullptr},
        {"fLaC in lower case", text_bytes("flac") + filler(40), nullptr},
        {"Ogg Opus", ogg_page(text_bytes("OpusHead") + filler(11)) + filler(30), "OPUS"},
        {"Ogg Vorbis", ogg_page(text_bytes("\x01vorbis") + filler(23)) + filler(30), "OGG"},
        {"Ogg FLAC", ogg_page(text_bytes("\x7f" "FLAC") + filler(8)) + filler(30), "OGG"},
        {"OggS cut short inside the page header", short_ogg, nullptr},
        {"OggS cut short inside the lacing values", ogg_without_lacing, nullptr},
        {"OggS of version 1", ogg_page(text_bytes("OpusHead"), 1), nullptr},
        {"RIFX", text_bytes("RIFX") + filler(40), "RIFX"},
        {"FORM AIFF", form("AIFF"), "AIFF"},
        {"FORM AIFC", form("AIFC"), "AIFF"},
        {"FORM 8SVX", form("8SVX"), "8SVX"},
        {"FORM of another type", form("ILBM"), nullptr},
        {"FORM cut short before its type", short_form, nullptr},
        {"caff", text_bytes("caff") + filler(40), "CAF"},
        {"Wave64", wave64_guid + filler(40), "W64"},
        {"Wave64 with one byte of its GUID wrong", wrong_guid, nullptr},
        {"AU", text_bytes(".snd") + filler(40), "AU"},
        {"VOC", text_bytes("Creative Voice File\x1a") + filler(10), "VOC"},
        {"VOC without its end byte", text_bytes("Creative Voice File!") + filler(10), nullptr},
        {"WavPack", text_bytes("wvpk") + filler(40), "WavPack"},
        {"APE", text_bytes("MAC ") + filler(40), "APE"},
        {"MIDI", text_bytes("MThd") + filler(40), "MIDI"},
        {"MP4", text_bytes("\0\0\0\x20" "ftypM4A ", 12) + filler(40), "MP4"},
        {"ftyp at byte 0", text_bytes("ftypM4A ") + filler(40), nullptr},
        {"WMA", asf_guid + filler(40), "WMA"},
        {"RIFF of another form", riff("AVI "), "RIFF"},
        {"RIFF of 11 bytes", short_riff, nullptr},
        {"three MPEG-1 Layer III frames", mp3_frame() + mp3_frame(true) + mp3_frame(), "MP3"},
        {"three frames, the first padded", mp3_frame(true) + mp3_frame() + mp3_frame(), "MP3"},
        {"three MPEG-2 Layer III frames", mpeg2_frame() + mpeg2_frame() + mpeg2_frame(), "MP3"},
        {"three Layer II frames", layer2_frame() + layer2_frame() + layer2_frame(), "MP3"},
        {"three Layer I frames", layer1_frame() + layer1_frame() + layer1_frame(), "MP3"},
        {"a frame header, then raw samples", mp3_frame() + filler(900), nullptr},
        {"raw samples that begin ff fb", text_bytes("\xff\xfb") + filler(1000), nullptr},
        {"two valid frames only", mp3_frame() + mp3_frame() + filler(500), nullptr},
        {"two frames and the third header cut short", mp3_frame() + mp3_frame() + bytes{0xff, 0xfb, 0x90}, nullptr},
        {"the second frame one byte off", mp3_frame() + bytes{0} + mp3_frame() + mp3_frame(), nullptr},
        {"the sample rate changes", mp3_frame() + mp3_frame_48k() + mp3_frame(), nullptr},
        {"three free-format frames", free_format + free_format + free_format, nullptr},
        {"three frames of a reserved emphasis", reserved_emphasis + reserved_emphasis + reserved_emphasis, nullptr},
        {"a Xing first frame alone", tagged_frame("Xing"), "MP3"},
        {"an Info first frame alone", tagged_frame("Info"), "MP3"},
        {"a LAME first frame alone", tagged_frame("LAME", 4 + 32 + 120), "MP3"},
        {"Xing where no side information ends", tagged_frame("Xing", 20), nullptr},
        {"three ADTS frames", adts_frame(371) + adts_frame(372) + adts_frame(371), "AAC"},
        {"two ADTS frames", adts_frame(371) + adts_frame(372) + filler(400), nullptr},
        {"ID3v2, then fLaC", id3_tag(300) + text_bytes("fLaC") + filler(40), "FLAC"},
        {"ID3v2 with a footer, then fLaC", id3_tag(300, true) + text_bytes("fLaC") + filler(40), "FLAC"},
        {"ID3v2 larger than the window, then MP3",
         id3_tag(20000) + mp3_frame() + mp3_frame() + mp3_frame(), "MP3"},
        {"ID3v2, then raw samples", id3_tag(300) + filler(1000), nullptr},
        {"ID3v2 that runs past the end of the file", text_bytes("ID3\x04\0\0\0\0\x7f\x7f") + filler(20), nullptr},
        {"ID3 whose size is not syncsafe, then fLaC", id3_bad_size + text_bytes("fLaC"), nullptr},
        {"empty", {}, nullptr},
        {"noise", filler(3000), nullptr},
    };
}

TEST(signatures, first_bytes_under_detection_and_as_raw)
{
    diagnostics_capture capture;
    const bool library = library_formats_available();
    for (const signature_case& c : signature_cases()) {
        SCOPED_TRACE(c.label);
        const char* path = "case.bin";
        memory_file file = memory_file_of(path, c.content);
        memory_files_guard seam(file);

        std::unique_ptr<sound_file> detected = open_sound_file(path, type_auto);
        std::string err = capture.take();
        if (!c.format) {
            ASSERT_TRUE(detected);
            EXPECT_STREQ(detected->info().type, "RAW16");
            EXPECT_EQ(detected->info().length, static_cast<int64_t>(c.content.size() / 2));
            EXPECT_EQ(err, "");
        } else if (library && !refused_everywhere(c.format)) {
            // The library reads it, or says why not; never as raw samples.
            EXPECT_TRUE(!detected || std::strcmp(detected->info().type, "RAW16") != 0);
        } else {
            EXPECT_FALSE(detected);
            EXPECT_EQ(err, "Error: Unsupported sound format (" + std::string(c.format) + "): 'case.bin'\n");
        }

        // As the user asked: the bytes as they are.
        std::unique_ptr<sound_file> raw16 = open_sound_file(path, type_raw16);
        ASSERT_TRUE(raw16);
        EXPECT_STREQ(raw16->info().type, "RAW16");
        EXPECT_EQ(raw16->info().length, static_cast<int64_t>(c.content.size() / 2));
        std::unique_ptr<sound_file> raw8 = open_sound_file(path, type_raw8);
        ASSERT_TRUE(raw8);
        EXPECT_STREQ(raw8->info().type, "RAW8");
        EXPECT_EQ(raw8->info().length, static_cast<int64_t>(c.content.size()));
        EXPECT_EQ(capture.take(), "");
    }
}

// A first frame whose Xing or Info header, behind the side information of its own version and
// channel mode (and the CRC), says by its flags' lowest bit that the count of frames follows.
TEST(signatures, a_xing_or_info_header_declares_the_count_of_frames_by_its_flag)
{
    // frame with tag at at, the flags' big-endian word behind it; cut to keep bytes when given.
    auto with_header = [](bytes frame, const char* tag, std::size_t at, unsigned char flags, std::size_t keep = 0) {
        std::memcpy(frame.data() + at, tag, 4);
        frame[at + 7] = flags;
        if (keep != 0)
            frame.resize(keep);
        return frame;
    };
    bytes crc_frame = mp3_frame();
    crc_frame[1] = 0xfa;
    struct declared_case {
        const char* label;
        bytes content;
        bool declared;
    };
    const declared_case cases[] = {
        {"Xing, every field", with_header(mp3_frame(), "Xing", 4 + 32, 0x0f), true},
        {"Info, the count alone", with_header(mp3_frame(), "Info", 4 + 32, 0x01), true},
        {"Xing without the count", with_header(mp3_frame(), "Xing", 4 + 32, 0x0e), false},
        {"Xing cut inside its flags", with_header(mp3_frame(), "Xing", 4 + 32, 0x0f, 4 + 32 + 7), false},
        {"Xing behind a CRC", with_header(crc_frame, "Xing", 4 + 2 + 32, 0x0f), true},
        {"Xing where a CRC would end, without one", with_header(mp3_frame(), "Xing", 4 + 2 + 32, 0x0f), false},
        {"Xing behind MPEG-2 mono side information", with_header(mpeg2_frame(), "Xing", 4 + 9, 0x0f), true},
        {"Xing where MPEG-1 stereo side information ends, in MPEG-2 mono",
         with_header(mpeg2_frame(), "Xing", 4 + 32, 0x0f), false},
        {"Xing in a Layer II frame", with_header(layer2_frame(), "Xing", 4 + 32, 0x0f), false},
        {"LAME alone", tagged_frame("LAME", 4 + 32 + 120), false},
        {"three frames without a header", mp3_frame() + mp3_frame() + mp3_frame(), false},
        {"no frame", text_bytes("Xing") + filler(40), false},
        {"empty", {}, false},
    };
    for (const declared_case& c : cases)
        EXPECT_EQ(declares_mpeg_frames(c.content.data(), c.content.size()), c.declared) << c.label;
}

TEST(signatures, a_read_error_in_the_first_bytes_stops_detection)
{
    // The WAV and ACM readers look at the first 14 bytes alone; the signature's look fails.
    diagnostics_capture capture;
    bytes content = filler(3000);
    memory_file file = memory_file_of("failing.bin", content, 100);
    memory_files_guard seam(file);
    EXPECT_FALSE(open_sound_file("failing.bin", type_auto));
    EXPECT_EQ(capture.take(), "Error: " + std::string(std::strerror(EIO)) + ": 'failing.bin'\n");
}

TEST(signatures, a_name_that_says_a_format_of_a_raw_file_is_warned_about)
{
    struct name_case {
        const char* path;
        const char* format; // null: no warning
    };
    const name_case cases[] = {
        {"a.wav", "WAV"},    {"a.acm", "ACM"},     {"a.flac", "FLAC"}, {"a.ogg", "OGG"},   {"a.oga", "OGG"},
        {"a.opus", "OPUS"},  {"a.mp3", "MP3"},     {"a.aif", "AIFF"},  {"a.aiff", "AIFF"}, {"a.aifc", "AIFF"},
        {"a.caf", "CAF"},    {"a.w64", "W64"},     {"a.au", "AU"},     {"a.voc", "VOC"},   {"a.m4a", "MP4"},
        {"a.aac", "AAC"},    {"a.wv", "WavPack"},  {"a.ape", "APE"},   {"a.wma", "WMA"},
        {"MIX.FLAC", "FLAC"}, {"take.Mp3", "MP3"}, {"dir/x.raw.WaV", "WAV"},
        {"a.raw", nullptr},  {"a.pcm", nullptr},   {"a.wave", nullptr}, {"a.flac.raw", nullptr},
        {"a.mp3/b", nullptr}, {"a_wav", nullptr},  {"a.w", nullptr},   {"au", nullptr},
    };
    diagnostics_capture capture;
    const bytes samples = pcm16({1, -2, 3});
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.path);
        memory_file file = memory_file_of(c.path, samples);
        memory_files_guard seam(file);
        std::unique_ptr<sound_file> detected = open_sound_file(c.path, type_auto);
        ASSERT_TRUE(detected);
        EXPECT_STREQ(detected->info().type, "RAW16");
        EXPECT_EQ(capture.take(), c.format ? "Warning: The name says " + std::string(c.format)
                                          + ", but the file is read as raw samples: '" + c.path + "'\n"
                                        : std::string());
        // Asked for as raw, the file is what the user said.
        for (file_type type : {type_raw16, type_raw8})
            EXPECT_TRUE(open_sound_file(c.path, type));
        EXPECT_EQ(capture.take(), "");
    }

    // A file that opens as what it is, whatever its name says.
    bytes wav = wav_bytes(pcm16({1, 2}));
    memory_file file = memory_file_of("really.flac", wav);
    memory_files_guard seam(file);
    std::unique_ptr<sound_file> detected = open_sound_file("really.flac", type_auto);
    ASSERT_TRUE(detected);
    EXPECT_STREQ(detected->info().type, "WAV");
    EXPECT_EQ(capture.take(), "");
}

TEST(signatures, a_wav_coding_of_another_reader_is_refused_quietly_to_be_handed_on)
{
    struct coding_case {
        const char* label;
        bytes content;
        bool for_coding;    // refused for the format tag alone
    };
    bytes extensible = wav_bytes(pcm16({1, 2}), {.fmt_size = 40, .format_tag = 0xfffe});
    // The extensible layout's sub-format, A-law (6), in the first two bytes of its GUID.
    extensible[20 + 24] = 6;
    const coding_case cases[] = {
        {"ADPCM", wav_bytes(pcm16({1, 2}), {.format_tag = 2}), true},
        {"A-law", wav_bytes(pcm16({1, 2}), {.format_tag = 6}), true},
        {"extensible A-law", extensible, false},
        {"PCM of 40 bits", wav_bytes(filler(10), {.bits_per_sample = 40}), false},
        {"no data chunk", wav_bytes(pcm16({1, 2}), {.format_tag = 2, .data_id = "dat "}), false},
    };
    diagnostics_capture capture;
    for (const coding_case& c : cases) {
        SCOPED_TRACE(c.label);
        memory_file file = memory_file_of("coded.wav", c.content);
        memory_files_guard seam(file);
        for (bool hand_on : {false, true}) {
            wav_file wav("coded.wav");
            wav.hand_on_coding = hand_on;
            EXPECT_EQ(wav.open(1), 0);
            EXPECT_EQ(wav.refused_for_coding, c.for_coding);
            EXPECT_TRUE(wav.format_refused);
            EXPECT_EQ(wav.open_failure, 0);
            bool quiet = hand_on && c.for_coding;
            EXPECT_EQ(capture.take(), quiet ? "" : "Error: Unsupported WAV format: 'coded.wav'\n") << hand_on;
        }
        // The opener hands it on only where this build has the library.
        if (!library_formats_available()) {
            for (file_type type : {type_auto, type_wav}) {
                EXPECT_FALSE(open_sound_file("coded.wav", type));
                EXPECT_EQ(capture.take(), "Error: Unsupported WAV format: 'coded.wav'\n");
            }
        }
    }
}

} // namespace
