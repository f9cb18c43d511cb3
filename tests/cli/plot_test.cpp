// End-to-end: the picture of --plot. Parsed as XML by Python's xml.etree, rendered by rsvg-convert
// and its pixels read back: the error lane is dark exactly over the positions where a made-up
// pair differs. Written like audiff-decode's output: whole or not at all, never over an input.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

// The picture's geometry: column c of the lanes is pixel column 120 + c (as the script reads
// them); the error lane's data ends above row 432.
constexpr int columns = 1000;
constexpr int error_lane_last_row = 431;

class plot : public ::testing::Test {
protected:
    temp_dir dir;
};

// Skips a test that needs a host program that is missing (or, under Wine, cannot be started).
#define REQUIRE_HOST_PROGRAM(name)                                                                  \
    do {                                                                                            \
        if (!host_has(name))                                                                        \
            GTEST_SKIP() << name << " is not installed, or no program of the host can be started"; \
    } while (0)

bool host_has([[maybe_unused]] const char* program)
{
#if defined(_WIN32)
    return false;
#else
    return run_program("/bin/sh", {"-c", std::string("command -v ") + program}).status == 0;
#endif
}

// Runs the Python statements of body with the picture's path as sys.argv[1] and its root element,
// parsed by xml.etree, as `root`; `ns` is the SVG namespace in braces. The script's output.
process_result run_python(const std::string& svg, const std::string& body)
{
    std::string script = "import struct, subprocess, sys, zlib\n"
                         "import xml.etree.ElementTree as ET\n"
                         "root = ET.parse(sys.argv[1]).getroot()\n"
                         "ns = '{http://www.w3.org/2000/svg}'\n"
                         "assert root.tag == ns + 'svg', root.tag\n"
                         + body;
    return run_program("/usr/bin/env", {"python3", "-c", script, svg});
}

// Renders the picture to PNG with rsvg-convert, decodes it (zlib and the five row filters) and
// prints, for each of the 1000 columns of the lanes, whether row `row` is dark (D), light (L) or
// neither (?) there: luminance below 128, above 200.
const char* const pixel_row_script = R"(
png = sys.argv[1] + '.png'
subprocess.run(['rsvg-convert', '-o', png, sys.argv[1]], check=True)
data = open(png, 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
at, idat = 8, b''
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    at += 12 + length
    if kind == b'IHDR':
        width, height, depth, color = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
assert (width, height, depth) == (1200, 500, 8) and color in (2, 6), (width, height, depth, color)
size = 4 if color == 6 else 3
raw, stride = zlib.decompress(idat), width * size
previous = bytearray(stride)
for y in range(row + 1):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        a = line[x - size] if x >= size else 0
        b = previous[x]
        c = previous[x - size] if x >= size else 0
        if kind == 1: line[x] = (line[x] + a) & 255
        elif kind == 2: line[x] = (line[x] + b) & 255
        elif kind == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    previous = line
def shade(x):
    r, g, b = previous[x * size:x * size + 3]
    lum = 0.299 * r + 0.587 * g + 0.114 * b
    return 'D' if lum < 128 else 'L' if lum > 200 else '?'
print(''.join(shade(x) for x in range(120, 1120)))
)";

// What the error lane's last row shows when the positions in differing (of compared) differ:
// a column is dark when a position falls in it, or when it holds none and the position before
// it, whose span covers it, differs.
std::string expected_row(int64_t compared, const std::vector<std::pair<int64_t, int64_t>>& differing)
{
    std::string row(columns, 'L');
    for (auto [from, to] : differing)
        for (int64_t p = from; p < to; ++p) {
            int64_t first = p * columns / compared;
            int64_t last = std::max(first, (p + 1) * columns / compared - 1);
            for (int64_t c = first; c <= last; ++c)
                row[static_cast<std::size_t>(c)] = 'D';
        }
    return row;
}

