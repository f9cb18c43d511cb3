// The three limits: their checks and their lines, and the verdict.
#include "report/tolerances.h"

#include <cmath>
#include <cstdio>

#include "compare/comparison.h"
#include "report/messages.h"
#include "report/sample_text.h"
#include "sound/diagnostics.h"

namespace {

// "Beyond tolerance: <figure> <value> <relation> <limit>".
void report_broken(diagnostics& channel, const char* figure, const char* value, const char* relation,
                   const char* limit)
{
    // Room for a value of any length that write_sample_value gives.
    char line[sample_text_size + 256];
    std::snprintf(line, sizeof line, report_messages::beyond_tolerance, figure, value, relation, limit);
    channel.line(line);
}

} // namespace

verdict judge(const comparison& result, const tolerances& limits, diagnostics& channel)
{
    if (result.identical)
        return verdict::identical;
    if (!limits.any())
        return verdict::different;
    bool within = true;
    char value[64];
    // The limit taken through a double, whatever its type: a wide pair's error may lie between
    // two whole numbers.
    double max_error = result.wide ? result.exact.max_error : static_cast<double>(result.max_error);
    if (limits.max_error.given && max_error > static_cast<double>(limits.max_error.limit)) {
        char text[sample_text_size];
        write_sample_value(max_error, text);
        report_broken(channel, "max. error", text, ">", limits.max_error.text);
        within = false;
    }
    if (limits.max_rmse.given && result.root_mean_square > limits.max_rmse.limit) {
        std::snprintf(value, sizeof value, "%.9g", result.root_mean_square);
        report_broken(channel, "RMS error", value, ">", limits.max_rmse.text);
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
        report_broken(channel, "SNR", value, "<", limit);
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
