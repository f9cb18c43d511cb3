// The input stream: kinds and sizes of files, reads through the read-ahead, the zeros behind the
// end, the end told apart from a read error, and a source opener in place of the file system.
#include "sound/input_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/memory_source.h"
#include "platform/platform.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"
#include "tests/support/random.h"

namespace {

bytes numbered_bytes(std::size_t count)
{
    bytes out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return out;
}

// Takes every byte through refill and the view, in steps of the given sizes (repeated).
bytes take_all(input_stream& in, const std::vector<std::size_t>& steps)
{
    bytes out;
    for (std::size_t k = 0;; ++k) {
        std::size_t step = steps[k % steps.size()];
        if (in.available() < step && in.available() <= input_stream::keep_room)
            in.refill();
        if (in.available() == 0)
            break;
        std::size_t take = in.available() < step ? in.available() : step;
        for (std::size_t z = 0; z < input_stream::zero_tail; ++z)
            EXPECT_EQ(in.data()[in.available() + z], 0) << "behind the end, byte " << z;
        out.insert(out.end(), in.data(), in.data() + take);
        in.advance(take);
        EXPECT_EQ(in.position(), static_cast<int64_t>(out.size()));
    }
    return out;
}

} // namespace

TEST(input_stream, kinds_and_sizes_of_real_files)
{
    temp_dir dir;
    std::string file = dir.write("seven", bytes(7, 1));
#if !defined(_WIN32) // no FIFO among the files of Windows
    std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif

    struct kind_case {
        std::string path;
        file_kind kind;
    };
    const kind_case cases[] = {
        {file, file_kind::regular},
        {null_device, file_kind::character_device},
#if !defined(_WIN32)
        {fifo, file_kind::fifo},
#endif
        {dir.dir(), file_kind::directory},
    };
    for (const kind_case& c : cases) {
        file_kind kind = file_kind::other;
        ASSERT_EQ(look_at_path(c.path.c_str(), kind), 1) << c.path;
        EXPECT_EQ(kind, c.kind) << c.path;
    }
    file_kind kind = file_kind::other;
    errno = 0;
    EXPECT_EQ(look_at_path(dir.path("missing").c_str(), kind), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(kind_has_size(file_kind::fifo));
    EXPECT_FALSE(kind_has_size(file_kind::socket));
    EXPECT_TRUE(kind_has_size(file_kind::character_device));

    input_stream regular;
    ASSERT_EQ(regular.open(file.c_str()), 1);
    EXPECT_EQ(regular.kind, file_kind::regular);
    EXPECT_EQ(regular.size, 7);
    input_stream null_input;
    ASSERT_EQ(null_input.open(null_device.c_str()), 1);
    EXPECT_EQ(null_input.size, 0);
    EXPECT_EQ(null_input.refill(), 0u);
    EXPECT_TRUE(null_input.ended());
    EXPECT_EQ(null_input.error(), 0);

    input_stream folder;
    errno = 0;
    EXPECT_EQ(folder.open(dir.dir().c_str()), 0);
    EXPECT_EQ(errno, EISDIR);
    input_stream missing;
    errno = 0;
    EXPECT_EQ(missing.open(dir.path("missing").c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
}

TEST(input_stream, delivers_every_byte_in_order_with_zeros_behind_the_end)
{
    temp_dir dir;
    const std::size_t size = 2 * input_stream::read_size + 4097;
    bytes content = numbered_bytes(size);
    std::string path = dir.write("big", content);
    // Steps that leave up to keep_room bytes over a refill, and read-ahead-sized ones.
    const std::vector<std::vector<std::size_t>> patterns = {{1}, {3, 5, 16}, {4096}, {input_stream::read_size}};
    for (const auto& steps : patterns) {
        input_stream from_file;
        ASSERT_EQ(from_file.open(path.c_str()), 1);
        EXPECT_EQ(take_all(from_file, steps), content) << "steps from " << steps[0];
        EXPECT_TRUE(from_file.ended());
        EXPECT_EQ(from_file.error(), 0);
        memory_stream from_memory(content);
        ASSERT_TRUE(from_memory.opened);
        EXPECT_EQ(take_all(from_memory.stream, steps), content) << "steps from " << steps[0];
        EXPECT_TRUE(from_memory.stream.ended());
    }
}

TEST(input_stream, a_refill_lands_at_the_file_offset_within_its_page)
{
    temp_dir dir;
    std::string path = dir.write("big", numbered_bytes(3 * input_stream::read_size));
    input_stream in;
    ASSERT_EQ(in.open(path.c_str()), 1);
    unsigned char header[45];
    ASSERT_EQ(in.read(header, sizeof header), sizeof header);
    for (int fill = 0; fill < 3; ++fill) {
        std::size_t got = in.refill();
        ASSERT_GT(got, 0u);
        auto address = reinterpret_cast<std::uintptr_t>(in.data() + in.available() - got);
        EXPECT_EQ(address % 4096, static_cast<std::uintptr_t>((in.position() + static_cast<int64_t>(in.available() - got)) % 4096))
            << "fill " << fill;
        in.advance(in.available() - 3); // three bytes kept over the next refill
    }
}

TEST(input_stream, reads_skips_and_limits)
{
    bytes content = numbered_bytes(100);
    memory_stream m(content);
    input_stream& in = m.stream;
    unsigned char head[10];
    ASSERT_EQ(in.read(head, sizeof head), sizeof head);
    EXPECT_EQ(0, std::memcmp(head, content.data(), sizeof head));
    // read asks for no more than it needs.
    EXPECT_EQ(in.available(), 0u);
    EXPECT_EQ(in.skip(20), 1);
    EXPECT_EQ(in.position(), 30);
    EXPECT_EQ(in.refill(5), 5u);
    EXPECT_FALSE(in.ended());
    EXPECT_EQ(in.data()[0], content[30]);
    EXPECT_EQ(in.skip(2), 1); // within the bytes read ahead
    EXPECT_EQ(in.data()[0], content[32]);
    EXPECT_EQ(in.skip(1000), 1); // past the end: no error, the end comes next
    EXPECT_EQ(in.read(head, 1), 0u);
    EXPECT_TRUE(in.ended());
    EXPECT_EQ(in.error(), 0);
    EXPECT_EQ(in.refill(), 0u);
}

TEST(input_stream, a_read_error_is_not_the_end)
{
    struct error_case {
        std::size_t size;
        int64_t error_at;
        std::size_t delivered;
    };
    const error_case cases[] = {
        {1000, 0, 0},
        {1000, 1, 1},
        {1000, 999, 999},
        {2 * input_stream::read_size, static_cast<int64_t>(input_stream::read_size) + 5, input_stream::read_size + 5},
        {1000, 1000, 1000}, // at the very end: the read behind the last byte fails
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", error at " << c.error_at);
        bytes content = numbered_bytes(c.size);
        memory_stream m(content, c.error_at, EIO);
        bytes got = take_all(m.stream, {4096});
        EXPECT_EQ(got, bytes(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(c.delivered)));
        EXPECT_EQ(m.stream.error(), EIO);
        EXPECT_FALSE(m.stream.ended());
        EXPECT_EQ(m.stream.refill(), 0u);
        unsigned char byte = 0;
        EXPECT_EQ(m.stream.read(&byte, 1), 0u);
        EXPECT_EQ(m.stream.skip(1u << 20), 0);
    }
}

TEST(input_stream, another_source_opener_stands_in_for_the_file_system)
{
    bytes content = {1, 2, 3};
    memory_file files[3] = {memory_file_of("in memory", content), memory_file_of("a fifo", content), {}};
    files[1].kind = file_kind::fifo;
    files[2].path = "a folder";
    files[2].kind = file_kind::directory;

    file_kind kind = file_kind::other;
    {
        memory_files_guard seam(files);
        EXPECT_EQ(look_at_path("a fifo", kind), 1);
        EXPECT_EQ(kind, file_kind::fifo);
        input_stream regular;
        ASSERT_EQ(regular.open("in memory"), 1);
        EXPECT_EQ(regular.size, 3);
        input_stream fifo;
        ASSERT_EQ(fifo.open("a fifo"), 1);
        EXPECT_EQ(fifo.size, -1);
        unsigned char got[4] = {};
        EXPECT_EQ(fifo.read(got, 4), 3u);
        EXPECT_EQ(got[2], 3);
        input_stream folder;
        errno = 0;
        EXPECT_EQ(folder.open("a folder"), 0);
        EXPECT_EQ(errno, EISDIR);
        // Other paths still name what the file system holds.
        input_stream real;
        EXPECT_EQ(real.open(null_device.c_str()), 1);
    }
    EXPECT_EQ(look_at_path("in memory", kind), 0);
}

// A caller that breaks a precondition gets a failed stream, as a read error with EINVAL that
// every reader reports, never bytes from outside the buffer: refill with more than keep_room bytes
// not taken, advance by more than are read ahead.
TEST(input_stream, a_broken_precondition_fails_the_stream_in_every_build)
{
    bytes content = numbered_bytes(1000);
    struct misuse_case {
        const char* name;
        void (*misuse)(input_stream&);
    };
    const misuse_case cases[] = {
        {"refill with keep_room + 1 bytes not taken",
         [](input_stream& in) {
             in.advance(in.available() - (input_stream::keep_room + 1));
             EXPECT_EQ(in.refill(), 0u);
         }},
        {"advance past the bytes read ahead", [](input_stream& in) { in.advance(in.available() + 1); }},
    };
    for (const misuse_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_stream m(content);
        input_stream& in = m.stream;
        ASSERT_EQ(in.refill(100), 100u);
        c.misuse(in);
        EXPECT_EQ(in.error(), EINVAL);
        EXPECT_FALSE(in.ended());
        EXPECT_EQ(in.available(), 0u);
        EXPECT_EQ(in.refill(), 0u);
        unsigned char byte = 0;
        EXPECT_EQ(in.read(&byte, 1), 0u);
        EXPECT_EQ(in.data()[0], 0) << "the zeros behind the end stay";
    }
    // At the limit the bytes are kept and the new ones come behind them.
    memory_stream m(content);
    ASSERT_EQ(m.stream.refill(100), 100u);
    m.stream.advance(100 - input_stream::keep_room);
    EXPECT_EQ(m.stream.refill(), 900u);
    EXPECT_EQ(m.stream.error(), 0);
    EXPECT_EQ(m.stream.data()[0], content[100 - input_stream::keep_room]);
}

#if !defined(_WIN32) // a descriptor that would block is POSIX's
// A read that would block is an error, not the end of the file: a non-blocking pipe with a writer
// and nothing in it.
TEST(input_stream, a_read_that_would_block_is_an_error)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
    std::FILE* file = fdopen(ends[0], "rb");
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IONBF, 0);
    unsigned char got[8] = {};
    ASSERT_EQ(write(ends[1], "ab", 2), 2);
    int error = -1;
    EXPECT_EQ(platform::read_bytes(file, got, sizeof got, error), 2u);
    EXPECT_EQ(error, EAGAIN);
    EXPECT_EQ(got[1], 'b');
    close(ends[1]);
    EXPECT_EQ(platform::read_bytes(file, got, sizeof got, error), 0u);
    EXPECT_EQ(error, 0) << "with the writer gone, the end";
    std::fclose(file);
}
#endif

