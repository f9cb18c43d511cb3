// Every text that the reports print on the diagnostic stream, so that code and tests share one copy.
#pragma once

namespace report_messages {
// A limit that a comparison broke: the figure, its value, the relation and the limit as typed.
inline constexpr const char beyond_tolerance[] = "Beyond tolerance: %s %s %s %s\n";
} // namespace report_messages
