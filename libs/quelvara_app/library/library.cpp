// The game library file and the library's notion of one folder.
#include "quelvara_app/library/library.h"

#include "quelvara_app/desktop.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"
#include "quelvara_engine/services/persist.h"

#include <algorithm>
#include <fmt/format.h>
#include <string>

namespace quelvara_app::library {

namespace fs = std::filesystem;

namespace {

// Keeps the list of game folders in memory and in a text file, one folder a line, with the last
// played one in front. load reads the lines through read_line and adds each folder, and save
// writes them through write_line, so these two have to stay each other's inverse. Two folders
// count as one when their stripped texts or their resolved paths agree; that is what FolderKey
// holds. m_folders and m_keys run in parallel, and every change has to touch both at the same
// index. A second file names the played folder, which lets load tell whether the first entry was
// really played.
constexpr std::string_view kLibraryLog = "quelvara_app::library";

// The path's text with its trailing separators stripped; a text made only of
// separators keeps its first character.
std::string folder_text(fs::path const& p)
{
    std::string text = quelvara_base::utf8_lossy(p.native());
    // Both kinds of slash count as separators: "/games/q/" gives "/games/q", and "///" gives "/".
    auto end = text.find_last_not_of("/\\");
    if (end == std::string::npos)
        return text.substr(0, text.empty() ? 0 : 1);
    return text.substr(0, end + 1);
}

// utf8_lossy changes a text only where it is not valid UTF-8, so an unchanged text is valid.
bool is_utf8(std::string_view text) { return quelvara_base::utf8_lossy(text) == text; }

bool is_unicode_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028
        || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that starts at `pos` of valid UTF-8, and its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t pos)
{
    auto b = static_cast<unsigned char>(s[pos]);
    // The first byte alone tells the length, which holds only because the text was checked as
    // UTF-8 before. The bytes C2 A0 give length 2 and 0x02 << 6 | 0x20, which is 0xA0, the
    // no-break space.
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t i = 1; i < n; ++i)
        c = c << 6 | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    return { c, n };
}

// Unicode white space trimmed from both ends of valid UTF-8.
std::string_view trim_unicode(std::string_view s)
{
    while (!s.empty()) {
        auto [c, n] = decode_at(s, 0);
        if (!is_unicode_space(c))
            break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        // Bytes of the form 10xxxxxx continue a character, so stepping back over them finds where
        // the last one starts.
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        auto [c, n] = decode_at(s, start);
        if (!is_unicode_space(c))
            break;
        s.remove_suffix(n);
    }
    return s;
}

// The file's text when it reads whole and is UTF-8.
std::optional<std::string> read_text(fs::path const& path)
{
    // Past every line and entry the list keeps, a file is not a list.
    constexpr std::uint64_t kMaxBytes = std::uint64_t(kMaxLineBytes + 2) * kMaxEntries * 2;
    auto bytes = quelvara_base::read_regular_file(path, kMaxBytes);
    if (!bytes)
        return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    // Checking here is what allows trim_unicode and decode_at to read the lines without bounds
    // checks of their own.
    if (!is_utf8(text))
        return std::nullopt;
    return text;
}

} // namespace

// A folder that cannot be resolved, say on a drive that is not mounted, gets a key without a
// canonical path and is then compared by its text alone.
FolderKey folder_key(fs::path const& folder)
{
    FolderKey key { folder_text(folder), std::nullopt };
    std::error_code ec;
    auto canonical = fs::canonical(folder, ec);
    if (!ec)
        key.canonical = std::move(canonical);
    return key;
}

bool same_folder(FolderKey const& a, FolderKey const& b)
{
    return a.text == b.text || (a.canonical && b.canonical && *a.canonical == *b.canonical);
}

bool same_folder(fs::path const& a, fs::path const& b)
{
    // Equal texts settle the question without touching the disk; only different ones are resolved.
    if (folder_text(a) == folder_text(b))
        return true;
    return same_folder(folder_key(a), folder_key(b));
}

std::string write_line(std::string_view path)
{
    // A path goes out unquoted only if reading it back gives the same text. A leading quote would
    // be taken for the quoted form, and white space at the ends would be trimmed by load.
    // Backslashes inside need no quoting, since read_line leaves an unquoted line as it is.
    bool plain = !path.empty() && path.front() != '"' && trim_unicode(path) == path;
    for (char c : path)
        plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    if (plain)
        return std::string(path);
    std::string line = "\"";
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            line += { '\\', c };
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else if (u < 0x20 || u == 0x7F)
            line += fmt::format("\\x{:02X}", u);
        else
            line += c;
    }
    line += '"';
    return line;
}

