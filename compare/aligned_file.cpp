// One input of a comparison at an offset: the held prefix first, then the rest of the file.
#include "compare/aligned_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compare/passes.h"

// Both limits are tested before rounding, so a value far outside 16 bits reaches neither lround
// nor the cast. Between them the result fits: 32766.5 rounds to 32767 and -2.5 to -3.
int16_t search_sample(double value)
{
    if (value >= 32767.0)
        return 32767;
    if (value <= -32768.0)
        return -32768;
    return static_cast<int16_t>(std::lround(value));
}

// is_float is asked first, so a float file is held as reals whatever holds_wide_samples would say
// of it. The form is fixed here for the stream's life, and every later choice of array or
// conversion follows it.
aligned_file::aligned_file(sound_file& given)
    : sound_file(given.path.get(), given.diag), file(given),
      form(given.info().is_float                ? held_form::reals
           : holds_wide_samples(given.info()) ? held_form::units
                                              : held_form::samples)
{
    // A copy of its own, because leave_out shortens the length here while the borrowed file keeps
    // its own.
    declared = file.info();
    follow_file();
}

void aligned_file::follow_file()
{
    // With 800 held samples not yet served and 5000 left in the file, remaining is 5800. It has to
    // be set again after each change to held_at or to the file.
    remaining = prefix_length() + file.remaining;
    read_error = file.read_error;
}

void aligned_file::follow_read(int64_t before, int asked, int delivered)
{
    // The request is cut to what the file had left, so that reaching the end does not count as a
    // drop: 4096 asked with 100 left and 100 delivered is complete, while 90 delivered without an
    // error sets the flag.
    if (file.read_error == 0 && delivered < std::min<int64_t>(asked, before))
        dropped_samples = true;
    follow_file();
}

template <typename T, typename file_read>
int aligned_file::serve(T* buffer, int count, file_read read)
{
    int from_prefix = static_cast<int>(std::min<int64_t>(prefix_length(), count));
    // Copied before held_at moves, since copy_prefix starts at held_at. With 300 samples held and
    // 1000 asked, 300 come from here and the file is asked for 700, written at buffer + 300.
    copy_prefix(buffer, from_prefix);
    held_at += from_prefix;
    int64_t before = file.remaining;
    int asked = count - from_prefix;
    int delivered = asked > 0 ? read(buffer + from_prefix, asked) : 0;
    follow_read(before, asked, delivered);
    return from_prefix + delivered;
}

template <typename T, typename file_read>
void aligned_file::hold_from_file(T* target, int64_t count, file_read read)
{
    while (held_count < count && file.remaining > 0 && file.read_error == 0) {
        // Capped at block_samples, so the 64-bit rest of a long prefix fits the int that the reads
        // take.
        int ask = static_cast<int>(std::min<int64_t>(count - held_count, block_samples));
        int delivered = read(target + held_count, ask);
        held_count += delivered;
        // A read that delivers nothing ends the loop even if the file still claims samples, which
        // could otherwise repeat forever. held_count may thus end below count.
        if (delivered == 0)
            break;
    }
}

int aligned_file::hold_prefix(int64_t count)
{
    // Bounded by what the file has left, so an offset range longer than the file allocates no more
    // than its samples need.
    count = std::clamp<int64_t>(count, 0, file.remaining);
    auto size = static_cast<std::size_t>(count);
    // Reset before allocating: any earlier prefix is forgotten, and a failed allocation leaves an
    // empty one.
    held_count = 0;
    held_at = 0;
    if (form == held_form::units) {
        held_units = allocate_array<int32_t>(size);
        if (!held_units)
            return 0;
        hold_from_file(held_units.get(), count, [&](int32_t* to, int n) { return file.read_units(to, n); });
    } else if (form == held_form::reals) {
        held_reals = allocate_array<double>(size);
        if (!held_reals)
            return 0;
        hold_from_file(held_reals.get(), count, [&](double* to, int n) { return file.read_reals(to, n); });
    } else {
        held = allocate_array<int16_t>(size);
        if (!held)
            return 0;
        hold_from_file(held.get(), count, [&](int16_t* to, int n) {
            const int16_t* samples = nullptr;
            int delivered = file.read_view(to, n, samples);
            // read_view may lend memory of the file instead of filling the given buffer; the
            // samples must be copied then, as the prefix has to outlast later reads.
            if (samples != to)
                std::memcpy(to, samples, static_cast<std::size_t>(delivered) * sizeof *samples);
            return delivered;
        });
    }
    follow_file();
    return 1;
}

