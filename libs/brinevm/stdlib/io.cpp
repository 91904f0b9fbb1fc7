// The io library: file handles over C streams, their methods, the io table and the default input and output.
#include "brinevm/stdlib/lib.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>

namespace brinevm::stdlib {

namespace {

// The payload of a file handle. Closing is explicit (close, a lines
// iterator that owns the handle, or __gc): dropping a payload closes nothing.
struct IoFile {
    // Null means the handle is closed or was never opened, unless no_input is set. aux_close
    // resets it to null before closing, so no later call can reach the old stream.
    std::FILE* stream = nullptr;
    // Chooses pclose over fclose in aux_close; only io_popen sets it.
    bool is_pipe = false;
    // Set on the three handles createstdfile makes. aux_close then refuses to close them and io_gc
    // passes over them.
    bool is_std = false;
    // The standard input handle of a game state: it holds no stream, and
    // every read through it is refused (see refused_input).
    bool no_input = false;
};

// Serves both as the registry name of the shared metatable and as the expected type named in
// argument errors.
constexpr char const* kFileMeta = "FILE*";
// These two registry keys hold the current default handles. getiofile tells input from output by
// comparing the pointer, not the text, so callers must pass these constants themselves.
constexpr char const* kInputKey = "_IO_input";
constexpr char const* kOutputKey = "_IO_output";

// Gives null both for a value that is not a userdata and for a userdata holding some other type,
// since the pointer form of any_cast does not throw. The pointer leads into the userdata, which
// keeps ownership.
IoFile* payload(LuaState& L, Val v)
{
    Userdata* u = L.gc.udata(v);
    return u ? std::any_cast<IoFile>(&u->payload) : nullptr;
}

// Makes a handle with no stream, which counts as closed until the caller stores one. new_metatable
// returns the existing metatable after the first call, so all handles share one.
LuaResult<Val> newfile(LuaState& L)
{
    auto mt = new_metatable(L, kFileMeta);
    if (!mt)
        return std::unexpected(mt.error());
    Userdata u;
    u.payload = IoFile {};
    u.metatable = *mt;
    return Val::object(Tag::Userdata, L.gc.alloc_userdata(std::move(u)));
}

// A handle is recognised by its metatable being the one registered under kFileMeta, not by its
// payload. That is why callers still test payload for null afterwards.
bool is_file_handle(LuaState& L, Val v)
{
    Userdata* u = L.gc.udata(v);
    auto mt = get_registry_metatable(L, kFileMeta);
    return u && mt && u->metatable && *u->metatable == *mt;
}

// Absence is tested first, so a missing argument and a value of the wrong type end in the same
// type error.
LuaResult<Val> check_file(LuaState& L, int n)
{
    if (is_absent(L, n) || !is_file_handle(L, L.arg(n)))
        return std::unexpected(L.type_error(n, kFileMeta));
    return L.arg(n);
}

// Game scripts come from game data: they may not read what the process's
// standard input holds (loadfile and dofile refuse it as well).
std::unexpected<LuaError> refused_input() { return not_for_games("standard input"); }

// The open stream of argument 1.
LuaResult<std::FILE*> tofile(LuaState& L)
{
    auto h = check_file(L, 1);
    if (!h)
        return std::unexpected(h.error());
    IoFile* f = payload(L, *h);
    if (!f)
        return std::unexpected(LuaError::rt("invalid file handle"));
    // Must come before the stream test: such a handle has a null stream too and would otherwise be
    // reported as closed.
    if (f->no_input)
        return refused_input();
    if (!f->stream)
        return std::unexpected(LuaError::rt("attempt to use a closed file"));
    return f->stream;
}

// Gives true on success, or the three values of push_os_failure. On failure it reads errno, so
// callers must come here straight after the failing call or set errno themselves.
std::uint32_t pushresult(LuaState& L, bool ok, std::string const& name = {})
{
    if (ok) {
        push_bool(L, true);
        return 1;
    }
    // Copied first, because building the message and pushing values may change errno.
    int err = errno;
    return push_os_failure(L, err, name.empty() ? std::string() : lossy(name));
}

// Numbers are accepted and turned into text, so a file name given as 12 works like a string.
// Unlike check_str, the error carries the function name passed in by the caller.
LuaResult<std::string> io_check_string(LuaState& L, char const* name, int n)
{
    Val v = L.arg(n);
    if (!is_absent(L, n)) {
        if (v.is_string())
            return std::string(L.string_bytes(v));
        if (v.is_number())
            return format_number(v.n);
    }
    return std::unexpected(bad_arg(name, n, "string expected").error());
}

// Shared by close, the lines iterator and __gc. It pushes its results in every case that does not
// raise an error, so callers that ignore them must restore L.top.
Ret aux_close(LuaState& L, Val handle)
{
    IoFile* f = payload(L, handle);
    if (!f)
        return rt("invalid file handle");
    // The refused input handle is let through here despite its null stream, so that it gets the
    // standard file answer below and not the closed one.
    if (!f->stream && !f->no_input)
        return rt("attempt to use a closed file");
    if (f->is_std) {
        // The engine itself goes on writing to these.
        push_nil(L);
        push_str(L, "cannot close standard file");
        return 2;
    }
    std::FILE* s = f->stream;
    // Cleared before the close, so the handle counts as closed even if closing fails, and a later
    // __gc does not close the same stream twice.
    f->stream = nullptr;
    // A stream from popen has to go to pclose, which also waits for the child and returns its
    // status; fclose is only for the others.
    int r = f->is_pipe ? ::pclose(s) : std::fclose(s);
    return pushresult(L, r == 0);
}

// ---- Reading ----

// Reads up to n bytes and pushes them; whether anything (or nothing, when
// nothing was asked) was read. The buffer is charged to the memory limit as
// it grows.
LuaResult<bool> read_chars(LuaState& L, std::FILE* f, std::uint64_t n)
{
    std::string out;
    char buf[65536];
    std::uint64_t left = n;
    while (left > 0) {
        // Asks for at most one buffer at a time. For n = 100000 the first pass asks for 65536
        // bytes and the second for 34464.
        std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buf));
        std::size_t got = std::fread(buf, 1, ask, f);
        // Checked before the append, so the string never grows past what the memory limit allows.
        if (auto c = check_buffer(L, out.size() + got); !c)
            return std::unexpected(c.error());
        out.append(buf, got);
        left -= got;
        // fread comes back short only at the end of the stream or on an error, so there is nothing
        // more to ask for. g_read tells the two apart with ferror.
        if (got < ask)
            break;
    }
    // Pushed even when empty. A caller that treats false as failure must take this value off
    // again, as settle in g_read does.
    push_str(L, out);
    return left == 0 || !out.empty();
}

