// End-to-end: the frames that --align searches, capped whatever the rate says. A delayed pair
// whose header gives rates up to 2^32 - 1 Hz: the offset is found all the same, with a warning
// exactly where the range at that rate is larger than the cap.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compare/offsets.h"
#include "tests/support/cli.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/random.h"

namespace {

constexpr int channels = 2;
constexpr int delay = 300;

bytes stereo_file(const std::vector<int16_t>& samples, uint32_t rate)
{
    wav_layout layout;
    layout.channels = channels;
    layout.sample_rate = rate;
    return wav_bytes(pcm16(samples), layout);
}

struct limit_case {
    const char* option;
    uint32_t rate;
    bool limited; // the range at the rate is more than most_searched_frames
};

TEST(align_limit, finds_the_offset_at_any_rate_and_warns_where_the_range_is_cut)
{
    const limit_case cases[] = {
        {"--align", 4294967295u, true},
        {"--align=0.001", 4294967295u, false}, // 4294967 frames each side; the 10 s cut
        {"--align=60", 192000, true},
        {"--align=43", 192000, false},
        {"--align=60", 139810, false},          // 8388600 frames
        {"--align=60", 139811, true},           // 8388660 frames
        {"--align", 44100, false},
    };
    temp_dir dir;
    splitmix64 random(11);
    std::vector<int16_t> signal;
    for (int i = 0; i < 12000 * channels; ++i)
        signal.push_back(static_cast<int16_t>(random.between(-20000, 20000)));
    std::vector<int16_t> delayed(delay * channels, 0);
    delayed.insert(delayed.end(), signal.begin(), signal.end());
    std::string warning = "Warning: The alignment search is limited to " + std::to_string(most_searched_frames)
                        + " frames each side\n";
    for (const limit_case& c : cases) {
        std::string name = std::string(c.option) + " at " + std::to_string(c.rate) + " Hz";
        std::string path1 = dir.write("a.wav", stereo_file(signal, c.rate));
        std::string path2 = dir.write("b.wav", stereo_file(delayed, c.rate));
        process_result r = run_audiff({c.option, path1, path2});
        EXPECT_NE(r.out.find("Offset 300 frames (found at correlation 1.0000): the first 300 frames of the 2nd file "
                             "are left out.\n"),
                  std::string::npos)
            << name << "\n" << r.out;
        EXPECT_EQ(r.err, c.limited ? warning : "") << name;
        EXPECT_EQ(r.status, 0) << name;
    }
}

} // namespace
