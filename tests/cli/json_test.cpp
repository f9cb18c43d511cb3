// End-to-end: --json, its object parsed back by Python's json module and set against hand-worked
// figures; the names that JSON must escape or cannot hold; what --json prints besides, and not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

class json_report : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(_WIN32)
        GTEST_SKIP() << "the host's python3 is no program that a Windows program can start";
#else
        if (run_program("/bin/sh", {"-c", "command -v python3"}).status != 0)
            GTEST_SKIP() << "python3 is not installed";
#endif
    }

    // Parses the object that the run printed with Python's json module and checks it with the
    // Python statements in checks, which see it as `o`; their failure is the script's output.
    void expect_object(const process_result& r, const std::string& checks)
    {
        std::string path = dir.write("report.json", bytes(r.out.begin(), r.out.end()));
        std::string script = "import json, math, sys\n"
                             "o = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                             "def near(a, b): return a is not None and math.isclose(a, b, rel_tol=1e-12)\n"
                             + checks + "\nprint('ok')\n";
        process_result python = run_program("/usr/bin/env", {"python3", "-c", script, path});
        EXPECT_EQ(python.out, "ok\n") << python.err << "\nfrom:\n" << r.out;
    }

    temp_dir dir;
};

wav_layout stereo()
{
    wav_layout layout;
    layout.channels = 2;
    return layout;
}

TEST_F(json_report, figures_of_a_stereo_pair_of_different_lengths)
{
    std::string a = dir.write("a.wav", wav_bytes(pcm16({0, 100, 5, -7, 32767, 3}), stereo()));
    std::string b = dir.write("b.raw", pcm16({0, -28, 5, -7, -32768, 3, 9, 0}));
    // The figures of the detailed report's test: differences at 1 (128), 4 (65535) and 6 (9);
    // Σd² = 4294852690 over 8 positions, Σa² = 1073686372. The raw file gives no channels, so
    // there are no channel figures.
    process_result r = run_audiff({"--json", a, b});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    expect_object(r, R"(
assert o['files'] == [
    {'name': sys.argv[1].rsplit('/', 1)[0] + '/a.wav', 'type': 'WAV', 'sample_format': 'pcm16', 'samples': 6, 'channels': 2, 'rate': 8000},
    {'name': sys.argv[1].rsplit('/', 1)[0] + '/b.raw', 'type': 'RAW16', 'sample_format': 'pcm16', 'samples': 8, 'channels': None, 'rate': None}]
assert o['compared'] == 8 and o['max_abs'] == [32767, 32768] and o['max_error'] == 65535
assert o['mean_square_error'] == 4294852690 / 8
assert o['root_mean_square_error'] == math.sqrt(4294852690 / 8)
assert o['differing'] == 3 and o['first_difference'] == 1 and o['last_difference'] == 6
assert o['max_error_at'] == 4
assert near(o['snr_db'], 10 * math.log10(1073686372 / 4294852690))
assert near(o['psnr_db'], 20 * math.log10(32767 / math.sqrt(4294852690 / 8)))
assert o['channels'] is None and o['offset'] == 0 and o['verdict'] == 'different'
)");
}

TEST_F(json_report, one_channel_of_four_differing)
{
    wav_layout four;
    four.channels = 4;
    four.sample_rate = 44100;
    std::vector<int16_t> first = {1, 2, 3, 4, 5, 6, 7, 8, -32768, 10, 11, 12};
    std::vector<int16_t> second = first;
    second[6] = 17;      // frame 1, channel 3: error 10
    second[10] = 1;      // frame 2, channel 3: error 10 again, the first counts
    std::string a = dir.write("a.wav", wav_bytes(pcm16(first), four));
    std::string b = dir.write("b.wav", wav_bytes(pcm16(second), four));
    process_result r = run_audiff({"--json", "--detail", a, b});
    EXPECT_EQ(r.status, 0);
    // Channel 3 holds 3, 7, 11 against 3, 17, 1: Σd² = 200 over 3 frames, Σa² = 179.
    expect_object(r, R"(
c = o['channels']
assert len(c) == 4, c
assert c[2] == {'max_abs': [11, 17], 'max_error': 10, 'max_error_at': 1, 'mean_square_error': 200 / 3,
                'differing': 2, 'snr_db': c[2]['snr_db']}, c[2]
assert near(c[2]['snr_db'], 10 * math.log10(179 / 200))
assert c[0] == {'max_abs': [32768, 32768], 'max_error': 0, 'max_error_at': None, 'mean_square_error': 0.0,
                'differing': 0, 'snr_db': None}, c[0]
assert o['max_error_at'] == 6 and o['first_difference'] == 6 and o['last_difference'] == 10
assert o['files'][0]['rate'] == 44100 and o['files'][0]['channels'] == 4
)");
}