// One line without its newline, or nothing at the end of the stream; the
// buffer is charged to the memory limit as it grows. As in the reference,
// each piece ends at its first zero byte.
LuaResult<std::optional<std::string>> read_line(LuaState& L, std::FILE* f)
{
    std::string out;
    char buf[4096];
    // fgets stores at most 4095 bytes and a zero, so a longer line arrives in pieces. A line of
    // 5000 characters comes as 4095 and then 905 plus the newline, which ends the loop.
    while (std::fgets(buf, sizeof buf, f)) {
        std::size_t len = std::strlen(buf);
        if (auto c = check_buffer(L, out.size() + len); !c)
            return std::unexpected(c.error());
        // The length test guards the index: a piece that begins with a zero byte has length 0, and
        // len - 1 would wrap around.
        if (len > 0 && buf[len - 1] == '\n') {
            out.append(buf, len - 1);
            return std::optional<std::string>(std::move(out));
        }
        out.append(buf, len);
    }
    // Reached at the end of the stream or on a read error. Text gathered so far is a last line
    // without a newline and is still returned; an empty line in the file has already returned
    // above as an empty string.
    if (out.empty())
        return std::optional<std::string>();
    return std::optional<std::string>(std::move(out));
}

// Here first is the number of arguments before the formats: 1 when the handle is argument 1, 0 for
// io.read. The count returned tells the caller how many values on top of the stack are results.
Ret g_read(LuaState& L, std::FILE* f, int first)
{
    // The end and error marks stay on a stream until cleared. Without this an old error would fail
    // the ferror tests below, and a file that has grown since its end was reached might give
    // nothing more.
    std::clearerr(f);
    std::uint32_t nargs = L.nargs();
    // No formats means one line. For a method call without formats nargs is 1 and first is 1, so 1
    // < 2 holds.
    if (static_cast<int>(nargs) < first + 1) {
        auto read = read_line(L, f);
        if (!read)
            return std::unexpected(read.error());
        auto& line = *read;
        if (std::ferror(f))
            return pushresult(L, false);
        if (line)
            push_str(L, *line);
        else
            push_nil(L);
        return 1;
    }
    std::uint32_t count = 0;
    bool ok = true;
    // Stops after the first format that fails. With three formats and a failure at the second, the
    // results are the first value and nil, and count is 2.
    for (int n = first + 1; n <= static_cast<int>(nargs) && ok; ++n) {
        Val fmtv = L.arg(n);
        // The argument number for error messages, counted without the handle: with first = 1,
        // stack argument 2 is shown as 1.
        int shown = n - first;
        ++count;
        // The stack height before this format's result, to which settle returns.
        std::uint64_t before = L.top;
        auto settle = [&] {
            // A failed read gives nil in its place.
            if (!ok) {
                L.top = before;
                push_nil(L);
            }
        };
        if (fmtv.is_number()) {
            std::uint64_t k = to_u64(fmtv.n);
            // Reading zero bytes tests for the end of the stream: one character is taken and put
            // back, and the result is an empty string, or nil at the end. Putting back EOF does
            // nothing.
            if (k == 0) {
                int c = std::getc(f);
                std::ungetc(c, f);
                push_str(L, "");
                ok = c != EOF;
            } else {
                auto r = read_chars(L, f, k);
                if (!r)
                    return std::unexpected(r.error());
                ok = *r;
            }
            settle();
            continue;
        }
        std::string_view spec = fmtv.is_string() ? L.string_bytes(fmtv) : std::string_view();
        if (!fmtv.is_string() || spec.empty() || spec[0] != '*')
            return bad_arg("read", shown, "invalid option");
        char what = spec.size() > 1 ? spec[1] : '\0';
        if (what == 'a') {
            // The limit is never reached, so reading runs until a short read. The returned flag is
            // ignored on purpose: at the end of the stream this format gives an empty string, not
            // nil.
            if (auto r = read_chars(L, f, std::numeric_limits<std::uint64_t>::max()); !r)
                return std::unexpected(r.error());
        } else if (what == 'l') {
            auto read = read_line(L, f);
            if (!read)
                return std::unexpected(read.error());
            auto& line = *read;
            ok = line.has_value();
            if (ok)
                push_str(L, *line);
        } else if (what == 'n') {
            double d = 0;
            // Leading white space is skipped by fscanf. The result is 1 only when a number was
            // converted; 0 and EOF both become nil through settle.
            ok = std::fscanf(f, "%lf", &d) == 1;
            if (ok)
                push_num(L, d);
        } else {
            return bad_arg("read", shown, "invalid format");
        }
        settle();
    }
    // A stream error replaces all results gathered so far: the three failure values are pushed
    // above them, and only those three are counted.
    if (std::ferror(f))
        return pushresult(L, false);
    return count;
}

