// End-to-end: the lines that --detail adds after the report, against hand-worked figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

// These tests run the audiff program on small sample files written to a temporary folder and
// compare the text it prints. The usual path is from a sample list through pcm16, and wav_bytes
// where a header is wanted, to a file in dir, then through run_audiff to after_report, which cuts
// off the default report so that the added lines can be compared alone. The cases cover two
// channels, positions in seconds, headerless files, equal and empty input, a silent reference and
// the channel and rate options. The fixture holds just the folder, so the paths in a test come
// from its own dir.write calls.
class detail : public ::testing::Test {
protected:
    temp_dir dir;
};

// Sets the channel count alone; the sample rate stays at the layout's default, which the tests
// below rely on being 8000 Hz.
wav_layout stereo()
{
    wav_layout layout;
    layout.channels = 2;
    return layout;
}

// What a run prints after the five report lines.
std::string after_report(const std::string& out)
{
    // The label of the last default line. The text after it starts behind the next line end, so
    // the error value itself is never part of the result.
    std::string marker = "Root mean square error: ";
    std::size_t at = out.find(marker);
    // Without the label the whole output is returned behind a note, so that the failing comparison
    // shows what the program printed. With the label but no line end after it, npos + 1 wraps to 0
    // and the whole output comes back too.
    return at == std::string::npos ? "no report in: " + out : out.substr(out.find('\n', at) + 1);
}

// With two channels, position p is frame p / 2, channel p % 2 + 1: position 6 is frame 3, channel
// 1. Its time, 3 / 8000 s = 0.000375 s, prints as 0.000.
TEST_F(detail, stereo_pair_of_different_lengths)
{
    // Positions 0..6 at 8000 Hz; differences at 1 (100 - -28 = 128), 4 (32767 - -32768 = 65535)
    // and 6 (0 - 9, in the padding of the first file).
    std::string a = dir.write("a.wav", wav_bytes(pcm16({0, 100, 5, -7, 32767, 3}), stereo()));
    // Position 7 holds 0 against padding: it does not differ, yet it counts in the 8 compared
    // positions and so in the percentage and the RMSE divisor.
    std::string b = dir.write("b.wav", wav_bytes(pcm16({0, -28, 5, -7, -32768, 3, 9, 0}), stereo()));
    process_result r = run_audiff({"--detail", a, b});
    // Differences alone leave the status at 0 here, as no tolerance is given.
    EXPECT_EQ(r.status, 0);
    // Files of unequal length bring no warning on standard error.
    EXPECT_EQ(r.err, "");
    // Σa² = 100² + 5² + 7² + 32767² + 3² = 1073686372, Σd² = 128² + 65535² + 9² = 4294852690:
    // SNR 10·log10(Σa²/Σd²) = -6.0207; RMSE √(Σd²/8) = 23170.2, PSNR 20·log10(32767/RMSE) = 3.010.
    // Channel 1 (0, 5, 32767, 0 against 0, 5, -32768, 9): RMS √((65535² + 81)/4) = 32767.500,
    // SNR 10·log10(1073676314/4294836306) = -6.021. Channel 2 (100, -7, 3, 0 against -28, -7,
    // 3, 0): RMS √(128²/4) = 64.000, SNR 10·log10(10058/16384) = -2.119.
    EXPECT_EQ(after_report(r.out),
              "Differing positions: 3 of 8 (37.500%)\n"
              "First difference:    1 (frame 0, channel 2, 0.000 s)\n"
              "Last difference:     6 (frame 3, channel 1, 0.000 s)\n"
              "Max. error at:       4 (frame 2, channel 1, 0.000 s): 32767 and -32768\n"
              "SNR:                 -6.021 dB\n"
              "PSNR:                3.010 dB\n"
              "Channel 1: max. abs. 32767 and 32768, max. error 65535 at frame 2, RMS error 32767.500, "
              "SNR -6.021 dB, differing 2\n"
              "Channel 2: max. abs. 100 and 28, max. error 128 at frame 0, RMS error 64.000, "
              "SNR -2.119 dB, differing 1\n");
}

