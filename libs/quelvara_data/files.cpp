// The file-source interface's provided operations, the path key, and the
// folder and memory sources.
#include "quelvara_data/files.h"

#include "quelvara_data/layered.h"

#include "quelvara_base/folder.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvara_data {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Interface defaults

void FileSource::read_ahead(std::string_view, std::uint64_t, std::uint64_t) const { }

// Goes through `read_at`, so the bytes pass through a temporary buffer. `out` is written after the
// length has been checked, and a failure here leaves it as it was.
bool FileSource::read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) const
{
    auto bytes = read_at(path, offset, out.size());
    if (!bytes || bytes->size() != out.size())
        return false;
    std::ranges::copy(*bytes, out.begin());
    return true;
}

// Asks for the size first and then reads that many bytes from 0; a path without a size gives none
// before any read is tried.
std::optional<ByteVec> FileSource::read(std::string_view path) const
{
    auto n = size(path);
    if (!n)
        return std::nullopt;
    return read_at(path, 0, *n);
}

std::optional<ByteVec> FileSource::read_beside(std::string_view path) const { return read(path); }

// Slashes are turned before the trim, so leading backslashes go too. Inner pieces are kept as they
// are: `\Data\\A.TXT/` becomes `data//a.txt`, with the doubled slash still in it.
std::string path_key(std::string_view path)
{
    std::string key(path);
    for (auto& c : key) {
        if (c == '\\')
            c = '/';
        else
            c = quelvara_base::ascii_lower(c);
    }
    // An empty path, or one of slashes alone, has the empty key, which stands for the root.
    auto first = key.find_first_not_of('/');
    if (first == std::string::npos)
        return {};
    auto last = key.find_last_not_of('/');
    return key.substr(first, last - first + 1);
}

// Letter case and ".." pieces are kept; callers that need either changed or refused must do so
// themselves.
std::vector<std::string> path_pieces(std::string_view name)
{
    std::vector<std::string> pieces;
    std::string piece;
    auto flush = [&] {
        if (!piece.empty() && piece != ".")
            pieces.push_back(piece);
        piece.clear();
    };
    for (char c : name) {
        if (c == '\\' || c == '/')
            flush();
        else
            piece += c;
    }
    // The last piece has no slash after it, so the loop alone would lose it.
    flush();
    return pieces;
}

// Differs from `path_key` inside the path: `.\Data\\A.txt` gives `data/a.txt` here but
// `./data//a.txt` there, so keys of the two forms must not be mixed in one map.
std::string piece_key(std::string_view path)
{
    std::string out;
    for (auto const& piece : path_pieces(path)) {
        if (!out.empty())
            out += '/';
        out += quelvara_base::ascii_lowercase(piece);
    }
    return out;
}

// ---------------------------------------------------------------------------
// StdDir

namespace {

constexpr char kFilesLog[] = "quelvara_data::files";

// Regular file or folder, following symbolic links.
enum class Kind { Missing, File, Dir, Other };

// Any failure of `stat` counts as Missing, a dangling link or a denied folder included. `size` is
// written for a regular file and otherwise left alone.
Kind kind_of(fs::path const& p, std::uint64_t* size = nullptr)
{
    struct stat st;
    if (::stat(p.c_str(), &st) != 0)
        return Kind::Missing;
    if (S_ISREG(st.st_mode)) {
        if (size)
            *size = static_cast<std::uint64_t>(st.st_size);
        return Kind::File;
    }
    if (S_ISDIR(st.st_mode))
        return Kind::Dir;
    return Kind::Other;
}

} // namespace

// When a folder last changed, in nanoseconds; none when it is no folder.
std::optional<std::int64_t> StdDir::folder_stamp(fs::path const& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
#ifdef __APPLE__
    auto const& t = st.st_mtimespec;
#else
    auto const& t = st.st_mtim;
#endif
    // The seconds are widened before the multiplication so that it is done in 64 bits: 1 s and
    // 500'000'000 ns give 1'500'000'000.
    return std::int64_t(t.tv_sec) * 1'000'000'000 + std::int64_t(t.tv_nsec);
}

