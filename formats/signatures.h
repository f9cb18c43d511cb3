// The signatures of the sound formats that neither the WAV nor the ACM reader takes: the first
// bytes by which a file names its format, so that detection never measures such a file as raw
// samples.
#pragma once

#include <cstddef>
#include <cstdint>

class input_stream;

// A format that a file's first bytes name.
struct sound_signature {
    const char* name;   // the format's name in the reports and messages: "FLAC", "OGG", "MP3", ...
    bool library_reads; // the sound-file library reads it; the others are refused in every build
};

// Bytes that identification looks at, at most: enough for three MPEG audio frames or three ADTS
// frames of common sizes, at the start of the file or behind an ID3v2 tag.
inline constexpr std::size_t signature_window = 16 * 1024;

// The bytes that an ID3v2 tag at the start of bytes takes: its 10-byte header ("ID3", a version
// below 0xff, flags, a syncsafe size of four bytes below 0x80), the size it declares and its
// footer, if it has one; 0 where bytes begin with no such header.
uint64_t id3_tag_bytes(const unsigned char* bytes, std::size_t size);

// The format whose signature the first size bytes of a file (all of a shorter file) begin with,
// or null. An MPEG audio or ADTS stream counts only with three valid frame headers in a row,
// each where the frame before it ends (or, for MPEG audio, a first frame that holds a
// Xing/Info/LAME header), so that raw samples which happen to begin like a frame stay raw.
// An Ogg stream is OPUS when its first packet is "OpusHead", else OGG (Vorbis, and an Ogg stream
// of any other codec, FLAC among them: the library tells them apart when it reads them).
const sound_signature* match_signature(const unsigned char* bytes, std::size_t size);

// Whether the MPEG audio stream at the start of bytes (the first size bytes behind an ID3v2 tag)
// begins with a Layer III frame that holds a Xing or Info header with the count of the stream's
// frames: the library then knows its length, and without one only estimates it.
bool declares_mpeg_frames(const unsigned char* bytes, std::size_t size);

// Reads the first bytes of in, which stands at its start, into window (signature_window bytes),
// behind an ID3v2 tag if one stands there; the count read, short at the end of the file or on a
// read error, which in.error() then tells.
std::size_t read_first_bytes(input_stream& in, unsigned char* window);

// Reads the first bytes of path through the input stream, behind an ID3v2 tag if one stands at
// the start, and sets found to the format that they name, or null. 1, or 0 with errno set when
// the file cannot be opened or read.
int read_signature(const char* path, const sound_signature*& found);

// The format that the name's extension stands for (".flac", ".mp3", ... without regard to
// letter case), or null.
const char* name_extension_format(const char* path);