TEST_F(json_report, an_empty_pair_is_identical_and_mostly_null)
{
    std::string empty = dir.write("empty.raw", bytes{});
    process_result r = run_audiff({"--json", empty, empty});
    EXPECT_EQ(r.status, 0);
    expect_object(r, R"(
for key in ['mean_square_error', 'root_mean_square_error', 'first_difference', 'last_difference',
            'max_error_at', 'snr_db', 'psnr_db', 'channels']:
    assert o[key] is None, key
assert o['compared'] == 0 and o['differing'] == 0 and o['max_error'] == 0 and o['max_abs'] == [0, 0]
assert o['verdict'] == 'identical'
)");
}

TEST_F(json_report, the_verdicts)
{
    std::string a = dir.write("a.raw", pcm16({0, 10, -20, 5}));
    std::string b = dir.write("b.raw", pcm16({0, 13, -20, 5}));
    struct verdict_case {
        std::vector<std::string> options;
        std::string first, second, verdict;
        int status;
    };
    const verdict_case cases[] = {
        {{}, a, a, "identical", 0},
        {{"--max-error=0"}, a, a, "identical", 0},
        {{}, a, b, "different", 0},
        {{"--max-error=3"}, a, b, "within tolerance", 0},
        {{"--max-rmse=1"}, a, b, "beyond tolerance", 3},
    };
    for (const verdict_case& c : cases) {
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.first);
        args.push_back(c.second);
        process_result r = run_audiff(args);
        EXPECT_EQ(r.status, c.status) << c.verdict;
        expect_object(r, "assert o['verdict'] == '" + c.verdict + "', o['verdict']");
    }
}

TEST_F(json_report, names_that_json_escapes_or_cannot_hold)
{
    // A quote, a backslash, a control character, and bytes that are no UTF-8: a lone continuation
    // byte, a lead byte cut short by a letter, and a valid two-byte letter (é) that stays.
    std::string name = std::string("q\"b\\c\x01") + "\x80" + "\xc3" + "x" + "\xc3\xa9";
    std::string a = dir.write(name, pcm16({1}));
    process_result r = run_audiff({"--json", a, a});
    EXPECT_EQ(r.status, 0);
    expect_object(r, R"(
f = o['files'][0]
prefix = sys.argv[1].rsplit('/', 1)[0] + '/'
assert f['name'] == prefix + 'q"b\\c\x01\ufffd\ufffdx\u00e9', ascii(f['name'])
assert f['name_bytes'] == (prefix.encode() + b'q"b\\c\x01\x80\xc3x\xc3\xa9').hex(), f['name_bytes']
)");
    // A valid name has no name_bytes.
    std::string plain = dir.write("plain\xc3\xa9.raw", pcm16({1}));
    expect_object(run_audiff({"--json", plain, plain}), "assert 'name_bytes' not in o['files'][0]");
}

TEST_F(json_report, the_object_alone_on_standard_output)
{
    std::string a = dir.write("a.raw", pcm16({1, 2}));
    std::string shorter = dir.write("shorter.raw", pcm16({1}));
    // No banner, no information lines, no line about the sizes: the object and its newline.
    process_result r = run_audiff({"--json", a, shorter});
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.front(), '{');
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
    expect_object(r, "assert o['compared'] == 2");
    // With --quiet nothing at all.
    r = run_audiff({"--json", "--quiet", a, shorter});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 3);
    // A file that fails to open: its diagnostics, exit 1, no object.
    r = run_audiff({"--json", a, dir.path("missing.raw")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(cli_text::cannot_open), std::string::npos);
    // A rejected command line prints its usage as text.
    r = run_audiff({"--json", "--bogus", a, a});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.rfind(cli_text::banner + "Usage:", 0), 0u);
}

} // namespace
