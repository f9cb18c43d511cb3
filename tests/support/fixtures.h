// Builders of test inputs: byte strings for WAV and raw files, and a temporary folder for them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using bytes = std::vector<unsigned char>;

void put_le16(bytes& out, uint32_t value);
void put_le32(bytes& out, uint32_t value);
void put_le64(bytes& out, uint64_t value);
void put_id(bytes& out, const char* id);

// Little-endian 16-bit words of the given samples.
bytes pcm16(const std::vector<int16_t>& samples);

// The words of count samples that run through many values (i * 37, cut to 16 bits): an input
// long enough to fail part-way through.
bytes many_samples(std::size_t count);

// What a WAV header holds; the defaults give a 16-bit mono PCM file with the common 44-byte header.
struct wav_layout {
    uint32_t fmt_size = 16;           // N: the fmt chunk body's size as stored
    uint16_t format_tag = 1;
    uint16_t channels = 1;
    uint16_t bits_per_sample = 16;
    bool with_fact = false;           // a "fact" chunk of fact_size bytes after the fmt chunk
    uint32_t fact_size = 4;
    const char* extra_chunk = nullptr; // a further chunk of 4 bytes before the data chunk
    const char* data_id = "data";
    int64_t data_size = -1;           // D as stored; -1: the size of the data given
    uint32_t sample_rate = 8000;
};

// The header after layout of a WAV file whose data chunk holds data_bytes bytes.
bytes wav_header(const wav_layout& layout, std::size_t data_bytes);
// A whole WAV file: header after layout, then data.
bytes wav_bytes(const bytes& data, const wav_layout& layout = {});

// The ds64 chunk of an RF64 file: the RIFF, data and sample counts, and a table of (identifier,
// 64-bit size) entries.
bytes ds64_chunk(uint64_t riff_size, uint64_t data_size, uint64_t sample_count,
                 const std::vector<std::pair<const char*, uint64_t>>& table = {});
// The 80-byte RF64 header of a file whose data chunk holds data_bytes bytes, of layout's fmt
// fields (its fmt_size 16): the 32-bit sizes 0xffffffff, and in the ds64 chunk the RIFF size,
// data_bytes and the whole frames, with an empty table.
bytes rf64_header(const wav_layout& layout, uint64_t data_bytes);
// The RF64 form of a RIFF WAVE file, as RF64 writers write it: form ("RF64" or "BW64") and the
// 32-bit size 0xffffffff, "WAVE", a ds64 chunk of the file's RIFF size, the data chunk's size as
// wav stores it and the frames in it (by the fmt chunk's block align), then wav's chunks with the
// data chunk's 32-bit size 0xffffffff.
bytes rf64_of(const bytes& wav, const char* form = "RF64");

// A folder under the system's temporary folder, removed with everything in it on destruction.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    // Writes a file in the folder and returns its path.
    std::string write(const std::string& name, const bytes& content) const;
    std::string path(const std::string& name) const { return root + "/" + name; }
    const std::string& dir() const { return root; }

private:
    std::string root;
};

// Writes a file; throws on failure, which fails the test.
void write_file(const std::string& path, const bytes& content);
bytes read_file(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> listing(const std::string& dir);

// The device that reads as an empty file and swallows what is written to it.
#if defined(_WIN32)
inline const std::string null_device = "NUL";
#else
inline const std::string null_device = "/dev/null";
#endif

// A path given in UTF-8, as the tool takes its arguments, as the file system takes it on any
// system (on Windows a narrow path would be read in the ANSI code page), and back.
std::filesystem::path file_path(const std::string& utf8);
std::string utf8_path(const std::filesystem::path& path);

// A temporary file that holds the content, open for reading from its start and removed when it
// is closed; null when it cannot be made. Unlike tmpfile on Windows, safe in parallel runs.
std::FILE* temporary_file_of(const bytes& content);

// All that a stream holds, from its start; what was written to it is flushed first.
std::string text_of(std::FILE* f);

// A file of size bytes that holds head at its start and tail at its end (size >= both), with a
// hole between where the file system makes one.
void write_sparse_file(const std::string& path, const bytes& head, int64_t size, const bytes& tail);