StdDir::StdDir(fs::path root)
    : m_root(std::move(root))
{
}

// `OpenFile` holds a bare descriptor that nothing else closes, so those still held are closed
// here.
StdDir::~StdDir()
{
    for (auto& f : m_files)
        ::close(f.fd);
}

// Gives the kept listing without checking its age; callers that care ask `stale` and erase it
// first. The pointer leads into `m_listings`: it outlives later insertions but not the erasure of
// that folder's entry, and so must not be used once the lock is gone.
StdDir::Listing const* StdDir::listing(fs::path const& folder) const
{
    // Called with m_cache_mutex held.
    if (auto it = m_listings.find(folder.native()); it != m_listings.end())
        return &it->second;
    Listing l;
    // The stamp is taken before the entries are read. A change made during the reading then leaves
    // the folder with a newer stamp than the kept one, and `stale` notices; taken afterwards, the
    // stamp would hide that change.
    auto stamp = folder_stamp(folder);
    if (!stamp)
        return nullptr;
    l.stamp = *stamp;
    // Starts at zero, so if the clock cannot be read the age comes out negative for a present-day
    // stamp and the listing counts as unsettled. With a stamp of 10 s, a reading at 11.5 s is
    // unsettled and one at 12.5 s is settled.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A change in the same clock tick as the reading would leave the stamp
    // as it was: a listing read within two seconds of a change is not
    // trusted to tell a missing name.
    l.settled = std::int64_t(now.tv_sec) * 1'000'000'000 + std::int64_t(now.tv_nsec) - *stamp > 2'000'000'000;
    // A failed reading is not kept, so the next call tries the folder again.
    auto entries = quelvara_base::read_folder(folder);
    if (!entries)
        return nullptr;
    l.entries = std::move(*entries);
    l.names.reserve(l.entries->size());
    for (auto const& entry : *l.entries) {
        // Lowered by the same ASCII rule as the path key, or lookups would miss. The real spelling
        // is kept beside it for building the path.
        auto name = quelvara_base::ascii_lowercase(quelvara_base::utf8_lossy(entry.path.filename().native()));
        // Of names that differ only in case, the first listed is taken.
        l.names.emplace(std::move(name), Named { entry.path.filename(), entry.type });
    }
    return &m_listings.emplace(folder.native(), std::move(l)).first->second;
}

// Walks the key from the root, one folder listing for each piece. For `Data\A.TXT`, "data" is
// looked up in the root's listing and "a.txt" in the listing of the folder found. Successes are
// cached; failures are not, so a file added later can still be found.
std::optional<StdDir::Found> StdDir::find(std::string_view path) const
{
    auto k = key(path);
    // Held for the whole walk, because the listings are used through pointers into `m_listings`.
    std::lock_guard lock(m_cache_mutex);
    if (auto it = m_cache.find(k); it != m_cache.end())
        return it->second;
    Found current { m_root, quelvara_base::EntryType::Missing };
    // No listing tells the type of the root itself, so it is taken from the file system.
    if (k.empty()) {
        auto const kind = kind_of(m_root);
        current.type = kind == Kind::Dir ? quelvara_base::EntryType::Folder
            : kind == Kind::File         ? quelvara_base::EntryType::File
            : kind == Kind::Other        ? quelvara_base::EntryType::Other
                                         : quelvara_base::EntryType::Missing;
    }
    std::string_view rest = k;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto piece = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view {} : rest.substr(slash + 1);
        // `path_key` leaves doubled slashes inside a path; they are passed over here.
        if (piece.empty())
            continue;
        if (piece == "." || piece == "..")
            return std::nullopt;
        // Also none when an earlier piece turned out to be a file, since a file has no folder
        // stamp.
        auto const* names = listing(current.path);
        if (!names)
            return std::nullopt;
        auto found = names->names.find(std::string(piece));
        // A name that is found is taken from the kept listing even if the folder has changed; a
        // missing one is believed only once the listing is settled and its stamp still matches.
        if (found == names->names.end() && stale(current.path, *names)) {
            // Without the erasure `listing` would hand back the same old entry. It leaves `names`
            // dangling, so the pointer is fetched again before use.
            m_listings.erase(current.path.native());
            names = listing(current.path);
            if (!names)
                return std::nullopt;
            found = names->names.find(std::string(piece));
        }
        if (found == names->names.end())
            return std::nullopt;
        // The folder's own spelling is appended, not the lowered piece, which a case-sensitive
        // file system would not find.
        current.path /= found->second.name;
        current.type = found->second.type;
    }
    if (!k.empty()) // the root is looked at each time
        m_cache[k] = current;
    return current;
}

