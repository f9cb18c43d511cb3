// The diagnostic printers' two forms.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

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

} // namespace
