// The writer's thread holds back the signals that end the program with its temporary files
// removed: their handler must run on the thread that makes those files, or a file made while
// the handler runs elsewhere is left behind.
#include "output/write_behind.h"

#include <gtest/gtest.h>

#include <cstdio>
#if !defined(_WIN32)
#include <csignal>
#include <cstring>
#include <pthread.h>
#endif

namespace {

#if defined(__GLIBC__)

// What the stream's writes, on the writer's thread, found.
struct seen_by_writes {
    int writes = 0;
    bool held[4] = {};
    bool same_thread_as_test = true;
    pthread_t test_thread{};
};

constexpr int interruptions[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A write of the stream, which write_fully makes through the C library on the writer's thread:
// it looks at that thread's mask.
ssize_t look_at_mask(void* cookie, const char*, std::size_t size)
{
    auto& seen = *static_cast<seen_by_writes*>(cookie);
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int i = 0; i < 4; ++i)
        seen.held[i] = sigismember(&mask, interruptions[i]) == 1;
    seen.same_thread_as_test = pthread_equal(pthread_self(), seen.test_thread) != 0;
    ++seen.writes;
    return static_cast<ssize_t>(size);
}

TEST(write_behind, its_thread_holds_the_interruptions_back_and_the_starting_thread_does_not)
{
    seen_by_writes seen;
    seen.test_thread = pthread_self();
    cookie_io_functions_t functions{};
    functions.write = look_at_mask;
    std::FILE* stream = fopencookie(&seen, "w", functions);
    ASSERT_NE(stream, nullptr);
    setvbuf(stream, nullptr, _IONBF, 0);
    {
        write_behind behind;
        ASSERT_EQ(behind.start(stream), 1);
        static const unsigned char block[] = {1, 2, 3};
        behind.hand(block, sizeof block);
        EXPECT_EQ(behind.wait(), 1);
    }
    std::fclose(stream);
    ASSERT_GE(seen.writes, 1);
    EXPECT_FALSE(seen.same_thread_as_test);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(seen.held[i]) << strsignal(interruptions[i]);
    // The mask of the thread that started it is as it was.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int s : interruptions)
        EXPECT_EQ(sigismember(&mask, s), 0) << strsignal(s);
}

#endif

} // namespace
