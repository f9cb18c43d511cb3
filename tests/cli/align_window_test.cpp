// End-to-end: --align on files longer than what its search reads (the first 10 s and the range),
// so that the compared streams serve the held prefix and then read on in the file. The report,
// plain and with --detail, is set against the aligned comparison worked out here sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/random.h"

namespace {

constexpr int rate = 8000;
constexpr int64_t file_frames = 13 * rate;

int16_t clamp16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

std::string format(const char* pattern, ...)
{
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// A position of the compared streams as the detailed report gives it.
std::string position(long long p, int channels)
{
    long long frame = p / channels;
    return format("%lld (frame %lld, channel %d, %.3f s)", p, frame, static_cast<int>(p % channels) + 1,
                  static_cast<double>(frame) / rate);
}

// What the tool prints from the sizes line on for the two files compared at offset frames of
// channels channels: the late file's first frames left out, the shorter stream padded with
// zeros. With detail the lines of --detail follow, the correlation given as C.
std::string aligned_report(const std::vector<int16_t>& file1, const std::vector<int16_t>& file2, int channels,
                           int64_t offset, bool detail)
{
    std::size_t left_out = static_cast<std::size_t>(std::abs(offset) * channels);
    std::vector<int16_t> a(file1.begin() + static_cast<std::ptrdiff_t>(offset < 0 ? left_out : 0), file1.end());
    std::vector<int16_t> b(file2.begin() + static_cast<std::ptrdiff_t>(offset > 0 ? left_out : 0), file2.end());
    std::size_t n = std::max(a.size(), b.size());
    struct sums {
        long long max1 = 0, max2 = 0, error = 0, error_at = -1, differing = 0;
        long long squares = 0, first_squares = 0;
    };
    sums all;
    std::vector<sums> channel(static_cast<std::size_t>(channels));
    long long first_difference = -1, last_difference = -1;
    for (std::size_t i = 0; i < n; ++i) {
        long long x = i < a.size() ? a[i] : 0;
        long long y = i < b.size() ? b[i] : 0;
        long long d = std::abs(x - y);
        for (sums* s : {&all, &channel[i % static_cast<std::size_t>(channels)]}) {
            s->max1 = std::max(s->max1, std::abs(x));
            s->max2 = std::max(s->max2, std::abs(y));
            if (d > s->error) {
                s->error = d;
                s->error_at = static_cast<long long>(s == &all ? i : i / static_cast<std::size_t>(channels));
            }
            s->differing += d != 0;
            s->squares += d * d;
            s->first_squares += x * x;
        }
        if (d != 0) {
            if (first_difference < 0)
                first_difference = static_cast<long long>(i);
            last_difference = static_cast<long long>(i);
        }
    }
    double mean = static_cast<double>(all.squares) / static_cast<double>(n);
    std::string text = a.size() != b.size() ? cli_text::sizes_differ : "";
    text += format("Max. abs. value in the 1st file: %lld\nMax. abs. value in the 2nd file: %lld"
                   "\nMax. error: %lld\nMean square error: %g\nRoot mean square error: %10.3f\n",
                   all.max1, all.max2, all.error, mean, std::sqrt(mean));
    if (!detail)
        return text;
    auto snr = [](const sums& s) {
        return 10.0 * std::log10(static_cast<double>(s.first_squares) / static_cast<double>(s.squares));
    };
    std::size_t at = static_cast<std::size_t>(all.error_at);
    text += format("Differing positions: %lld of %lld (%.3f%%)\n", all.differing, static_cast<long long>(n),
                   100.0 * static_cast<double>(all.differing) / static_cast<double>(n));
    text += "First difference:    " + position(first_difference, channels) + "\n";
    text += "Last difference:     " + position(last_difference, channels) + "\n";
    text += "Max. error at:       " + position(all.error_at, channels)
        + format(": %d and %d\n", at < a.size() ? a[at] : 0, at < b.size() ? b[at] : 0);
    text += format("SNR:                 %.3f dB\nPSNR:                %.3f dB\n", snr(all),
                   20.0 * std::log10(32767.0 / std::sqrt(mean)));
    if (channels > 1)
        for (int c = 0; c < channels; ++c) {
            const sums& s = channel[static_cast<std::size_t>(c)];
            double positions = static_cast<double>(n / static_cast<std::size_t>(channels));
            text += format("Channel %d: max. abs. %lld and %lld, max. error %lld at frame %lld"
                           ", RMS error %.3f, SNR %.3f dB, differing %lld\n",
                           c + 1, s.max1, s.max2, s.error, s.error_at,
                           std::sqrt(static_cast<double>(s.squares) / positions), snr(s), s.differing);
        }
    text += format("Offset:              %lld frames (%.6f s)\nCorrelation:         C\n", static_cast<long long>(offset),
                   static_cast<double>(offset) / rate);
    return text;
}

// out with every correlation that it prints replaced by C; each of them in correlations.
std::string without_correlations(const std::string& out, std::vector<double>& correlations)
{
    std::string masked;
    std::size_t from = 0;
    while (from < out.size()) {
        std::size_t at = std::string::npos;
        std::size_t word = 0;
        for (const char* w : {"correlation ", "Correlation:         "}) {
            std::size_t found = out.find(w, from);
            if (found < at) {
                at = found;
                word = std::char_traits<char>::length(w);
            }
        }
        if (at == std::string::npos)
            break;
        at += word;
        std::size_t end = out.find_first_not_of("0123456789.", at);
        if (end == std::string::npos)
            end = out.size();
        masked += out.substr(from, at - from);
        if (end > at) {
            correlations.push_back(std::strtod(out.substr(at, end - at).c_str(), nullptr));
            masked += "C";
        }
        from = end;
    }
    return masked + out.substr(std::min(from, out.size()));
}

// file_frames frames of channels channels: a tone of its own in each channel under loud noise,
// which correlates with itself at one offset only.
std::vector<int16_t> signal(int channels, splitmix64& random)
{
    std::vector<int16_t> samples;
    for (int64_t f = 0; f < file_frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(clamp16(std::lround(6000 * std::sin(0.021 * static_cast<double>(f) * (c + 1)))
                                      + random.between(-9000, 9000)));
    return samples;
}

bytes wav_of(const std::vector<int16_t>& samples, int channels)
{
    wav_layout layout;
    layout.channels = static_cast<uint16_t>(channels);
    layout.sample_rate = rate;
    return wav_bytes(pcm16(samples), layout);
}

TEST(align_window, files_longer_than_the_search_compare_whole_at_the_found_offset)
{
    struct shift_case {
        int channels;
        int64_t offset; // > 0: the second file starts late; < 0: the first
    };
    const shift_case cases[] = {
        {1, 2500}, {1, -2500}, {1, -5000}, {2, 2500}, {2, -2500}, {2, -5000},
    };
    temp_dir dir;
    splitmix64 random(19);
    for (const shift_case& c : cases) {
        std::string name = std::to_string(c.channels) + " channels, offset " + std::to_string(c.offset);
        std::vector<int16_t> s = signal(c.channels, random);
        // The copy: every fifth sample a little off, and two errors of 20000, the first of them
        // the first largest, past the first 11 s.
        std::vector<int16_t> copy = s;
        for (std::size_t i = 0; i < copy.size(); i += 5)
            copy[i] = clamp16(copy[i] + random.between(1, 150) * (random.between(0, 1) ? 1 : -1));
        for (int64_t sample : {(11 * rate + 17) * c.channels, (12 * rate + 4001) * c.channels + c.channels - 1}) {
            int16_t& v = copy[static_cast<std::size_t>(sample)];
            v = static_cast<int16_t>(v > 0 ? v - 20000 : v + 20000);
        }
        // The late file starts with |offset| frames of other, quieter noise and ends 300 frames
        // before the other one in the aligned comparison, which pads it with zeros there.
        std::size_t lead = static_cast<std::size_t>(std::abs(c.offset) * c.channels);
        std::vector<int16_t> late;
        for (std::size_t i = 0; i < lead; ++i)
            late.push_back(static_cast<int16_t>(random.between(-500, 500)));
        const std::vector<int16_t>& shifted = c.offset > 0 ? copy : s;
        late.insert(late.end(), shifted.begin(), shifted.end() - 300 * c.channels);
        const std::vector<int16_t>& file1 = c.offset > 0 ? s : late;
        const std::vector<int16_t>& file2 = c.offset > 0 ? late : copy;

        std::string path1 = dir.write("a " + name + ".wav", wav_of(file1, c.channels));
        std::string path2 = dir.write("b " + name + ".wav", wav_of(file2, c.channels));
        int64_t count = std::abs(c.offset);
        std::string head = cli_text::banner + info_line(path1, "WAV", static_cast<long long>(file1.size()))
            + info_line(path2, "WAV", static_cast<long long>(file2.size())) + "Comparing...\n" + "Offset "
            + std::to_string(c.offset) + " frames (found at correlation C): the first " + std::to_string(count)
            + " frames of the " + (c.offset > 0 ? "2nd" : "1st") + " file are left out.\n";
        for (bool detail : {false, true}) {
            std::vector<std::string> args = {"--align", path1, path2};
            if (detail)
                args.insert(args.begin(), "--detail");
            process_result r = run_audiff(args);
            std::string label = name + (detail ? ", --detail" : "");
            std::vector<double> correlations;
            EXPECT_EQ(without_correlations(r.out, correlations),
                      head + aligned_report(file1, file2, c.channels, c.offset, detail))
                << label;
            for (double correlation : correlations) {
                EXPECT_GT(correlation, 0.9) << label;
                EXPECT_LE(correlation, 1.0) << label;
            }
            EXPECT_EQ(r.err, "") << label;
            EXPECT_EQ(r.status, 0) << label;
        }
    }
}

} // namespace
