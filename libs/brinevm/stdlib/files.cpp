// Files by a script's name: the names game scripts may use and the opening of them below their folders without following links out.
#include "brinevm/stdlib/lib.h"

#include "brinevm/compiler/codegen.h"
#include "brinevm/load.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace brinevm::stdlib {

// A negative number marks an empty Fd. A descriptor has one owner, so it is closed once, here or
// when another is moved in.
Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Fd& Fd::operator=(Fd&& o) noexcept
{
    // Without this test a move onto itself would close the descriptor and then keep its number,
    // which the system may give to another file.
    if (this != &o) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(o.m_fd, -1);
    }
    return *this;
}

namespace {

// Refusals by the rules for script names travel as Lua errors, while failures the system reports
// travel as an errno in err. Callers must handle the two separately.
std::unexpected<LuaError> refuse(std::string_view name, std::string_view why)
{
    return std::unexpected(LuaError::rt("cannot use file '" + lossy(name) + "': " + std::string(why)));
}

constexpr std::string_view kRelativeOnly = "names must be relative to the save folder and must not contain '..'";
constexpr std::string_view kScriptRelativeOnly = "names must be relative to the game's script folders or the save folder and must not contain '..'";
constexpr std::string_view kNoLinks = "symbolic links in the save folder are not followed";

// The parts of a relative name, "" and "." left out; nothing when the name
// is not one a game script may use (absolute, with "..", a drive, a zero
// byte, or naming no file).
std::optional<std::vector<std::string>> relative_parts(std::string_view name)
{
    // A colon in second place counts as a drive, so "C:x" is refused, and so is "a:b" on every
    // platform.
    if (name.empty() || name.find('\0') != std::string_view::npos || name[0] == '/' || name[0] == '\\'
        || (name.size() >= 2 && name[1] == ':'))
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Both slashes split, so "a//./b\c.txt" gives a, b and c.txt. With start equal to the size the
    // last part is empty and dropped, so "a/" means the same as "a"; the next step passes the size
    // and ends the loop.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    return parts;
}

// Looks at the entry itself, not at what it points to. An entry that is missing or cannot be
// examined gives false, and the open that follows reports the error.
bool is_link_at(int dir, std::string const& part)
{
    struct stat st {};
    return ::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Opens the folder that holds the last part, one part at a time below
// `root`, never through a symbolic link.
struct Walked {
    Fd dir;
    int err = 0;
    bool link = false;
};
// When link is set or err is not 0, dir is not the folder asked for: it may be empty or an outer
// folder where the walk stopped. Callers must look at both before they use it.
Walked walk_below(std::filesystem::path const& root, std::vector<std::string> const& parts)
{
    Walked w;
    // The root is opened without O_NOFOLLOW, so the configured folder may itself be a link; the
    // rule against links starts with the parts below it.
    w.dir = Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!w.dir.valid()) {
        w.err = errno;
        return w;
    }
    // Stops before the last part: a, b, c.txt opens a, then b inside a, and leaves c.txt to the
    // caller.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // Asked first because O_DIRECTORY with O_NOFOLLOW can report a link as ENOTDIR, the same
        // as for a plain file. The flag on the open still stops a link that appears after this
        // check.
        if (is_link_at(w.dir.get(), parts[i])) {
            w.link = true;
            return w;
        }
        Fd next(::openat(w.dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            w.err = errno;
            w.link = w.err == ELOOP;
            return w;
        }
        // Moving the inner folder in closes the outer one, so the walk does not pile up
        // descriptors.
        w.dir = std::move(next);
    }
    return w;
}

} // namespace

LuaResult<PlacedName> place_for_script(LuaState& L, std::string_view name)
{
    LibPolicy const& policy = lib_data(L).policy;
    PlacedName out;
    if (policy.unrestricted) {
        // With dir left empty, open_leaf takes the whole name relative to the working directory
        // and follows links as usual.
        out.leaf = std::string(name);
        return out;
    }
    if (!policy.save_folder)
        return refuse(name, "game scripts have no save folder");
    auto parts = relative_parts(name);
    if (!parts)
        return refuse(name, kRelativeOnly);
    Walked w = walk_below(*policy.save_folder, *parts);
    if (w.link)
        return refuse(name, kNoLinks);
    // A failed walk is no Lua error: err goes along with the result and open_leaf returns it
    // without trying to open anything.
    out.err = w.err;
    out.dir = std::move(w.dir);
    out.leaf = parts->back();
    return out;
}

