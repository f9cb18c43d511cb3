// A reader of samples given in memory at their exact values, with a given sound_info: the wide
// files of the comparison's tests (24- and 32-bit, float), and 8- or 16-bit ones beside them.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "sound/sound_file.h"

// Serves values, the samples' exact values on the 16-bit scale, as a file described by info
// (its length set to their count): read_units as units of 2^-fraction_bits(info), read_reals
// as they are, read as their 16-bit samples (the value rounded down). Integer files take values
// that are whole units; float files values that are finite.
class exact_reader : public sound_file {
public:
    exact_reader(sound_info info, std::vector<double> values, const char* name = "exact")
        : sound_file(name), values(std::move(values))
    {
        declared = info;
        declared.length = static_cast<int64_t>(this->values.size());
        remaining = declared.length;
    }

    int open(int) override { return 1; }

    // 24-bit samples of the given units (1/256 of a 16-bit step each) and so on.
    static sound_info info_of(int bits, bool is_float, int channels)
    {
        sound_info info;
        info.type = is_float ? "WAV float" : "WAV";
        info.has_format = channels > 0;
        info.channels = channels;
        info.sample_rate = 8000;
        info.bits = bits;
        info.is_float = is_float;
        return info;
    }

protected:
    int read_samples(int16_t* buffer, int count) override
    {
        return serve(buffer, count, [](double v) {
            double whole = std::floor(v);
            return static_cast<int16_t>(whole < -32768.0 ? -32768.0 : whole > 32767.0 ? 32767.0 : whole);
        });
    }
    int unit_samples(int32_t* buffer, int count) override
    {
        double scale = std::ldexp(1.0, fraction_bits(declared));
        return serve(buffer, count, [scale](double v) { return static_cast<int32_t>(v * scale); });
    }
    int real_samples(double* buffer, int count) override
    {
        return serve(buffer, count, [](double v) { return v; });
    }

private:
    template <typename T, typename convert>
    int serve(T* buffer, int count, convert to_sample)
    {
        int delivered = count < remaining ? count : static_cast<int>(remaining);
        auto at = static_cast<std::size_t>(declared.length - remaining);
        for (int i = 0; i < count; ++i)
            buffer[i] = i < delivered ? to_sample(values[at + static_cast<std::size_t>(i)]) : T{};
        remaining -= delivered;
        return delivered;
    }

    std::vector<double> values;
};
