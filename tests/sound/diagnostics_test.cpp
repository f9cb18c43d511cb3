// The diagnostic printers' two forms.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "sound/diagnostics.h"
#include "tests/support/capture.h"

namespace {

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
    EXPECT_EQ(captured([] { report_error("Not a WAV file", ""); }), "Error: Not a WAV file: ''\n");
}

TEST(report_system_error, uses_the_text_of_errno)
{
    EXPECT_EQ(captured([] {
                  errno = ENOENT;
                  report_system_error("missing.wav");
              }),
              "Error: No such file or directory: 'missing.wav'\n");
}

} // namespace
