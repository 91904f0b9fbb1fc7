// The save file's globals, the backup folder and the slots' order.
#include "quelvara4_engine/saves/saves.h"

#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_base/text.h"
#include "quelvara_engine/services/keep_aside.h"
#include "quelvara_engine/services/persist.h"
#include "quelvara_formats/c_number.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace quelvara4_engine::saves {

namespace fs = std::filesystem;
namespace xml = quelvara4_data::xml;

namespace {

// Reads saved globals out of parsed XML, keeps save entries in a folder on disk or in memory, and
// orders slots by played time. Entry names pass through path_of, which refuses names that would
// leave the folder. At most one background write is pending at a time, and the operations that
// touch entries finish it first, so they see its result. Failed writes go through failed(), which
// logs them and tells the report callback if there is one.
constexpr std::string_view kSavesLog = "quelvara4_engine::saves";

// The bytes a save held: the reader gives text decoded from windows-1252.
Bytes file_bytes(std::string_view text)
{
    // ASCII is the same in both; most names and values are.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return Bytes(text);
    auto bytes = xml::to_cp1252(text);
    return Bytes(bytes.begin(), bytes.end());
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // The search goes on after the inserted text, so a replacement that contains the searched text
    // cannot loop for ever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::span<const std::uint8_t> as_bytes(std::string_view text) { return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() }; }

} // namespace

// ---------------------------------------------------------------------------
// The save file's text

std::optional<double> scan_double(std::string_view text)
{
    std::size_t i = 0;
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    while (i < text.size() && is_blank(text[i]))
        ++i;
    std::size_t const start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    // Digits are counted on both sides of the point together, so "5." and ".5" are numbers, while
    // "-" and "." are not. This is what tells a text without a number from a real 0, which
    // strtod's result alone would not.
    std::size_t digits = 0;
    while (digit(i)) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (digit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    // The grammar above is the one c_number::strtod reads.
    return quelvara_formats::c_number::strtod(text.substr(start));
}

std::optional<bool> scan_nonzero(std::string_view text)
{
    std::size_t i = 0;
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    while (i < text.size() && is_blank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Looking at the digits without building a number means no length can overflow. "-10" is true,
    // "000" is false, and "0.5" is false because the scan stops at the point.
    bool any = false;
    bool nonzero = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        nonzero = nonzero || text[i] != '0';
    }
    if (!any)
        return std::nullopt;
    return nonzero;
}

std::string to_disk(std::string_view text)
{
    // Each line feed grows by one byte, so this count makes the reservation exact. The text must
    // hold bare line feeds: a CR already before one would be kept and doubled.
    std::size_t const lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    std::string out;
    out.reserve(text.size() + lines);
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
        out.append(text.substr(start, at - start));
        out += "\r\n";
        start = at + 1;
    }
    out.append(text.substr(start));
    return out;
}

std::optional<std::string> not_a_save(std::size_t bytes, std::span<const xml::Element> elements)
{
    // The elements `savexml::save_text` writes, the globals among them: a
    // save the game wrote holds all ten fixed ones, and one that lost some
    // of them on the way still holds another.
    static constexpr std::string_view kSaveElements[] = { "GameVersion", "Inventory", "DocumentsBrowser", "Dialog", "Diary",
        "PuzzleTimer", "WarpName", "Orientation", "Music", "PlayedTime", "Boolean", "Number", "String" };
    // The checks run from least to most content, and the last message relies on elements not being
    // empty when it takes the front one.
    if (bytes == 0)
        return std::string("empty");
    if (elements.empty())
        return std::string("not a save: it holds no element");
    // One known element is enough to accept the save, wherever it stands in the list.
    for (auto const& e : elements)
        if (std::ranges::find(kSaveElements, std::string_view(e.name)) != std::end(kSaveElements))
            return std::nullopt;
    return fmt::format("not a save: its root element is <{}>", quelvara_base::shown_bytes(elements.front().name));
}

std::vector<std::pair<Bytes, LoadedValue>> globals(std::span<const xml::Element> elements)
{
    std::vector<std::pair<Bytes, LoadedValue>> out;
    out.reserve(elements.size());
    // The game's own reader kept one value per kind across elements, so a
    // bad value read as the last good one of an earlier element. Each
    // element stands alone here: a bad Boolean is false, a bad Number 0.
    for (auto const& e : elements) {
        // Other elements are skipped silently. The globals keep the file's order, and repeated
        // names are kept as separate entries.
        bool const is_bool = e.name == "Boolean", is_number = e.name == "Number", is_string = e.name == "String";
        if (!is_bool && !is_number && !is_string)
            continue;
        auto name = e.attr("name");
        if (!name) {
            quelvara_base::log::warn(kSavesLog, "save: a {} element without name, left out", e.name);
            continue;
        }
        auto value = e.attr("value");
        LoadedValue loaded;
        if (is_bool) {
            loaded = LoadedValue::of_bool(scan_nonzero(value.value_or("")).value_or(false));
        } else if (is_number) {
            loaded = LoadedValue::of_number(scan_double(value.value_or("")).value_or(0.0));
        } else {
            // A String without a value attribute becomes nil, while one with an empty value stays
            // an empty text.
            loaded = value ? LoadedValue::of_text(file_bytes(*value)) : LoadedValue::nil();
        }
        out.emplace_back(file_bytes(*name), std::move(loaded));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The backup folder

std::string file_name(std::string_view name)
{
    std::string out(name);
    // Backslashes are turned first, so a prefix written with one is recognised too. Only one
    // prefix is removed.
    for (char& c : out)
        if (c == '\\')
            c = '/';
    if (std::string_view(out).starts_with(kBackupPrefix))
        out.erase(0, kBackupPrefix.size());
    return out;
}

BackupFolder BackupFolder::on_disk(fs::path folder)
{
    BackupFolder f;
    f.m_disk = std::move(folder);
    return f;
}

BackupFolder BackupFolder::in_memory() { return {}; }

// Waits for a pending write to end, so its failure can still be reported while m_report exists.
BackupFolder::~BackupFolder() { settle_pending(); }

BackupFolder& BackupFolder::operator=(BackupFolder&& other)
{
    if (this != &other) {
        // The old write is settled before m_report is replaced, so its failure goes to the
        // callback it was started under. Merely overwriting the future would lose that result.
        settle_pending();
        m_disk = std::move(other.m_disk);
        m_memory = std::move(other.m_memory);
        m_report = std::move(other.m_report);
        m_pending = std::move(other.m_pending);
    }
    return *this;
}

std::optional<fs::path> BackupFolder::path_of(std::string_view name) const
{
    auto entry = file_name(name);
    // A colon is refused on top of the name check, since on Windows it can name a drive or a file
    // stream.
    if (!quelvara_engine::is_safe_entry_name(entry) || entry.find(':') != std::string::npos)
        return std::nullopt;
    // In memory there is no folder to join: the bare entry name is the map key.
    if (!m_disk)
        return fs::path(entry);
    return *m_disk / entry;
}

std::optional<Bytes> BackupFolder::read(std::string_view name) const
{
    // The reason for a failure is dropped here; a caller that must tell an absent entry from an
    // unreadable one uses read_entry.
    auto bytes = read_entry(name);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::expected<Bytes, quelvara_base::OpenError> BackupFolder::read_entry(std::string_view name) const
{
    // Without this a read could find the file as it was before the pending write. A refused name
    // is reported as NotFound, like an absent entry.
    settle_pending();
    auto path = path_of(name);
    if (!path)
        return std::unexpected(quelvara_base::OpenError::NotFound);
    if (!m_disk) {
        auto it = m_memory.find(path->string());
        if (it == m_memory.end())
            return std::unexpected(quelvara_base::OpenError::NotFound);
        return it->second;
    }
    auto bytes = quelvara_base::read_regular_file(*path, quelvara_base::FileKind::Save);
    if (!bytes) {
        // An absent save is an ordinary answer and is not logged; other failures are.
        if (bytes.error() != quelvara_base::OpenError::NotFound)
            quelvara_base::log::warn(kSavesLog, "{}", quelvara_base::message(bytes.error(), *path));
        return std::unexpected(bytes.error());
    }
    return Bytes(bytes->begin(), bytes->end());
}

std::optional<std::string> BackupFolder::keep_aside(std::string_view name, std::string_view reason)
{
    // A write still pending could otherwise put the entry back after it was set aside. The result
    // is the name the entry was kept under, or nothing when it was not kept.
    settle_pending();
    auto path = path_of(name);
    if (!path)
        return std::nullopt;
    auto const entry = path->filename().string();
    if (!m_disk)
        return quelvara_engine::keep_entry_aside(m_memory, entry, reason, kSavesLog);
    auto kept = quelvara_engine::keep_file_aside(*path, reason);
    if (!kept)
        return std::nullopt;
    return kept->filename().string();
}

bool BackupFolder::write(std::string_view name, std::string_view bytes) { return write(name, as_bytes(bytes)); }

std::optional<fs::path> BackupFolder::writable_path(std::string_view name, std::span<const std::uint8_t> bytes)
{
    // Settling here is what limits the folder to one pending write, as both ways of writing come
    // through this method.
    settle_pending();
    auto path = path_of(name);
    if (!path) {
        quelvara_base::log::warn(kSavesLog, "ActionManager::Save: error {}: the name leaves the backup folder", name);
        return std::nullopt;
    }
    if (!m_disk) {
        // For a folder in memory the bytes are stored right here, which is why write and
        // write_later return true without doing more when m_disk is not set.
        m_memory[path->string()] = Bytes(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        return path;
    }
    std::error_code ec;
    // The folder is made at the first write rather than when the object is built; one that already
    // exists is no error.
    fs::create_directories(*m_disk, ec);
    if (ec) {
        failed(*m_disk, ec.message());
        return std::nullopt;
    }
    return path;
}

bool BackupFolder::write(std::string_view name, std::span<const std::uint8_t> bytes)
{
    auto path = writable_path(name, bytes);
    if (!path)
        return false;
    if (!m_disk)
        return true;
    if (auto written = quelvara_base::replace_file(*path, bytes); !written)
        return failed(*path, written.error().message());
    return true;
}

bool BackupFolder::write_later(std::string_view name, std::string bytes)
{
    // The path is worked out before the job takes bytes over. True from this method means the
    // write was accepted; a failure in the background shows only when it is settled.
    auto path = writable_path(name, as_bytes(bytes));
    if (!path)
        return false;
    if (!m_disk)
        return true;
    // The job owns its path and bytes and does not refer to the folder, so the folder can be moved
    // while it runs. It returns the failure instead of reporting it, which leaves logging and the
    // callback to the settling thread.
    auto job = [path = std::move(*path), bytes = std::move(bytes)]() -> std::optional<Failure> {
        if (auto written = quelvara_base::replace_file(path, std::string_view(bytes)); !written)
            return Failure { path, written.error().message() };
        return std::nullopt;
    };
    try {
        m_pending = std::async(std::launch::async, std::move(job));
    } catch (std::system_error const&) {
        // No thread to be had: the write is made here.
        if (auto failure = job())
            return failed(failure->file, failure->reason);
    }
    return true;
}

void BackupFolder::collect()
{
    // The zero wait only polls, so this returns at once while the write is still running.
    if (m_pending.valid() && m_pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        settle_pending();
}

bool BackupFolder::settle() { return settle_pending(); }

bool BackupFolder::settle_pending() const
{
    if (!m_pending.valid())
        return true;
    // get() waits for the job and leaves the future invalid, so a failure is reported once; a
    // further call finds nothing pending and returns true.
    auto failure = m_pending.get();
    if (failure)
        return failed(failure->file, failure->reason);
    return true;
}

bool BackupFolder::failed(fs::path const& file, std::string_view reason) const
{
    quelvara_base::log::warn(kSavesLog, "ActionManager::Save: error {}: {}", file.string(), reason);
    if (m_report)
        m_report(file, reason);
    // The constant false lets callers report and return in one statement.
    return false;
}

bool BackupFolder::exists(std::string_view name) const
{
    settle_pending();
    auto path = path_of(name);
    if (!path)
        return false;
    if (!m_disk)
        return m_memory.contains(path->string());
    // With an error code the query does not throw: a failed lookup counts as absent, and so does a
    // folder of that name.
    std::error_code ec;
    return fs::is_regular_file(*path, ec);
}

void BackupFolder::remove(std::string_view name)
{
    // A write finishing after the removal would bring the entry back. Removing an absent entry
    // does nothing, and a failed removal on disk is not reported.
    settle_pending();
    auto path = path_of(name);
    if (!path)
        return;
    if (!m_disk) {
        m_memory.erase(path->string());
        return;
    }
    std::error_code ec;
    fs::remove(*path, ec);
}

std::size_t BackupFolder::remove_stale_temporary_files()
{
    // A pending write's temporary file is no stale one.
    settle_pending();
    return m_disk ? quelvara_engine::remove_stale_temporary_files(*m_disk) : 0;
}

std::string backup_dir(std::string_view templ, std::string_view app_name, std::string_view documents, std::string_view app_data)
{
    std::string out(templ);
    replace_all(out, "$(CSIDL_PERSONAL)", quelvara_base::utf8_lossy(documents));
    replace_all(out, "$(CSIDL_APPDATA)", quelvara_base::utf8_lossy(app_data));
    replace_all(out, "$(APPNAME)", quelvara_base::utf8_lossy(app_name));
    // The slashes are turned after expansion, so those in the inserted folders change too.
    // "$(CSIDL_PERSONAL)\\$(APPNAME)" with "Documents" and "Game" gives "Documents/Game".
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

fs::path backup_folder_in(fs::path const& data_folder, std::string_view templ, std::string_view app_name)
{
    // Expanded against folders relative to the data folder, the template
    // must stay a relative path of plain names to be taken.
    std::string const relative = backup_dir(templ, app_name, "Documents", "AppData");
    fs::path folder = data_folder;
    // An empty result or one starting with a slash is refused before its parts are looked at.
    bool inside = !relative.empty() && relative.front() != '/';
    std::size_t parts = 0;
    for (auto part : quelvara_base::split_words_if(relative, [](char c) { return c == '/'; })) {
        if (!inside)
            break;
        // A dot part could step out of the data folder, and a colon could name a drive.
        // "Documents/../Game" is therefore refused and the fallback folder taken.
        if (part == "." || part == ".." || part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos)
            inside = false;
        folder /= std::string(part);
        ++parts;
    }
    if (inside && parts > 0)
        return folder;
    fs::path const fallback = data_folder / kFallbackFolder;
    quelvara_base::log::warn(kSavesLog, "backup folder \"{}\" would lie outside the data folder; saves go to {}", relative, fallback.string());
    return fallback;
}

// ---------------------------------------------------------------------------
// The slots

std::optional<double> played_time_of(std::span<const std::uint8_t> bytes)
{
    auto elements = xml::parse(bytes);
    if (!elements)
        return std::nullopt;
    // The first PlayedTime element decides: without a readable value the answer is nothing, even
    // if a later one has it.
    for (auto const& e : *elements) {
        if (e.name != "PlayedTime")
            continue;
        auto value = e.attr("value");
        if (!value)
            return std::nullopt;
        return scan_double(*value);
    }
    return std::nullopt;
}

std::vector<std::size_t> chapter_order(SaveStore const& store, std::size_t n)
{
    // Slots that are empty or have no readable time get this key, so they sort behind the timed
    // ones.
    constexpr double kNoTime = 1e43; // above any real played time
    std::vector<std::pair<std::size_t, double>> placed;
    placed.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto const name = fmt::format("{}.xml", i);
        double key = kNoTime;
        if (store.exists(name))
            key = store.played_time(name).value_or(kNoTime);
        auto at = placed.begin();
        // Inserting behind equal keys keeps ties in slot order. With times 50 for slot 0, none for
        // slot 1 and 20 for slot 2, the order is 2, 0, 1.
        while (at != placed.end() && !(at->second > key))
            ++at;
        placed.insert(at, { i, key });
    }
    std::vector<std::size_t> order;
    order.reserve(n);
    for (auto const& [slot, key] : placed)
        order.push_back(slot);
    return order;
}

} // namespace quelvara4_engine::saves
