// Reader of the formats that the sound-file library decodes (FLAC, Ogg Vorbis, Opus, MP3, AIFF,
// CAF, Wave64, the WAV codings that the WAV reader does not take, ...), over the library's
// virtual I/O on the file's own input stream.
#include "formats/library_file.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "formats/signatures.h"
#include "sound/diagnostics.h"
#include "sound/messages.h"

namespace {

// Samples decoded at a time, at least: a whole number of frames around this many.
constexpr int decode_items = 4096;

// How the samples come from the library, and what they are: 16-bit integers (8- and 16-bit PCM
// and the decodes of ADPCM, µ-law, A-law, GSM, ...), integers wider than 16 bits (left-justified
// in 32), and floats (float and double samples, and the lossy decodes).
enum class sample_kind { shorts, ints, floats, doubles };

struct subtype_reading {
    int subtype;
    sample_kind kind;
    int bits;
};

constexpr subtype_reading readings[] = {
    {SF_FORMAT_PCM_S8, sample_kind::shorts, 8},      {SF_FORMAT_PCM_U8, sample_kind::shorts, 8},
    {SF_FORMAT_PCM_16, sample_kind::shorts, 16},     {SF_FORMAT_PCM_24, sample_kind::ints, 24},
    {SF_FORMAT_PCM_32, sample_kind::ints, 32},       {SF_FORMAT_FLOAT, sample_kind::floats, 32},
    {SF_FORMAT_DOUBLE, sample_kind::doubles, 64},    {SF_FORMAT_ULAW, sample_kind::shorts, 16},
    {SF_FORMAT_ALAW, sample_kind::shorts, 16},       {SF_FORMAT_IMA_ADPCM, sample_kind::shorts, 16},
    {SF_FORMAT_MS_ADPCM, sample_kind::shorts, 16},   {SF_FORMAT_GSM610, sample_kind::shorts, 16},
    {SF_FORMAT_VOX_ADPCM, sample_kind::shorts, 16},  {SF_FORMAT_NMS_ADPCM_16, sample_kind::shorts, 16},
    {SF_FORMAT_NMS_ADPCM_24, sample_kind::shorts, 16}, {SF_FORMAT_NMS_ADPCM_32, sample_kind::shorts, 16},
    {SF_FORMAT_G721_32, sample_kind::shorts, 16},    {SF_FORMAT_G723_24, sample_kind::shorts, 16},
    {SF_FORMAT_G723_40, sample_kind::shorts, 16},    {SF_FORMAT_DWVW_12, sample_kind::shorts, 16},
    {SF_FORMAT_DWVW_16, sample_kind::shorts, 16},    {SF_FORMAT_DWVW_24, sample_kind::ints, 24},
    {SF_FORMAT_DPCM_8, sample_kind::shorts, 8},      {SF_FORMAT_DPCM_16, sample_kind::shorts, 16},
    {SF_FORMAT_ALAC_16, sample_kind::shorts, 16},    {SF_FORMAT_ALAC_20, sample_kind::ints, 24},
    {SF_FORMAT_ALAC_24, sample_kind::ints, 24},      {SF_FORMAT_ALAC_32, sample_kind::ints, 32},
};

// The type column's name of a file of the library's major format; null where the opener's name
// stands (a format that the library names another way).
const char* major_type_name(int format)
{
    const int major = format & SF_FORMAT_TYPEMASK;
    const int subtype = format & SF_FORMAT_SUBMASK;
    switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        // The big-endian form of RIFF WAVE, which the library takes as WAV.
        return (format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG ? "RIFX" : "WAV";
    case SF_FORMAT_RF64:
        return "RF64";
    case SF_FORMAT_AIFF:
        return "AIFF";
    case SF_FORMAT_AU:
        return "AU";
    case SF_FORMAT_SVX:
        return "8SVX";
    case SF_FORMAT_VOC:
        return "VOC";
    case SF_FORMAT_W64:
        return "W64";
    case SF_FORMAT_CAF:
        return "CAF";
    case SF_FORMAT_FLAC:
        return "FLAC";
    case SF_FORMAT_OGG:
        return subtype == SF_FORMAT_OPUS ? "OPUS" : "OGG";
    case SF_FORMAT_MPEG:
        return "MP3";
    default:
        return nullptr;
    }
}

// A float sample at 16 bits, as the WAV reader brings one: times 32768, rounded to nearest with
// ties to even, clipped; NaN 0.
int16_t float_to_16(double value)
{
    if (std::isnan(value))
        return 0;
    double scaled = value * 32768.0;
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32768.0)
        return -32768;
    return static_cast<int16_t>(std::nearbyint(scaled));
}