void aligned_file::leave_out(int64_t count)
{
    count = std::max<int64_t>(count, 0);
    // Taken from the full count, before the prefix's share is subtracted below. Leaving out 1500
    // of 10000 samples with 1000 held gives length 8500, moves held_at by 1000 and reads 500 from
    // the file.
    declared.length = count < declared.length ? declared.length - count : 0;
    int64_t from_prefix = std::min(count, prefix_length());
    held_at += from_prefix;
    count -= from_prefix;
    if (form == held_form::samples) {
        int16_t scratch[block_samples];
        while (count > 0 && file.remaining > 0 && file.read_error == 0) {
            const int16_t* samples = nullptr;
            int delivered = file.read_view(scratch, static_cast<int>(std::min<int64_t>(count, block_samples)), samples);
            if (delivered == 0)
                break;
            count -= delivered;
        }
    } else {
        // Read through as the comparison reads such a file, at its own resolution.
        constexpr int piece = 1024;
        double scratch[piece];
        while (count > 0 && file.remaining > 0 && file.read_error == 0) {
            int delivered = file.read_reals(scratch, static_cast<int>(std::min<int64_t>(count, piece)));
            if (delivered == 0)
                break;
            count -= delivered;
        }
    }
    follow_file();
}

int aligned_file::open(int)
{
    return 0;
}

void aligned_file::copy_prefix(int16_t* buffer, int count) const
{
    if (form == held_form::samples) {
        std::memcpy(buffer, prefix(), static_cast<std::size_t>(count) * sizeof *buffer);
    } else if (form == held_form::units) {
        const int32_t* units = prefix_units();
        // A unit is a power of two, so the product is exact and search_sample does the only
        // rounding. With 8 fraction bits, 640 units are 640 / 256 = 2.5, which becomes 3.
        const double unit = std::ldexp(1.0, -fraction_bits(declared));
        for (int i = 0; i < count; ++i)
            buffer[i] = search_sample(units[i] * unit);
    } else {
        const double* reals = prefix_reals();
        for (int i = 0; i < count; ++i)
            buffer[i] = search_sample(reals[i]);
    }
}

void aligned_file::copy_prefix(int32_t* buffer, int count) const
{
    if (form == held_form::units) {
        std::memcpy(buffer, prefix_units(), static_cast<std::size_t>(count) * sizeof *buffer);
    } else if (form == held_form::samples) {
        const int16_t* samples = prefix();
        for (int i = 0; i < count; ++i)
            buffer[i] = samples[i];
    } else {
        // Float samples have no units; the 16-bit ones stand for them, as for any reader.
        const double* reals = prefix_reals();
        for (int i = 0; i < count; ++i)
            buffer[i] = search_sample(reals[i]);
    }
}

// Reals are on the scale of 16-bit samples, not of 1.0 as full scale, so held 16-bit samples need
// only widening and units only their fraction bits taken off.
void aligned_file::copy_prefix(double* buffer, int count) const
{
    if (form == held_form::reals) {
        std::memcpy(buffer, prefix_reals(), static_cast<std::size_t>(count) * sizeof *buffer);
    } else if (form == held_form::units) {
        const int32_t* units = prefix_units();
        const double unit = std::ldexp(1.0, -fraction_bits(declared));
        for (int i = 0; i < count; ++i)
            buffer[i] = units[i] * unit;
    } else {
        const int16_t* samples = prefix();
        for (int i = 0; i < count; ++i)
            buffer[i] = samples[i];
    }
}

int aligned_file::view_samples(int16_t* buffer, int count, const int16_t*& samples)
{
    int64_t held_left = prefix_length();
    // Once the prefix is used up, requests go straight to the file, which can then lend its own
    // memory without a copy here.
    if (held_left == 0) {
        int64_t before = file.remaining;
        int delivered = file.read_view(buffer, count, samples);
        follow_read(before, count, delivered);
        return delivered;
    }
    // The prefix is lent while it fills the whole request.
    if (held_left >= count && form == held_form::samples) {
        // The pointer is taken before held_at moves past these samples. It points into the held
        // array, so another hold_prefix, which replaces that array, ends its use.
        samples = prefix();
        held_at += count;
        follow_file();
        return count;
    }
    // A request that crosses the prefix's end, or a prefix of wide samples, has to be assembled in
    // buffer. With 100 samples held and 400 asked, 100 are copied and 300 read behind them.
    samples = buffer;
    return serve(buffer, count, [&](int16_t* to, int n) { return file.read(to, n); });
}

// Built on view_samples, so that both 16-bit reads keep held_at, remaining and dropped_samples in
// one place.
int aligned_file::read_samples(int16_t* buffer, int count)
{
    const int16_t* samples = nullptr;
    int delivered = view_samples(buffer, count, samples);
    if (samples != buffer)
        std::memcpy(buffer, samples, static_cast<std::size_t>(count) * sizeof *buffer);
    return delivered;
}

int aligned_file::unit_samples(int32_t* buffer, int count)
{
    // The buffer's type selects the copy_prefix overload, so the prefix arrives in the same form
    // as the samples that read_units appends.
    return serve(buffer, count, [&](int32_t* to, int n) { return file.read_units(to, n); });
}

int aligned_file::real_samples(double* buffer, int count)
{
    return serve(buffer, count, [&](double* to, int n) { return file.read_reals(to, n); });
}
