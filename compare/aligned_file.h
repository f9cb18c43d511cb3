// One input of a comparison at an offset: the file with its first samples left out, and the prefix
// that the offset search read served again before the rest, so that every input is read once.
#pragma once

#include <cstdint>

#include "platform/allocation.h"
#include "sound/sound_file.h"

// A stream over a borrowed, opened file, which must outlive it. length is the file's length less
// what is left out (0 at least), and remaining follows the reads; read_error is the file's. Its
// samples are those of the file from the first one not left out on.
class aligned_file : public sound_file {
public:
    explicit aligned_file(sound_file& file);

    // Reads up to count samples of the file, as many as it still delivers, into memory of its own,
    // to be served again by the reads. 0 when that memory cannot be had (nothing is read then, and
    // nothing reported). A failed read of the file has been reported and set read_error.
    int hold_prefix(int64_t count);
    // The samples that hold_prefix read and that are not left out yet.
    const int16_t* prefix() const { return held.get() + held_at; }
    int64_t prefix_length() const { return held_count - held_at; }

    // Leaves out the next count samples, of the prefix first and then of the file, which is read
    // through as far as it goes.
    void leave_out(int64_t count);

    // The file has been opened; this stream opens nothing.
    int open(int report_errors) override;

protected:
    int read_samples(int16_t* buffer, int count) override;
    int view_samples(int16_t* buffer, int count, const int16_t*& samples) override;

private:
    // remaining and read_error after a read of the file.
    void follow_file();

    sound_file& file;
    c_array<int16_t> held;  // the prefix; null while there is none
    int64_t held_count = 0; // samples in it
    int64_t held_at = 0;    // the next one to serve
};
