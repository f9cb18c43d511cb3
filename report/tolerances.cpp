// The three limits: their values on the command line, their checks and their lines, and the
// verdict.
#include "report/tolerances.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compare/comparison.h"
#include "sound/diagnostics.h"

namespace {

// The value after name (which ends in '=') in argument, or null when argument is no such option.
const char* value_of(const char* argument, const char* name)
{
    std::size_t length = std::strlen(name);
    return std::strncmp(argument, name, length) == 0 ? argument + length : nullptr;
}

// A finite number that fills text; whole when whole is set, at least 0 when non_negative is.
int parse_number(const char* text, bool whole, bool non_negative, double& value)
{
    if (*text == 0 || std::strchr(" \t\n\v\f\r", *text))
        return 0;
    char* end = nullptr;
    errno = 0;
    if (whole) {
        long long number = std::strtoll(text, &end, 10);
        value = static_cast<double>(number);
    } else {
        value = std::strtod(text, &end);
    }
    if (*end != 0 || errno != 0 || !std::isfinite(value))
        return 0;
    return !non_negative || value >= 0.0;
}

int take(const char* value, bool whole, bool non_negative, const char* text, tolerance& t)
{
    t.given = true;
    t.text = text;
    return parse_number(value, whole, non_negative, t.limit);
}

// "Beyond tolerance: <figure> <value> <relation> <limit>".
void report_broken(const char* figure, const char* value, const char* relation, const char* limit)
{
    char line[256];
    std::snprintf(line, sizeof line, "Beyond tolerance: %s %s %s %s\n", figure, value, relation, limit);
    report_line(line);
}

} // namespace

int take_tolerance(const char* argument, tolerances& limits)
{
    if (const char* value = value_of(argument, "--max-error="))
        return take(value, true, true, value, limits.max_error);
    if (const char* value = value_of(argument, "--max-rmse="))
        return take(value, false, true, value, limits.max_rmse);
    if (const char* value = value_of(argument, "--min-snr="))
        return take(value, false, false, value, limits.min_snr);
    return -1;
}

verdict judge(const comparison& result, const tolerances& limits)
{
    if (result.identical)
        return verdict::identical;
    if (!limits.any())
        return verdict::different;
    bool within = true;
    char value[64];
    if (limits.max_error.given && result.max_error > limits.max_error.limit) {
        std::snprintf(value, sizeof value, "%d", result.max_error);
        report_broken("max. error", value, ">", limits.max_error.text);
        within = false;
    }
    if (limits.max_rmse.given && result.root_mean_square > limits.max_rmse.limit) {
        std::snprintf(value, sizeof value, "%.9g", result.root_mean_square);
        report_broken("RMS error", value, ">", limits.max_rmse.text);
        within = false;
    }
    // -inf (a silent reference) is below every limit; nan, of no pair that gets here, is not.
    if (limits.min_snr.given && result.snr_db < limits.min_snr.limit) {
        if (std::isinf(result.snr_db))
            std::snprintf(value, sizeof value, "-inf dB");
        else
            std::snprintf(value, sizeof value, "%.9g dB", result.snr_db);
        char limit[64];
        std::snprintf(limit, sizeof limit, "%s dB", limits.min_snr.text);
        report_broken("SNR", value, "<", limit);
        within = false;
    }
    return within ? verdict::within_tolerance : verdict::beyond_tolerance;
}

const char* verdict_text(verdict judged)
{
    switch (judged) {
    case verdict::identical:
        return "identical";
    case verdict::different:
        return "different";
    case verdict::within_tolerance:
        return "within tolerance";
    case verdict::beyond_tolerance:
        break;
    }
    return "beyond tolerance";
}
