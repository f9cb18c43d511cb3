// audiff's command line: the names with their option words, and the long options before them.
#include "cli/command_line.h"

#include <cerrno>
#include <cstdlib>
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

// The whole number from 1 to most that fills text, or 0.
uint64_t positive_value(const char* text, uint64_t most)
{
    if (*text < '0' || *text > '9')
        return 0;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    return *end == 0 && errno == 0 && value <= most ? value : 0;
}

// A value of --channels= or --rate= in argument: 1 when taken, 0 when it is no good, -1 when
// argument is neither option.
int take_format_option(const char* argument, command_line& result)
{
    constexpr char channels_option[] = "--channels=";
    constexpr char rate_option[] = "--rate=";
    if (std::strncmp(argument, channels_option, sizeof channels_option - 1) == 0) {
        result.channels = static_cast<int>(positive_value(argument + sizeof channels_option - 1, UINT16_MAX));
        return result.channels != 0;
    }
    if (std::strncmp(argument, rate_option, sizeof rate_option - 1) == 0) {
        result.sample_rate = static_cast<uint32_t>(positive_value(argument + sizeof rate_option - 1, UINT32_MAX));
        return result.sample_rate != 0;
    }
    return -1;
}

// A value of --offset= or --align in argument: 1 when taken, 0 when it is no good, -1 when
// argument is neither option.
int take_offset_option(const char* argument, command_line& result)
{
    constexpr char offset_option[] = "--offset=";
    constexpr char align_option[] = "--align";
    constexpr double most_seconds = 60.0;
    if (std::strncmp(argument, offset_option, sizeof offset_option - 1) == 0) {
        const char* text = argument + sizeof offset_option - 1;
        const char* digits = *text == '-' || *text == '+' ? text + 1 : text;
        if (*digits < '0' || *digits > '9')
            return 0;
        errno = 0;
        char* end = nullptr;
        long long value = std::strtoll(text, &end, 10);
        if (*end != 0 || errno != 0)
            return 0;
        result.offset = value;
        result.offset_given = true;
        return 1;
    }
    if (std::strncmp(argument, align_option, sizeof align_option - 1) != 0)
        return -1;
    const char* rest = argument + sizeof align_option - 1;
    if (*rest == 0) {
        result.align_seconds = 1.0;
        return 1;
    }
    if (*rest != '=')
        return -1;
    const char* text = rest + 1;
    // Plain decimals only: no sign, no hexadecimal, no infinity.
    if ((*text < '0' || *text > '9') && *text != '.')
        return 0;
    char* end = nullptr;
    double seconds = std::strtod(text, &end);
    if (*end != 0 || end == text || !(seconds > 0.0 && seconds <= most_seconds) || std::strpbrk(text, "xXeEpP"))
        return 0;
    result.align_seconds = seconds;
    return 1;
}

// A value of --plot= in argument: 1 when taken, 0 for --plot alone or an empty name, -1 when
// argument is neither.
int take_plot_option(const char* argument, command_line& result)
{
    constexpr char plot_option[] = "--plot";
    constexpr std::size_t length = sizeof plot_option - 1;
    if (std::strncmp(argument, plot_option, length) != 0 || (argument[length] != '=' && argument[length] != 0))
        return -1;
    result.plot = argument[length] == '=' ? argument + length + 1 : "";
    return *result.plot != 0;
}

// The value of --diff= in argument, a name that is not empty: 1 when taken, 0 when it is no
// good, -1 when argument is not the option.
int take_diff_option(const char* argument, command_line& result)
{
    constexpr char diff_option[] = "--diff";
    if (std::strncmp(argument, diff_option, sizeof diff_option - 1) != 0)
        return -1;
    const char* rest = argument + sizeof diff_option - 1;
    if (*rest == 0)
        return 0;
    if (*rest != '=')
        return -1;
    result.diff = rest + 1;
    return *result.diff != 0;
}

} // namespace

int parse_command_line(int argc, const char* const* argv, command_line& result)
{
    int at = 1;
    for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
        if (std::strcmp(argv[at], "--detail") == 0) {
            result.detail = true;
            continue;
        }
        if (std::strcmp(argv[at], "--quiet") == 0) {
            result.quiet = true;
            continue;
        }
        if (std::strcmp(argv[at], "--json") == 0) {
            result.json = true;
            continue;
        }
        int taken = take_tolerance(argv[at], result.limits);
        if (taken < 0)
            taken = take_format_option(argv[at], result);
        if (taken < 0)
            taken = take_offset_option(argv[at], result);
        if (taken < 0)
            taken = take_plot_option(argv[at], result);
        if (taken < 0)
            taken = take_diff_option(argv[at], result);
        if (taken == 0) {
            result.bad_value = argv[at];
            return 0;
        }
        if (taken == 1)
            continue;
        if (std::strcmp(argv[at], "--help") == 0)
            result.help = true;
        else if (std::strcmp(argv[at], "--version") == 0)
            result.version = true;
        else
            result.unknown = argv[at];
        return result.unknown ? 0 : 1;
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
               "   Long options, before the first file name:\n"
               "     --help     print this text and exit\n"
               "     --version  print the version and exit\n"
               "     --detail   after the report: where and how much the files differ\n"
               "     --json     the report as one JSON object, alone on standard output\n"
               "     --plot=FILE.svg\n"
               "                an SVG picture of where the files differ (- with --quiet only)\n"
               "     --max-error=N, --max-rmse=X, --min-snr=DB\n"
               "                exit status 3 and a line on standard error for each limit broken\n"
               "     --quiet    nothing on standard output; alone: exit status 3 if the files differ\n"
               "     --channels=N, --rate=HZ\n"
               "                the channels and rate of both files, in place of their headers'\n"
               "     --offset=N the 2nd file starts N frames late (N < 0: the 1st, -N frames)\n"
               "     --align[=S]\n"
               "                the offset within S seconds (default 1, at most 60) at which\n"
               "                the files correlate best; --offset or --align, not both\n"
               "     --diff=FILE.wav\n"
               "                write file1 - file2, clipped to 16 bits, as a 16-bit WAV file;\n"
               "                the name - (standard output) only with --quiet\n",
               out);
}

void apply_format_options(const command_line& command, sound_file& file)
{
    if (command.channels != 0) {
        if (file.has_format && file.channels != 0 && file.channels != command.channels)
            report_warning(audiff_messages::header_channels, file.path.get());
        file.channels = command.channels;
        file.has_format = true;
    }
    if (command.sample_rate != 0) {
        if (file.has_format && file.sample_rate != 0 && file.sample_rate != command.sample_rate)
            report_warning(audiff_messages::header_rate, file.path.get());
        file.sample_rate = command.sample_rate;
        file.has_format = true;
    }
}