// Takes first as g_read does. An argument of a wrong type raises an error only when its turn
// comes, after the ones before it have been written.
Ret g_write(LuaState& L, std::FILE* f, int first)
{
    std::uint32_t nargs = L.nargs();
    bool ok = true;
    for (int n = first + 1; n <= static_cast<int>(nargs); ++n) {
        Val v = L.arg(n);
        if (v.is_number()) {
            ok = std::fprintf(f, "%.14g", v.n) > 0 && ok;
        } else if (v.is_string()) {
            std::string_view s = L.string_bytes(v);
            // The old ok stands last so that the write still runs after an earlier failure; with
            // ok in front, && would skip it. An empty string counts as written, since 0 equals 0.
            ok = std::fwrite(s.data(), 1, s.size(), f) == s.size() && ok;
        } else {
            return bad_arg("write", n - first, "string or number expected");
        }
    }
    return pushresult(L, ok);
}

// ---- File methods ----

Ret f_read(LuaState& L)
{
    auto f = tofile(L);
    if (!f)
        return std::unexpected(f.error());
    return g_read(L, *f, 1);
}

Ret f_write(LuaState& L)
{
    auto f = tofile(L);
    if (!f)
        return std::unexpected(f.error());
    return g_write(L, *f, 1);
}

Ret f_flush(LuaState& L)
{
    auto f = tofile(L);
    if (!f)
        return std::unexpected(f.error());
    return pushresult(L, std::fflush(*f) == 0);
}

