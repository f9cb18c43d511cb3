// The reader through the sound-file library, on files that real writers made (sox and
// sndfile-convert): each against the same decode apart from the reader (integers written by
// sndfile-convert as a WAV file of 32-bit integers and read by the WAV reader, floats as the
// library reads the file by name); a read error inside a FLAC file, a FLAC file cut short, a file
// that the library refuses. Built only with the library; skipped without the
// writers.
#include "formats/library_file.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/wav_file.h"
#include "sound/messages.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"
#include "tests/support/process.h"

namespace {

// The program's path on the search path; empty when there is none.
std::string program_path(const std::string& name)
{
    process_result r = run_program("/bin/sh", {"-c", "command -v " + name});
    return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
}

bool have_program(const std::string& name)
{
    return !program_path(name).empty();
}

// Runs a writer; the test fails on its failure.
void write_with(const std::vector<std::string>& command)
{
    std::vector<std::string> args(command.begin() + 1, command.end());
    process_result r = run_program(program_path(command[0]), args);
    ASSERT_EQ(r.status, 0) << command[0] << ": " << r.err;
}

// The two masters, stereo at 48 kHz (Opus takes no 44.1 kHz input), 16 and 24 bits.
struct masters {
    temp_dir dir;
    std::string m16 = dir.path("master16.wav");
    std::string m24 = dir.path("master24.wav");
    masters()
    {
        for (const auto& [path, bits] : {std::pair{m16, "16"}, std::pair{m24, "24"}})
            write_with({"sox", "-n", "-r", "48000", "-c", "2", "-b", bits, path, "synth", "0.3", "sine", "440", "sine",
                        "997", "gain", "-6"});
    }
};

// Every sample of a reader at its exact value, through read_reals in blocks of an odd size (not a
// whole number of frames).
std::vector<double> all_reals(sound_file& file)
{
    std::vector<double> out;
    double block[1001];
    while (file.remaining > 0) {
        int got = file.read_reals(block, 1001);
        if (got <= 0)
            break;
        out.insert(out.end(), block, block + got);
    }
    return out;
}

// Every sample of the file at path as the library reads it when it opens the file by name
// itself: doubles, times 32768.
std::vector<double> library_reals(const std::string& path)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<double> out;
    if (!file)
        return out;
    double block[4096];
    const sf_count_t frames = 4096 / info.channels;
    for (sf_count_t got; (got = sf_readf_double(file, block, frames)) > 0;)
        for (sf_count_t i = 0; i < got * info.channels; ++i)
            out.push_back(block[i] * 32768.0);
    sf_close(file);
    return out;
}

std::unique_ptr<sound_file> opened_library_file(const std::string& path, const char* name)
{
    std::unique_ptr<sound_file> file = make_library_file(path.c_str(), name, process_diagnostics());
    if (file && !file->open(1))
        file.reset();
    return file;
}

} // namespace

