// Writes blocks of bytes to a stream on a thread of its own, one block at a time, while the
// program fills the next.
#include "output/write_behind.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "platform/platform.h"

write_behind::~write_behind()
{
    if (!thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

int write_behind::start(std::FILE* given_file)
{
    file = given_file;
    // The library reports a failure by an exception: no thread to be had, or no memory for its
    // state. Either ends here.
    try {
        // The thread holds the interruptions back for its whole life: their handler runs on the
        // thread that makes and removes the temporary files.
        platform::interruptions_held held;
        thread = std::thread(&write_behind::run, this);
    } catch (const std::system_error&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

void write_behind::run()
{
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        changed.wait(held, [this] { return block != nullptr || stopping; });
        if (!block)
            return;
        const unsigned char* data = block;
        std::size_t count = block_size;
        bool write = error == 0;
        held.unlock();
        int failure = 0;
        if (write && !platform::write_fully(file, data, count))
            failure = errno != 0 ? errno : EIO;
        held.lock();
        if (failure != 0)
            error = failure;
        block = nullptr;
        changed.notify_all();
        // A block in flight is written out before the thread ends.
    }
}

int write_behind::wait()
{
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return block == nullptr; });
    if (error == 0)
        return 1;
    errno = error;
    return 0;
}

void write_behind::hand(const unsigned char* data, std::size_t count)
{
    {
        std::lock_guard<std::mutex> held(lock);
        block = data;
        block_size = count;
    }
    changed.notify_all();
}
