// The os library: clock, dates and times, environment, files by name, commands, exit and locale.
#include "brinevm/stdlib/lib.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace brinevm::stdlib {

namespace {

// Implements the global os table over the C library and POSIX calls. Functions that touch files
// pass script names through place_for_script or open_for_script, which apply the state's policy,
// and then work on the folder descriptor and last name part they get back. Two kinds of failure
// are kept apart: bad arguments and refused names raise a Lua error, while a failed system call in
// remove or rename returns nil, a message and a number. open_os registers the same functions for
// every state, and the restricted ones test the policy when called. This counter is shared by all
// states of the process.
std::atomic<std::uint32_t> tmpname_counter { 0 };

// A negative result, which includes the -1 that time returns on failure, becomes 0.
std::int64_t now_seconds()
{
    std::time_t t = std::time(nullptr);
    return t < 0 ? 0 : static_cast<std::int64_t>(t);
}

Ret os_clock(LuaState& L)
{
    // clock measures processor time, not elapsed time, and POSIX fixes its unit at one millionth
    // of a second.
    push_num(L, static_cast<double>(std::clock()) / 1000000.0);
    return 1;
}

Ret os_date(LuaState& L)
{
    auto f = opt_str(L, 1, "%c");
    if (!f)
        return std::unexpected(f.error());
    std::int64_t t = now_seconds();
    if (!is_none_or_nil(L, 2)) {
        auto n = check_num(L, 2);
        if (!n)
            return std::unexpected(n.error());
        t = to_i64(*n);
    }
    std::string fmt = *f;
    // A leading "!" selects UTC and is removed before the format is looked at, so "!*t" gives the
    // table form in UTC.
    bool utc = !fmt.empty() && fmt[0] == '!';
    if (utc)
        fmt.erase(0, 1);
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm {};
    // The conversion fails when the year does not fit in an int, for example for a huge time
    // argument; the script then gets nil.
    if (!(utc ? gmtime_r(&tt, &tm) : localtime_r(&tt, &tm))) {
        push_nil(L);
        return 1;
    }
    if (fmt == "*t") {
        Val tab = L.new_table();
        // The C structure counts months, weekdays and days of the year from 0 and years from 1900,
        // while scripts see 1-based values and full years. For 1 January 1970, a Thursday, tm_wday
        // 4 becomes 5 and tm_year 70 becomes 1970.
        std::pair<char const*, int> fields[] = {
            { "sec", tm.tm_sec }, { "min", tm.tm_min }, { "hour", tm.tm_hour }, { "day", tm.tm_mday },
            { "month", tm.tm_mon + 1 }, { "year", tm.tm_year + 1900 }, { "wday", tm.tm_wday + 1 }, { "yday", tm.tm_yday + 1 },
        };
        L.push(tab);
        for (auto const& [k, v] : fields)
            if (auto r = raw_set_str(L, tab, k, Val::number(v)); !r)
                return std::unexpected(r.error());
        // A negative tm_isdst means unknown, and the field is then left out rather than set to
        // false.
        if (tm.tm_isdst >= 0)
            if (auto r = raw_set_str(L, tab, "isdst", Val::boolean(tm.tm_isdst != 0)); !r)
                return std::unexpected(r.error());
        return 1;
    }
    std::string cfmt(fmt.c_str());
    // strftime returns 0 for an empty format too, so that case is answered here and not reported
    // as too long below. The copy above ends at the first NUL byte of the format.
    if (cfmt.empty()) {
        push_str(L, "");
        return 1;
    }
    char buf[256];
    std::size_t n = std::strftime(buf, sizeof buf, cfmt.c_str(), &tm);
    if (n == 0)
        return rt("'date' format too long");
    push_str(L, std::string_view(buf, n));
    return 1;
}

Ret os_difftime(LuaState& L)
{
    auto t2 = check_num(L, 1);
    if (!t2)
        return std::unexpected(t2.error());
    auto t1 = opt_num(L, 2, 0);
    if (!t1)
        return std::unexpected(t1.error());
    push_num(L, *t2 - *t1);
    return 1;
}

Ret os_execute(LuaState& L)
{
    // Without a command the call only asks whether commands can be run, so a game state gets 0 and
    // no error.
    if (is_none_or_nil(L, 1)) {
        push_num(L, unrestricted(L) ? 1 : 0);
        return 1;
    }
    auto cmd = check_str(L, 1);
    if (!cmd)
        return std::unexpected(cmd.error());
    if (!unrestricted(L))
        return not_for_games("os.execute");
    // Writes out buffered output first, so that it appears before anything the command prints.
    std::fflush(nullptr);
    // The text is built before the fork, leaving the child nothing to do but exec.
    std::string text = lossy(*cmd);
    pid_t pid = fork();
    if (pid < 0) {
        push_num(L, -1);
        return 1;
    }
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", text.c_str(), static_cast<char*>(nullptr));
        // Reached only when the shell could not be started. _exit skips the exit handlers and
        // stream flushing that belong to the parent.
        _exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again; giving up there would leave the child
    // unreaped.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            push_num(L, -1);
            return 1;
        }
    // The low seven bits hold the signal that ended the child, and the next byte up holds its exit
    // code. Status 0x0300 gives 3, and a child killed by signal 9 gives -1.
    push_num(L, (status & 0x7F) != 0 ? -1 : (status >> 8) & 0xFF);
    return 1;
}

