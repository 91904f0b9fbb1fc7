// What game scripts may not do with files, under each game's set of libraries: names outside their folders, links planted in the save folder, the standard streams, temporary names and the chunk loaders.
#include "lua_host.h"

#include "brinevm/state.h"
#include "brinevm/stdlib/stdlib.h"

#include "quelvara_testing.h"

#include <gtest/gtest.h>

namespace sandbox_test {

namespace {

namespace fs = std::filesystem;
using namespace brinevm;
using namespace quelvara_testing;

using brinevm_test::eval;

// A game's folders: its scripts, its save folder with links planted in it
// that lead out, and a folder outside both holding a file to protect.
struct GameFolders {
    TempDir tmp;
    fs::path scripts = tmp / "scripts";
    fs::path save = tmp / "save";
    fs::path outside = tmp / "outside";
    GameFolders()
    {
        write_file(scripts / "mod.lua", "return 'from scripts'");
        write_file(scripts / "sub/deep.lua", "return 'deep'");
        write_file(save / "slot.lua", "return 'from save'");
        write_file(outside / "victim.txt", "keep me");
        write_file(outside / "secret.lua", "return 'leaked'");
        fs::create_directory_symlink(outside, save / "out");
        fs::create_symlink(outside / "victim.txt", save / "victim.txt");
        fs::create_symlink(outside / "secret.lua", save / "secret.lua");
    }
};

struct Profile {
    char const* name;
    std::uint16_t mask;
};
// Game 5's libraries and game 4's 3D edition's.
constexpr Profile kProfiles[] = { { "game 5", 0x17B }, { "game 4 3D", 0x1FF } };

constexpr char const* kRelative = "names must be relative to the save folder and must not contain '..'";
constexpr char const* kScriptRelative = "names must be relative to the game's script folders or the save folder and must not contain '..'";
constexpr char const* kNoLinks = "symbolic links in the save folder are not followed";

std::string refusal(char const* name, char const* why) { return std::string("cannot use file '") + name + "': " + why; }

TEST(brinevm_sandbox, GameProfilesRefuseEveryWayOut)
{
    struct Case {
        char const* what;
        std::string source;
        std::string expected;
        bool needs_package = false;
    };
    std::string const err = "return select(2, pcall(";
    Case const cases[] = {
        { "absolute open", err + "io.open, '/etc/passwd'))", refusal("/etc/passwd", kRelative) },
        { "parent open", err + "io.open, '../outside/victim.txt', 'w'))", refusal("../outside/victim.txt", kRelative) },
        { "open through a folder link", err + "io.open, 'out/victim.txt'))", refusal("out/victim.txt", kNoLinks) },
        { "open a file link", err + "io.open, 'victim.txt'))", refusal("victim.txt", kNoLinks) },
        { "write a file link", err + "io.open, 'victim.txt', 'w'))", refusal("victim.txt", kNoLinks) },
        { "lines of a file link", err + "io.lines, 'victim.txt'))", refusal("victim.txt", kNoLinks) },
        { "input through a link", err + "io.input, 'out/victim.txt'))", refusal("out/victim.txt", kNoLinks) },
        { "output through a link", err + "io.output, 'out/new.txt'))", refusal("out/new.txt", kNoLinks) },
        { "remove through a link", err + "os.remove, 'out/victim.txt'))", refusal("out/victim.txt", kNoLinks) },
        { "rename from a link", err + "os.rename, 'out/victim.txt', 'mine.txt'))", refusal("out/victim.txt", kNoLinks) },
        { "rename into a link", err + "os.rename, 'slot.lua', 'out/slot.lua'))", refusal("out/slot.lua", kNoLinks) },
        { "close standard input", "return select(2, io.close(io.stdin))", "cannot close standard file" },
        { "close standard output", "return select(2, io.stdout:close())", "cannot close standard file" },
        { "close standard error", "return select(2, io.stderr:close())", "cannot close standard file" },
        { "close the default output", "return select(2, io.close())", "cannot close standard file" },
        { "tmpname", "local n = os.tmpname() local f = io.open(n) return tostring(n:match('^lua_%d+_%d+$') ~= nil and f ~= nil)", "true" },
        { "loadfile absolute", err + "loadfile, '/etc/passwd'))", refusal("/etc/passwd", kScriptRelative) },
        { "loadfile parent", err + "loadfile, '../outside/secret.lua'))", refusal("../outside/secret.lua", kScriptRelative) },
        { "loadfile through a link", err + "loadfile, 'out/secret.lua'))", refusal("out/secret.lua", kNoLinks) },
        { "loadfile a file link", err + "loadfile, 'secret.lua'))", refusal("secret.lua", kNoLinks) },
        { "loadfile standard input", err + "loadfile))", "loadfile from standard input is not available to game scripts" },
        { "dofile absolute", err + "dofile, '/etc/passwd'))", refusal("/etc/passwd", kScriptRelative) },
        { "dofile standard input", err + "dofile))", "dofile from standard input is not available to game scripts" },
        { "dofile missing", "return (select(2, pcall(dofile, 'none.lua')):match('^cannot open none.lua: '))", "cannot open none.lua: " },
        { "require absolute", err + "require, '/etc/passwd'))",
            "cannot load module '/etc/passwd': game scripts load modules only from their script folders and the save folder", true },
        { "require on an outside path", "package.path = '/etc/?' package.cpath = '' return (select(2, pcall(require, 'passwd')))",
            "module 'passwd' not found:\n\tno field package.preload['passwd']\n\tno file '/etc/passwd'", true },
        // What stays allowed: the game's scripts and the save folder.
        { "loadfile from the scripts", "return loadfile('mod.lua')()", "from scripts" },
        { "dofile below the scripts", "return dofile('sub/deep.lua')", "deep" },
        { "dofile from the save folder", "return dofile('./slot.lua')", "from save" },
        { "require from the scripts", "package.path = './?.lua' return require('mod')", "from scripts", true },
    };
    for (auto const& profile : kProfiles) {
        GameFolders g;
        stdlib::LibPolicy policy;
        policy.save_folder = g.save;
        policy.script_folders = { g.scripts };
        auto L = Lua::new_empty();
        ASSERT_TRUE(stdlib::open_libs_selective(*L, profile.mask, policy).has_value());
        for (auto const& c : cases) {
            if (c.needs_package && !(profile.mask & stdlib::kLibPackage))
                continue;
            EXPECT_EQ(eval(*L, c.source), c.expected) << profile.name << ": " << c.what;
        }
        EXPECT_EQ(read_text(g.outside / "victim.txt"), "keep me") << profile.name;
        EXPECT_FALSE(fs::exists(g.outside / "new.txt")) << profile.name;
        EXPECT_FALSE(fs::exists(g.outside / "slot.lua")) << profile.name;
        // The temporary name was made in the save folder, nowhere else.
        int made = 0;
        for (auto const& e : fs::directory_iterator(g.save))
            made += e.path().filename().string().starts_with("lua_");
        EXPECT_EQ(made, 1) << profile.name;
        // The engine's standard output is still open.
        EXPECT_EQ(eval(*L, "return io.type(io.stdout)"), "file") << profile.name;
    }
}

// The files this process holds open whose names lie in `folder` (an
// anonymous file shows as its folder and a made-up name).
int open_files_in(fs::path const& folder)
{
    fs::path const dir = fs::canonical(folder);
    int n = 0;
    std::error_code ec;
    for (auto const& e : fs::directory_iterator("/proc/self/fd", ec)) {
        fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target.parent_path() == dir)
            ++n;
    }
    return n;
}

// Standard input is closed to game scripts, whatever reads it; their
// temporary files are made in the save folder, and refused without one.
TEST(brinevm_sandbox, StandardInputAndTemporaryFiles)
{
    std::string const err = "return select(2, pcall(";
    std::string const closed = "standard input is not available to game scripts";
    struct Case {
        char const* what;
        std::string source;
        std::string expected;
    };
    Case const cases[] = {
        { "io.read", err + "io.read))", closed },
        { "io.read of a line", err + "io.read, '*l'))", closed },
        { "io.lines", err + "io.lines))", closed },
        { "io.stdin:read", err + "io.stdin.read, io.stdin))", closed },
        { "io.stdin:lines", err + "io.stdin.lines, io.stdin))", closed },
        { "io.stdin:seek", err + "io.stdin.seek, io.stdin))", closed },
        { "io.input():read", err + "function() return io.input():read('*a') end))", "test:1: " + closed },
        { "io.input(io.stdin)", err + "function() io.input(io.stdin) return io.read() end))", "test:1: " + closed },
        { "io.type", "return io.type(io.stdin)", "closed file" },
        { "close standard input", "return select(2, io.close(io.stdin))", "cannot close standard file" },
        // A named file as the default input still reads.
        { "a file as the input", "io.input('slot.lua') local l = io.read('*l') io.input():close() return l", "return 'from save'" },
        { "tmpfile", "tmp = io.tmpfile() tmp:write('temporary') tmp:seek('set') return tmp:read('*a')", "temporary" },
    };
    for (auto const& profile : kProfiles) {
        GameFolders g;
        stdlib::LibPolicy policy;
        policy.save_folder = g.save;
        auto L = Lua::new_empty();
        ASSERT_TRUE(stdlib::open_libs_selective(*L, profile.mask, policy).has_value());
        int const before = open_files_in(g.save);
        for (auto const& c : cases)
            EXPECT_EQ(eval(*L, c.source), c.expected) << profile.name << ": " << c.what;
        // The temporary file is open in the save folder and has no name
        // there that a listing of the saves would show.
        EXPECT_EQ(open_files_in(g.save), before + 1) << profile.name;
        for (auto const& e : fs::directory_iterator(g.save))
            EXPECT_TRUE(e.path().filename() == "slot.lua" || fs::is_symlink(e.path())) << e.path();
        EXPECT_EQ(eval(*L, "tmp:close() return 'closed'"), "closed");
        EXPECT_EQ(open_files_in(g.save), before) << profile.name;

        auto bare = Lua::new_empty();
        ASSERT_TRUE(stdlib::open_libs_selective(*bare, profile.mask, {}).has_value());
        EXPECT_EQ(eval(*bare, err + "io.tmpfile))"), "cannot make a temporary file: game scripts have no save folder") << profile.name;
        EXPECT_EQ(eval(*bare, err + "io.read))"), closed) << profile.name;
    }
}

// A file link that stays inside the save folder is still a link: refused.
// Removing a link removes the link, never its target.
TEST(brinevm_sandbox, RemovingALinkLeavesItsTarget)
{
    GameFolders g;
    stdlib::LibPolicy policy;
    policy.save_folder = g.save;
    auto L = Lua::new_empty();
    ASSERT_TRUE(stdlib::open_libs_selective(*L, 0x17B, policy).has_value());
    EXPECT_EQ(eval(*L, "return os.remove('victim.txt')"), "true");
    EXPECT_FALSE(fs::is_symlink(g.save / "victim.txt"));
    EXPECT_EQ(read_text(g.outside / "victim.txt"), "keep me");
}

// The brine driver keeps full access: absolute names and standard input.
TEST(brinevm_sandbox, DriverKeepsFullAccess)
{
    GameFolders g;
    fs::path brine = fs::path(QUELVARA_BINARY_DIR) / "tools/brine";
    write_file(g.tmp / "t.lua", "print(dofile(" + std::string("'") + (g.outside / "secret.lua").string() + "'), loadfile()())\n");
    auto r = run("echo \"return 'stdin'\" | " + shell_quote(brine.string()) + " " + shell_quote((g.tmp / "t.lua").string()) + " 2>&1");
    EXPECT_EQ(r.out, "leaked\tstdin\n");
}

} // namespace

} // namespace sandbox_test