// With no arguments this moves by 0 from the current position and so just reports it. A call with
// "set" and 10 moves to byte 10 and returns 10.
Ret f_seek(LuaState& L)
{
    auto f = tofile(L);
    if (!f)
        return std::unexpected(f.error());
    std::string whence = "cur";
    if (!is_none_or_nil(L, 2)) {
        auto w = io_check_string(L, "seek", 2);
        if (!w)
            return std::unexpected(w.error());
        whence = *w;
    }
    int mode;
    if (whence == "set")
        mode = SEEK_SET;
    else if (whence == "cur")
        mode = SEEK_CUR;
    else if (whence == "end")
        mode = SEEK_END;
    else
        return bad_arg("seek", 2, "invalid option");
    std::int64_t offset = 0;
    if (!is_none_or_nil(L, 3)) {
        if (!L.arg(3).is_number())
            return bad_arg("seek", 3, "number expected");
        offset = to_i64(L.arg(3).n);
    }
    if (::fseeko(*f, static_cast<off_t>(offset), mode) != 0)
        return pushresult(L, false);
    push_num(L, static_cast<double>(::ftello(*f)));
    return 1;
}

Ret f_setvbuf(LuaState& L)
{
    auto f = tofile(L);
    if (!f)
        return std::unexpected(f.error());
    auto m = io_check_string(L, "setvbuf", 2);
    if (!m)
        return std::unexpected(m.error());
    int mode;
    if (*m == "no")
        mode = _IONBF;
    else if (*m == "full")
        mode = _IOFBF;
    else if (*m == "line")
        mode = _IOLBF;
    else
        return bad_arg("setvbuf", 2, "invalid option");
    // The size defaults to 8192 when the third argument is missing or not a number. The null
    // buffer passed below leaves the allocation to the C library.
    std::size_t size = L.arg(3).is_number() && !is_absent(L, 3) ? static_cast<std::size_t>(to_u64(L.arg(3).n)) : 8192;
    return pushresult(L, std::setvbuf(*f, nullptr, mode, size) == 0);
}

// The host function behind each lines iterator. It finds its own closure through the current frame
// and takes two upvalues in the order aux_lines stores them: the handle, then whether to close it
// at the end.
Ret io_readline(LuaState& L)
{
    Closure* c = L.gc.closure(L.stack_get(L.frames[L.ci].func));
    if (!c || c->is_lua)
        return rt("io_readline: invalid closure");
    if (c->host->upvals.size() < 2)
        return 0;
    Val handle = c->host->upvals[0];
    bool owns = c->host->upvals[1].truthy();
    IoFile* f = payload(L, handle);
    if (f && f->no_input)
        return refused_input();
    // Reached when a script closes the file during the loop, or calls an owning iterator again
    // after it has closed the file at the end.
    if (!f || !f->stream)
        return rt("file is already closed");
    auto read = read_line(L, f->stream);
    if (!read)
        return std::unexpected(read.error());
    auto& line = *read;
    // Tested before the line is used, because read_line returns nothing for an error as well as
    // for the end, and an error must not pass for a normal end of the loop.
    if (std::ferror(f->stream))
        return rt(os_error_text(errno));
    if (line) {
        push_str(L, *line);
        return 1;
    }
    if (owns) {
        // aux_close pushes its results, and the iterator must return none so that the for loop
        // ends. Restoring the top drops them.
        std::uint64_t top = L.top;
        (void)aux_close(L, handle);
        L.top = top;
    }
    return 0;
}