namespace {

// Opens the last part below an open folder, refusing a link there.
LuaResult<OpenedFile> open_leaf(std::string_view name, PlacedName const& placed, int flags)
{
    OpenedFile out;
    // Must come before the tests of dir, because a walk that could not open its root leaves dir
    // empty, which below means the working directory.
    if (placed.err != 0) {
        out.err = placed.err;
        return out;
    }
    if (placed.dir.valid() && is_link_at(placed.dir.get(), placed.leaf))
        return refuse(name, kNoLinks);
    int dir = placed.dir.valid() ? placed.dir.get() : AT_FDCWD;
    int extra = placed.dir.valid() ? O_NOFOLLOW : 0;
    // The permission bits matter only when flags hold O_CREAT, and the process umask narrows them.
    out.fd = Fd(::openat(dir, placed.leaf.c_str(), flags | extra | O_CLOEXEC, 0666));
    if (!out.fd.valid()) {
        out.err = errno;
        // O_NOFOLLOW fails with ELOOP when the last part is a link, so one that appeared after the
        // check above gets the same refusal.
        if (placed.dir.valid() && out.err == ELOOP)
            return refuse(name, kNoLinks);
    }
    return out;
}

} // namespace

LuaResult<OpenedFile> open_for_script(LuaState& L, std::string_view name, int flags)
{
    auto placed = place_for_script(L, name);
    if (!placed)
        return std::unexpected(placed.error());
    return open_leaf(name, *placed, flags);
}

// Searches the script folders in their order and the save folder last, and the first one that has
// the file wins. A link met in one folder ends the search with a refusal, even if a later folder
// has the file.
LuaResult<OpenedFile> open_script_for_loading(LuaState& L, std::string_view name)
{
    LibPolicy const& policy = lib_data(L).policy;
    if (policy.unrestricted) {
        PlacedName here;
        here.leaf = std::string(name);
        return open_leaf(name, here, O_RDONLY);
    }
    auto parts = relative_parts(name);
    if (!parts)
        return refuse(name, kScriptRelativeOnly);
    std::vector<std::filesystem::path> roots = policy.script_folders;
    if (policy.save_folder)
        roots.push_back(*policy.save_folder);
    if (roots.empty())
        return refuse(name, "game scripts have no script folder");
    OpenedFile missing;
    missing.err = ENOENT;
    for (auto const& root : roots) {
        Walked w = walk_below(root, *parts);
        if (w.link)
            return refuse(name, kNoLinks);
        // Only a missing file or folder moves the search on. Another error, such as EACCES, goes
        // through open_leaf and is returned, so an unreadable script is not silently replaced by
        // one from a later folder.
        if (w.err == ENOENT || w.err == ENOTDIR)
            continue;
        PlacedName placed;
        placed.dir = std::move(w.dir);
        placed.err = w.err;
        placed.leaf = parts->back();
        auto opened = open_leaf(name, placed, O_RDONLY);
        if (!opened || opened->fd.valid() || (opened->err != ENOENT && opened->err != ENOTDIR))
            return opened;
    }
    return missing;
}

LuaResult<StreamOpen> fopen_for_script(LuaState& L, std::string_view name, std::string_view mode)
{
    StreamOpen out;
    if (lib_data(L).policy.unrestricted) {
        std::string n(name), m(mode);
        out.stream = std::fopen(n.c_str(), m.c_str());
        if (!out.stream)
            out.err = errno;
        return out;
    }
    int flags = 0;
    bool plus = mode.find('+') != std::string_view::npos;
    // Mirrors the flags fopen uses for each mode: "w+b" gives O_RDWR with O_CREAT and O_TRUNC. An
    // empty mode takes the default branch and ends as EINVAL.
    switch (mode.empty() ? '\0' : mode[0]) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        // A mode the system refuses: the name's own refusal comes first.
        if (auto placed = place_for_script(L, name); !placed)
            return std::unexpected(placed.error());
        out.err = EINVAL;
        return out;
    }
    auto opened = open_for_script(L, name, flags);
    if (!opened)
        return std::unexpected(opened.error());
    if (!opened->fd.valid()) {
        out.err = opened->err;
        return out;
    }
    std::string m(mode);
    out.stream = ::fdopen(opened->fd.get(), m.c_str());
    if (!out.stream) {
        out.err = errno;
        return out;
    }
    // Only now does the stream own the descriptor. On the error returns above, opened still holds
    // it and closes it; without the release both would close it.
    opened->fd.release();
    return out;
}

