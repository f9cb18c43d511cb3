// The three limits: their checks and their lines.
#include "report/tolerances.h"

#include <cmath>
#include <cstdio>

#include "sound/diagnostics.h"

namespace {

// "Beyond tolerance: <figure> <value> <relation> <limit>".
void report_broken(const char* figure, const char* value, const char* relation, const char* limit)
{
    char line[256];
    std::snprintf(line, sizeof line, "Beyond tolerance: %s %s %s %s\n", figure, value, relation, limit);
    report_line(line);
}

} // namespace

int within_tolerances(const tolerances& limits, const measured& figures)
{
    if (figures.identical)
        return 1;
    int within = 1;
    char value[64];
    if (limits.max_error.given && figures.max_error > limits.max_error.limit) {
        std::snprintf(value, sizeof value, "%d", figures.max_error);
        report_broken("max. error", value, ">", limits.max_error.text);
        within = 0;
    }
    if (limits.max_rmse.given && figures.root_mean_square_error > limits.max_rmse.limit) {
        std::snprintf(value, sizeof value, "%.9g", figures.root_mean_square_error);
        report_broken("RMS error", value, ">", limits.max_rmse.text);
        within = 0;
    }
    // -inf (a silent reference) is below every limit; nan, of no pair that gets here, is not.
    if (limits.min_snr.given && figures.snr_db < limits.min_snr.limit) {
        if (std::isinf(figures.snr_db))
            std::snprintf(value, sizeof value, "-inf dB");
        else
            std::snprintf(value, sizeof value, "%.9g dB", figures.snr_db);
        char limit[64];
        std::snprintf(limit, sizeof limit, "%s dB", limits.min_snr.text);
        report_broken("SNR", value, "<", limit);
        within = 0;
    }
    return within;
}
