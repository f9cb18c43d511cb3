// The diagnostic printers' two forms, and a channel that keeps its lines until it hands them on.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "formats/open_sound_file.h"
#include "sound/diagnostics.h"
#include "tests/support/capture.h"

namespace {

// The capture exists before print runs and is taken after it, so the result is what the callable
// wrote to the diagnostics.
template <class F> std::string captured(F print)
{
    diagnostics_capture capture;
    print();
    return capture.take();
}

TEST(report_error, short_and_long_forms)
{
    EXPECT_EQ(captured([] { report_error("Cannot allocate memory", nullptr); }), "Error: Cannot allocate memory\n");
    EXPECT_EQ(captured([] { report_error("Not a WAV file", "a b.wav"); }), "Error: Not a WAV file: 'a b.wav'\n");
    // An empty name is still a name: the quotes are printed, and only a null pointer drops that
    // part.
    EXPECT_EQ(captured([] { report_error("Not a WAV file", ""); }), "Error: Not a WAV file: ''\n");
}

TEST(report_system_error, uses_the_text_of_errno)
{
    EXPECT_EQ(captured([] {
                  // Set inside the callable, after the capture has been built, so that building it
                  // cannot change errno before the printer reads it.
                  errno = ENOENT;
                  report_system_error("missing.wav");
              }),
              "Error: No such file or directory: 'missing.wav'\n");
}

// A failed stream operation that left errno 0 (a stream that failed earlier, its errno gone) is
// told as an input/output error, never as "Success".
TEST(report_stream_failure, never_tells_success)
{
    struct stream_case {
        int error;
        const char* line;
    };
    // The cases for 0 and EIO expect the same line: without an errno the text is that of EIO.
    const stream_case cases[] = {
        {0, "Error: Input/output error: 'standard output'\n"},
        {ENOSPC, "Error: No space left on device: 'standard output'\n"},
        {EIO, "Error: Input/output error: 'standard output'\n"},
    };
    for (const stream_case& c : cases) {
        std::FILE* stream = temporary_file_of({});
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(captured([&] {
                      errno = c.error;
                      // The result is checked in here because captured hands back only the text.
                      EXPECT_EQ(report_stream_failure(stream, "standard output"), 0);
                  }),
                  c.line);
        std::fclose(stream);
    }
}

// Two readers, each given a channel of its own that keeps its lines, report nothing on the
// process channel; each channel hands its lines on whole and in order, whatever order the
// readers reported in.
TEST(diagnostics, a_kept_channel_hands_on_its_lines_in_order)
{
    temp_dir dir;
    std::string cut = dir.write("cut.wav", wav_bytes(pcm16({1, 2, 3}), {.data_size = 20}));
    diagnostics_capture capture;
    diagnostics first;
    diagnostics second;
    ASSERT_TRUE(first.keeps_lines());
    std::unique_ptr<sound_file> missing = open_sound_file(dir.path("missing.wav").c_str(), type_wav, second);
    EXPECT_FALSE(missing);
    std::unique_ptr<sound_file> file = open_sound_file(cut.c_str(), type_wav, first);
    ASSERT_TRUE(file);
    int16_t samples[16];
    file->read(samples, 16);
    first.line("a line as it stands\n");
    second.warning("second", nullptr);
    EXPECT_EQ(capture.take(), "");
    second.hand_to(process_diagnostics());
    first.hand_to(process_diagnostics());
    first.hand_to(process_diagnostics()); // nothing is handed on twice
    EXPECT_EQ(capture.take(), "Error: No such file or directory: '" + dir.path("missing.wav") + "'\n"
                              "Warning: second\n"
                              "Warning: The file ends before its declared length: '" + cut + "'\n"
                              "a line as it stands\n");
}

} // namespace