TEST_F(detail, positions_in_seconds_and_without_a_header)
{
    std::vector<int16_t> samples(20000, 3);
    std::vector<int16_t> changed = samples;
    changed[12345] = 5;
    std::string a = dir.write("a.wav", wav_bytes(pcm16(samples)));
    std::string b = dir.write("b.wav", wav_bytes(pcm16(changed)));
    // Mono at 8000 Hz: frame 12345 is 1.543125 s. Σa² = 20000·9, Σd² = 4: SNR 10·log10(45000)
    // = 46.532; RMSE √(4/20000), PSNR 20·log10(32767/RMSE) = 127.298.
    const std::string at = "12345 (frame 12345, channel 1, 1.543 s)\n";
    // The single difference is the first, the last and the largest at once, so the three lines
    // share one position. The text ends at the PSNR line: a file of one channel gets no line per
    // channel.
    std::string expected = "Differing positions: 1 of 20000 (0.005%)\n"
                           "First difference:    " + at
        + "Last difference:     " + at
        + "Max. error at:       12345 (frame 12345, channel 1, 1.543 s): 3 and 5\n"
          "SNR:                 46.532 dB\n"
          "PSNR:                127.298 dB\n";
    EXPECT_EQ(after_report(run_audiff({"--detail", a, b}).out), expected);

    // Raw files know no channels: the position alone.
    std::string ra = dir.write("a.raw", pcm16(samples));
    std::string rb = dir.write("b.raw", pcm16(changed));
    EXPECT_EQ(after_report(run_audiff({"--detail", ra, rb}).out),
              "Differing positions: 1 of 20000 (0.005%)\n"
              "First difference:    12345\n"
              "Last difference:     12345\n"
              "Max. error at:       12345: 3 and 5\n"
              "SNR:                 46.532 dB\n"
              "PSNR:                127.298 dB\n");
}

TEST_F(detail, nothing_differs)
{
    // With Σd² = 0 both ratios have a zero divisor, which is printed as inf.
    const std::string none = "First difference:    none\n"
                             "Last difference:     none\n"
                             "Max. error at:       none\n"
                             "SNR:                 inf\n"
                             "PSNR:                inf\n";
    std::string a = dir.write("a.raw", pcm16({1, -2, 3}));
    EXPECT_EQ(after_report(run_audiff({"--detail", a, a}).out), "Differing positions: 0 of 3 (0.000%)\n" + none);
    std::string empty = dir.write("empty.raw", bytes{});
    // With no positions at all the share is 0 of 0, which must still print as 0.000%.
    EXPECT_EQ(after_report(run_audiff({"--detail", empty, empty}).out), "Differing positions: 0 of 0 (0.000%)\n" + none);
}

TEST_F(detail, a_silent_reference_has_an_snr_of_minus_infinity)
{
    // Σa² = 0 against Σd² = 4 makes the SNR the logarithm of 0. The PSNR stays finite, as it sets
    // the fixed peak 32767 against the error instead of the reference signal.
    std::string a = dir.write("a.raw", pcm16({0, 0}));
    std::string b = dir.write("b.raw", pcm16({0, 2}));
    // RMSE √(4/2), PSNR 20·log10(32767/√2) = 87.298.
    std::string lines = after_report(run_audiff({"--detail", a, b}).out);
    EXPECT_NE(lines.find("SNR:                 -inf\nPSNR:                87.298 dB\n"), std::string::npos) << lines;
}

TEST_F(detail, the_default_report_is_unchanged_without_the_option)
{
    std::string a = dir.write("a.raw", pcm16({1, 2}));
    std::string b = dir.write("b.raw", pcm16({1, 4}));
    process_result r = run_audiff({a, b});
    // The whole output is compared, so a single line added without --detail fails here. The error
    // is √((0² + 2²)/2) = 1.414.
    EXPECT_EQ(r.out, report(info_line(a, "RAW16", 2), info_line(b, "RAW16", 2), false,
                            {2, 4, 2, "2", "     1.414"}));
}

