// The limits that a comparison may be held to (--max-error, --max-rmse, --min-snr) and the
// lines that name those it broke.
#pragma once

// One limit as the command line gives it.
struct tolerance {
    bool given = false;
    double limit = 0.0;
    const char* text = nullptr; // the value as it was typed, printed in the line of a broken limit
};

struct tolerances {
    tolerance max_error;        // --max-error=N: N a whole number, 0 or more
    tolerance max_rmse;         // --max-rmse=X: X a number, 0 or more
    tolerance min_snr;          // --min-snr=DB: DB a number of dB, of either sign
    bool any() const { return max_error.given || max_rmse.given || min_snr.given; }
};

// The figures that the limits are checked against.
struct measured {
    bool identical;        // equal lengths and no error: within every limit
    int max_error;
    double root_mean_square_error;
    double snr_db;
};

// Prints one line on the diagnostic stream for each broken limit; 1 when none is broken.
int within_tolerances(const tolerances& limits, const measured& figures);
