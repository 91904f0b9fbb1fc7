// Keeping a damaged file aside: the names it takes, also on a file system
// that cannot rename without replacing.
#include "quelvara_base/replace_file.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keep_aside_test {

namespace {

namespace fs = std::filesystem;
using quelvara_testing::read_text;
using quelvara_testing::TempDir;
using quelvara_testing::write_file;

// Two files kept aside one after the other: the first as "save.damaged",
// the second beside it as "save.damaged-2"; 0 when so, else which step
// went wrong.
int keep_two(fs::path const& dir)
{
    write_file(dir / "save", "first");
    auto first = quelvara_base::keep_aside(dir / "save");
    if (!first || *first != dir / "save.damaged")
        return 10;
    write_file(dir / "save", "second");
    auto second = quelvara_base::keep_aside(dir / "save");
    if (!second || *second != dir / "save.damaged-2")
        return 11;
    if (fs::exists(dir / "save") || read_text(dir / "save.damaged") != "first" || read_text(dir / "save.damaged-2") != "second")
        return 12;
    return 0;
}

TEST(KeepAside, NumbersANameTakenAndReplacesNothing)
{
    TempDir dir;
    EXPECT_EQ(keep_two(dir.path()), 0);
    EXPECT_FALSE(quelvara_base::keep_aside(dir / "missing"));
}

TEST(KeepAside, AFileSystemWithoutRenamingWithoutReplacing)
{
    // A child process whose renames without replacing fail as NFS makes
    // them fail (the flag is not supported).
    TempDir dir;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program { static_cast<unsigned short>(std::size(filter)), filter };
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(2);
        ::_exit(keep_two(dir.path()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no system call filter here";
    // 10, 11: a file not kept aside as it should be; 12: a file lost.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

} // namespace keep_aside_test
