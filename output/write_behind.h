// Writes blocks of bytes to a stream on a thread of its own, one block at a time, while the
// program fills the next: the system's cost of a large output then runs beside the work that
// makes it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <thread>

class write_behind {
public:
    write_behind() = default;
    // Waits for the block in flight and ends the thread.
    ~write_behind();
    write_behind(const write_behind&) = delete;
    write_behind& operator=(const write_behind&) = delete;

    // Starts the thread that writes to file (platform::write_fully), which nothing else may use
    // while a block is in flight, and which holds back the signals that end the program with its
    // temporary files removed (platform::interruptions_held). 1, or 0 when the system gives no
    // thread: nothing then runs.
    int start(std::FILE* file);
    // Waits until the block handed last has been written. 1, or 0 with errno set to the failed
    // write's; after a failure every later wait fails the same way.
    int wait();
    // Hands count bytes at data, which stay untouched until the next wait, to the thread; the
    // block before has been waited for.
    void hand(const unsigned char* data, std::size_t count);

private:
    void run();

    std::FILE* file = nullptr;
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    // Under lock:
    const unsigned char* block = nullptr; // the block in flight; null when there is none
    std::size_t block_size = 0;
    bool stopping = false;
    int error = 0;                        // the errno of the first failed write, else 0
};
