// The option words that name an input's format on the command lines of audiff and
// audiff-decode: -8, -16, -wav and -acm, in any letter case.
#pragma once

#include "formats/open_sound_file.h"

// Whether token stands where an option word may stand: it begins with '-' and is not "-" alone,
// which names standard input.
bool is_option(const char* token);

// The type that an option word names, or type_auto when token is none of the four.
file_type option_type(const char* token);