// A read ahead fills the buffer, and yet the stream ends and fails where reads of exactly the
// bytes taken would: a short read is no end until a refill finds nothing more, and a read error
// shows at the first refill that needs the bytes behind those that came, not when a skip passes
// over them.
TEST(input_stream, a_read_ahead_ends_and_fails_where_reads_of_the_bytes_taken_would)
{
    const bytes content = numbered_bytes(1000);
    struct ahead_case {
        const char* name;
        int64_t error_at;
        std::size_t take; // bytes taken from the view after the read ahead
        uint64_t skip;    // then passed over
        std::size_t got;  // then the bytes a refill gives
        int error;        // and the stream's error after it
    };
    const ahead_case cases[] = {
        {"no error, to the end", -1, 10, 0, 0, 0},
        {"no error, a skip past the end", -1, 10, 5000, 0, 0},
        {"the error behind the bytes taken", 600, 100, 0, 0, EIO},
        {"the error behind the bytes skipped within the view", 600, 100, 400, 0, EIO},
        {"the error passed over by a skip, the bytes behind it read", 600, 100, 600, 0, EIO},
        {"an error at the start", 0, 0, 0, 0, EIO},
    };
    for (const ahead_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_stream m(content, c.error_at, EIO);
        input_stream& in = m.stream;
        std::size_t came = in.read_ahead();
        std::size_t expected_came = c.error_at >= 0 ? static_cast<std::size_t>(c.error_at) : content.size();
        ASSERT_EQ(came, expected_came);
        EXPECT_FALSE(in.ended());
        EXPECT_EQ(in.error(), 0) << "held back";
        EXPECT_EQ(0, std::memcmp(in.data(), content.data(), came));
        in.advance(c.take);
        EXPECT_EQ(in.skip(c.skip), 1);
        if (in.available() > 0)
            in.advance(in.available());
        EXPECT_EQ(in.refill(), c.got);
        EXPECT_EQ(in.error(), c.error);
        EXPECT_EQ(in.ended(), c.error == 0);
    }

    // The bytes that came go out before the error, as a read of each would deliver them.
    memory_stream m(content, 300, EIO);
    ASSERT_EQ(m.stream.read_ahead(), 300u);
    EXPECT_EQ(take_all(m.stream, {7}), bytes(content.begin(), content.begin() + 300));
    EXPECT_EQ(m.stream.error(), EIO);
}

