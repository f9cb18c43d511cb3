// Builders of test inputs: byte strings for WAV and raw files, and a temporary folder for them.
#include "tests/support/fixtures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#endif

// Builds sound file images as byte vectors and moves them to and from disk. The put functions
// append little-endian fields, and the header builders call them in file order, so an offset
// follows from what was appended before. wav_header collects the chunks first and then writes the
// size that precedes them, while rf64_of reworks a finished WAV image. The remaining functions
// take such bytes to temporary, sparse or ordinary files and read them back, with most paths
// passing through file_path as UTF-8.
void put_le16(bytes& out, uint32_t value)
{
    // Bits above the low 16 are dropped, so 0x12345 is stored as 45 23.
    out.push_back(static_cast<unsigned char>(value & 0xff));
    out.push_back(static_cast<unsigned char>(value >> 8 & 0xff));
}

void put_le32(bytes& out, uint32_t value)
{
    // The low half goes first: 0x12345678 becomes 78 56 34 12.
    put_le16(out, value & 0xffff);
    put_le16(out, value >> 16);
}

void put_le64(bytes& out, uint64_t value)
{
    put_le32(out, static_cast<uint32_t>(value & 0xffffffff));
    put_le32(out, static_cast<uint32_t>(value >> 32));
}

void put_id(bytes& out, const char* id)
{
    // Exactly four characters are copied without a terminator, so id needs at least four; "fmt "
    // carries its blank for that reason.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(id[i]));
}

bytes pcm16(const std::vector<int16_t>& samples)
{
    bytes out;
    // Going through uint16_t keeps the two's complement bits: -2 is stored as fe ff.
    for (int16_t s : samples)
        put_le16(out, static_cast<uint16_t>(s));
    return out;
}

bytes many_samples(std::size_t count)
{
    std::vector<int16_t> samples(count);
    // The cast wraps: sample 885 is 32745, while sample 886 would be 32782 and becomes -32754.
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(i * 37);
    return pcm16(samples);
}

