// The reader interface that every input format implements: a stream of signed 16-bit samples.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/allocation.h"
#include "sound/diagnostics.h"
#include "sound/input_stream.h"

// What a file is, as its reader made it out when it opened: its format, its length and what its
// header declares. The samples are read the same whatever it says.
struct sound_info {
    const char* type = "";  // the format's name in the reports, a static string: "WAV", "ACM", ...
    int64_t length = 0;     // samples in the file
    // What the header declares, for a format that has one (WAV, ACM); raw PCM declares nothing.
    // A count of 0 is as good as none.
    bool has_format = false;
    int channels = 0;
    uint32_t sample_rate = 0;
    // The samples as the file holds them, before they become 16-bit samples: bits per sample
    // (8, 16, 24, 32 or 64) and whether they are floating-point numbers.
    int bits = 16;
    bool is_float = false;
};

// Whether the file's samples are wider than 16 bits or floating-point numbers: a pair with such a
// file is compared on the samples' exact values (read_units, read_reals), any other pair on its
// 16-bit samples (read, read_view).
bool holds_wide_samples(const sound_info& info);
// The fraction bits of a file of integer samples at its own resolution: its samples are integers
// in units of 2^-fraction_bits of the 16-bit scale (8 for 24-bit samples, 16 for 32-bit ones, 0
// for 8- and 16-bit ones).
int fraction_bits(const sound_info& info);
// The kind of samples in the reports: "pcm8", "pcm16", "pcm24", "pcm32", "float32" or "float64".
const char* sample_format_name(const sound_info& info);

// A source of signed 16-bit samples with a known total count, read from front to back.
// Counts are 64-bit, so that raw files of any size are measured whole.
class sound_file : public malloc_allocated {
public:
    // What the file is, set by a successful open.
    const sound_info& info() const { return declared; }
    // Takes channels and sample_rate in place of what the header declares (the command line's
    // --channels and --rate); a value of 0 leaves the header's as it is. The samples are read the
    // same.
    void take_format(int channels, uint32_t sample_rate);

    int64_t remaining = 0; // samples that later read calls will still deliver
    input_stream stream;   // the input, opened by open and closed by the destructor
    std::unique_ptr<char, c_free> path; // own copy of the path; null if the copy failed
    diagnostics& diag;     // where the reader's errors and warnings go
    // The errno of a read that failed, or 0. A failed read has been reported, ends the file
    // (remaining 0) and makes the comparison fail.
    int read_error = 0;
    // Why open failed where no other reader could do better, or 0: the errno of a refusal by the
    // system (the file could not be opened) or of a read that failed, or ENOMEM when memory ran
    // out for a file that is of this reader's format. The opener stops detecting at such a failure.
    int open_failure = 0;
    // open found a file of this reader's format that it cannot read, and has said so: no other
    // reader may take it for what it is not.
    bool format_refused = false;

    // A reader of path that reports to channel, which outlives it.
    explicit sound_file(const char* path, diagnostics& channel = process_diagnostics());
    virtual ~sound_file();
    sound_file(const sound_file&) = delete;
    sound_file& operator=(const sound_file&) = delete;

    // Opens path and reads the header; 1 on success, 0 on failure. With report_errors 0 the
    // reader prints only what it prints in every case.
    virtual int open(int report_errors) = 0;
    // Delivers exactly min(count, remaining) samples into buffer (count 0 or more), sets the
    // entries behind them up to count to 0, lowers remaining by the number delivered and returns
    // it. A file that ends before its declared length delivers zeros up to it. Fewer only where
    // the format says so: an ACM read stops at a block whose fill code is invalid, with its
    // warning, and remaining still counts what it did not deliver. A reader that delivers any
    // other number without a read error breaks this rule: the stream fails as on a read error
    // ("Input/output error", reported once), so that no caller pairs shifted samples.
    int read(int16_t* buffer, int count);
    // Delivers the samples that read(buffer, count) would, with the same effect on remaining, and
    // returns their number; samples then points at count entries, the delivered samples followed
    // by zeros. They may lie in the reader's own memory, buffer left as it was, and stay valid
    // until the next read or read_view of this reader.
    int read_view(int16_t* buffer, int count, const int16_t*& samples);
    // Deliver what read(buffer, count) would, under the same rule, each sample at the file's own
    // resolution, neither rounded nor clipped: read_units, for a file of integer samples, as
    // integers in units of 2^-fraction_bits(info()) of the 16-bit scale (24-bit s as s, 16-bit
    // as it is, 8-bit (u - 128) * 256); read_reals, for any file, as the exact value on the
    // 16-bit scale (24-bit s / 256, 32-bit s / 65536, float f * 32768). A float sample that is
    // not a finite number is read as 0, with a warning once per file.
    int read_units(int32_t* buffer, int count);
    int read_reals(double* buffer, int count);

    // Prints the diagnostic of open_failure (non-zero), naming the path: the system's text for
    // its errno, or "Cannot allocate memory" for ENOMEM, which reads the same on every system.
    void report_open_failure() const;

protected:
    sound_info declared; // set by open

    // What read and read_view do, for each format: read_samples into buffer; view_samples, where
    // the reader can lend its own memory, else through read_samples (this one).
    virtual int read_samples(int16_t* buffer, int count) = 0;
    virtual int view_samples(int16_t* buffer, int count, const int16_t*& samples);
    // What read_units and read_reals do, for each format, under the rule of read_samples. These
    // ones go through read_samples, for the formats whose samples are 16-bit (or 8-bit) integers;
    // a format with wider or float samples overrides both (unit_samples is not called for float
    // samples).
    virtual int unit_samples(int32_t* buffer, int count);
    virtual int real_samples(double* buffer, int count);
    // Set by read_samples or view_samples when its format drops samples in this read, so that it
    // delivers fewer than asked (the ACM block at an invalid fill code); cleared before each.
    bool dropped_samples = false;

    // Prints the warning message for this file unless given is already set, and sets it.
    void warn_once(bool& given, const char* message);
    bool warned_ends_early = false; // "The file ends before its declared length" was printed
    bool warned_not_finite = false; // "The file holds samples that are not finite numbers..."


    // After the stream has failed: reports its error with the path, once, and ends the file.
    void fail_reading();
    // Reports why an open failed, as open(report_errors) must: a read error of the stream when
    // there was one (which sets open_failure), else message, printed when report_errors is set or
    // always is. Returns 0.
    int fail_open(int report_errors, const char* message, bool always = false);
    // Sets open_failure to number and reports it when report_errors is set. Returns 0.
    int fail_open_with(int report_errors, int number);
    // Opens the stream of a format that needs the file's size: refuses a FIFO or a socket without
    // opening it, and any stream whose size cannot be told, with "Cannot tell the size of the
    // file" when report_errors is set; a refusal of the system through fail_open_with. 1 or 0.
    int open_sized_stream(int report_errors);

private:
    // Holds read, read_view, read_units and read_reals to min(count, remaining): a delivery of
    // delivered samples where remaining was before, checked as read_view describes.
    void check_delivery(int64_t before, int count, int delivered);
};
