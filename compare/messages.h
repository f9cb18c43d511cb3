// Every text that the comparison prints about itself, so that code and tests share one copy.
#pragma once

namespace compare_messages {
// A warning, with the correlation that --align found at its best offset.
inline constexpr const char no_reliable_offset[] = "No reliable offset was found (correlation %.4f); comparing at offset 0";
// A warning, with most_searched_frames, when the range of --align at the first file's rate is
// larger.
inline constexpr const char align_range_limited[] = "The alignment search is limited to %lld frames each side";
} // namespace compare_messages