std::optional<fs::path> StdDir::resolve(std::string_view path) const
{
    auto found = find(path);
    if (!found)
        return std::nullopt;
    return std::move(found->path);
}

// A folder that has vanished has no stamp, which never equals the kept one, so it counts as stale.
// Inequality also catches a stamp that moved backwards.
bool StdDir::stale(fs::path const& folder, Listing const& l) { return !l.settled || folder_stamp(folder) != l.stamp; }

std::optional<std::uint64_t> StdDir::size(std::string_view path) const
{
    auto found = find(path);
    // A folder or another entry the listing told of needs no look.
    if (!found || found->type == quelvara_base::EntryType::Folder || found->type == quelvara_base::EntryType::Other)
        return std::nullopt;
    // The path may come from the cache, so the file is looked at anew: the length is the current
    // one, and a file deleted since gives none.
    std::uint64_t n = 0;
    if (kind_of(found->path, &n) != Kind::File)
        return std::nullopt;
    return n;
}

bool StdDir::has_dir(std::string_view path) const
{
    auto found = find(path);
    return found && found->type == quelvara_base::EntryType::Folder;
}

std::optional<ByteVec> StdDir::read(std::string_view path) const
{
    auto real = resolve(path);
    if (!real)
        return std::nullopt;
    // Only regular files are opened, and without waiting: a FIFO with a
    // game file's name must not block the read for ever. A file longer than
    // any of its kind is refused before its length is allocated.
    auto file = quelvara_base::open_regular_file(*real);
    if (!file)
        return std::nullopt;
    // The bound follows from the name in the game path, and every failure to read is logged here,
    // unlike in `read_at`.
    auto bytes = quelvara_base::read_range(file->fd(), 0, file->size(), quelvara_base::max_bytes(quelvara_base::kind_of_name(path)));
    if (!bytes) {
        quelvara_base::log::warn(kFilesLog, "{}", quelvara_base::message(bytes.error(), *real));
        return std::nullopt;
    }
    return std::move(*bytes);
}

// `m_files` runs from least to most recently used. A held file is taken out and put back at the
// end, so the front is the one to close next.
int StdDir::held_file(fs::path const& real) const
{
    auto it = std::find_if(m_files.begin(), m_files.end(), [&](OpenFile const& f) { return f.path == real; });
    OpenFile file;
    if (it != m_files.end()) {
        file = *it;
        m_files.erase(it);
    } else {
        // Room is made before the new file is opened, so no more than `kMaxOpenFiles` descriptors
        // are held at any moment.
        if (m_files.size() >= kMaxOpenFiles) {
            ::close(m_files.front().fd);
            m_files.pop_front();
        }
        auto opened = quelvara_base::open_regular_file(real);
        if (!opened)
            return -1;
        // The descriptor now belongs to `m_files` and is closed on eviction or by the destructor.
        file = { real, opened->release() };
    }
    m_files.push_back(file);
    return file.fd;
}