class library_file final : public sound_file {
public:
    library_file(const char* path, const char* format_name, diagnostics& channel)
        : sound_file(path, channel), opener_name(format_name)
    {
        declared.type = format_name;
    }
    ~library_file() override
    {
        if (handle)
            sf_close(handle);
    }

    // Opens the file through the library, which reads it through stream; "Error: <the library's
    // reason>: '<path>'" is printed whatever report_errors says, for a file that the opener has
    // found to be of a format that only the library reads.
    int open(int report_errors) override;

protected:
    int read_samples(int16_t* buffer, int count) override;
    int unit_samples(int32_t* buffer, int count) override;
    int real_samples(double* buffer, int count) override;

private:
    // The library's virtual I/O, on stream.
    static sf_count_t file_length(void* user);
    static sf_count_t seek_stream(sf_count_t offset, int whence, void* user);
    static sf_count_t read_stream(void* to, sf_count_t count, void* user);
    static sf_count_t tell_stream(void* user);

    // Decodes the next piece into the buffer of the kind; false when none came: at the end of the
    // samples, or after a read error or a decoding error (failed set by the piece that met it).
    bool decode();
    // Sets declared to whether the first frame of the MPEG stream, behind an ID3v2 tag, holds a
    // Xing or Info header with the count of frames, from which the library takes the length:
    // read from the stream's start, which it goes back to. 1, or 0 with errno set on a read
    // error or a failed seek.
    int find_declared_frames(bool& declared);
    // Decode up to items samples (whole frames) straight into out, under the rule of decode: the
    // number that came. The 16-bit ones as the library gives them, the wider integers shifted to
    // their own resolution.
    std::size_t decode_into(int16_t* out, std::size_t items);
    std::size_t decode_into(int32_t* out, std::size_t items);
    // Whether a sample array of this type is what the library gives for the file's kind.
    template <typename Sample>
    bool reads_straight() const;
    // Sets failed where a read of asked items that brought items met a read error of the stream
    // or an error of the decoder.
    void note_failure(sf_count_t asked, sf_count_t items);
    // Counts the frames by decoding them all, then goes back to the first: for a file whose
    // length the library does not know, or only estimates. 1, or 0 on a read or decoding error.
    int count_frames(sf_count_t& frames);
    // Delivers min(count, remaining) samples from the decoded pieces, each converted by
    // convert(from index, n, out), under the rule of read_samples.
    template <typename Sample, typename Convert>
    int deliver(Sample* buffer, int count, Convert convert);

    const char* opener_name;
    SNDFILE* handle = nullptr;
    SF_VIRTUAL_IO io = {&file_length, &seek_stream, &read_stream, nullptr, &tell_stream};
    sample_kind kind = sample_kind::shorts;
    // The library's integers are left-justified in 32 bits: a 24-bit sample s comes as s * 256.
    int int_shift = 0;
    // The decoded samples not yet delivered: items[taken .. decoded) of the array of the kind.
    c_array<int16_t> shorts;
    c_array<int32_t> ints;
    c_array<float> floats;
    c_array<double> doubles;
    std::size_t piece = 0; // items decoded at a time: whole frames
    std::size_t decoded = 0;
    std::size_t taken = 0;
    bool ended_early = false; // the samples ended before the length: only zeros follow
    bool failed = false;      // a read or decoding error: the samples end
};