TEST(library_file, files_of_real_writers_read_as_their_decode_at_its_own_resolution)
{
    if (!have_program("sox") || !have_program("sndfile-convert"))
        GTEST_SKIP() << "no sox or sndfile-convert";
    masters m;
    struct written_case {
        const char* name;    // the file's name, whose extension tells the writer its format
        const char* writer;  // "sox", or sndfile-convert's coding option ("" for its default)
        bool from_24;        // from the 24-bit master
        const char* opener;  // the name that the opener gives
        const char* type;
        int bits;
        bool is_float;
    };
    const written_case cases[] = {
        {"a16.flac", "sox", false, "FLAC", "FLAC", 16, false},
        {"a24.flac", "sox", true, "FLAC", "FLAC", 24, false},
        {"a.aiff", "sox", false, "AIFF", "AIFF", 16, false},
        {"sowt.aif", "-endian=little", false, "AIFF", "AIFF", 16, false}, // AIFF-C, sowt
        {"a.w64", "sox", false, "W64", "W64", 16, false},
        {"a24.caf", "-pcm24", true, "CAF", "CAF", 24, false},
        {"a32.caf", "-pcm32", true, "CAF", "CAF", 32, false},
        {"f64.w64", "-float64", false, "W64", "W64", 64, true},
        {"a.ogg", "-vorbis", false, "OGG", "OGG", 32, true},
        {"a.opus", "-opus", false, "OGG", "OPUS", 32, true},
        {"a.mp3", "", false, "MP3", "MP3", 32, true},
        {"ima.wav", "-ima-adpcm", false, "WAV", "WAV", 16, false},
        {"mulaw.au", "-ulaw", false, "AU", "AU", 16, false},
        {"rifx.wav", "-endian=big", false, "RIFX", "RIFX", 16, false},
    };
    for (const written_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = m.dir.path(c.name);
        const std::string& master = c.from_24 ? m.m24 : m.m16;
        if (std::string(c.writer) == "sox")
            write_with({"sox", master, path});
        else if (*c.writer)
            write_with({"sndfile-convert", c.writer, master, path});
        else
            write_with({"sndfile-convert", master, path});
        // The same decode, apart from the reader: integers written by sndfile-convert as 32-bit
        // integers and read by the WAV reader; floats (which sndfile-convert scales to their
        // peak when it writes floats) as the library's own opening by name reads them.
        std::vector<double> expected;
        if (c.is_float) {
            expected = library_reals(path);
        } else {
            std::string reference_path = path + ".reference.wav";
            write_with({"sndfile-convert", "-pcm32", path, reference_path});
            wav_file reference(reference_path.c_str());
            ASSERT_EQ(reference.open(1), 1);
            expected = all_reals(reference);
        }

        std::unique_ptr<sound_file> file = opened_library_file(path, c.opener);
        ASSERT_NE(file, nullptr);
        const sound_info& info = file->info();
        EXPECT_STREQ(info.type, c.type);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.sample_rate, 48000u);
        EXPECT_EQ(info.bits, c.bits);
        EXPECT_EQ(info.is_float, c.is_float);
        EXPECT_EQ(info.length, static_cast<int64_t>(expected.size()));
        std::vector<double> got = all_reals(*file);
        ASSERT_EQ(got.size(), expected.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            differing += got[i] != expected[i];
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(file->read_error, 0);

        // The units of integers, and the 16-bit samples (integers cut to their top 16 bits, floats
        // rounded to nearest), from a second opening.
        std::unique_ptr<sound_file> again = opened_library_file(path, c.opener);
        ASSERT_NE(again, nullptr);
        std::vector<int16_t> samples(expected.size());
        ASSERT_EQ(again->read(samples.data(), static_cast<int>(samples.size())), static_cast<int>(samples.size()));
        for (std::size_t i = 0, wrong = 0; i < samples.size() && wrong < 3; ++i) {
            double value = expected[i];
            double at_16 = c.is_float ? std::nearbyint(std::fmin(std::fmax(value, -32768.0), 32767.0))
                                      : std::floor(value);
            if (samples[i] != at_16) {
                ADD_FAILURE() << "16-bit sample " << i << ": " << samples[i] << ", not " << at_16;
                ++wrong;
            }
        }
        if (!c.is_float) {
            std::unique_ptr<sound_file> units = opened_library_file(path, c.opener);
            ASSERT_NE(units, nullptr);
            std::vector<int32_t> got_units(expected.size());
            ASSERT_EQ(units->read_units(got_units.data(), static_cast<int>(got_units.size())),
                      static_cast<int>(got_units.size()));
            const double scale = std::ldexp(1.0, fraction_bits(info));
            for (std::size_t i = 0, wrong = 0; i < got_units.size() && wrong < 3; ++i) {
                if (got_units[i] != expected[i] * scale) {
                    ADD_FAILURE() << "unit " << i << ": " << got_units[i] << ", not " << expected[i] * scale;
                    ++wrong;
                }
            }
        }
    }
}