std::optional<ByteVec> StdDir::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    auto real = resolve(path);
    if (!real)
        return std::nullopt;
    // Held until the read is done: otherwise another thread could evict this file and close the
    // descriptor in mid-read. `resolve` has already let go of the cache lock, so the two are never
    // held together.
    std::lock_guard lock(m_files_mutex);
    int const fd = held_file(*real);
    if (fd < 0)
        return std::nullopt;
    // Comes after the opening, so an empty range of a missing file is still none; the offset is
    // not checked.
    if (length == 0)
        return ByteVec {};
    // The range is checked against the file's size and the largest read of
    // its kind before anything is allocated, so a length taken from damaged
    // data, or a huge file, cannot exhaust memory.
    auto bytes = quelvara_base::read_range(fd, offset, length, quelvara_base::max_bytes(quelvara_base::kind_of_name(path)));
    if (!bytes) {
        // Other failures, such as a range past the file's end, give none without a log line.
        if (bytes.error() == quelvara_base::OpenError::TooLarge)
            quelvara_base::log::warn(kFilesLog, "{}", quelvara_base::message(bytes.error(), *real));
        return std::nullopt;
    }
    return std::move(*bytes);
}

bool StdDir::read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // The caller's memory bounds the read, so no cap of the file's kind
    // applies; a range past the file's end reads short and fails.
    auto real = resolve(path);
    if (!real)
        return false;
    std::lock_guard lock(m_files_mutex);
    int const fd = held_file(*real);
    return fd >= 0 && quelvara_base::read_range_into(fd, offset, out);
}