sf_count_t library_file::file_length(void* user)
{
    return static_cast<library_file*>(user)->stream.size;
}

sf_count_t library_file::seek_stream(sf_count_t offset, int whence, void* user)
{
    seek_origin origin = whence == SEEK_SET ? seek_origin::start
                         : whence == SEEK_CUR ? seek_origin::current
                                              : seek_origin::end;
    return static_cast<library_file*>(user)->stream.seek(offset, origin);
}

sf_count_t library_file::read_stream(void* to, sf_count_t count, void* user)
{
    // Through the read-ahead, a buffer at a time: the library asks for a few kilobytes per read.
    input_stream& in = static_cast<library_file*>(user)->stream;
    auto* out = static_cast<unsigned char*>(to);
    auto wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::size_t done = 0;
    while (done < wanted) {
        if (in.available() == 0 && in.refill() == 0)
            break;
        std::size_t take = in.available() < wanted - done ? in.available() : wanted - done;
        std::memcpy(out + done, in.data(), take);
        in.advance(take);
        done += take;
    }
    return static_cast<sf_count_t>(done);
}

sf_count_t library_file::tell_stream(void* user)
{
    return static_cast<library_file*>(user)->stream.position();
}

int library_file::open(int report_errors)
{
    if (!open_sized_stream(report_errors))
        return 0;
    // From here on the file is of a format that only the library reads: a failure says why
    // whatever report_errors says, and no other reader takes it. A read error on the way is
    // reported as such, in place of the library's reason.
    format_refused = true;
    bool frames_declared = false;
    if (std::strcmp(opener_name, "MP3") == 0 && !find_declared_frames(frames_declared))
        return fail_open_with(report_errors, errno);
    SF_INFO info = {};
    handle = sf_open_virtual(&io, SFM_READ, &info, this);
    if (!handle)
        return fail_open(report_errors, sf_strerror(nullptr), true);
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
        return fail_open(report_errors, messages::unknown_size, true);

    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // Any other coding, the lossy ones among them (Vorbis, Opus, MPEG), as floats.
    kind = sample_kind::floats;
    declared.bits = 32;
    for (const subtype_reading& r : readings) {
        if (r.subtype == subtype) {
            kind = r.kind;
            declared.bits = r.bits;
        }
    }
    declared.is_float = kind == sample_kind::floats || kind == sample_kind::doubles;
    int_shift = kind == sample_kind::ints && declared.bits == 24 ? 8 : 0;
    if (const char* name = major_type_name(info.format))
        declared.type = name;
    else
        declared.type = opener_name;
    declared.has_format = true;
    declared.channels = info.channels;
    declared.sample_rate = static_cast<uint32_t>(info.samplerate);

    const auto channels = static_cast<std::size_t>(info.channels);
    piece = channels * ((decode_items + channels - 1) / channels);
    bool allocated = false;
    switch (kind) {
    case sample_kind::shorts:
        shorts = allocate_array<int16_t>(piece);
        allocated = shorts != nullptr;
        break;
    case sample_kind::ints:
        ints = allocate_array<int32_t>(piece);
        allocated = ints != nullptr;
        break;
    case sample_kind::floats:
        floats = allocate_array<float>(piece);
        allocated = floats != nullptr;
        break;
    case sample_kind::doubles:
        doubles = allocate_array<double>(piece);
        allocated = doubles != nullptr;
        break;
    }
    if (!allocated)
        return fail_open_with(report_errors, ENOMEM);
    // Floats on the scale of the file's full scale, 1.0; integers as the library gives them.
    sf_command(handle, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    sf_command(handle, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);

    sf_count_t frames = info.frames;
    // An MPEG stream's count is an estimate from its size and first frame's bit rate unless a
    // Xing or Info header gives it; a count of SF_COUNT_MAX is none at all.
    const bool estimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !frames_declared;
    if (frames == SF_COUNT_MAX || estimated) {
        if (!count_frames(frames))
            return fail_open(report_errors, sf_strerror(handle), true);
    }
    if (frames > INT64_MAX / info.channels)
        return fail_open(report_errors, messages::unknown_size, true);
    format_refused = false;
    declared.length = frames * info.channels;
    remaining = declared.length;
    return 1;
}

int library_file::find_declared_frames(bool& declared)
{
    unsigned char window[signature_window];
    std::size_t size = read_first_bytes(stream, window);
    if (stream.error() != 0) {
        errno = stream.error();
        return 0;
    }
    declared = declares_mpeg_frames(window, size);
    return stream.seek(0, seek_origin::start) == 0 ? 1 : 0;
}

int library_file::count_frames(sf_count_t& frames)
{
    frames = 0;
    const auto channels = static_cast<sf_count_t>(declared.channels);
    for (;;) {
        sf_count_t items = 0;
        switch (kind) {
        case sample_kind::shorts:
            items = sf_read_short(handle, shorts.get(), static_cast<sf_count_t>(piece));
            break;
        case sample_kind::ints:
            items = sf_read_int(handle, ints.get(), static_cast<sf_count_t>(piece));
            break;
        case sample_kind::floats:
            items = sf_read_float(handle, floats.get(), static_cast<sf_count_t>(piece));
            break;
        case sample_kind::doubles:
            items = sf_read_double(handle, doubles.get(), static_cast<sf_count_t>(piece));
            break;
        }
        if (stream.error() != 0)
            return 0;
        if (items <= 0)
            break;
        frames += items / channels;
    }
    return sf_seek(handle, 0, SEEK_SET) == 0 ? 1 : 0;
}

bool library_file::decode()
{
    if (failed || ended_early)
        return false;
    sf_count_t items = 0;
    const auto asked = static_cast<sf_count_t>(piece);
    switch (kind) {
    case sample_kind::shorts:
        items = sf_read_short(handle, shorts.get(), asked);
        break;
    case sample_kind::ints:
        items = sf_read_int(handle, ints.get(), asked);
        break;
    case sample_kind::floats:
        items = sf_read_float(handle, floats.get(), asked);
        break;
    case sample_kind::doubles:
        items = sf_read_double(handle, doubles.get(), asked);
        break;
    }
    note_failure(asked, items);
    taken = 0;
    decoded = items > 0 ? static_cast<std::size_t>(items) : 0;
    return decoded > 0;
}

std::size_t library_file::decode_into(int16_t* out, std::size_t items)
{
    if (failed || ended_early)
        return 0;
    const auto asked = static_cast<sf_count_t>(items);
    sf_count_t got = sf_read_short(handle, out, asked);
    note_failure(asked, got);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t library_file::decode_into(int32_t* out, std::size_t items)
{
    if (failed || ended_early)
        return 0;
    const auto asked = static_cast<sf_count_t>(items);
    sf_count_t got = sf_read_int(handle, out, asked);
    note_failure(asked, got);
    const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
    // The shift held apart from the object, which out could alias for all the compiler knows.
    const int shift = int_shift;
    if (shift != 0) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] >>= shift;
    }
    return n;
}