// An MPEG stream without a Xing or Info frame declares no length: the reader counts what it
// decodes, all of what the library's own reading of the file gives.
TEST(library_file, an_mp3_without_a_xing_frame_is_counted_by_its_decode)
{
    if (!have_program("sox") || !have_program("sndfile-convert"))
        GTEST_SKIP() << "no sox or sndfile-convert";
    masters m;
    std::string with_xing = m.dir.path("a.mp3");
    write_with({"sndfile-convert", m.m16, with_xing});
    bytes content = read_file(with_xing);
    // The first frame, which holds the Xing or Info header: MPEG-1 layer III at 48 kHz, its bit
    // rate from the header, 144 * rate / 48000 bytes with no padding.
    ASSERT_GE(content.size(), 40u);
    ASSERT_EQ(std::string(content.begin() + 36, content.begin() + 40), "Xing");
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    std::size_t frame = 144u * static_cast<std::size_t>(kbps[content[2] >> 4]) * 1000u / 48000u + ((content[2] >> 1) & 1u);
    std::string without = m.dir.path("without.mp3");
    write_file(without, bytes(content.begin() + static_cast<std::ptrdiff_t>(frame), content.end()));
    std::vector<double> expected = library_reals(without);
    std::unique_ptr<sound_file> file = opened_library_file(without, "MP3");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->info().length, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(all_reals(*file), expected);
}

// The bytes of the first MPEG frames of an MP3 stream at their offsets, read from their
// headers (MPEG-1 Layer III at 48 kHz: 144 * rate / 48000 bytes and the padding byte).
std::vector<std::size_t> mpeg_frame_offsets(const bytes& content, std::size_t count)
{
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; offsets.size() < count && at + 4 <= content.size() && content[at] == 0xff;) {
        offsets.push_back(at);
        at += 144u * static_cast<std::size_t>(kbps[content[at + 2] >> 4]) * 1000u / 48000u + ((content[at + 2] >> 1) & 1u);
    }
    return offsets;
}

// Writes the master through the library as an MP3 of a constant bit rate, whose first frame the
// encoder makes an Info header.
void write_constant_rate_mp3(const std::string& master, const std::string& path)
{
    SF_INFO in_info = {};
    SNDFILE* in = sf_open(master.c_str(), SFM_READ, &in_info);
    ASSERT_NE(in, nullptr) << sf_strerror(nullptr);
    SF_INFO out_info = {};
    out_info.samplerate = in_info.samplerate;
    out_info.channels = in_info.channels;
    out_info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &out_info);
    if (!out)
        sf_close(in);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(out, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    std::vector<float> block(4096);
    const auto frames = static_cast<sf_count_t>(block.size()) / in_info.channels;
    for (sf_count_t got; (got = sf_readf_float(in, block.data(), frames)) > 0;)
        EXPECT_EQ(sf_writef_float(out, block.data(), got), got);
    sf_close(out);
    sf_close(in);
}