TEST_F(detail, channels_and_rate_given_on_the_command_line)
{
    // Raw files: frames of two channels at 2 Hz; the one difference at position 3 is frame 1,
    // channel 2, 0.5 s. Channel 1 holds 1, 3 in both; channel 2 holds 2, 4 against 2, 5: RMS
    // √(1/2) = 0.707, SNR 10·log10(20/1) = 13.010 dB.
    std::string a = dir.write("a.raw", pcm16({1, 2, 3, 4}));
    std::string b = dir.write("b.raw", pcm16({1, 2, 3, 5}));
    process_result r = run_audiff({"--channels=2", "--detail", "--rate=2", a, b});
    EXPECT_EQ(r.err, "");
    const std::string at = "3 (frame 1, channel 2, 0.500 s)";
    // Over both channels Σa² = 1 + 4 + 9 + 16 = 30 and Σd² = 1: SNR 10·log10(30) = 14.771. RMSE
    // √(1/4) = 0.5, PSNR 20·log10(32767/0.5) = 96.329.
    EXPECT_EQ(after_report(r.out),
              "Differing positions: 1 of 4 (25.000%)\n"
              "First difference:    " + at + "\n"
              "Last difference:     " + at + "\n"
              "Max. error at:       " + at + ": 4 and 5\n"
              "SNR:                 14.771 dB\n"
              "PSNR:                96.329 dB\n"
              "Channel 1: max. abs. 3 and 3, max. error 0, RMS error 0.000, SNR inf, differing 0\n"
              "Channel 2: max. abs. 4 and 5, max. error 1 at frame 1, RMS error 0.707, SNR 13.010 dB, differing 1\n");

    // They replace a header's values, with a warning for each file whose header disagrees.
    std::string wa = dir.write("a.wav", wav_bytes(pcm16({1, 2, 3, 4}), stereo()));
    std::string wb = dir.write("b.wav", wav_bytes(pcm16({1, 2, 3, 5}), stereo()));
    r = run_audiff({"--detail", "--channels=1", "--rate=4", wa, wb});
    // The warnings go file by file, the channel count before the rate within each.
    EXPECT_EQ(r.err, "Warning: The header gives another channel count than --channels: '" + wa + "'\n"
                     "Warning: The header gives another sample rate than --rate: '" + wa + "'\n"
                     "Warning: The header gives another channel count than --channels: '" + wb + "'\n"
                     "Warning: The header gives another sample rate than --rate: '" + wb + "'\n");
    // As one channel at 4 Hz, position 3 becomes frame 3 at 3/4 s; the header's two channels would
    // have made it frame 1.
    EXPECT_NE(after_report(r.out).find("First difference:    3 (frame 3, channel 1, 0.750 s)\n"), std::string::npos)
        << r.out;
    // The capital letter matters: the position lines contain "channel 1", while just the lines per
    // channel start with "Channel".
    EXPECT_EQ(after_report(r.out).find("Channel"), std::string::npos) << r.out;
    // A value that agrees with the header warns of nothing.
    EXPECT_EQ(run_audiff({"--channels=2", "--rate=8000", wa, wb}).err, "");
    // Two files whose headers differ agree once both are given.
    std::string mono = dir.write("mono.wav", wav_bytes(pcm16({1, 2, 3, 5})));
    EXPECT_EQ(run_audiff({wa, mono}).err, "Warning: The files have different numbers of channels: 2 and 1\n");
    // The option sets both counts to 2, so the warning about differing files goes away and only
    // the mono header still disagrees.
    EXPECT_EQ(run_audiff({"--channels=2", wa, mono}).err,
              "Warning: The header gives another channel count than --channels: '" + mono + "'\n");
}

TEST_F(detail, channel_and_rate_values_out_of_range_reject_the_command_line)
{
    std::string a = dir.write("a.raw", pcm16({1}));
    // 65536 and 4294967296 (2^32) are one above the largest values accepted. The others are zero,
    // a sign, nothing, a trailing letter and a leading space, which reaches the program inside one
    // argument.
    for (const char* option : {"--channels=0", "--channels=65536", "--channels=-2", "--channels=", "--channels=2x",
                               "--rate=0", "--rate=4294967296", "--rate=+8000", "--rate= 8000"}) {
        process_result r = run_audiff({option, a, a});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err, std::string("Error: Invalid value of option: '") + option + "'\n");
    }
    // Both upper limits themselves are accepted, and a file compared with itself ends with status
    // 0.
    EXPECT_EQ(run_audiff({"--channels=65535", "--rate=4294967295", a, a}).status, 0);
}

} // namespace
