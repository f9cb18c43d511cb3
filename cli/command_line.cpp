// audiff's command line: the names with their option words, and the long options before them.
#include "cli/command_line.h"

#include <cstring>

#include "cli/messages.h"
#include "cli/option_words.h"
#include "sound/diagnostics.h"

namespace {

// Takes an optional option and a name from argv[at]; advances at past them. 0 when rejected.
int take_name(int argc, const char* const* argv, int& at, const char*& name, file_type& type)
{
    if (at >= argc)
        return 0;
    type = type_auto;
    if (is_option(argv[at])) {
        if (at + 1 >= argc)
            return 0;
        type = option_type(argv[at]);
        if (type == type_auto)
            return 0;
        ++at;
    }
    name = argv[at++];
    return 1;
}

} // namespace

int parse_command_line(int argc, const char* const* argv, command_line& result)
{
    int at = 1;
    for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
        switch (take_long_option(tool::audiff, argc, argv, at, result).outcome) {
        case option_outcome::taken:
            continue;
        case option_outcome::action:
            return 1;
        case option_outcome::invalid_value:
            result.bad_value = argv[at];
            return 0;
        // audiff has no end of the options, and no value in the next word.
        case option_outcome::end:
        case option_outcome::missing_value:
        case option_outcome::unknown:
            break;
        }
        result.unknown = argv[at];
        return 0;
    }
    if (result.offset_given && result.align_seconds > 0.0) {
        result.exclusive = true;
        return 0;
    }
    return take_name(argc, argv, at, result.name1, result.type1)
        && take_name(argc, argv, at, result.name2, result.type2);
}

void print_usage(std::FILE* out)
{
    std::fputs("Usage: AUDIFF [-file_type1] file_name1 [-file_type2] file_name2\n"
               "   Audiff trys to open a file as WAV, then as ACM, and finally as RAW16.\n"
               "   Use file_type parameter(s) to specify file(s) format explicitly:\n"
               "     -8     8-bit raw PCM sound\n"
               "     -16   16-bit raw PCM file\n"
               "     -ACM  ACM file\n"
               "     -WAV  WAV file.\n",
               out);
}

void print_long_options(std::FILE* out)
{
    std::fputs("   A file name - reads standard input (a file named - is ./-).\n"
               "   Long options, before the first file name:\n",
               out);
    print_long_option_help(tool::audiff, out);
}

void apply_format_options(const command_line& command, sound_file& file)
{
    const sound_info& info = file.info();
    if (command.channels != 0 && info.has_format && info.channels != 0 && info.channels != command.channels)
        file.diag.warning(audiff_messages::header_channels, file.path.get());
    if (command.sample_rate != 0 && info.has_format && info.sample_rate != 0 && info.sample_rate != command.sample_rate)
        file.diag.warning(audiff_messages::header_rate, file.path.get());
    file.take_format(command.channels, command.sample_rate);
}