// The length of an MP3 whose first frame holds a Xing or Info header is the library's count,
// which it reads from that header, and opening reads no further than the file's start: a read
// error at the middle of the file is met by the reading. Without the header the library only
// estimates the count from the file's size and the first frame's bit rate, and opening decodes
// the file to count its frames: the read error is met there. Either way the length is that of the
// library's whole decode by name, and where the encoder's LAME header gives its delay and padding
// (which the library trims), the master's.
TEST(library_file, an_mp3_takes_its_length_from_a_xing_or_info_header_and_is_decoded_to_count_without_one)
{
    if (!have_program("sox") || !have_program("sndfile-convert"))
        GTEST_SKIP() << "no sox or sndfile-convert";
    // A second of silence, then noise: a file of several times the read-ahead, whose first frames
    // after the encoder's header differ in bit rate.
    temp_dir dir;
    std::string master = dir.path("master.wav");
    write_with({"sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16", master, "synth", "60", "whitenoise", "gain",
                "-8", "pad", "1", "0"});
    wav_file master_file(master.c_str());
    ASSERT_EQ(master_file.open(1), 1);
    const int64_t master_length = master_file.info().length;

    std::string variable = dir.path("variable.mp3");
    write_with({"sndfile-convert", master, variable});
    bytes xing = read_file(variable);
    std::string constant = dir.path("constant.mp3");
    write_constant_rate_mp3(master, constant);
    bytes info = read_file(constant);
    // The encoder's header behind the 32 bytes of side information: Xing for a variable bit
    // rate, Info for a constant one, each with the LAME header inside the frame.
    ASSERT_GE(info.size(), 40u);
    ASSERT_EQ(std::string(xing.begin() + 36, xing.begin() + 40), "Xing");
    ASSERT_EQ(std::string(info.begin() + 36, info.begin() + 40), "Info");
    std::vector<std::size_t> frames = mpeg_frame_offsets(xing, 3);
    ASSERT_EQ(frames.size(), 3u);
    const std::string lame_mark = "LAME";
    auto lame = std::search(xing.begin(), xing.begin() + static_cast<std::ptrdiff_t>(frames[1]), lame_mark.begin(),
                            lame_mark.end());
    ASSERT_NE(lame, xing.begin() + static_cast<std::ptrdiff_t>(frames[1]));
    // The Xing header alone: its LAME header cleared, so that nothing gives the delay.
    bytes xing_alone = xing;
    std::fill(xing_alone.begin() + (lame - xing.begin()), xing_alone.begin() + static_cast<std::ptrdiff_t>(frames[1]), 0);
    // An ID3v2.4 tag of 1000 bytes of zeros in front.
    bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x07, 0x68};
    tagged.resize(10 + 1000, 0);
    tagged.insert(tagged.end(), xing.begin(), xing.end());

    struct mp3_case {
        const char* name;
        bytes content;
        bool declared;   // the first frame holds a Xing or Info header
        bool trimmed;    // with the LAME header's delay and padding
        bool estimated_above; // the library's estimate exceeds the decode
    };
    const mp3_case cases[] = {
        {"Xing and LAME headers", xing, true, true, false},
        {"Info and LAME headers", info, true, true, false},
        {"a Xing header alone", xing_alone, true, false, false},
        {"an ID3v2 tag, then Xing and LAME headers", tagged, true, true, false},
        {"no Xing frame, an estimate below the decode", bytes(xing.begin() + static_cast<std::ptrdiff_t>(frames[1]), xing.end()),
         false, false, false},
        {"no Xing frame, an estimate above the decode", bytes(xing.begin() + static_cast<std::ptrdiff_t>(frames[2]), xing.end()),
         false, false, true},
    };
    diagnostics_capture capture;
    for (const mp3_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.content.size(), 2 * input_stream::read_size);
        std::string path = dir.write("case.mp3", c.content);
        std::vector<double> decode = library_reals(path);
        SF_INFO estimate = {};
        SNDFILE* direct = sf_open(path.c_str(), SFM_READ, &estimate);
        ASSERT_NE(direct, nullptr);
        sf_close(direct);
        // The row is what it says: the library's own count against its decode.
        EXPECT_EQ(estimate.frames * estimate.channels > static_cast<int64_t>(decode.size()), c.estimated_above);

        std::unique_ptr<sound_file> file = opened_library_file(path, "MP3");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->info().length, static_cast<int64_t>(decode.size()));
        if (c.trimmed) {
            EXPECT_EQ(file->info().length, master_length);
        }
        EXPECT_EQ(all_reals(*file), decode);
        EXPECT_EQ(capture.take(), "");

        // The bytes at the middle fail; the end, where a decoder looks for a tag, reads.
        memory_file failing = memory_file_of("failing.mp3", c.content, static_cast<int64_t>(c.content.size() / 2));
        failing.error_end = failing.error_at + 1;
        memory_files_guard seam(failing);
        std::unique_ptr<sound_file> read_later = make_library_file("failing.mp3", "MP3", process_diagnostics());
        ASSERT_NE(read_later, nullptr);
        const std::string read_error = "Error: " + std::string(std::strerror(EIO)) + ": 'failing.mp3'\n";
        if (c.declared) {
            ASSERT_EQ(read_later->open(1), 1);
            EXPECT_EQ(read_later->info().length, static_cast<int64_t>(decode.size()));
            EXPECT_EQ(capture.take(), "");
            all_reals(*read_later);
            EXPECT_EQ(read_later->read_error, EIO);
        } else {
            EXPECT_EQ(read_later->open(1), 0);
            EXPECT_EQ(read_later->open_failure, EIO);
        }
        EXPECT_EQ(capture.take(), read_error);
    }
}