Ret os_exit(LuaState& L)
{
    int code = 0;
    if (!is_none_or_nil(L, 1)) {
        auto n = check_num(L, 1);
        if (!n)
            return std::unexpected(n.error());
        code = to_i32(*n);
    }
    // A game's script cannot end the program: the request is an error.
    if (!unrestricted(L))
        return not_for_games("os.exit");
    std::fflush(nullptr);
    // exit does not return and does not unwind the stack, so destructors of local objects in the
    // callers do not run.
    std::exit(code);
}

Ret os_getenv(LuaState& L)
{
    auto name = check_str(L, 1);
    if (!name)
        return std::unexpected(name.error());
    char const* v = std::getenv(lossy(*name).c_str());
    // A value that is not valid UTF-8 differs from its lossy form and is reported as nil, like an
    // unset variable.
    if (!v || lossy(v) != v)
        push_nil(L);
    else
        push_str(L, v);
    return 1;
}

// Builds the three failure results of remove and rename and returns their count. An err of 0 is
// this code's own mark for a NUL byte in a name, since no system call was made.
std::uint32_t push_error(LuaState& L, std::string const& shown, int err)
{
    push_nil(L);
    if (err == 0) {
        push_str(L, shown + ": file name contained an unexpected NUL byte");
        push_num(L, 0);
        return 3;
    }
    push_str(L, shown + ": " + os_error_text(err));
    push_num(L, err);
    return 3;
}

Ret os_remove(LuaState& L)
{
    auto name = check_str(L, 1);
    if (!name)
        return std::unexpected(name.error());
    std::string shown = lossy(*name);
    // The system call takes a C string and would stop at the NUL, acting on a shorter name than
    // the script gave.
    if (name->find('\0') != std::string::npos)
        return push_error(L, shown, 0);
    auto placed = place_for_script(L, *name);
    if (!placed)
        return std::unexpected(placed.error());
    if (placed->err != 0)
        return push_error(L, shown, placed->err);
    // unlinkat removes a link itself, never what it points to.
    int dir = placed->dir.valid() ? placed->dir.get() : AT_FDCWD;
    // placed owns the folder descriptor and must outlive this call. With flags 0 a directory is
    // not removed.
    if (::unlinkat(dir, placed->leaf.c_str(), 0) != 0)
        return push_error(L, shown, errno);
    push_bool(L, true);
    return 1;
}

Ret os_rename(LuaState& L)
{
    auto from = check_str(L, 1);
    if (!from)
        return std::unexpected(from.error());
    auto to = check_str(L, 2);
    if (!to)
        return std::unexpected(to.error());
    std::string shown = lossy(*from);
    if (from->find('\0') != std::string::npos || to->find('\0') != std::string::npos)
        return push_error(L, shown, 0);
    auto a = place_for_script(L, *from);
    if (!a)
        return std::unexpected(a.error());
    auto b = place_for_script(L, *to);
    if (!b)
        return std::unexpected(b.error());
    // When both names fail, the error of the source is reported. The message shows the source name
    // in either case.
    if (a->err != 0 || b->err != 0)
        return push_error(L, shown, a->err != 0 ? a->err : b->err);
    // Both folders are held open as descriptors up to here. An existing destination file is
    // replaced.
    if (::renameat(a->dir.valid() ? a->dir.get() : AT_FDCWD, a->leaf.c_str(), b->dir.valid() ? b->dir.get() : AT_FDCWD, b->leaf.c_str()) != 0)
        return push_error(L, shown, errno);
    push_bool(L, true);
    return 1;
}

Ret os_setlocale(LuaState& L)
{
    std::optional<std::string> locale;
    if (!is_none_or_nil(L, 1)) {
        auto s = check_str(L, 1);
        if (!s)
            return std::unexpected(s.error());
        locale = *s;
    }
    auto cat = opt_str(L, 2, "all");
    if (!cat)
        return std::unexpected(cat.error());
    static constexpr std::pair<char const*, int> cats[] = {
        { "all", LC_ALL }, { "collate", LC_COLLATE }, { "ctype", LC_CTYPE },
        { "monetary", LC_MONETARY }, { "numeric", LC_NUMERIC }, { "time", LC_TIME },
    };
    int category = -1;
    for (auto const& [n, c] : cats)
        if (*cat == n)
            category = c;
    if (category < 0)
        return arg_err(L, 2, "invalid option");
    // A null locale only queries the current setting. Otherwise the change applies to the whole
    // process, not just to this state.
    char const* r = std::setlocale(category, locale ? locale->c_str() : nullptr);
    if (r)
        push_str(L, r);
    else
        push_nil(L);
    return 1;
}