template <typename Sample>
bool library_file::reads_straight() const
{
    if constexpr (std::is_same_v<Sample, int16_t>)
        return kind == sample_kind::shorts;
    else if constexpr (std::is_same_v<Sample, int32_t>)
        return kind == sample_kind::ints;
    else
        return false;
}

void library_file::note_failure(sf_count_t asked, sf_count_t items)
{
    // A read error of the stream stops the samples; so does an error of the decoder in a file
    // that goes on behind it, while a file that ends early only ends them. The samples decoded
    // before either are the file's: they are delivered, and only a read that wants more fails.
    if (stream.error() != 0 || (items < asked && sf_error(handle) != SF_ERR_NO_ERROR && !stream.ended()))
        failed = true;
}

template <typename Sample, typename Convert>
int library_file::deliver(Sample* buffer, int count, Convert convert)
{
    int wanted = remaining < count ? static_cast<int>(remaining) : count;
    int got = 0;
    while (got < wanted) {
        if constexpr (std::is_same_v<Sample, int16_t> || std::is_same_v<Sample, int32_t>) {
            // Integers of the type the library gives go straight into the caller's buffer, whole
            // frames at a time, once the decoded piece is used up; only a frame cut by the count
            // goes through the piece.
            const auto channels = static_cast<std::size_t>(declared.channels);
            const auto frames_left = static_cast<std::size_t>(wanted - got) / channels;
            if (reads_straight<Sample>() && taken == decoded && frames_left > 0) {
                std::size_t n = decode_into(buffer + got, frames_left * channels);
                if (n == 0)
                    break;
                got += static_cast<int>(n);
                continue;
            }
        }
        if (taken == decoded && !decode())
            break;
        std::size_t n = decoded - taken;
        if (n > static_cast<std::size_t>(wanted - got))
            n = static_cast<std::size_t>(wanted - got);
        convert(taken, n, buffer + got);
        taken += n;
        got += static_cast<int>(n);
    }
    for (int i = got; i < count; ++i)
        buffer[i] = Sample{};
    if (got < wanted && failed) {
        fail_reading();
        return got;
    }
    if (got < wanted) {
        // The rest of the length counts as zeros, which are in the buffer already.
        ended_early = true;
        warn_once(warned_ends_early, messages::ends_early);
        got = wanted;
    }
    remaining -= got;
    return got;
}

