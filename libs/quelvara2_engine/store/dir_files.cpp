// Game 2's folder save store.
#include "quelvara2_engine/store/dir_files.h"

#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara2_engine::store {

namespace fs = std::filesystem;

namespace {

// Turns entry names into paths under one folder and reads, replaces, renames, removes and lists
// the files there. A name is first split and vetted, so a refused one never reaches the disk.
// Writing uses the path exactly as spelt, while reading, removing and setting aside go through one
// lookup that prefers the exact path and then matches part by part without regard to case. Nothing
// is remembered between calls: the folder is looked at afresh each time.
constexpr std::string_view kDirFilesLog = "quelvara2_engine::store";

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The parts of an entry name, or none when one would leave the folder.
std::optional<std::vector<std::string_view>> parts_of(std::string_view name)
{
    // Both separators split on every platform, so "save\a" and "save/a" name the same entry.
    auto parts = quelvara_base::split_words_if(name, is_separator);
    if (parts.empty())
        return std::nullopt;
    for (auto part : parts) {
        // System calls end a path at a NUL, so a part holding one would open a shorter name than
        // the one checked here.
        if (part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return std::nullopt;
    }
    return parts;
}

bool is_there(fs::path const& p)
{
    // Looks at a link itself, not its target: a link whose target is gone still counts as there. A
    // status that cannot be had counts as not there.
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The entry of `folder` named `part` without regard to ASCII case; of
// several, the first in byte order, so the choice never depends on the
// order the system lists them in.
std::optional<fs::path> match_in(fs::path const& folder, std::string_view part)
{
    std::optional<fs::path> best;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    // A listing that fails midway keeps the best match found up to then.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        auto const& candidate = it->path();
        if (!quelvara_base::ascii_iequals(candidate.filename().native(), part))
            continue;
        // Asked for "save1" with "Save1" and "SAVE1" both there, this settles on "SAVE1", as 'A'
        // sorts before 'a'.
        if (!best || candidate.filename() < best->filename())
            best = candidate;
    }
    return best;
}

} // namespace

DirFiles::DirFiles(fs::path folder)
    : m_folder(std::move(folder))
{
}

std::optional<fs::path> DirFiles::path(std::string_view name) const
{
    auto parts = parts_of(name);
    if (!parts)
        return std::nullopt;
    fs::path p = m_folder;
    for (auto part : *parts)
        p /= part;
    return p;
}

std::optional<fs::path> DirFiles::find(std::string_view name) const
{
    auto exact = path(name);
    // A refused name leaves here too, with `exact` empty, so `parts` below is sure to hold a
    // value.
    if (!exact || is_there(*exact))
        return exact;
    auto const parts = parts_of(name);
    fs::path p = m_folder;
    for (auto part : *parts) {
        // The exact spelling wins at each level, so a folder is listed just for a part that
        // differs. A choice is final: the walk does not back up to try another folder of similar
        // name.
        if (is_there(p / part)) {
            p /= part;
            continue;
        }
        auto match = match_in(p, part);
        if (!match)
            return std::nullopt;
        p = *match;
    }
    return p;
}

std::optional<quelvara_engine::ByteVec> DirFiles::read(std::string_view name) const
{
    auto p = find(name);
    if (!p)
        return std::nullopt;
    // A FIFO or device under an entry's name is refused rather than waited on.
    auto bytes = quelvara_base::read_regular_file(*p, quelvara_base::FileKind::Save);
    // An absent entry and an unreadable file both end as none; `unreadable` tells them apart.
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::optional<quelvara_base::OpenError> DirFiles::unreadable(std::string_view name) const
{
    auto p = find(name);
    return p ? quelvara_engine::unreadable_file(*p) : std::nullopt;
}

std::optional<quelvara_engine::Unreadable> DirFiles::unreadable_entry(std::string_view name) const
{
    auto p = find(name);
    if (!p)
        return std::nullopt;
    if (auto why = quelvara_engine::unreadable_file(*p))
        return quelvara_engine::Unreadable { *p, *why };
    return std::nullopt;
}

bool DirFiles::keep_aside(std::string_view name, std::string_view reason)
{
    auto p = find(name);
    return p && quelvara_engine::keep_file_aside(*p, reason);
}

std::optional<std::string> DirFiles::keep_aside_named(std::string_view name, std::string_view reason)
{
    auto p = find(name);
    if (!p)
        return std::nullopt;
    auto kept = quelvara_engine::keep_file_aside(*p, reason);
    if (!kept)
        return std::nullopt;
    return quelvara_base::utf8_lossy(kept->filename().native());
}

quelvara_engine::Written DirFiles::write(std::string_view name, std::span<const std::uint8_t> bytes)
{
    auto failed = [](fs::path where, std::string reason) {
        // Logged before `where` and `reason` are moved into the error, which would leave them
        // empty.
        quelvara_base::log::warn(kDirFilesLog, "{}: {}", where.string(), reason);
        return std::unexpected(quelvara_engine::WriteError { std::move(where), std::move(reason) });
    };
    // No case-blind lookup here: where the system tells case apart, writing "save/a" beside
    // "save/A" makes a second file, and later reads of "save/a" take the new one.
    auto p = path(name);
    if (!p)
        return failed(fs::path(std::string(name)), "not a name inside the folder");
    std::error_code ec;
    fs::create_directories(p->parent_path(), ec);
    if (ec)
        return failed(p->parent_path(), ec.message());
    if (auto written = quelvara_engine::replace_file(*p, bytes); !written)
        return failed(*p, written.error().message());
    return {};
}

void DirFiles::remove(std::string_view name)
{
    auto p = find(name);
    // The second look covers a file that vanished after the lookup. What is removed is the entry
    // itself, so a link goes and its target stays.
    if (!p || !is_there(*p))
        return;
    std::error_code ec;
    fs::remove(*p, ec);
    if (ec)
        quelvara_base::log::warn(kDirFilesLog, "{}: {}", p->string(), ec.message());
}

std::vector<std::string> DirFiles::list() const
{
    std::vector<std::string> names;
    auto const places = { std::pair<fs::path, std::string_view> { m_folder, "" },
        std::pair<fs::path, std::string_view> { m_folder / "save", "save/" } };
    for (auto const& [folder, prefix] : places) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        // A folder that is missing or cannot be opened adds no names; the other one is still
        // listed.
        if (ec)
            continue;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            std::error_code kind_ec;
            // Follows links, so a link to a regular file is listed. The "save" folder itself drops
            // out of the first pass here.
            if (!it->is_regular_file(kind_ec))
                continue;
            auto file = quelvara_base::ascii_lowercase(quelvara_base::utf8_lossy(it->path().filename().native()));
            names.push_back(std::string(prefix) + file);
        }
    }
    // Sorted after both folders are gathered, since the system lists in no set order. Files that
    // differ just in case appear as equal names, each kept.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace quelvara2_engine::store