TEST_F(plot, the_error_lane_is_dark_exactly_where_the_files_differ)
{
    REQUIRE_HOST_PROGRAM("python3");
    REQUIRE_HOST_PROGRAM("rsvg-convert");
    struct lane_case {
        const char* name;
        int64_t length;
        // Half-open ranges of positions where the second file differs: by 1 in the first range,
        // by 65535 (32767 against -32768) in the others.
        std::vector<std::pair<int64_t, int64_t>> differing;
    };
    const lane_case cases[] = {
        {"ten positions a column", 10000, {{3000, 3500}, {7000, 7001}}},
        {"fewer positions than columns", 400, {{100, 120}, {399, 400}}},
        // Columns of 1000.003 positions: the passes of 4096 are split at column boundaries, and
        // the ranges start at the first positions of columns 123 and 999.
        {"columns across passes", 1000003, {{123001, 250001}, {999003, 999004}}},
        {"a difference at the first position alone", 20000, {{0, 1}}},
    };
    for (const lane_case& c : cases) {
        std::vector<int16_t> first(static_cast<std::size_t>(c.length));
        for (std::size_t i = 0; i < first.size(); ++i)
            first[i] = static_cast<int16_t>((i * 37) % 2001) - 1000;
        std::vector<int16_t> second = first;
        for (std::size_t r = 0; r < c.differing.size(); ++r)
            for (int64_t p = c.differing[r].first; p < c.differing[r].second; ++p) {
                auto i = static_cast<std::size_t>(p);
                if (r == 0) {
                    second[i] = static_cast<int16_t>(first[i] + 1);
                } else {
                    first[i] = 32767;
                    second[i] = -32768;
                }
            }
        std::string a = dir.write("a.wav", wav_bytes(pcm16(first)));
        std::string b = dir.write("b.wav", wav_bytes(pcm16(second)));
        std::string svg = dir.path("p.svg");
        process_result r = run_audiff({"--plot=" + svg, a, b});
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        process_result shades = run_python(svg, "row = " + std::to_string(error_lane_last_row) + "\n" + pixel_row_script);
        ASSERT_EQ(shades.status, 0) << c.name << shades.err;
        EXPECT_EQ(shades.out, expected_row(c.length, c.differing) + "\n") << c.name;
    }
}

TEST_F(plot, names_are_escaped_and_made_valid)
{
    REQUIRE_HOST_PROGRAM("python3");
    // The characters of XML markup, a control character that XML cannot hold even escaped, bytes
    // that are no UTF-8 (a lone continuation byte, a lead byte cut short by a letter), a valid
    // two-byte letter that stays, and U+FFFF, valid UTF-8 but no character of XML.
    std::string name = std::string("a<b&c\"d'e>\x01") + "\x80" + "\xc3" + "x" + "\xc3\xa9" + "\xef\xbf\xbf.raw";
    std::string a = dir.write(name, pcm16({1, 2}));
    std::string b = dir.write("plain.raw", pcm16({1, 3}));
    std::string svg = dir.path("p.svg");
    ASSERT_EQ(run_audiff({"--plot=" + svg, a, b}).status, 0);
    process_result check = run_python(svg, R"(
folder = sys.argv[1].rsplit('/', 1)[0] + '/'
odd = folder + 'a<b&c"d\'e>\ufffd\ufffd\ufffdx\u00e9\ufffd.raw'
title = odd + ' (RAW16, 2 samples) against ' + folder + 'plain.raw (RAW16, 2 samples)'
assert root.find(ns + 'title').text == title, ascii(root.find(ns + 'title').text)
texts = [''.join(t.itertext()) for t in root.iter(ns + 'text')]
assert texts[0] == title, ascii(texts[0])
assert 'Max. error: 1' in texts[1], texts[1]
print('ok')
)");
    EXPECT_EQ(check.out, "ok\n") << check.err;
}

TEST_F(plot, the_texts_of_a_picture)
{
    REQUIRE_HOST_PROGRAM("python3");
    std::string empty = dir.write("empty.raw", bytes{});
    std::string svg = dir.path("p.svg");
    // An empty pair: a valid picture that says so, and no mark of a largest error.
    ASSERT_EQ(run_audiff({"--plot=" + svg, empty, empty}).status, 0);
    process_result check = run_python(svg, R"(
texts = [''.join(t.itertext()) for t in root.iter(ns + 'text')]
assert texts[1] == 'Both files are empty: there are no samples to compare.', texts[1]
assert texts.count('no samples') == 3, texts
assert not any(t.startswith('max. error') for t in texts), texts
assert 'position in samples (no sample rate known)' in texts, texts
print('ok')
)");
    EXPECT_EQ(check.out, "ok\n") << check.err;

    // Stereo at 8000 Hz: the largest error at position 4001, frame 2000, 0.250 s; --max-error
    // drawn and named.
    std::vector<int16_t> samples(8000, 5);
    std::vector<int16_t> changed = samples;
    changed[4001] = 9;
    changed[6000] = 8;
    wav_layout stereo;
    stereo.channels = 2;
    std::string a = dir.write("a.wav", wav_bytes(pcm16(samples), stereo));
    std::string b = dir.write("b.wav", wav_bytes(pcm16(changed), stereo));
    ASSERT_EQ(run_audiff({"--max-error=3", "--plot=" + svg, a, b}).status, 3);
    check = run_python(svg, R"(
texts = [''.join(t.itertext()) for t in root.iter(ns + 'text')]
assert texts[1].startswith('Max. abs. value in the 1st file: 5, in the 2nd file: 9 \u00b7 Max. error: 4 \u00b7 '), texts[1]
assert texts[1].endswith('Mean square error: 0.003125 \u00b7 Root mean square error: 0.056'), texts[1]
assert 'max. error 4 at 0.250 s' in texts, texts
assert 'limit 3' in texts and 'the --max-error limit' in texts, texts
assert 'time in seconds (8000 Hz, 2 channels)' in texts, texts
assert '8000 positions in 1000 columns' in texts, texts
# The time axis of 0.5 s: ticks every 0.05 s.
assert [t for t in texts if t.startswith('0.')][:3] == ['0.00', '0.05', '0.10'], texts
print('ok')
)");
    EXPECT_EQ(check.out, "ok\n") << check.err;
}

