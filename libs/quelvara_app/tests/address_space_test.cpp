// A run of small address space leaves the OpenGL driver aside.
#include "quelvara_app/address_space.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using quelvara_app::desktop::kOpenGlAddressSpace;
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

} // namespace
