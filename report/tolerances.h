// The limits that a comparison may be held to (--max-error, --max-rmse, --min-snr), the lines
// that name those it broke, and the verdict on it.
#pragma once

struct comparison;
class diagnostics;

// One limit as the command line gives it.
struct tolerance {
    bool given = false;
    double limit = 0.0;
    const char* text = nullptr; // the value as it was typed, printed in the line of a broken limit
};

struct tolerances {
    tolerance max_error;        // --max-error=N: N a number, 0 or more
    tolerance max_rmse;         // --max-rmse=X: X a number, 0 or more
    tolerance min_snr;          // --min-snr=DB: DB a number of dB, of either sign
    bool any() const { return max_error.given || max_rmse.given || min_snr.given; }
};

// What a comparison came to: without a limit identical or different; with one identical, or
// within or beyond the limits.
enum class verdict { identical, different, within_tolerance, beyond_tolerance };

// The verdict on result under limits; prints one line on channel for each limit that it broke.
verdict judge(const comparison& result, const tolerances& limits, diagnostics& channel);

// "identical", "different", "within tolerance" or "beyond tolerance".
const char* verdict_text(verdict judged);