// Kept after a comparison (exit status 0 or 3), whole: no temporary file beside it, an older file
// replaced.
TEST_F(plot, written_after_a_comparison)
{
    // Stereo, so that the detailed figures run their loop of two channels.
    std::vector<int16_t> first(30001);
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<int16_t>((i * 37) % 2001) - 1000;
    std::vector<int16_t> second = first;
    second[1234] = 4;
    second[20000] = -32768;
    wav_layout stereo;
    stereo.channels = 2;
    std::string a = dir.write("a.wav", wav_bytes(pcm16(first), stereo));
    std::string b = dir.write("b.wav", wav_bytes(pcm16(second), stereo));
    std::string svg = dir.write("p.svg", {'o', 'l', 'd'});
    struct kept_case {
        std::vector<std::string> options;
        int status;
    };
    const kept_case cases[] = {
        {{}, 0},
        {{"--quiet"}, 3},
        {{"--max-error=0"}, 3},
        {{"--json", "--detail"}, 0},
    };
    // The comparison loop of the detailed figures gives the same picture as the plain one; only
    // --max-error adds to it.
    std::string plain_picture;
    for (const kept_case& c : cases) {
        write_file(svg, {'o', 'l', 'd'});
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--plot=" + svg, a, b});
        process_result r = run_audiff(args);
        EXPECT_EQ(r.status, c.status) << args[0];
        bytes picture = read_file(svg);
        std::string text(picture.begin(), picture.end());
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u) << args[0];
        EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n") << args[0];
        if (c.options.empty()) {
            plain_picture = text;
        } else if (c.options[0] != "--max-error=0") {
            EXPECT_EQ(text, plain_picture) << args[0];
        }
        EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"a.wav", "b.wav", "p.svg"})) << args[0];
    }
    // The report is the same as without the picture.
    std::string with = run_audiff({"--plot=" + svg, a, b}).out;
    EXPECT_EQ(with, run_audiff({a, b}).out);

    // Standard output with --quiet holds the picture alone, byte for byte the file's.
    bytes file = read_file(svg);
    process_result r = run_command(audiff_command(), {"--quiet", "--plot=-", a, b});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, std::string(file.begin(), file.end()));
}

