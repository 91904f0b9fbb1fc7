// Mounting BIG archives and looking members up by key, first copy or the
// preferred disc's copy.
#include "quelvara_data/big.h"
#include "quelvara_base/decimal.h"

#include "quelvara_base/byte_reader.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quelvara_data {

namespace {

// Merges the members of several mounted archives into one index and serves them by normalised key,
// with loose files as an optional fallback. Mounting reads and checks an archive's whole table
// before adding to the first-copy map and the list of further copies. Entries name their archive
// by its position in the mounted list, so that order must stay fixed and mount order decides which
// copy is found first. BigFiles puts a file-tree view on top, turning a member path into a byte
// range of an archive and deriving folders from key prefixes.
constexpr char kBigLog[] = "quelvara_data::big";
constexpr std::uint32_t kHeaderSize = 32;
// Fixed part of a member record; the name follows it directly, with its length given in the head.
constexpr std::uint32_t kRecordHeadSize = 32;
constexpr std::uint32_t kLzwFlag = 0x1000;

} // namespace

namespace big {

// Map lookups are exact, so entry, entry_for and loose_size expect a name already in this form:
// data/a.ubb becomes DATA\A.UBB.
std::string key(std::string_view name)
{
    std::string out(name);
    for (auto& c : out)
        c = c == '/' ? '\\' : quelvara_base::ascii_upper(c);
    return out;
}

std::optional<std::uint8_t> disc_number(std::string_view archive_name)
{
    auto upper = quelvara_base::ascii_uppercase(archive_name);
    // Prefix and suffix take nine characters, so a longer name has at least one between them.
    // BIGCD2.BIG has ten, and the piece at position 5 is "2".
    if (upper.size() <= 9 || !upper.starts_with("BIGCD") || !upper.ends_with(".BIG"))
        return std::nullopt;
    auto value = quelvara_base::parse_decimal(std::string_view(upper).substr(5, upper.size() - 9), 255);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

bool stays_inside(std::string_view key)
{
    if (key.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The loop also runs with start equal to the size, to look at the piece after a trailing
    // separator. Only whole pieces count, so A\..\B is refused while A..B passes.
    while (start <= key.size()) {
        auto end = key.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = key.size();
        auto piece = key.substr(start, end - start);
        if (piece == "." || piece == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string_view message(MountError error)
{
    switch (error) {
    case MountError::Missing: return "not found";
    case MountError::NotBig: return "not a BIG archive";
    case MountError::Damaged: return "damaged: its member table points past the end of the file";
    }
    return "unknown error";
}

} // namespace big

BigArchive::BigArchive(SharedSource source)
    : m_source(std::move(source))
{
}

std::expected<void, big::MountError> BigArchive::mount(std::string_view archive_file)
{
    using big::MountError;
    auto file_size = m_source->size(archive_file);
    if (!file_size)
        return std::unexpected(MountError::Missing);
    auto header = m_source->read_at(archive_file, 0, kHeaderSize);
    if (!header || std::memcmp(header->data(), "BigFile 1.00", 12) != 0)
        return std::unexpected(MountError::NotBig);

    // The whole table is read and checked before anything is indexed, so a
    // refused archive leaves the set as it was.
    struct Record {
        std::string key;
        std::uint32_t offset;
        std::uint32_t size;
    };
    std::vector<Record> records;
    std::uint64_t record = kHeaderSize;
    // Members are addressed from the end of the table, which is known only once the last record is
    // read. That is why their extents are checked in a second loop.
    std::uint32_t data_start = kHeaderSize;
    // Each record moves the offset on by at least 32 bytes and every read
    // must lie inside the file, so the walk ends within size / 32 records.
    // A record that the file does not hold whole is a table cut short: such
    // an archive would serve none of its later members, so it is refused
    // rather than mounted in part.
    while (true) {
        auto head = m_source->read_at(archive_file, record, kRecordHeadSize);
        if (!head)
            return std::unexpected(MountError::Damaged);
        quelvara_base::Bytes h(*head);
        std::uint32_t const name_length = *quelvara_base::read_u32le(h, 0);
        std::uint32_t const size = *quelvara_base::read_u32le(h, 8);
        std::uint32_t const flags = *quelvara_base::read_u32le(h, 20);
        std::uint32_t const offset = *quelvara_base::read_u32le(h, 24);
        std::uint32_t const more = *quelvara_base::read_u32le(h, 28);
        // Bounds the length by the file before a name of that size is requested.
        if (name_length > *file_size)
            return std::unexpected(MountError::Damaged);
        auto name_bytes = m_source->read_at(archive_file, record + kRecordHeadSize, name_length);
        if (!name_bytes)
            return std::unexpected(MountError::Damaged);
        // The name stops at its first zero byte, or takes the whole field if there is none, while
        // the walk still advances by the full name_length.
        auto nul = std::find(name_bytes->begin(), name_bytes->end(), std::uint8_t(0));
        std::string_view raw(reinterpret_cast<char const*>(name_bytes->data()), std::size_t(nul - name_bytes->begin()));
        std::string stored = quelvara_base::ascii_uppercase(quelvara_base::utf8_lossy(raw));
        // Such a member is still indexed, and reading it returns its bytes as stored.
        if (flags & kLzwFlag)
            quelvara_base::log::warn(kBigLog, "{}: LZW-packed member not supported", stored);
        // Two records with 12-byte names put the data at 32 + 44 + 44 = 120.
        data_start += kRecordHeadSize + name_length;
        records.push_back({ std::move(stored), offset, size });
        if (more == 0)
            break;
        record += kRecordHeadSize + std::uint64_t(name_length);
    }
    // A member whose bytes end past the file: the archive was cut short.
    for (auto const& r : records) {
        // Widening the first term makes the whole sum 64-bit, so three large 32-bit values cannot
        // wrap past the check. A member that ends exactly at the end of the file passes.
        if (std::uint64_t(data_start) + r.offset + r.size > *file_size) {
            quelvara_base::log::warn(kBigLog, "{}: member {} ends at byte {}, past the file's {} bytes", archive_file, r.key,
                std::uint64_t(data_start) + r.offset + r.size, *file_size);
            return std::unexpected(MountError::Damaged);
        }
    }

    // The position this archive takes when it is pushed below; nothing may be added to the list in
    // between.
    std::size_t const index = m_archives.size();
    for (auto& r : records) {
        Entry entry { index, r.offset, r.size };
        // An existing key keeps its entry, so the archive mounted first supplies the default copy.
        auto [first, inserted] = m_first.try_emplace(r.key, entry);
        // A repeated name within one archive is ignored and its first record stays. The copies map
        // gets a key only when a second archive holds it too.
        if (!inserted && first->second.archive != index) {
            auto& list = m_copies[r.key];
            // The default copy goes in first, which makes the list complete by itself; discs_of
            // relies on that.
            if (list.empty())
                list.push_back(first->second);
            // Archives are added in rising order, so an entry from this one can only be at the
            // back. A key in archives 0 and 2 gives the list 0, 2, even if archive 2 repeats it.
            if (list.back().archive != index)
                list.push_back(entry);
        }
    }
    m_archives.push_back({ std::string(archive_file), data_start });
    quelvara_base::log::debug(kBigLog, "{}: {} name records", archive_file, records.size());
    return {};
}

std::optional<BigArchive::Entry> BigArchive::entry(std::string_view key) const { return entry_for(key, m_preferred_disc); }

std::optional<BigArchive::Entry> BigArchive::entry_for(std::string_view key, std::uint8_t preferred) const
{
    auto it = m_first.find(std::string(key));
    if (it == m_first.end())
        return std::nullopt;
    // Zero means no preference. If the wanted disc is not mounted or holds no copy of the key, the
    // default copy is returned instead of nothing.
    if (preferred != 0) {
        auto copies = m_copies.find(it->first);
        if (copies != m_copies.end()) {
            if (auto archive = archive_of_disc(preferred)) {
                for (auto const& e : copies->second) {
                    if (e.archive == *archive)
                        return e;
                }
            }
        }
    }
    return it->second;
}

std::optional<std::uint64_t> BigArchive::loose_size(std::string const& key) const
{
    // Keys that could climb out of the loose folder are refused before the source is asked.
    if (!m_loose_files || !big::stays_inside(key))
        return std::nullopt;
    return m_source->size(key);
}

std::optional<ByteVec> BigArchive::read(std::string_view name) const { return read_with(name, m_preferred_disc); }

std::optional<ByteVec> BigArchive::read_copy(std::string_view name, std::uint8_t disc) const { return read_with(name, disc); }

std::optional<ByteVec> BigArchive::read_with(std::string_view name, std::uint8_t preferred) const
{
    auto k = big::key(name);
    if (auto e = entry_for(k, preferred)) {
        auto const& archive = m_archives[e->archive];
        // Once an entry is found, its read result is final: a failed read does not fall back to a
        // loose file.
        return m_source->read_at(archive.file, std::uint64_t(archive.data_start) + e->offset, e->size);
    }
    if (!m_loose_files || !big::stays_inside(k))
        return std::nullopt;
    return m_source->read(k);
}

std::optional<BigArchive::Location> BigArchive::locate(std::string_view name) const
{
    auto k = big::key(name);
    if (auto e = entry(k)) {
        auto const& archive = m_archives[e->archive];
        return Location { archive.file, std::uint64_t(archive.data_start) + e->offset, e->size };
    }
    if (auto size = loose_size(k))
        return Location { k, 0, *size };
    return std::nullopt;
}

bool BigArchive::contains(std::string_view name) const
{
    auto k = big::key(name);
    return m_first.contains(k) || loose_size(k).has_value();
}

bool BigArchive::on_disc(std::string_view name, std::uint8_t disc) const
{
    std::vector<std::size_t> of_disc;
    for (std::size_t i = 0; i < m_archives.size(); ++i) {
        if (big::disc_number(m_archives[i].file) == disc)
            of_disc.push_back(i);
    }
    // With no archive of that disc mounted there is nothing to tell discs apart, so being
    // available at all counts.
    if (of_disc.empty())
        return contains(name);
    auto k = big::key(name);
    auto held_by = [&](std::size_t archive) {
        return std::find(of_disc.begin(), of_disc.end(), archive) != of_disc.end();
    };
    if (auto it = m_first.find(k); it != m_first.end()) {
        if (held_by(it->second.archive))
            return true;
        // The default copy may come from another disc, so the remaining copies are searched before
        // giving up.
        if (auto copies = m_copies.find(k); copies != m_copies.end()) {
            for (auto const& e : copies->second) {
                if (held_by(e.archive))
                    return true;
            }
        }
    }
    // A loose file belongs to no archive and counts as present on whichever disc is asked for.
    return loose_size(k).has_value();
}

std::vector<std::uint8_t> BigArchive::discs_of(std::string_view name) const
{
    std::vector<std::uint8_t> discs;
    auto k = big::key(name);
    // This list already includes the default copy, so the first-copy map is needed only for keys
    // held by a single archive. Archives without a disc number add nothing, and a loose file gives
    // an empty result.
    if (auto copies = m_copies.find(k); copies != m_copies.end()) {
        for (auto const& e : copies->second) {
            if (auto d = big::disc_number(m_archives[e.archive].file))
                discs.push_back(*d);
        }
        return discs;
    }
    if (auto it = m_first.find(k); it != m_first.end()) {
        if (auto d = big::disc_number(m_archives[it->second.archive].file))
            discs.push_back(*d);
    }
    return discs;
}

std::vector<std::string> BigArchive::names() const
{
    std::vector<std::string> out;
    out.reserve(m_first.size());
    // Lists archive members only, each key once however many copies exist; loose files are added
    // by the callers.
    for (auto const& [k, e] : m_first)
        out.push_back(k);
    return out;
}

std::optional<std::size_t> BigArchive::archive_of_disc(std::uint8_t disc) const
{
    auto wanted = fmt::format("BIGCD{}.BIG", disc);
    for (std::size_t i = 0; i < m_archives.size(); ++i) {
        // Compares the whole mounted name without regard to case, and the earliest mounted match
        // wins.
        if (quelvara_base::ascii_iequals(m_archives[i].file, wanted))
            return i;
    }
    return std::nullopt;
}

BigFiles::BigFiles(BigArchive archives)
    : m_archives(std::move(archives))
{
}

std::optional<std::uint64_t> BigFiles::size(std::string_view path) const
{
    auto where = m_archives.locate(path);
    if (!where)
        return std::nullopt;
    return where->size;
}

std::optional<ByteVec> BigFiles::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    auto where = m_archives.locate(path);
    // Testing the offset first keeps the subtraction from wrapping, and comparing with the
    // remainder avoids an overflowing sum. A zero-length read at the very end is allowed.
    if (!where || offset > where->size || length > where->size - offset)
        return std::nullopt;
    // The offset within the member is added to the member's place in its container: for a member
    // at byte 5000, offset 20 reads from byte 5020.
    return m_archives.source()->read_at(where->file, where->offset + offset, length);
}

std::optional<ByteVec> BigFiles::read(std::string_view path) const { return m_archives.read(path); }

namespace {

// The member-key form of a folder path followed by '\', or nothing for the root.
std::string folder_prefix(std::string_view dir)
{
    // Strips separators at both ends and adds one back, so /data/faces/ becomes DATA\FACES\. The
    // closing separator keeps DATA from also matching DATA2\X.
    auto k = big::key(dir);
    while (!k.empty() && k.back() == '\\')
        k.pop_back();
    while (!k.empty() && k.front() == '\\')
        k.erase(k.begin());
    return k.empty() ? k : k + '\\';
}

} // namespace

bool BigFiles::has_dir(std::string_view path) const
{
    auto prefix = folder_prefix(path);
    // An empty prefix would match every member, so the root is answered with false here, although
    // list accepts it.
    if (prefix.empty())
        return false;
    for (auto const& name : m_archives.names()) {
        // Folders exist only as parts of member names, so one longer name with this prefix proves
        // the folder.
        if (name.size() > prefix.size() && name.starts_with(prefix))
            return true;
    }
    // The check runs on the key form, but the source receives the path as the caller wrote it.
    return m_archives.loose_files() && big::stays_inside(big::key(path)) && m_archives.source()->has_dir(path);
}

std::vector<std::string> BigFiles::list(std::string_view dir) const
{
    auto prefix = folder_prefix(dir);
    std::vector<std::string> out;
    for (auto const& name : m_archives.names()) {
        if (name.size() <= prefix.size() || !name.starts_with(prefix))
            continue;
        auto rest = std::string_view(name).substr(prefix.size());
        // Keeps only the next path step: listing data turns DATA\FACES\A.UBB into FACES. A member
        // directly in the folder has no further separator and is kept whole.
        out.emplace_back(rest.substr(0, rest.find('\\')));
    }
    if (m_archives.loose_files() && big::stays_inside(big::key(dir))) {
        // Loose names are put in upper case to match the archive keys, so a name found in both
        // places appears once.
        for (auto& name : m_archives.source()->list(dir))
            out.push_back(quelvara_base::ascii_uppercase(name));
    }
    // Removing duplicates works on neighbours only, so the sort must come first. Many members in
    // one subfolder each add its name above.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace quelvara_data
