// The runner of the end-to-end tests: what it captures, the statuses it reports, its time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;

struct run_case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string input;
    std::chrono::milliseconds timeout;
    std::string out;
    int status;
    bool timed_out;
};

TEST(run_program, captures_output_and_status_and_kills_at_the_time_out)
{
    const std::string long_input(1 << 20, 'x'); // far more than a pipe holds, both ways
#if defined(_WIN32)
    // The same through the system's shell (a loop that never ends stands for sleep); no signals.
    const std::string shell = "C:\\windows\\system32\\cmd.exe";
    const std::string line(40, 'x');
    std::string lines; // 3000 lines of 41 bytes and a CR
    for (int i = 0; i < 3000; ++i)
        lines += line + "\n";
    const run_case cases[] = {
        {"exit status", shell, {"/c", "echo done& exit 3"}, "", 30s, "done\n", 3, false},
        {"output through a full pipe", shell, {"/c", "for /l %i in (1,1,3000) do @echo " + line}, "", 30s, lines, 0, false},
        {"input that the program does not read", shell, {"/c", "exit 0"}, long_input, 30s, "", 0, false},
        {"program not found", "C:\\nonexistent\\program.exe", {}, "", 30s, "", 127, false},
        {"past its time-out", shell, {"/c", "for /l %i in (0,0,1) do rem"}, "", 1s, "", process_result::timed_out_status, true},
        {"output before the time-out is kept", shell, {"/c", "echo early& for /l %i in (0,0,1) do rem"}, "", 1s, "early\n",
         process_result::timed_out_status, true},
    };
#else
    const run_case cases[] = {
        {"exit status", "/bin/sh", {"-c", "echo done; exit 3"}, "", 30s, "done\n", 3, false},
        {"input echoed through full pipes", "/bin/cat", {}, long_input, 30s, long_input, 0, false},
        {"ended by a signal", "/bin/sh", {"-c", "kill -9 $$"}, "", 30s, "", 128 + 9, false},
        {"program not found", "/nonexistent/program", {}, "", 30s, "", 127, false},
        {"past its time-out", "/bin/sleep", {"60"}, "", 1s, "", process_result::timed_out_status, true},
        {"output before the time-out is kept", "/bin/sh", {"-c", "echo early; exec sleep 60"}, "", 1s, "early\n",
         process_result::timed_out_status, true},
    };
#endif
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_options options;
        options.input = c.input;
        options.timeout = c.timeout;
        process_result r = run_program(c.program, c.args, options);
        EXPECT_EQ(text_lines(r.out), c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.timed_out, c.timed_out);
        if (c.timed_out)
            EXPECT_NE(r.err.find("time-out of " + std::to_string(c.timeout.count()) + " ms"), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err, "");
    }
}

// The state letter of a process in /proc, or 0 when there is no such process.
char process_state(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos || line.rfind(')') + 2 >= line.size())
        return 0;
    return line[line.rfind(')') + 2];
}

TEST(run_program, the_time_out_kills_what_the_program_started)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the check reads /proc, which Windows lacks; the runner ends the program's whole job";
#endif
    run_options options;
    options.timeout = 1s;
    process_result r = run_program("/bin/sh", {"-c", "sleep 60 & echo $!; wait"}, options);
    ASSERT_TRUE(r.timed_out);
    ASSERT_FALSE(r.out.empty());
    std::string pid = r.out.substr(0, r.out.find('\n'));
    // The killed sleep is reaped by whoever inherited it; until then it is a zombie.
    char state = process_state(pid);
    for (int tries = 0; state != 0 && state != 'Z' && tries < 1000; ++tries) {
        std::this_thread::sleep_for(10ms);
        state = process_state(pid);
    }
    EXPECT_TRUE(state == 0 || state == 'Z') << "process " << pid << " is still in state " << state;
}

} // namespace