std::optional<std::string> read_line(std::string_view line)
{
    // A line that is not enclosed in quotes is the path itself, backslashes included. This also
    // covers a lone quote and an empty line.
    if (line.size() < 2 || line.front() != '"' || line.back() != '"')
        return std::string(line);
    line = line.substr(1, line.size() - 2);
    std::string path;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // The enclosing quotes are gone by now, so a bare quote inside means a malformed line.
        if (c == '"')
            return std::nullopt;
        if (c != '\\') {
            path += c;
            continue;
        }
        // A backslash at the very end has nothing to escape, and the line is refused.
        if (++i >= line.size())
            return std::nullopt;
        switch (line[i]) {
        case '"':
        case '\\':
            path += line[i];
            break;
        case 'n':
            path += '\n';
            break;
        case 'r':
            path += '\r';
            break;
        case 't':
            path += '\t';
            break;
        case 'x': {
            // i stands on the x, so both i + 1 and i + 2 have to lie inside the line.
            if (i + 2 >= line.size())
                return std::nullopt;
            auto hex = [](char h) -> int {
                return h >= '0' && h <= '9' ? h - '0' : h >= 'A' && h <= 'F' ? h - 'A' + 10 : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
            };
            int hi = hex(line[i + 1]), lo = hex(line[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    // An escape such as \x00 could put a zero byte into the path, where system calls would see its
    // end, so such a line is refused along with an empty path.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

std::string_view message(Error error)
{
    switch (error) {
    case Error::CreateFolder: return "the data folder cannot be created";
    case Error::Write: return "the file cannot be written";
    }
    // Reached only by a value outside the enumeration; a switch without a default lets compilers
    // warn when a new error is not handled.
    return "unknown error";
}

std::string describe(SaveError const& failure)
{
    return quelvara_base::utf8_lossy(failure.path.native()) + ": " + failure.reason;
}

// Never fails: without a readable list the library is empty, and a bad line costs only that line.
// A folder listed twice is kept at its first place, because add refuses the second.
Library Library::load(fs::path const& data_dir)
{
    Library library;
    auto text = read_text(data_dir / kFileName);
    if (!text) {
        std::error_code ec;
        // A missing file is normal at a first run; one that exists but could not be read is
        // remembered so that save sets it aside before writing over it.
        library.m_keep_unreadable = fs::exists(data_dir / kFileName, ec);
        if (library.m_keep_unreadable)
            quelvara_base::log::warn(kLibraryLog, "{}: cannot be read, kept as {} at the next save", (data_dir / kFileName).string(),
                kUnreadableFileName);
        text = read_text(data_dir / kOldFileName);
    }
    if (!text)
        return library;
    // The first folder counts as played when the played file names it.
    std::optional<std::string> played_line;
    if (auto played_text = read_text(data_dir / kPlayedFileName)) {
        auto line = trim_unicode(std::string_view(*played_text).substr(0, played_text->find('\n')));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        played_line = read_line(line);
    }
    std::string_view rest = *text;
    std::size_t number = 0;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++number;
        // The length is checked on the raw line, before trimming, and skipped lines still count in
        // the number that is logged.
        if (line.size() > kMaxLineBytes) {
            quelvara_base::log::warn(kLibraryLog, "{}: line {} is longer than {} bytes, skipped", (data_dir / kFileName).string(), number,
                kMaxLineBytes);
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trim_unicode(line);
        if (line.empty())
            continue;
        // The limit counts the folders kept, so blank, skipped and repeated lines do not use it
        // up.
        if (library.m_folders.size() >= kMaxEntries) {
            quelvara_base::log::warn(kLibraryLog, "{}: more than {} games, the rest dropped", (data_dir / kFileName).string(), kMaxEntries);
            break;
        }
        auto path = read_line(line);
        if (!path) {
            quelvara_base::log::warn(kLibraryLog, "{}: line {} does not read as a folder, skipped", (data_dir / kFileName).string(), number);
            continue;
        }
        library.add(fs::path(std::move(*path)));
    }
    // The empty check has to come first, since front() on an empty list is undefined. If the list
    // was changed so that another folder leads, the names differ and the first entry does not
    // count as played.
    library.m_first_played = !library.m_folders.empty()
        && played_line && same_folder(library.m_keys.front(), folder_key(fs::path(*played_line)));
    return library;
}

std::expected<void, SaveError> Library::save(fs::path const& data_dir)
{
    std::string text;
    for (auto const& folder : m_folders) {
        auto const& native = folder.native();
        // The list has to be UTF-8 to be read back at all, so one such path would make load reject
        // the whole file. It stays in this library and is missing only from the file.
        if (!is_utf8(native)) {
            quelvara_base::log::warn(kLibraryLog, "{}: not UTF-8, not kept in the library", quelvara_base::utf8_lossy(native));
            continue;
        }
        text += write_line(native);
        text += '\n';
    }
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec)
        return std::unexpected(SaveError { Error::CreateFolder, data_dir, ec.message() });
    if (m_keep_unreadable) {
        // The unreadable file is set aside once, and never over an older
        // one: a name taken by one kept before is passed over.
        fs::path kept = data_dir / kUnreadableFileName;
        for (int n = 2; n <= 100; ++n) {
            ec.clear();
            // copy_file without options refuses an existing target, and only that refusal moves on
            // to the next name. Success or another error ends the loop.
            if (fs::copy_file(data_dir / kFileName, kept, fs::copy_options::none, ec) || ec != std::errc::file_exists)
                break;
            kept = data_dir / fmt::format("{}-{}", kUnreadableFileName, n);
        }
        // The list has not been written yet, so the unreadable file is still in place and the flag
        // stays set for the next save to try again.
        if (ec)
            return std::unexpected(SaveError { Error::Write, kept, ec.message() });
    }
    quelvara_engine::DirStore store(data_dir);
    auto const bytes = std::span(reinterpret_cast<std::uint8_t const*>(text.data()), text.size());
    if (auto written = store.write_entry(kFileName, bytes); !written)
        return std::unexpected(SaveError { Error::Write, std::move(written.error().path), std::move(written.error().reason) });
    // A first folder that is not UTF-8 was left out of the list above, so the file's first line is
    // a different folder and must not be marked as played.
    if (first_played() && is_utf8(m_folders.front().native())) {
        std::string const played_text = write_line(m_folders.front().native()) + "\n";
        auto const played_bytes = std::span(reinterpret_cast<std::uint8_t const*>(played_text.data()), played_text.size());
        if (auto written = store.write_entry(kPlayedFileName, played_bytes); !written)
            return std::unexpected(SaveError { Error::Write, std::move(written.error().path), std::move(written.error().reason) });
    } else {
        fs::remove(data_dir / kPlayedFileName, ec); // nothing played, or not the first folder
    }
    m_keep_unreadable = false;
    return {};
}

void Library::save_logged(fs::path const& data_dir)
{
    if (auto saved = save(data_dir); !saved) {
        quelvara_base::log::warn(kLibraryLog, "{}", describe(saved.error()));
        desktop::save_failed(saved.error().path, saved.error().reason);
    }
}

// The key has to be the one made from this folder, and at may be at most the current size; equal
// to it means appending.
void Library::insert(std::size_t at, fs::path folder, FolderKey key)
{
    m_folders.insert(m_folders.begin() + static_cast<std::ptrdiff_t>(at), std::move(folder));
    m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(at), std::move(key));
}

bool Library::add(fs::path const& folder)
{
    auto key = folder_key(folder);
    // A folder already listed keeps its place and its spelling.
    if (position(key))
        return false;
    insert(m_folders.size(), folder, std::move(key));
    return true;
}

// Moves the folder to the front, or puts it there if it is new. The old entry is removed first, so
// the folder stays listed once and takes the spelling given here.
void Library::played(fs::path const& folder)
{
    auto key = folder_key(folder);
    if (auto at = position(key)) {
        m_folders.erase(m_folders.begin() + static_cast<std::ptrdiff_t>(*at));
        m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    insert(0, folder, std::move(key));
    m_first_played = true;
}

std::optional<fs::path> Library::remove(std::size_t index)
{
    if (index >= m_folders.size())
        return std::nullopt;
    if (index == 0)
        m_first_played = false; // the next one was not played last
    fs::path removed = std::move(m_folders[index]);
    m_folders.erase(m_folders.begin() + static_cast<std::ptrdiff_t>(index));
    m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

// Resolves the folder once, then compares it with the stored keys, which were resolved when the
// entries were added or last relocated.
std::optional<std::size_t> Library::position(fs::path const& folder) const { return position(folder_key(folder)); }

std::optional<std::size_t> Library::position(FolderKey const& key) const
{
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (same_folder(m_keys[i], key))
            return i;
    }
    return std::nullopt;
}

// Gives an entry a new folder and drops the other entries that name the same one. Returns where
// the entry ends up, which may be lower than index. An index past the end adds the folder instead
// and returns its position, also when it was already listed.
std::size_t Library::relocate(std::size_t index, fs::path const& folder)
{
    if (index >= m_folders.size()) {
        add(folder);
        return position(folder).value_or(0);
    }
    // The folders are resolved anew: a link may point elsewhere since they
    // were added (once a folder, not once a pair).
    for (std::size_t k = 0; k < m_folders.size(); ++k)
        m_keys[k] = folder_key(m_folders[k]);
    auto key = folder_key(folder);
    m_folders[index] = folder;
    m_keys[index] = key;
    std::vector<fs::path> kept;
    std::vector<FolderKey> kept_keys;
    std::size_t result = index;
    for (std::size_t k = 0; k < m_folders.size(); ++k) {
        // The relocated entry is kept whatever its key. With index 2 and entry 0 naming the same
        // folder, entry 0 is dropped and the result falls from 2 to 1; a double after the index
        // leaves the result alone.
        if (k == index || !same_folder(m_keys[k], key)) {
            kept.push_back(std::move(m_folders[k]));
            kept_keys.push_back(std::move(m_keys[k]));
        } else if (k < index) {
            --result;
        }
    }
    m_folders = std::move(kept);
    m_keys = std::move(kept_keys);
    return result;
}

} // namespace quelvara_app::library