bytes wav_header(const wav_layout& layout, std::size_t data_bytes)
{
    bytes body;
    put_id(body, "WAVE");
    put_id(body, "fmt ");
    put_le32(body, layout.fmt_size);
    bytes fmt;
    put_le16(fmt, layout.format_tag);
    put_le16(fmt, layout.channels);
    put_le32(fmt, layout.sample_rate);
    // Bits are rounded up to whole bytes per sample: 12 bits take (12 + 7) / 8 = 2 bytes, 24 bits
    // take 3.
    uint32_t block_align = layout.channels * ((layout.bits_per_sample + 7u) / 8u);
    put_le32(fmt, layout.sample_rate * block_align);
    put_le16(fmt, block_align);
    put_le16(fmt, layout.bits_per_sample);
    // The stored size decides how many body bytes follow; extra bytes are zeros, and a size
    // below 16 cuts the body short.
    fmt.resize(layout.fmt_size <= 64 ? layout.fmt_size : 16, 0);
    body.insert(body.end(), fmt.begin(), fmt.end());
    // A fact_size above 64 is stored as given but adds no body bytes, so a test can claim a huge
    // chunk without allocating it.
    if (layout.with_fact) {
        put_id(body, "fact");
        put_le32(body, layout.fact_size);
        body.resize(body.size() + (layout.fact_size <= 64 ? layout.fact_size : 0), 0);
    }
    if (layout.extra_chunk) {
        put_id(body, layout.extra_chunk);
        put_le32(body, 4);
        put_le32(body, 0);
    }
    put_id(body, layout.data_id);
    // A data_size of 0 or more is stored even when it disagrees with data_bytes, which lets a
    // header lie about its data.
    put_le32(body, layout.data_size < 0 ? static_cast<uint32_t>(data_bytes) : static_cast<uint32_t>(layout.data_size));

    bytes out;
    put_id(out, "RIFF");
    // The RIFF size counts everything behind its own field. With the default layout body has 4 +
    // 24 + 8 = 36 bytes, so 100 data bytes give 136. It follows the real data_bytes, not
    // layout.data_size.
    put_le32(out, static_cast<uint32_t>(body.size() + data_bytes));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bytes wav_bytes(const bytes& data, const wav_layout& layout)
{
    bytes out = wav_header(layout, data.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The fixed fields take 8 + 8 + 8 + 4 = 28 bytes and each table entry 4 + 8 = 12, so two entries
// give a stored size of 52. The 8 bytes of identifier and size are not counted in it.
bytes ds64_chunk(uint64_t riff_size, uint64_t data_size, uint64_t sample_count,
                 const std::vector<std::pair<const char*, uint64_t>>& table)
{
    bytes out;
    put_id(out, "ds64");
    put_le32(out, static_cast<uint32_t>(28 + 12 * table.size()));
    put_le64(out, riff_size);
    put_le64(out, data_size);
    put_le64(out, sample_count);
    put_le32(out, static_cast<uint32_t>(table.size()));
    for (const auto& [id, size] : table) {
        put_id(out, id);
        put_le64(out, size);
    }
    return out;
}

bytes rf64_header(const wav_layout& layout, uint64_t data_bytes)
{
    const uint32_t block_align = layout.channels * ((layout.bits_per_sample + 7u) / 8u);
    bytes out;
    put_id(out, "RF64");
    put_le32(out, 0xffffffff);
    put_id(out, "WAVE");
    // The header has 12 + 36 + 24 + 8 = 80 bytes, and the RIFF size leaves out the first 8, hence
    // data_bytes + 72. A block align of 0 would divide by zero, so the frame count is then 0.
    const bytes ds64 = ds64_chunk(data_bytes + 72, data_bytes, block_align != 0 ? data_bytes / block_align : 0);
    out.insert(out.end(), ds64.begin(), ds64.end());
    put_id(out, "fmt ");
    put_le32(out, 16);
    put_le16(out, layout.format_tag);
    put_le16(out, layout.channels);
    put_le32(out, layout.sample_rate);
    put_le32(out, layout.sample_rate * block_align);
    put_le16(out, block_align);
    put_le16(out, layout.bits_per_sample);
    put_id(out, "data");
    put_le32(out, 0xffffffff);
    return out;
}

namespace {

uint32_t le32_at(const bytes& b, std::size_t at)
{
    // Each byte is widened to uint32_t before its shift; as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit. The caller makes sure that at + 3 is within b.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

} // namespace

// Needs a wav of at least 12 bytes, whose RIFF identifier, size and "WAVE" are replaced. The block
// align is picked up only from a fmt chunk that comes before the data chunk; otherwise the frame
// count is 0.
bytes rf64_of(const bytes& wav, const char* form)
{
    // The chunks behind "WAVE", the data chunk's size and the block align on the way.
    bytes chunks(wav.begin() + 12, wav.end());
    uint32_t data_size = 0;
    uint32_t block_align = 0;
    for (std::size_t at = 0; at + 8 <= chunks.size();) {
        uint32_t size = le32_at(chunks, at + 4);
        // The block align lies 12 bytes into the fmt body, at + 20 with the chunk's 8-byte head,
        // so the body must hold at least 14 bytes.
        if (std::equal(chunks.begin() + static_cast<long>(at), chunks.begin() + static_cast<long>(at) + 4, "fmt ")
            && size >= 14 && at + 22 <= chunks.size())
            block_align = chunks[at + 20] | uint32_t(chunks[at + 21]) << 8;
        if (std::equal(chunks.begin() + static_cast<long>(at), chunks.begin() + static_cast<long>(at) + 4, "data")) {
            data_size = size;
            for (std::size_t i = 4; i < 8; ++i)
                chunks[at + i] = 0xff;
            break;
        }
        // Chunks start at even offsets: a body of 5 bytes is followed by a padding byte, and the
        // next chunk begins 8 + 5 + 1 = 14 bytes on.
        at += 8 + size + size % 2;
    }
    // The RIFF size is 0 for now, because the total length is known only once all parts are
    // joined.
    const bytes ds64 = ds64_chunk(0, data_size, block_align != 0 ? data_size / block_align : 0);
    bytes out;
    put_id(out, form);
    put_le32(out, 0xffffffff);
    put_id(out, "WAVE");
    out.insert(out.end(), ds64.begin(), ds64.end());
    out.insert(out.end(), chunks.begin(), chunks.end());
    // The RIFF size in the ds64 chunk: all behind its first 8 bytes.
    const uint64_t riff_size = out.size() - 8;
    // Offset 20 is the first ds64 field: 12 bytes of file head, then the chunk's 8-byte identifier
    // and size.
    for (int i = 0; i < 8; ++i)
        out[20 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(riff_size >> (8 * i));
    return out;
}

std::filesystem::path file_path(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_path(const std::filesystem::path& path)
{
    // u8string yields char8_t, a type of its own since C++20, so the bytes are copied one by one
    // into a plain string.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

// Seeks to an offset beyond 2 GiB too.
bool seek_to(std::FILE* file, int64_t offset)
{
#if defined(_WIN32)
    return _fseeki64(file, offset, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Writes all the bytes; fwrite is not given the null data pointer of an empty vector.
bool write_all(std::FILE* file, const bytes& content)
{
    return content.empty() || std::fwrite(content.data(), 1, content.size(), file) == content.size();
}

} // namespace

void write_sparse_file(const std::string& path, const bytes& head, int64_t size, const bytes& tail)
{
#if defined(_WIN32)
    std::FILE* file = _wfopen(file_path(path).c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (!file)
        throw std::runtime_error("cannot write " + path);
    // Writing past the end leaves the hole; a seek alone makes the file no longer, so at least
    // the last byte is written.
    const bytes end = tail.empty() ? bytes{0} : tail;
    // The steps stop at the first failure. With a size of 10 and no tail, the seek goes to 9 and
    // one zero byte is written there.
    bool written = write_all(file, head) && seek_to(file, size - static_cast<int64_t>(end.size()))
        && write_all(file, end);
    // fclose comes first in the condition so that the file is closed even after a failed write; it
    // also reports buffered bytes that could not be written.
    if (std::fclose(file) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
}

std::FILE* temporary_file_of(const bytes& content)
{
#if defined(_WIN32)
    // Made anew under a random name in the system's temporary folder, deleted on close.
    std::random_device random;
    std::FILE* file = nullptr;
    for (int tries = 0; !file && tries < 100; ++tries) {
        char name[32];
        std::snprintf(name, sizeof name, "audiff-stream-%08x", static_cast<unsigned>(random()));
        const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
        int fd = -1;
        // _O_EXCL refuses a name that exists, so parallel runs cannot share a file; only that
        // refusal leads to another name.
        if (_wsopen_s(&fd, path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY, _SH_DENYNO,
                      _S_IREAD | _S_IWRITE) != 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        file = _fdopen(fd, "w+b");
        if (!file) {
            // The descriptor passes to the stream only when _fdopen succeeds, so here it must be
            // closed by hand.
            _close(fd);
            return nullptr;
        }
    }
#else
    std::FILE* file = std::tmpfile();
#endif
    // Without the seek back, the first read would start behind the content; a stream open for
    // update also needs one between writing and reading.
    if (file && (!write_all(file, content) || std::fseek(file, 0, SEEK_SET) != 0)) {
        std::fclose(file);
        file = nullptr;
    }
    return file;
}

std::string text_of(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    // c is an int so that a byte of 0xff is not taken for EOF.
    for (int c; (c = std::fgetc(f)) != EOF;)
        text.push_back(static_cast<char>(c));
    return text;
}

temp_dir::temp_dir()
{
#if defined(_WIN32)
    // No mkdtemp: a random name under the system's temporary folder, made where none exists yet.
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int tries = 0; root.empty(); ++tries) {
        if (tries == 100)
            throw std::runtime_error("cannot make a temporary folder");
        char name[32];
        std::snprintf(name, sizeof name, "audiff-test-%08x", static_cast<unsigned>(random()));
        const std::filesystem::path candidate = base / name;
        // create_directory returns false for a folder that already exists, and the loop then draws
        // another name.
        if (std::filesystem::create_directory(candidate))
            root = utf8_path(candidate);
    }
#else
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/audiff-test-XXXXXX";
    // mkdtemp overwrites the six X in place, so it gets a writable copy ending in a null
    // character.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("mkdtemp failed");
    root = name.data();
#endif
}

temp_dir::~temp_dir()
{
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the program.
    std::filesystem::remove_all(file_path(root), ignored);
}

std::string temp_dir::write(const std::string& name, const bytes& content) const
{
    std::string p = path(name);
    write_file(p, content);
    return p;
}

void write_file(const std::string& path, const bytes& content)
{
    std::ofstream out(file_path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    // This one test also covers a failed open, which leaves the stream in a failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bytes read_file(const std::string& path)
{
    std::ifstream in(file_path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}
