// The option words that name an input's format on the command lines of audiff and
// audiff-decode: -8, -16, -wav and -acm, in any letter case.
#include "cli/option_words.h"

#include "platform/platform.h"

namespace {

struct option_word {
    const char* word;
    file_type type;
};

constexpr option_word option_words[] = {
    {"-8", type_raw8},
    {"-16", type_raw16},
    {"-wav", type_wav},
    {"-acm", type_acm},
};

} // namespace

bool is_option(const char* token)
{
    return token[0] == '-' && token[1] != 0;
}

file_type option_type(const char* token)
{
    for (const option_word& option : option_words)
        if (platform::_stricmp(token, option.word) == 0)
            return option.type;
    return type_auto;
}