// Tells a real folder and stacked sources apart by their type; for the rest it works from `list`
// and `size` alone.
std::optional<quelvara_base::OpenError> unreadable_reason(FileSource const& source, std::string_view path)
{
    if (auto const* dir = dynamic_cast<StdDir const*>(&source)) {
        auto real = dir->resolve(path);
        if (!real)
            return std::nullopt;
        // Opens the file afresh, outside the held ones, so the error is the one `read` would meet.
        auto file = quelvara_base::open_regular_file(*real);
        if (!file)
            return file.error();
        if (file->size() > quelvara_base::max_bytes(quelvara_base::kind_of_name(path)))
            return quelvara_base::OpenError::TooLarge;
        return std::nullopt;
    }
    // Stacked sources: the reason of the first layer that lists the file,
    // so that a folder below an installer's files still tells its own.
    if (auto const* layered = dynamic_cast<installshield::Layered const*>(&source)) {
        for (auto const& layer : layered->layers()) {
            std::string const full = layer.prefix + std::string(path);
            // A layer that has a size for the file settles the answer, even when that answer is
            // none. A layer without one can still list the file as unreadable; failing that, the
            // next layer is asked.
            if (layer.source->size(full))
                return unreadable_reason(*layer.source, full);
            if (auto reason = unreadable_reason(*layer.source, full))
                return reason;
        }
        return std::nullopt;
    }
    // Split at the last slash: `Data\Sub\A.TXT` gives the folder `data/sub` and the name `a.txt`.
    // Without a slash the root is listed.
    auto const key = path_key(path);
    auto const slash = key.rfind('/');
    auto const folder = slash == std::string::npos ? std::string() : key.substr(0, slash);
    auto const name = slash == std::string::npos ? key : key.substr(slash + 1);
    for (auto const& listed : source.list(folder)) {
        if (path_key(listed) != name)
            continue;
        // Listed but without a size: a member the source cannot serve as a
        // file; with a size past any file of its kind: too large.
        auto const size = source.size(path);
        if (!size)
            return quelvara_base::OpenError::NotRegularFile;
        if (*size > quelvara_base::max_bytes(quelvara_base::kind_of_name(path)))
            return quelvara_base::OpenError::TooLarge;
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string> StdDir::list(std::string_view dir) const
{
    std::vector<std::string> names;
    fs::path folder = m_root;
    if (!key(dir).empty()) {
        auto real = resolve(dir);
        if (!real)
            return names;
        folder = *real;
    }
    // Shares ownership of the entries, so they stay alive after the lock is released even if
    // another thread erases the listing.
    std::shared_ptr<quelvara_base::FolderEntries const> entries;
    {
        // Listed as the folder is now: a listing kept since is read anew
        // when the folder has changed.
        std::lock_guard lock(m_cache_mutex);
        auto const* l = listing(folder);
        if (l && stale(folder, *l)) {
            m_listings.erase(folder.native());
            l = listing(folder);
        }
        if (l)
            entries = l->entries;
    }
    if (!entries)
        return names;
    names.reserve(entries->size());
    // Names keep the folder's spelling and order. Those that differ only in case all appear,
    // though `find` reaches just the first.
    for (auto const& entry : *entries)
        names.push_back(quelvara_base::utf8_lossy(entry.path.filename().native()));
    return names;
}

std::vector<fs::path> StdDir::open_files() const
{
    std::lock_guard lock(m_files_mutex);
    std::vector<fs::path> out;
    for (auto const& f : m_files)
        out.push_back(f.path);
    return out;
}

// ---------------------------------------------------------------------------
// MemFiles

void MemFiles::insert(std::string_view path, ByteVec bytes) { m_files[path_key(path)] = std::move(bytes); }

std::optional<std::uint64_t> MemFiles::size(std::string_view path) const
{
    auto it = m_files.find(path_key(path));
    if (it == m_files.end())
        return std::nullopt;
    return it->second.size();
}

std::optional<std::span<const std::uint8_t>> MemFiles::range(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    auto it = m_files.find(path_key(path));
    if (it == m_files.end())
        return std::nullopt;
    auto const& bytes = it->second;
    // Compared by subtraction, since `offset + length` could wrap. With 10 bytes, offset 8 and
    // length 3 fail because 3 > 2; offset 10 with length 0 passes and gives an empty span.
    if (offset > bytes.size() || length > bytes.size() - offset)
        return std::nullopt;
    // A view into the stored bytes, valid until that file is replaced. Both casts are lossless, as
    // neither value exceeds the vector's size.
    return std::span(bytes).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

std::optional<ByteVec> MemFiles::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    auto bytes = range(path, offset, length);
    if (!bytes)
        return std::nullopt;
    return ByteVec(bytes->begin(), bytes->end());
}

bool MemFiles::read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // The whole range is checked before copying, so a failure leaves `out` untouched.
    auto bytes = range(path, offset, out.size());
    if (!bytes)
        return false;
    std::ranges::copy(*bytes, out.begin());
    return true;
}

bool MemFiles::has_dir(std::string_view path) const
{
    // Folders exist only as prefixes of the stored keys. The slash keeps `data` from matching
    // `database.txt`, and in the sorted map the first key not below the prefix is enough to
    // decide.
    auto prefix = path_key(path) + '/';
    auto it = m_files.lower_bound(prefix);
    return it != m_files.end() && it->first.size() > prefix.size() && it->first.starts_with(prefix);
}

std::vector<std::string> MemFiles::list(std::string_view dir) const
{
    auto k = path_key(dir);
    // For the root the prefix is empty and every key matches.
    std::string prefix = k.empty() ? std::string {} : k + '/';
    std::vector<std::string> names;
    for (auto it = m_files.lower_bound(prefix); it != m_files.end() && it->first.starts_with(prefix); ++it) {
        auto rest = std::string_view(it->first).substr(prefix.size());
        // The rest up to its first slash is a file's name or a folder's: for `data`, the keys
        // `data/a.txt`, `data/sub/b.txt` and `data/sub/c.txt` give "a.txt" and "sub", the second
        // "sub" being dropped as a neighbour.
        auto name = std::string(rest.substr(0, rest.find('/')));
        if (names.empty() || names.back() != name)
            names.push_back(name);
    }
    // Key order is not name order: '.' sorts before '/', so `sub.txt` comes before `sub/x`. If a
    // file `sub` is stored as well, "sub" turns up twice with "sub.txt" between, which the
    // neighbour test misses.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace quelvara_data