// A seek from each origin lands where it aims, on a file of the system and on one in memory, with
// the read-ahead dropped (the bytes after a seek backwards are the file's, not the buffer's) or
// kept (a seek forward among the bytes read ahead); a file that had ended reads again; a place
// before the start fails and leaves the stream where it stood.
TEST(input_stream, seeks_from_the_start_the_place_and_the_end)
{
    const std::size_t size = 3 * 4096 + 100;
    bytes content = numbered_bytes(size);
    const auto end = static_cast<int64_t>(size);
    struct seek_case {
        seek_origin origin;
        int64_t offset;
        int64_t reached; // -1: the seek fails (EINVAL), the place stays
    };
    const seek_case cases[] = {
        {seek_origin::start, 5000, 5000},
        {seek_origin::current, -1000, 4008},  // behind the bytes read ahead: the file's bytes again
        {seek_origin::current, 3, 4019},      // forward among them
        {seek_origin::current, 5000, 9027},
        {seek_origin::end, -10, end - 10},
        {seek_origin::end, 0, end},           // the end: reads give nothing
        {seek_origin::start, 0, 0},           // and a file that had ended reads from the start
        {seek_origin::end, 5, end + 5},       // past the end is a place too
        {seek_origin::start, -1, -1},
        {seek_origin::current, -(end + 100), -1},
        {seek_origin::end, -(end + 1), -1},
        {seek_origin::start, 4095, 4095},
    };
    temp_dir dir;
    std::string file = dir.write("numbered", content);
    memory_stream in_memory(content);
    input_stream real;
    ASSERT_EQ(real.open(file.c_str(), 4096), 1);
    for (input_stream* in : {&in_memory.stream, &real}) {
        SCOPED_TRACE(in == &real ? "a file of the system" : "a file in memory");
        int64_t at = 0;
        for (const seek_case& c : cases) {
            SCOPED_TRACE(testing::Message() << "origin " << static_cast<int>(c.origin) << ", offset " << c.offset);
            errno = 0;
            int64_t reached = in->seek(c.offset, c.origin);
            EXPECT_EQ(reached, c.reached);
            if (c.reached < 0)
                EXPECT_EQ(errno, EINVAL);
            else
                at = c.reached;
            EXPECT_EQ(in->position(), at);
            unsigned char got[8] = {};
            std::size_t expected = at < end ? std::min<std::size_t>(8, static_cast<std::size_t>(end - at)) : 0;
            ASSERT_EQ(in->read(got, sizeof got), expected);
            for (std::size_t i = 0; i < expected; ++i)
                EXPECT_EQ(got[i], content[static_cast<std::size_t>(at) + i]) << "byte " << i;
            EXPECT_EQ(in->ended(), expected < 8);
            at += static_cast<int64_t>(expected);
            EXPECT_EQ(in->error(), 0);
        }
        // A seek forward among the bytes read ahead takes them from the buffer, which it keeps.
        ASSERT_EQ(in->seek(100, seek_origin::start), 100);
        std::size_t read_ahead = in->refill();
        ASSERT_GT(read_ahead, 10u);
        EXPECT_EQ(in->seek(10, seek_origin::current), 110);
        EXPECT_EQ(in->available(), read_ahead - 10);
        EXPECT_EQ(in->data()[0], content[110]);
    }
}