void aux_lines(LuaState& L, Val handle, bool close)
{
    L.push(new_closure(L, io_readline, "(for generator)", { handle, Val::boolean(close) }));
}

// The iterator does not own the handle: the script opened it and closes it, so it stays open after
// the last line.
Ret f_lines(LuaState& L)
{
    auto f = tofile(L);
    if (!f)
        return std::unexpected(f.error());
    aux_lines(L, L.arg(1), false);
    return 1;
}

Ret io_gc(LuaState& L)
{
    auto h = check_file(L, 1);
    if (!h)
        return std::unexpected(h.error());
    IoFile* f = payload(L, *h);
    // A closed handle is passed over, as aux_close would raise an error for it; standard streams
    // are left open.
    if (f && f->stream && !f->is_std) {
        std::uint64_t top = L.top;
        (void)aux_close(L, *h);
        L.top = top;
    }
    return 0;
}

Ret io_tostring(LuaState& L)
{
    auto h = check_file(L, 1);
    if (!h)
        return std::unexpected(h.error());
    IoFile* f = payload(L, *h);
    if (!f)
        return rt("invalid file handle");
    if (!f->stream)
        push_str(L, "file (closed)");
    else
        push_str(L, fmt::format("file (0x{:x})", reinterpret_cast<std::uintptr_t>(f->stream)));
    return 1;
}

// ---- The io table ----

LuaResult<Val> getiofile(LuaState& L, char const* key)
{
    Val v = raw_get_str(L, Val::object(Tag::Table, L.registry), key);
    if (v.tag != Tag::Userdata)
        return std::unexpected(LuaError::rt(fmt::format("standard {} file is closed", key == kInputKey ? "input" : "output")));
    return v;
}

LuaResult<std::FILE*> getiofile_ptr(LuaState& L, char const* key)
{
    auto h = getiofile(L, key);
    if (!h)
        return std::unexpected(h.error());
    IoFile* f = payload(L, *h);
    if (!f)
        return std::unexpected(LuaError::rt("invalid file handle"));
    if (f->no_input)
        return refused_input();
    if (!f->stream)
        return std::unexpected(LuaError::rt(fmt::format("standard {} file is closed", key == kInputKey ? "input" : "output")));
    return f->stream;
}

// Serves both io.close and the close method, since a method call passes the handle as argument 1.
// Without an argument it closes the default output.
Ret io_close(LuaState& L)
{
    Val h;
    if (!is_none_or_nil(L, 1)) {
        auto c = check_file(L, 1);
        if (!c)
            return std::unexpected(c.error());
        h = *c;
    } else {
        auto d = getiofile(L, kOutputKey);
        if (!d)
            return std::unexpected(d.error());
        h = *d;
    }
    return aux_close(L, h);
}

Ret io_flush(LuaState& L)
{
    auto f = getiofile_ptr(L, kOutputKey);
    if (!f)
        return std::unexpected(f.error());
    return pushresult(L, std::fflush(*f) == 0);
}

// Opens a named file for a script, within the save folder for game states.
LuaResult<std::FILE*> open_named(LuaState& L, std::string const& name, char const* mode)
{
    // Going through c_str cuts the name at its first zero byte, so the name that is checked is the
    // name that gets opened.
    auto s = fopen_for_script(L, std::string_view(name.c_str()), mode);
    if (!s) {
        // A refusal, not a failure of the system.
        errno = 0;
        return std::unexpected(s.error());
    }
    if (!s->stream) {
        errno = s->err;
        return std::unexpected(LuaError::rt(lossy(name) + ": " + os_error_text(s->err)));
    }
    return s->stream;
}