// Only a value that is already a number counts. Anything else takes the default or, when there is
// none, raises the error. Fractions are cut, so 12.9 gives 12.
LuaResult<int> date_field(LuaState& L, Val t, char const* key, std::optional<int> def)
{
    Table* tab = L.gc.table(t);
    if (!tab)
        return std::unexpected(LuaError::rt("table not found"));
    Val v = tab->get(L.new_string(key));
    if (v.is_number())
        return to_i32(v.n);
    if (def)
        return *def;
    return std::unexpected(LuaError::rt(std::string("field '") + key + "' missing in date table"));
}

Ret os_time(LuaState& L)
{
    if (is_none_or_nil(L, 1)) {
        push_num(L, static_cast<double>(now_seconds()));
        return 1;
    }
    Val t = L.arg(1);
    if (!t.is_table())
        return type_err(L, 1, "table");
    std::tm tm {};
    struct Field {
        char const* key;
        std::optional<int> def;
        int* out;
    };
    // Each entry writes straight into tm. The hour defaults to noon, and day, month and year are
    // required; the order here decides which missing one is named first.
    Field fields[] = {
        { "sec", 0, &tm.tm_sec }, { "min", 0, &tm.tm_min }, { "hour", 12, &tm.tm_hour },
        { "day", std::nullopt, &tm.tm_mday }, { "month", std::nullopt, &tm.tm_mon }, { "year", std::nullopt, &tm.tm_year },
    };
    for (auto const& f : fields) {
        auto v = date_field(L, t, f.key, f.def);
        if (!v)
            return std::unexpected(v.error());
        *f.out = *v;
    }
    // Back to the C counting: March 2024 becomes tm_mon 2 and tm_year 124. mktime carries values
    // out of range, so month 14 of 2023 means February 2024.
    tm.tm_mon -= 1;
    tm.tm_year -= 1900;
    Val dst = raw_get_str(L, t, "isdst");
    // Without a boolean isdst, -1 leaves it to mktime to work out whether daylight saving time
    // applies.
    tm.tm_isdst = dst.tag == Tag::Boolean ? (dst.b ? 1 : 0) : -1;
    std::time_t r = std::mktime(&tm);
    if (r == static_cast<std::time_t>(-1))
        push_nil(L);
    else
        push_num(L, static_cast<double>(r));
    return 1;
}

Ret os_tmpname(LuaState& L)
{
    if (!unrestricted(L)) {
        // Game scripts get a fresh file of the save folder, named as they
        // name every other file there.
        std::string prefix = "lua_" + std::to_string(static_cast<long>(::getpid())) + "_";
        for (int attempt = 0; attempt < 16; ++attempt) {
            std::string name = prefix + std::to_string(tmpname_counter.fetch_add(1));
            // O_EXCL makes creation fail if the name exists, and the next counter value is then
            // tried. The descriptor closes with opened, but the file stays and holds the name.
            auto opened = open_for_script(L, name, O_RDWR | O_CREAT | O_EXCL);
            if (!opened)
                return std::unexpected(opened.error());
            if (opened->fd.valid()) {
                push_str(L, name);
                return 1;
            }
        }
        return rt("unable to generate a unique filename");
    }
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec)
        dir = "/tmp";
    long pid = static_cast<long>(::getpid());
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint32_t n = tmpname_counter.fetch_add(1);
        // The process id separates concurrent processes and the counter separates calls within
        // one.
        std::string path = (dir / ("lua_" + std::to_string(pid) + "_" + std::to_string(n))).string();
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0)
            continue;
        ::close(fd);
        if (lossy(path) != path)
            break;
        push_str(L, path);
        return 1;
    }
    return rt("unable to generate a unique filename");
}

} // namespace

LuaResult<> open_os(LuaState& L)
{
    static constexpr FnEntry fns[] = {
        { "clock", os_clock }, { "date", os_date }, { "difftime", os_difftime }, { "execute", os_execute },
        { "exit", os_exit }, { "getenv", os_getenv }, { "remove", os_remove }, { "rename", os_rename },
        { "setlocale", os_setlocale }, { "time", os_time }, { "tmpname", os_tmpname },
    };
    auto t = new_lib(L, fns);
    if (!t)
        return std::unexpected(t.error());
    return register_global_val(L, "os", *t);
}

} // namespace brinevm::stdlib
