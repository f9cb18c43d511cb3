// The signatures of the other sound formats: fixed marks, Ogg's first packet, and the frame
// headers of MPEG audio and ADTS streams.
#include "formats/signatures.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "sound/input_stream.h"

namespace {

constexpr sound_signature flac = {"FLAC", true};
constexpr sound_signature ogg = {"OGG", true};
constexpr sound_signature opus = {"OPUS", true};
constexpr sound_signature rifx = {"RIFX", true};
constexpr sound_signature aiff = {"AIFF", true};
constexpr sound_signature svx8 = {"8SVX", true};
constexpr sound_signature caf = {"CAF", true};
constexpr sound_signature w64 = {"W64", true};
constexpr sound_signature au = {"AU", true};
constexpr sound_signature voc = {"VOC", true};
constexpr sound_signature mp3 = {"MP3", true};
constexpr sound_signature wavpack = {"WavPack", false};
constexpr sound_signature ape = {"APE", false};
constexpr sound_signature midi = {"MIDI", false};
constexpr sound_signature mp4 = {"MP4", false};
constexpr sound_signature wma = {"WMA", false};
constexpr sound_signature aac = {"AAC", false};
constexpr sound_signature riff = {"RIFF", false};

// A mark of fixed bytes at a fixed offset.
struct fixed_mark {
    std::size_t offset;
    const char* bytes;
    std::size_t length;
    const sound_signature* format;
};

constexpr char wave64_guid[] = "riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00";
constexpr char asf_guid[] = "\x30\x26\xb2\x75\x8e\x66\xcf\x11\xa6\xd9\x00\xaa\x00\x62\xce\x6c";
constexpr char voc_mark[] = "Creative Voice File\x1a";

constexpr fixed_mark fixed_marks[] = {
    {0, "fLaC", 4, &flac},
    {0, "RIFX", 4, &rifx},
    {0, "caff", 4, &caf},
    {0, wave64_guid, 16, &w64},
    {0, ".snd", 4, &au},
    {0, voc_mark, 20, &voc},
    {0, "wvpk", 4, &wavpack},
    {0, "MAC ", 4, &ape},
    {0, "MThd", 4, &midi},
    {4, "ftyp", 4, &mp4},
    {0, asf_guid, 16, &wma},
};

// The forms of a FORM file that are sound.
struct form_type {
    const char* id;
    const sound_signature* format;
};
constexpr form_type form_types[] = {{"AIFF", &aiff}, {"AIFC", &aiff}, {"8SVX", &svx8}};

bool holds(const unsigned char* bytes, std::size_t size, std::size_t offset, const char* mark, std::size_t length)
{
    return size >= offset + length && std::memcmp(bytes + offset, mark, length) == 0;
}

// The Ogg page header: "OggS", version 0, then fields up to the segment count at byte 26, whose
// lacing values follow; the first packet begins behind them.
constexpr std::size_t ogg_page_header = 27;
constexpr std::size_t ogg_version = 4;
constexpr std::size_t ogg_segments = 26;

const sound_signature* match_ogg(const unsigned char* bytes, std::size_t size)
{
    if (size < ogg_page_header || bytes[ogg_version] != 0)
        return nullptr;
    std::size_t packet = ogg_page_header + bytes[ogg_segments];
    if (size < packet)
        return nullptr;
    return holds(bytes, size, packet, "OpusHead", 8) ? &opus : &ogg;
}

// An MPEG audio frame header, as far as identification needs it.
struct mpeg_frame {
    int version;      // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer;        // 1, 2 or 3
    int rate_index;   // 0 .. 2
    uint32_t length;  // bytes of the frame, its header included
    std::size_t side; // bytes between the header (and its CRC) and the frame's data: Layer III's side information
};

// Bit rates in kbit/s by bit-rate index 1 .. 14: MPEG-1 Layers I, II, III; MPEG-2 and 2.5
// Layer I; their Layers II and III.
constexpr uint16_t mpeg_bit_rates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr uint32_t mpeg1_sample_rates[3] = {44100, 48000, 32000};

// Decodes the four header bytes at p: 1 for a valid header of a known bit rate (the free format,
// index 0, has no length to follow), 0 otherwise.
int parse_mpeg_frame(const unsigned char* p, mpeg_frame& frame)
{
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return 0;
    int version = p[1] >> 3 & 3;
    int layer_bits = p[1] >> 1 & 3;
    int bit_rate_index = p[2] >> 4;
    int rate_index = p[2] >> 2 & 3;
    bool reserved = version == 1 || layer_bits == 0 || bit_rate_index == 0 || bit_rate_index == 15 || rate_index == 3
        || (p[3] & 3) == 2;
    if (reserved)
        return 0;
    frame.version = version;
    frame.layer = 4 - layer_bits;
    frame.rate_index = rate_index;
    int table = version == 3 ? frame.layer - 1 : frame.layer == 1 ? 3 : 4;
    uint32_t bit_rate = mpeg_bit_rates[table][bit_rate_index] * 1000u;
    // MPEG-2 halves the sample rates of MPEG-1, MPEG-2.5 quarters them.
    uint32_t sample_rate = mpeg1_sample_rates[rate_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    uint32_t padding = p[2] >> 1 & 1;
    if (frame.layer == 1)
        frame.length = (12 * bit_rate / sample_rate + padding) * 4;
    else if (frame.layer == 3 && version != 3)
        frame.length = 72 * bit_rate / sample_rate + padding;
    else
        frame.length = 144 * bit_rate / sample_rate + padding;
    bool mono = (p[3] >> 6) == 3;
    std::size_t crc = (p[1] & 1) == 0 ? 2 : 0;
    frame.side = 4 + crc + (version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    return 1;
}

// Whether the first frame, a Layer III one, holds the header of a Xing, Info or LAME encoder:
// "Xing" or "Info" behind its side information, or "LAME" anywhere inside it.
bool holds_encoder_header(const unsigned char* bytes, std::size_t size, const mpeg_frame& frame)
{
    if (frame.layer != 3)
        return false;
    if (holds(bytes, size, frame.side, "Xing", 4) || holds(bytes, size, frame.side, "Info", 4))
        return true;
    std::size_t end = frame.length < size ? frame.length : size;
    for (std::size_t at = 4; at + 4 <= end; ++at)
        if (std::memcmp(bytes + at, "LAME", 4) == 0)
            return true;
    return false;
}

// The flag of a Xing or Info header that says that it gives the count of frames.
constexpr unsigned char xing_frames_flag = 1;

// Frame headers that make a stream: the first and the two behind it.
constexpr int frames_in_a_row = 3;

bool is_mpeg_stream(const unsigned char* bytes, std::size_t size)
{
    mpeg_frame first{};
    if (size < 4 || !parse_mpeg_frame(bytes, first))
        return false;
    if (holds_encoder_header(bytes, size, first))
        return true;
    std::size_t at = first.length;
    for (int n = 1; n < frames_in_a_row; ++n) {
        mpeg_frame next{};
        if (size < 4 || at > size - 4 || !parse_mpeg_frame(bytes + at, next))
            return false;
        // One stream keeps its version, layer and sample rate.
        if (next.version != first.version || next.layer != first.layer || next.rate_index != first.rate_index)
            return false;
        at += next.length;
    }
    return true;
}

// An ADTS header: twelve set bits, layer 0, a sampling-frequency index below 13 and a frame length
// of at least the header's 7 bytes (9 with its CRC). Returns the frame length, 0 for no header.
uint32_t adts_frame_length(const unsigned char* p, int& rate_index)
{
    if (p[0] != 0xff || (p[1] & 0xf6) != 0xf0)
        return 0;
    rate_index = p[2] >> 2 & 0xf;
    uint32_t length = uint32_t(p[3] & 3) << 11 | uint32_t(p[4]) << 3 | uint32_t(p[5]) >> 5;
    uint32_t header = (p[1] & 1) != 0 ? 7 : 9;
    return rate_index < 13 && length >= header ? length : 0;
}

constexpr std::size_t adts_header = 7;

bool is_adts_stream(const unsigned char* bytes, std::size_t size)
{
    std::size_t at = 0;
    int first_rate = -1;
    for (int n = 0; n < frames_in_a_row; ++n) {
        int rate_index = 0;
        uint32_t length = size >= adts_header && at <= size - adts_header ? adts_frame_length(bytes + at, rate_index) : 0;
        if (length == 0 || (first_rate >= 0 && rate_index != first_rate))
            return false;
        first_rate = rate_index;
        at += length;
    }
    return true;
}

// The header of an ID3v2 tag: "ID3", the version, the revision, the flags, the syncsafe size.
constexpr std::size_t id3_header = 10;
constexpr unsigned id3_footer_flag = 0x10;

// Extensions of the names of sound files, and the formats that they stand for.
struct extension {
    const char* suffix;
    const char* format;
};
constexpr extension extensions[] = {
    {".wav", "WAV"},  {".acm", "ACM"},     {".flac", "FLAC"}, {".ogg", "OGG"},  {".oga", "OGG"},
    {".opus", "OPUS"}, {".mp3", "MP3"},    {".aif", "AIFF"},  {".aiff", "AIFF"}, {".aifc", "AIFF"},
    {".caf", "CAF"},  {".w64", "W64"},     {".au", "AU"},     {".voc", "VOC"},  {".m4a", "MP4"},
    {".aac", "AAC"},  {".wv", "WavPack"},  {".ape", "APE"},   {".wma", "WMA"},
};

} // namespace

uint64_t id3_tag_bytes(const unsigned char* bytes, std::size_t size)
{
    if (size < id3_header || std::memcmp(bytes, "ID3", 3) != 0 || bytes[3] == 0xff || bytes[4] == 0xff)
        return 0;
    uint64_t tag = 0;
    for (std::size_t i = 6; i < id3_header; ++i) {
        if (bytes[i] >= 0x80)
            return 0;
        tag = tag << 7 | bytes[i];
    }
    return id3_header + tag + ((bytes[5] & id3_footer_flag) != 0 ? id3_header : 0);
}

const sound_signature* match_signature(const unsigned char* bytes, std::size_t size)
{
    for (const fixed_mark& mark : fixed_marks)
        if (holds(bytes, size, mark.offset, mark.bytes, mark.length))
            return mark.format;
    if (holds(bytes, size, 0, "OggS", 4))
        return match_ogg(bytes, size);
    // A FORM or RIFF file too short to hold its form type is none of these.
    if (holds(bytes, size, 0, "FORM", 4) && size >= 12) {
        for (const form_type& form : form_types)
            if (std::memcmp(bytes + 8, form.id, 4) == 0)
                return form.format;
        return nullptr;
    }
    if (holds(bytes, size, 0, "RIFF", 4) && size >= 12 && std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return &riff;
    if (is_mpeg_stream(bytes, size))
        return &mp3;
    if (is_adts_stream(bytes, size))
        return &aac;
    return nullptr;
}

bool declares_mpeg_frames(const unsigned char* bytes, std::size_t size)
{
    mpeg_frame first{};
    if (size < 4 || !parse_mpeg_frame(bytes, first) || first.layer != 3)
        return false;
    if (!holds(bytes, size, first.side, "Xing", 4) && !holds(bytes, size, first.side, "Info", 4))
        return false;
    // The header's flags, a big-endian word: its lowest bit says that the count of frames follows.
    const std::size_t flags = first.side + 4;
    return size >= flags + 4 && (bytes[flags + 3] & xing_frames_flag) != 0;
}

std::size_t read_first_bytes(input_stream& in, unsigned char* window)
{
    std::size_t size = in.read(window, id3_header);
    uint64_t tag = id3_tag_bytes(window, size);
    if (tag != 0) {
        if (!in.skip(tag - id3_header))
            return 0;
        return in.read(window, signature_window);
    }
    if (size == id3_header)
        size += in.read(window + id3_header, signature_window - id3_header);
    return size;
}

int read_signature(const char* path, const sound_signature*& found)
{
    found = nullptr;
    input_stream in;
    if (!in.open(path, signature_window))
        return 0;
    unsigned char window[signature_window];
    std::size_t size = read_first_bytes(in, window);
    if (in.error() != 0) {
        errno = in.error();
        return 0;
    }
    found = match_signature(window, size);
    return 1;
}

const char* name_extension_format(const char* path)
{
    std::size_t length = std::strlen(path);
    for (const extension& e : extensions) {
        std::size_t suffix = std::strlen(e.suffix);
        if (length > suffix && platform::_stricmp(path + length - suffix, e.suffix) == 0)
            return e.format;
    }
    return nullptr;
}