// A read error inside a FLAC file fails the read as every read error does, with the system's
// text; a FLAC file cut short ends early with its warning, the rest of its declared length zeros;
// a file that the library cannot open is refused with the library's reason.
TEST(library_file, read_errors_cut_files_and_refusals)
{
    if (!have_program("sox"))
        GTEST_SKIP() << "no sox";
    // Noise, which FLAC does not shrink much: the file is several times the read-ahead, so that
    // the error lies behind what the opening reads.
    temp_dir dir;
    std::string noise = dir.path("noise.wav");
    write_with({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", noise, "synth", "10", "whitenoise"});
    std::string flac = dir.path("a.flac");
    write_with({"sox", noise, flac});
    bytes content = read_file(flac);
    ASSERT_GT(content.size(), 3 * input_stream::read_size);
    wav_file master(noise.c_str());
    ASSERT_EQ(master.open(1), 1);
    const int64_t length = master.info().length;
    std::vector<double> expected = all_reals(master);

    diagnostics_capture capture;
    {
        memory_file failing = memory_file_of("failing.flac", content, static_cast<int64_t>(content.size() / 2));
        memory_files_guard seam(failing);
        std::unique_ptr<sound_file> file = opened_library_file("failing.flac", "FLAC");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->info().length, length);
        std::vector<double> got = all_reals(*file);
        EXPECT_EQ(file->read_error, EIO);
        EXPECT_EQ(file->remaining, 0);
        EXPECT_LT(got.size(), expected.size());
        EXPECT_EQ(capture.take(), "Error: " + std::string(std::strerror(EIO)) + ": 'failing.flac'\n");
        // What came before the error is the file's.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
    }
    {
        bytes cut(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(content.size() * 6 / 10));
        memory_file short_file = memory_file_of("cut.flac", cut);
        memory_files_guard seam(short_file);
        std::unique_ptr<sound_file> file = opened_library_file("cut.flac", "FLAC");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->info().length, length);
        std::vector<double> got = all_reals(*file);
        EXPECT_EQ(file->read_error, 0);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(capture.take(), "Warning: " + std::string(messages::ends_early) + ": 'cut.flac'\n");
        // Whole frames of the file, then zeros: at least half of it decodes.
        std::size_t same = 0;
        while (same < got.size() && got[same] == expected[same])
            ++same;
        EXPECT_GT(same, got.size() / 2);
        for (std::size_t i = same; i < got.size(); ++i)
            ASSERT_EQ(got[i], 0.0) << "sample " << i << " behind the cut";
    }
    {
        // fLaC and nothing a FLAC file holds: the library's reason, as its own opening tells it.
        bytes broken = {'f', 'L', 'a', 'C', 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::string path = dir.write("broken.flac", broken);
        SF_INFO info = {};
        SNDFILE* direct = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_EQ(direct, nullptr);
        std::string reason = sf_strerror(nullptr);
        std::unique_ptr<sound_file> file = make_library_file(path.c_str(), "FLAC", process_diagnostics());
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->open(0), 0);
        EXPECT_TRUE(file->format_refused);
        EXPECT_EQ(file->open_failure, 0);
        EXPECT_EQ(capture.take(), "Error: " + reason + ": '" + path + "'\n");
    }
}