// A source that cannot seek says so (ESPIPE) and the stream reads on; a stream that has failed
// gives its error to a seek.
TEST(input_stream, a_seek_that_cannot_be_made_leaves_the_stream_as_it_was)
{
    bytes content = numbered_bytes(100);
    memory_file fifo = memory_file_of("a fifo", content);
    fifo.kind = file_kind::fifo;
    {
        memory_files_guard seam(fifo);
        input_stream in;
        ASSERT_EQ(in.open("a fifo"), 1);
        unsigned char got[4] = {};
        ASSERT_EQ(in.read(got, 4), 4u);
        errno = 0;
        EXPECT_EQ(in.seek(0, seek_origin::start), -1);
        EXPECT_EQ(errno, ESPIPE);
        EXPECT_EQ(in.seek(-1, seek_origin::end), -1);
        EXPECT_EQ(errno, ESPIPE);
        EXPECT_EQ(in.error(), 0);
        EXPECT_EQ(in.position(), 4);
        ASSERT_EQ(in.read(got, 4), 4u);
        EXPECT_EQ(got[0], content[4]);
    }
#if !defined(_WIN32) // no FIFO among the files of Windows
    temp_dir dir;
    std::string path = dir.path("fifo");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A writer held open here, so that the stream's opening does not wait for one.
    int writer = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "abcd", 4), 4);
    {
        input_stream in;
        ASSERT_EQ(in.open(path.c_str()), 1);
        unsigned char got[2] = {};
        ASSERT_EQ(in.read(got, 2), 2u);
        errno = 0;
        EXPECT_EQ(in.seek(0, seek_origin::start), -1);
        EXPECT_EQ(errno, ESPIPE);
        EXPECT_EQ(in.position(), 2);
        ASSERT_EQ(in.read(got, 2), 2u);
        EXPECT_EQ(got[1], 'd');
    }
    close(writer);
#endif
    memory_stream failed(content, 50, EIO);
    unsigned char all[100] = {};
    EXPECT_EQ(failed.stream.read(all, sizeof all), 50u);
    errno = 0;
    EXPECT_EQ(failed.stream.seek(0, seek_origin::start), -1);
    EXPECT_EQ(errno, EIO);
}
