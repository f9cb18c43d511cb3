// Every text that the comparison prints about itself, so that code and tests share one copy.
#pragma once

namespace compare_messages {
// A warning, with the correlation that --align found at its best offset.
inline constexpr const char no_reliable_offset[] = "No reliable offset was found (correlation %.4f); comparing at offset 0";
} // namespace compare_messages