int library_file::read_samples(int16_t* buffer, int count)
{
    return deliver(buffer, count, [this](std::size_t from, std::size_t n, int16_t* out) {
        switch (kind) {
        case sample_kind::shorts:
            std::memcpy(out, shorts.get() + from, n * sizeof *out);
            break;
        case sample_kind::ints:
            // The top 16 bits of the left-justified integer.
            for (std::size_t i = 0; i < n; ++i)
                out[i] = static_cast<int16_t>(ints[from + i] >> 16);
            break;
        case sample_kind::floats:
            for (std::size_t i = 0; i < n; ++i)
                out[i] = float_to_16(floats[from + i]);
            break;
        case sample_kind::doubles:
            for (std::size_t i = 0; i < n; ++i)
                out[i] = float_to_16(doubles[from + i]);
            break;
        }
    });
}

int library_file::unit_samples(int32_t* buffer, int count)
{
    if (kind != sample_kind::ints)
        return sound_file::unit_samples(buffer, count);
    const int shift = int_shift;
    return deliver(buffer, count, [this, shift](std::size_t from, std::size_t n, int32_t* out) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = ints[from + i] >> shift;
    });
}

int library_file::real_samples(double* buffer, int count)
{
    if (kind == sample_kind::shorts || kind == sample_kind::ints)
        return sound_file::real_samples(buffer, count);
    // A float f is f * 32768 exactly; one that is not a finite number there reads as 0.
    bool not_finite = false;
    int delivered = deliver(buffer, count, [this, &not_finite](std::size_t from, std::size_t n, double* out) {
        for (std::size_t i = 0; i < n; ++i) {
            double value = kind == sample_kind::floats ? static_cast<double>(floats[from + i]) * 32768.0
                                                       : doubles[from + i] * 32768.0;
            if (!std::isfinite(value)) {
                value = 0.0;
                not_finite = true;
            }
            out[i] = value;
        }
    });
    if (not_finite)
        warn_once(warned_not_finite, messages::not_finite);
    return delivered;
}

} // namespace

bool library_formats_available()
{
    return true;
}

const char* library_formats_version()
{
    // "libsndfile-1.2.0": the number behind the name.
    const char* text = sf_version_string();
    const char* dash = text ? std::strrchr(text, '-') : nullptr;
    return dash ? dash + 1 : text ? text : "";
}

std::unique_ptr<sound_file> make_library_file(const char* path, const char* format_name, diagnostics& channel)
{
    std::unique_ptr<sound_file> reader(new (std::nothrow) library_file(path, format_name, channel));
    if (reader && !reader->path)
        reader.reset();
    return reader;
}