LuaResult<StreamOpen> tmpfile_for_script(LuaState& L)
{
    StreamOpen out;
    LibPolicy const& policy = lib_data(L).policy;
    if (policy.unrestricted) {
        out.stream = std::tmpfile();
        if (!out.stream)
            out.err = errno;
        return out;
    }
    if (!policy.save_folder)
        return std::unexpected(LuaError::rt("cannot make a temporary file: game scripts have no save folder"));
    Fd dir(::open(policy.save_folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        out.err = errno;
        return out;
    }
    // A file with no name at all where the system can make one; else one
    // with a name of its own, removed at once, so that nothing is left
    // behind and no listing of the saves ever shows it.
    Fd fd;
#ifdef O_TMPFILE
    fd = Fd(::openat(dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
#endif
    // Reached with an empty fd when O_TMPFILE is not defined or the open failed for whatever
    // reason, such as a file system without support for it.
    if (!fd.valid()) {
        std::string name = (*policy.save_folder / ".lua_tmpfile_XXXXXX").string();
        // Replaces the six X in place, so name must be writable and afterwards holds the real path
        // for unlink. The file stays usable through fd after its name is gone.
        fd = Fd(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd.valid()) {
            out.err = errno;
            return out;
        }
        ::unlink(name.c_str());
    }
    out.stream = ::fdopen(fd.get(), "w+b");
    if (!out.stream) {
        out.err = errno;
        return out;
    }
    fd.release();
    return out;
}

LuaResult<ProtoRef> load_chunk_from_stream(LuaState& L, std::FILE* f, std::string const& chunk_name, std::string const& read_error)
{
    std::uint64_t total = 0;
    // One piece of the file: its bytes, nothing at the end, or the error.
    auto piece = [&]() -> LuaResult<std::optional<std::string>> {
        std::string s(65536, '\0');
        std::size_t n = std::fread(s.data(), 1, s.size(), f);
        // A short read is returned as it is; an error or the end shows up on the next call as zero
        // bytes. errno may be unset then, so EIO stands in.
        if (n == 0) {
            if (std::ferror(f))
                return std::unexpected(LuaError::rt(read_error + os_error_text(errno ? errno : EIO)));
            return std::optional<std::string>();
        }
        s.resize(n);
        total += n;
        // The limit is checked against all bytes read so far, not this piece, and holds for the
        // lexer's later reads too, since they use the same lambda.
        if (auto c = check_buffer(L, total); !c)
            return std::unexpected(c.error());
        return std::optional<std::string>(std::move(s));
    };
    // Appends pieces to `head` while `more` says so; false at the end.
    std::string head;
    auto gather = [&](auto more) -> LuaResult<> {
        while (more()) {
            auto p = piece();
            if (!p)
                return std::unexpected(p.error());
            if (!*p)
                return {};
            head += **p;
        }
        return {};
    };
    // Enough of the start to tell source from a precompiled chunk: the
    // first byte after a first line that starts with "#".
    std::size_t body = 0;
    bool started = false;
    if (auto r = gather([&] {
            // The first call always asks for a piece. An empty file ends gather before a second
            // call, so head[0] is read only when head has a byte.
            if (!started)
                return started = true;
            if (head[0] != '#')
                return false;
            std::size_t nl = head.find('\n');
            // The byte after the newline must be in head too: "#x\n" alone keeps reading, and with
            // one more byte body becomes 3. If the file ends first, body stays 0 and the text goes
            // to the lexer.
            if (nl != std::string::npos && nl + 1 < head.size()) {
                body = nl + 1;
                return false;
            }
            return true;
        });
        !r)
        return std::unexpected(r.error());
    if (body < head.size() && head[body] == '\x1B') {
        // Precompiled chunks load whole.
        if (auto r = gather([] { return true; }); !r)
            return std::unexpected(r.error());
        std::span<const std::uint8_t> b(reinterpret_cast<std::uint8_t const*>(head.data()), head.size());
        return compile_or_undump_in(b, chunk_name, L.gc.lua50_for);
    }
    // The lexer starts with what was already read and calls piece for the rest, so source need not
    // be gathered whole first. Both lambda and stream must outlive it, which holds as compiling
    // ends before the return.
    compiler::Lexer lexer(std::move(head), piece, chunk_name, true);
    return compiler::compile_with_lexer(lexer, L.gc.lua50_for);
}

} // namespace brinevm::stdlib