// Sets the default stream when argument 1 is given, then returns the current one in every case. A
// string opens a file; a handle is used as it is, without a test that it is open.
Ret g_iofile(LuaState& L, char const* key, char const* name, char const* mode)
{
    if (!is_none_or_nil(L, 1)) {
        Val a = L.arg(1);
        if (a.is_string()) {
            auto fname = io_check_string(L, name, 1);
            if (!fname)
                return std::unexpected(fname.error());
            auto h = newfile(L);
            if (!h)
                return std::unexpected(h.error());
            // Pushed before the file is opened, so the new handle is on the stack while later
            // calls allocate.
            L.push(*h);
            errno = 0;
            auto s = open_named(L, *fname, mode);
            if (!s) {
                if (errno == 0)
                    return std::unexpected(s.error());
                // A failure of the system becomes an argument error holding the file name and the
                // system's text, so this function raises where io.open returns nil.
                return bad_arg(name, 1, s.error().fmt());
            }
            payload(L, *h)->stream = *s;
            if (auto r = raw_set_str(L, Val::object(Tag::Table, L.registry), key, *h); !r)
                return std::unexpected(r.error());
        } else {
            auto c = check_file(L, 1);
            if (!c)
                return std::unexpected(c.error());
            if (auto r = raw_set_str(L, Val::object(Tag::Table, L.registry), key, *c); !r)
                return std::unexpected(r.error());
        }
    }
    auto cur = getiofile(L, key);
    if (!cur)
        return std::unexpected(cur.error());
    L.push(*cur);
    return 1;
}

Ret io_input(LuaState& L) { return g_iofile(L, kInputKey, "input", "r"); }
Ret io_output(LuaState& L) { return g_iofile(L, kOutputKey, "output", "w"); }

Ret io_lines(LuaState& L)
{
    if (is_none_or_nil(L, 1)) {
        auto d = getiofile(L, kInputKey);
        if (!d)
            return std::unexpected(d.error());
        // Refused here already, so the script gets the error from the call to lines and not from
        // the first step of the loop.
        if (IoFile* f = payload(L, *d); f && f->no_input)
            return refused_input();
        aux_lines(L, *d, false);
        return 1;
    }
    auto fname = io_check_string(L, "lines", 1);
    if (!fname)
        return std::unexpected(fname.error());
    auto h = newfile(L);
    if (!h)
        return std::unexpected(h.error());
    L.push(*h);
    errno = 0;
    auto s = open_named(L, *fname, "r");
    if (!s) {
        if (errno == 0)
            return std::unexpected(s.error());
        return bad_arg("lines", 1, s.error().fmt());
    }
    payload(L, *h)->stream = *s;
    // Only the iterator holds this handle for the script, so it is told to close the file when the
    // lines run out. After an early break the closing falls to __gc.
    aux_lines(L, *h, true);
    return 1;
}

// A refusal is raised as an error, while a failure of the system returns nil, a message and the
// error number, so scripts can test for a missing file.
Ret io_open(LuaState& L)
{
    auto fname = io_check_string(L, "open", 1);
    if (!fname)
        return std::unexpected(fname.error());
    std::string mode = "r";
    if (!is_none_or_nil(L, 2)) {
        auto m = io_check_string(L, "open", 2);
        if (!m)
            return std::unexpected(m.error());
        mode = *m;
    }
    std::string name(fname->c_str());
    auto s = fopen_for_script(L, name, mode);
    if (!s)
        return std::unexpected(s.error());
    auto h = newfile(L);
    if (!h) {
        // The file was opened before the handle exists, so nothing else owns the stream yet and it
        // would leak here.
        if (s->stream)
            std::fclose(s->stream);
        return std::unexpected(h.error());
    }
    L.push(*h);
    if (!s->stream) {
        // pushresult reads errno, and making the handle may have changed it since the open, so the
        // saved value is put back.
        errno = s->err;
        return pushresult(L, false, name);
    }
    payload(L, *h)->stream = s->stream;
    L.push(*h);
    return 1;
}

Ret io_popen(LuaState& L)
{
    auto cmd = io_check_string(L, "popen", 1);
    if (!cmd)
        return std::unexpected(cmd.error());
    std::string mode = "r";
    if (!is_none_or_nil(L, 2)) {
        auto m = io_check_string(L, "popen", 2);
        if (!m)
            return std::unexpected(m.error());
        mode = *m;
    }
    // Asked after the arguments are checked but before anything is started, so a game script gets
    // argument errors first and never reaches popen.
    if (!unrestricted(L))
        return not_for_games("io.popen");
    auto h = newfile(L);
    if (!h)
        return std::unexpected(h.error());
    L.push(*h);
    // Writes out all buffered output first, so that text the process printed earlier appears
    // before the child's own output.
    std::fflush(nullptr);
    std::FILE* s = ::popen(cmd->c_str(), mode.c_str());
    if (!s)
        return pushresult(L, false, *cmd);
    IoFile* f = payload(L, *h);
    f->stream = s;
    f->is_pipe = true;
    L.push(*h);
    return 1;
}

