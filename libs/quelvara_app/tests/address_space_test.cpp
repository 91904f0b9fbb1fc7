// A run of small address space leaves the OpenGL driver aside.
#include "quelvara_app/address_space.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using quelvara_app::desktop::default_thread_stack;
using quelvara_app::desktop::keep_thread_reservations_small_when_tight;
using quelvara_app::desktop::kOpenGlAddressSpace;
using quelvara_app::desktop::kTightThreadStack;
using quelvara_app::desktop::tight_address_space;

// The answer in a child process whose limit is `bytes` (none: unlimited):
// the child's exit code is 0 when the answer is `expected`.
bool answers_in_child(rlim_t bytes, std::optional<std::uint64_t> expected)
{
    pid_t const child = fork();
    if (child == 0) {
        rlimit limit {};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = bytes;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        _exit(tight_address_space() == expected ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(AddressSpace, OnlyALimitBelowWhatOpenGlNeedsIsTight)
{
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kOpenGlAddressSpace)
        GTEST_SKIP() << "the hard limit is below the threshold already";
    std::uint64_t const small = std::uint64_t(400) << 20;
    EXPECT_TRUE(answers_in_child(small, small));
    EXPECT_TRUE(answers_in_child(kOpenGlAddressSpace - 4096, kOpenGlAddressSpace - 4096));
    EXPECT_TRUE(answers_in_child(kOpenGlAddressSpace, std::nullopt));
    if (limit.rlim_max == RLIM_INFINITY) {
        EXPECT_TRUE(answers_in_child(RLIM_INFINITY, std::nullopt));
    }
}

// In a child whose limit is `bytes` and whose threads' stacks are `stack`
// bytes by default: the default a new thread gets once the reservations
// were kept small (the child's exit code, in MiB; 255 when it failed).
int stack_mib_in_child(rlim_t bytes, std::size_t stack)
{
    pid_t const child = fork();
    if (child == 0) {
        pthread_attr_t attr;
        if (pthread_getattr_default_np(&attr) != 0 || pthread_attr_setstacksize(&attr, stack) != 0
            || pthread_setattr_default_np(&attr) != 0)
            _exit(255);
        rlimit limit {};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = bytes;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(255);
        keep_thread_reservations_small_when_tight();
        _exit(int(default_thread_stack() >> 20));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// With a tight address space new threads get small stacks (a smaller
// default stays); otherwise the default is left alone.
TEST(AddressSpace, ATightLimitKeepsThreadStacksSmall)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address limits do not apply under the sanitizer";
#endif
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY)
        GTEST_SKIP() << "the hard limit is set already";
    std::size_t const mib = std::size_t(1) << 20;
    int const tight = int(kTightThreadStack >> 20);
    EXPECT_EQ(stack_mib_in_child(std::uint64_t(400) << 20, 8 * mib), tight);
    EXPECT_EQ(stack_mib_in_child(std::uint64_t(400) << 20, 1 * mib), 1);
    EXPECT_EQ(stack_mib_in_child(kOpenGlAddressSpace, 8 * mib), 8);
    EXPECT_EQ(stack_mib_in_child(RLIM_INFINITY, 8 * mib), 8);
}

} // namespace
