// Timing for the benchmarks that set our code against another program or
// library on the same input: processor time of this process and of a child
// program, the median of per-round figures, and rounds that alternate which
// side runs first so that neither always meets a warm or a cold machine.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace peer_timing {

// Processor seconds of this process, every thread.
inline double process_cpu_seconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor seconds of every child waited for so far.
inline double children_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs a program found on PATH (no shell between) with its output and errors
// to /dev/null; the processor seconds of its whole process, start included,
// or -1 when it cannot start or fails.
inline double child_cpu_seconds(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    double const before = children_cpu_seconds();
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return children_cpu_seconds() - before;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// `rounds` rounds of one call of each side (given the round number), ours
// first in even rounds and theirs first in odd ones, then `both` (to compare
// the round's two figures).
template<class Ours, class Theirs, class Both>
void alternate(int rounds, Ours&& ours, Theirs&& theirs, Both&& both)
{
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            ours(round);
            theirs(round);
        } else {
            theirs(round);
            ours(round);
        }
        both(round);
    }
}

} // namespace peer_timing