Ret io_read(LuaState& L)
{
    auto f = getiofile_ptr(L, kInputKey);
    if (!f)
        return std::unexpected(f.error());
    return g_read(L, *f, 0);
}

Ret io_write(LuaState& L)
{
    auto f = getiofile_ptr(L, kOutputKey);
    if (!f)
        return std::unexpected(f.error());
    return g_write(L, *f, 0);
}

Ret io_tmpfile(LuaState& L)
{
    auto h = newfile(L);
    if (!h)
        return std::unexpected(h.error());
    L.push(*h);
    auto made = tmpfile_for_script(L);
    if (!made)
        return std::unexpected(made.error());
    std::FILE* s = made->stream;
    if (!s) {
        errno = made->err;
        return pushresult(L, false);
    }
    payload(L, *h)->stream = s;
    L.push(*h);
    return 1;
}

// A handle without a stream is reported as a closed file, which includes the refused input handle.
// Any value that is not a handle gives nil, not an error.
Ret io_type(LuaState& L)
{
    if (is_absent(L, 1))
        return bad_arg("type", 1, "value expected");
    Val v = L.arg(1);
    if (!is_file_handle(L, v)) {
        push_nil(L);
        return 1;
    }
    IoFile* f = payload(L, v);
    push_str(L, f && f->stream ? "file" : "closed file");
    return 1;
}

LuaResult<> createstdfile(LuaState& L, std::FILE* stream, Val io, char const* name, char const* key)
{
    auto h = newfile(L);
    if (!h)
        return std::unexpected(h.error());
    IoFile* f = payload(L, *h);
    f->is_std = true;
    if (stream == stdin && !unrestricted(L))
        f->no_input = true;
    else
        f->stream = stream;
    if (auto r = raw_set_str(L, io, name, *h); !r)
        return r;
    if (key)
        return raw_set_str(L, Val::object(Tag::Table, L.registry), key, *h);
    return {};
}

} // namespace

LuaResult<> open_io(LuaState& L)
{
    auto mt = new_metatable(L, kFileMeta);
    if (!mt)
        return std::unexpected(mt.error());
    Val meta = Val::object(Tag::Table, *mt);
    // The metatable is its own __index, so looking up a method on a handle finds the functions
    // registered in it below.
    if (auto r = raw_set_str(L, meta, "__index", meta); !r)
        return r;
    static constexpr FnEntry methods[] = {
        { "close", io_close }, { "flush", f_flush }, { "lines", f_lines }, { "read", f_read }, { "seek", f_seek },
        { "setvbuf", f_setvbuf }, { "write", f_write }, { "__gc", io_gc }, { "__tostring", io_tostring },
    };
    for (auto const& e : methods)
        if (auto r = register_table_fn(L, *mt, e.name, e.fn); !r)
            return r;
    static constexpr FnEntry fns[] = {
        { "close", io_close }, { "flush", io_flush }, { "input", io_input }, { "lines", io_lines },
        { "open", io_open }, { "output", io_output }, { "popen", io_popen }, { "read", io_read },
        { "tmpfile", io_tmpfile }, { "type", io_type }, { "write", io_write },
    };
    auto io = new_lib(L, fns);
    if (!io)
        return std::unexpected(io.error());
    if (auto r = createstdfile(L, stdin, *io, "stdin", kInputKey); !r)
        return r;
    if (auto r = createstdfile(L, stdout, *io, "stdout", kOutputKey); !r)
        return r;
    // No key: the error stream is reachable through the io table but is not a default for any
    // function.
    if (auto r = createstdfile(L, stderr, *io, "stderr", nullptr); !r)
        return r;
    return register_global_val(L, "io", *io);
}

} // namespace brinevm::stdlib