// A failure leaves no picture and no temporary file, and an older file as it was; the target is
// refused before any input is read when it is a folder or an input, or standard output while that
// holds the report.
TEST_F(plot, failures_leave_nothing_behind)
{
    std::string a = dir.write("a.raw", pcm16({1, 2, 3}));
    std::string b = dir.write("b.raw", pcm16({1, 2, 4}));
    std::string old = dir.write("old.svg", {'o', 'l', 'd'});
    std::string missing = dir.path("missing.raw");
    std::string folder = dir.path("folder");
    std::filesystem::create_directory(folder);
    std::string hard = dir.path("hard.raw");
    std::filesystem::create_hard_link(a, hard);
    const std::string overwrite = "Error: The output would overwrite the input: '";
    const std::string needs_quiet = "Error: --plot takes standard output only with --quiet, which leaves it free\n";
    struct failure_case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const failure_case cases[] = {
        {"a missing second file", {"--plot=" + old, a, missing},
         1, "Error: No such file or directory: '" + missing + "'\n" + cli_text::cannot_open},
        {"a folder, before the inputs", {"--plot=" + folder, missing, b}, 1, "Error: Is a directory: '" + folder + "'\n"},
        {"the first input", {"--plot=" + a, a, b}, 1, overwrite + a + "'\n"},
        {"the second input", {"--plot=" + b, a, b}, 1, overwrite + b + "'\n"},
        {"another name of an input", {"--plot=" + hard, b, a}, 1, overwrite + hard + "'\n"},
        {"an output in a missing folder", {"--plot=" + dir.path("none/p.svg"), a, b},
         1, "Error: No such file or directory: '" + dir.path("none/p.svg") + "'\n"},
        {"standard output without --quiet", {"--plot=-", a, b}, 2, needs_quiet},
        {"standard output with --json", {"--json", "--plot=-", a, b}, 2, needs_quiet},
        {"no name", {"--plot=", a, b}, 2, "Error: Invalid value of option: '--plot='\n"},
        {"no value", {a, b, "--plot"}, 2, "Error: A value is needed: '--plot'\n"},
        {"the next token as its value", {"--plot", a, b}, 2, "Error: A second file name is needed\n"},
    };
    const std::vector<std::string> before = listing(dir.dir());
    for (const failure_case& c : cases) {
        process_result r = run_audiff(c.args);
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        // A rejected command line prints the banner and the usage, and nothing else.
        if (c.status == 2) {
            EXPECT_EQ(r.out.rfind(cli_text::banner + "Usage: AUDIFF", 0), 0u) << c.name << r.out;
        }
        EXPECT_EQ(listing(dir.dir()), before) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.name;
        EXPECT_EQ(read_file(old), (bytes{'o', 'l', 'd'})) << c.name;
        EXPECT_EQ(read_file(a), pcm16({1, 2, 3})) << c.name;
    }

#if !defined(_WIN32) // Windows has no /dev/stdout and no device that is always full
    // Another name of standard output is standard output.
    process_result r = run_audiff({"--plot=/dev/stdout", a, b});
    EXPECT_EQ(r.err, needs_quiet);
    EXPECT_EQ(r.status, 2);
    // A report that cannot be written fails the run, and the picture is not kept.
    run_options full;
    full.stdout_path = "/dev/full";
    r = run_audiff({"--plot=" + old, a, b}, full);
    EXPECT_EQ(r.err, "Error: No space left on device: 'standard output'\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(old), (bytes{'o', 'l', 'd'}));
    EXPECT_EQ(listing(dir.dir()), before);
    // The file that standard output writes would replace the report.
    std::string report = dir.write("report.svg", {});
    run_options into_report;
    into_report.stdout_path = report;
    r = run_audiff({"--plot=" + report, a, b}, into_report);
    EXPECT_EQ(r.err, needs_quiet);
    EXPECT_EQ(r.status, 2);
    // The banner and the usage, not a picture.
    const bytes written = read_file(report);
    EXPECT_EQ(std::string(written.begin(), written.end()).rfind(cli_text::banner + "Usage: AUDIFF", 0), 0u);
    std::filesystem::remove(report);
    // The same for a picture that cannot be written.
    r = run_audiff({"--quiet", "--plot=-", a, b}, full);
    EXPECT_EQ(r.err, "Error: No space left on device: 'standard output'\n");
    EXPECT_EQ(r.status, 1);
    // Standard input open on the target is an input too; the shell starts the tool itself, so
    // not under a checker or an emulator.
    if (audiff_command().size() == 1) {
        r = run_program("/bin/sh", {"-c", "exec \"$0\" \"--plot=$1\" - \"$2\" < \"$1\"", AUDIFF_BINARY, old, b});
        EXPECT_EQ(r.err, overwrite + old + "'\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(old), (bytes{'o', 'l', 'd'}));
    }
#endif
}

// The picture that the README shows is what the tool makes now, on every system: the command
// of the README, run from the top of the source tree.
TEST_F(plot, the_readme_picture_is_current)
{
    std::string svg = dir.path("tone.svg");
    run_options top;
    top.directory = AUDIFF_SOURCE_DIR;
    process_result r = run_audiff({"--plot=" + svg, "samples/tone16.wav", "samples/tone.acm"}, top);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(svg) == read_file(std::string(AUDIFF_SOURCE_DIR) + "/doc/tone-plot.svg"))
        << "doc/tone-plot.svg is not what the tool makes now: run, at the top of the source tree,\n"
           "  build/audiff --plot=doc/tone-plot.svg samples/tone16.wav samples/tone.acm";
}

} // namespace
