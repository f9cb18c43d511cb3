// One input of a comparison at an offset: the file with its first samples left out, and the prefix
// that the offset search read served again before the rest, so that every input is read once.
#pragma once

#include <cstdint>

#include "platform/allocation.h"
#include "sound/sound_file.h"

// A stream over a borrowed, opened file, which must outlive it. length is the file's length less
// what is left out (0 at least), and remaining follows the reads; read_error is the file's. Its
// samples are those of the file from the first one not left out on, through every read: read and
// read_view, read_units and read_reals, each as the file delivers it.
class aligned_file : public sound_file {
public:
    explicit aligned_file(sound_file& file);

    // Reads up to count samples of the file, as many as it still delivers, into memory of its own,
    // to be served again by the reads: at the file's own resolution, as 16-bit samples for a file
    // of 8- or 16-bit samples, as read_units for a wide file of integer samples and as read_reals
    // for a file of float samples (see holds_wide_samples). 0 when that memory cannot be had
    // (nothing is read then, and nothing reported). A failed read of the file has been reported
    // and set read_error.
    int hold_prefix(int64_t count);
    // The samples that hold_prefix read and that are not left out yet, in the one of the three
    // forms that the file's samples take; the other two are null.
    const int16_t* prefix() const { return form == held_form::samples ? held.get() + held_at : nullptr; }
    const int32_t* prefix_units() const { return form == held_form::units ? held_units.get() + held_at : nullptr; }
    const double* prefix_reals() const { return form == held_form::reals ? held_reals.get() + held_at : nullptr; }
    int64_t prefix_length() const { return held_count - held_at; }

    // Leaves out the next count samples, of the prefix first and then of the file, which is read
    // through as far as it goes.
    void leave_out(int64_t count);

    // The file has been opened; this stream opens nothing.
    int open(int report_errors) override;

protected:
    // The 16-bit reads serve a prefix of wide samples as search_sample makes them.
    int read_samples(int16_t* buffer, int count) override;
    int view_samples(int16_t* buffer, int count, const int16_t*& samples) override;
    int unit_samples(int32_t* buffer, int count) override;
    int real_samples(double* buffer, int count) override;

private:
    enum class held_form { samples, units, reals };

    // remaining and read_error after a read of the file.
    void follow_file();
    // The same after a read of asked samples of the file, whose remaining was before, that
    // delivered delivered: fewer without a read error only where the file's format drops
    // samples (see read), which this stream then does too.
    void follow_read(int64_t before, int asked, int delivered);
    // Serves count samples into buffer: the prefix's first, as copy_prefix makes them, then the
    // file's through read(to, n).
    template <typename T, typename file_read>
    int serve(T* buffer, int count, file_read read);
    // Fills target with up to count samples of the file through read(to, n), which delivers n
    // samples at most; held_count counts them.
    template <typename T, typename file_read>
    void hold_from_file(T* target, int64_t count, file_read read);
    // The first count samples of the prefix (count at most prefix_length()) as 16-bit samples,
    // units or reals, into buffer; not yet served.
    void copy_prefix(int16_t* buffer, int count) const;
    void copy_prefix(int32_t* buffer, int count) const;
    void copy_prefix(double* buffer, int count) const;

    sound_file& file;
    held_form form;              // the form of the file's samples at their own resolution
    c_array<int16_t> held;       // the prefix of a file of 8- or 16-bit samples
    c_array<int32_t> held_units; // of a wide file of integer samples
    c_array<double> held_reals;  // of a file of float samples
    int64_t held_count = 0;      // samples in it
    int64_t held_at = 0;         // the next one to serve
};

// An exact sample value as a 16-bit sample, for the offset search and the 16-bit reads of a
// prefix of wide samples: rounded to nearest (halves away from 0) and clamped to 16 bits.
int16_t search_sample(double value);
