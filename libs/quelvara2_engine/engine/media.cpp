// Game 2's music copies, please-wait pauses and disc requests, and the
// engine's operations on them.
#include "quelvara2_engine/engine/engine.h"

#include "quelvara_base/log.h"
#include "quelvara_codecs/apc.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace quelvara2_engine::engine {

namespace {

constexpr std::string_view kMediaLog = "quelvara2_engine::engine::media";
constexpr std::uint64_t kCopyBlock = 262144; // 256 KiB
// Numbers 0 to 99, so two digits name each piece counted here. A script list is not held to this
// range: "100" gives muzik100 in copy_names.
constexpr int kPieces = 100;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Marks the end of a script's argument: text after a null, a line feed or a closing parenthesis is
// not read.
bool ends_list(char c) { return c == '\0' || c == '\n' || c == ')'; }

// Pads to two digits, so 3 gives muzik03. The padding must agree with copy_names, because copies
// are matched by their exact text.
std::string piece_name(int n) { return fmt::format("muzik{:02}", n); }

// The result is a view into the caller's characters and lasts only as long as they do.
std::string_view trimmed(std::string_view s)
{
    auto const space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

// ---- The media state ----

Media Media::all_made()
{
    Media m;
    for (int n = 0; n < kPieces; ++n)
        m.copies.insert(piece_name(n));
    return m;
}

Media Media::from_install(quelvara2_data::Q2Files const& files)
{
    Media m;
    auto const& install = files.install_source();
    for (int n = 0; n < kPieces; ++n) {
        auto const name = piece_name(n);
        // Looks in the Music folder, while copy_music measures its tracks in ApcMusic.
        auto const path = quelvara2_data::folder_path(quelvara2_data::Folder::Music, name + ".apc");
        auto const found = files.present(0, install, path);
        if (!found)
            continue;
        // A size that cannot be had counts like an empty file: the piece stays uncopied.
        if (auto size = install.size(*found); size && *size != 0)
            m.copies.insert(name);
    }
    return m;
}

std::string Media::copies_text() const
{
    // The set is ordered, so equal sets give identical text, which parse_copies can read back.
    std::string out;
    for (auto const& name : copies) {
        out += name;
        out += '\n';
    }
    return out;
}

std::set<std::string, std::less<>> Media::parse_copies(std::span<const std::uint8_t> bytes)
{
    // Repeated lines collapse into one. Names are not checked against the muzik pattern, so other
    // text is kept as an entry.
    std::set<std::string, std::less<>> out;
    std::string_view text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    while (!text.empty()) {
        auto const end = text.find('\n');
        // With no line feed left, end is npos and substr takes the rest, so an unended last line
        // still counts.
        auto line = trimmed(text.substr(0, end));
        if (!line.empty())
            out.emplace(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::uint32_t copy_frames(std::uint64_t size)
{
    // Rounds up to whole blocks before doubling: 0 bytes give 0 frames, 1 and 262144 both give 2,
    // and 262145 gives 4.
    std::uint64_t const frames = 2 * ((size + kCopyBlock - 1) / kCopyBlock);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, std::numeric_limits<std::uint32_t>::max()));
}

std::vector<std::string> copy_names(std::string_view text)
{
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < text.size()) {
        // Steps over the comma on which the previous item stopped. After a trailing comma, as in
        // "3,", the next test ends the loop.
        if (text[i] == ',')
            ++i;
        if (i >= text.size() || ends_list(text[i]))
            break;
        std::size_t end = i;
        while (end < text.size() && !ends_list(text[end]) && text[end] != ',')
            ++end;
        auto const item = text.substr(i, end - i);
        bool safe = true;
        for (char c : item) {
            // A letter is logged yet still accepted. A space is logged and also spoils its item,
            // so "3, 15" yields muzik03 alone.
            if (!is_digit(c))
                quelvara_base::log::warn(kMediaLog, "Erreur CopyMusikToDrive(char*): {}", text);
            safe = safe && (is_digit(c) || is_letter(c));
        }
        if (safe) {
            std::string name = "muzik";
            // Only one-character items are padded: "3" becomes muzik03, while "15" stays muzik15.
            if (item.size() == 1)
                name += '0';
            // Lower case keeps "1A" and "1a" from counting as two different copies.
            for (char c : item)
                name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            names.push_back(std::move(name));
        } else {
            quelvara_base::log::warn(kMediaLog, "LOADMUSIK/DELMUSIK: the item \"{}\" names no music piece, dropped", item);
        }
        i = end;
    }
    return names;
}

// ---- The engine's operations ----

bool Engine::copy_music(std::string_view text)
{
    auto& media = m_audio.media;
    // Summed in 64 bits over the whole list and capped only afterwards, so that adding up large
    // tracks does not wrap at 32 bits.
    std::uint64_t pause = 0;
    for (auto const& name : copy_names(text)) {
        // A piece already counted adds no pause. Since names are inserted during the loop, a
        // repeat within one list is skipped too.
        if (media.copies.contains(name))
            continue;
        auto const file = name + ".apc";
        auto const disc = m_files.current_disc();
        // A track that is there but cannot be read (not a regular file, or
        // larger than any music) is told, rather than copied for ever.
        if (m_files.unreadable(quelvara2_data::Folder::ApcMusic, file)) {
            quelvara_base::log::warn(kMediaLog, "Erreur CopyMusikToDrive(char*): impossible d'ouvrir le fichier {} (CD {})", file, disc);
            tell_unusable(m_files, quelvara2_data::Folder::ApcMusic, file);
        } else if (auto size = m_files.size_on_disc(disc, quelvara2_data::Folder::ApcMusic, file)) {
            // The copy would hold what the track holds: one emptied, or cut
            // shorter than its header's samples, is told now, while the
            // player waits for it, and copied all the same as the game did.
            if (*size == 0)
                tell_unusable(m_files, quelvara2_data::Folder::ApcMusic, file, 0);
            else if (auto located = m_files.locate_shared(quelvara2_data::Folder::ApcMusic, file))
                if (auto header = located->second->read_at(located->first, 0, quelvara_codecs::apc::kHeaderSize))
                    (void)tell_cut_apc(
                        m_files, quelvara2_data::Folder::ApcMusic, file, *header, located->second->size(located->first).value_or(*size));
            // Tracks of 300000 and 262144 bytes add 4 and 2 frames, 6 in all. An empty track adds
            // none but is still counted as copied.
            pause += copy_frames(*size);
            media.copies.insert(name);
        } else {
            // The name is not inserted, so a later request for this piece tries again.
            quelvara_base::log::warn(kMediaLog, "Erreur CopyMusikToDrive(char*): impossible d'ouvrir le fichier {} (CD {})", file, disc);
        }
    }
    // Must come before the early return: a list of empty tracks changes the copies without causing
    // a pause.
    save_copies();
    if (pause == 0)
        return false;
    auto const frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(pause, std::numeric_limits<std::uint32_t>::max()));
    quelvara_base::log::info(kMediaLog, "LOADMUSIK {}: {} please-wait frames", text, frames);
    // Extends a pause already running instead of replacing it, and stops at the 32-bit maximum.
    media.wait_frames = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t(media.wait_frames) + frames, std::numeric_limits<std::uint32_t>::max()));
    return true;
}

void Engine::delete_copies(std::string_view text)
{
    // Erasing a name that is not counted does nothing, and a pause already running is not
    // shortened.
    for (auto const& name : copy_names(text))
        m_audio.media.copies.erase(name);
    save_copies();
}

void Engine::save_copies()
{
    // Without a store the copies live only in memory.
    if (!m_store)
        return;
    // A failed write leaves the entry as it was; it is logged so that the
    // player can learn why the copies are asked for again.
    if (auto const written = m_store->write_text(kCopiesEntry, m_audio.media.copies_text()); !written)
        quelvara_base::log::warn(kMediaLog, "{}: could not be written ({}); the music copies stay as the store last held them", kCopiesEntry,
            written.error().reason);
}

void Engine::load_music_copies()
{
    if (!m_store)
        return;
    // An entry that can be read wins even when it is empty, so deleted pieces do not come back
    // from the installation. Only the copies are replaced; pauses and held input stay as they are.
    if (auto bytes = m_store->read(kCopiesEntry))
        m_audio.media.copies = Media::parse_copies(*bytes);
    else
        m_audio.media.copies = Media::from_install(m_files).copies;
}

bool Engine::ask_disc(std::uint8_t disc)
{
    // Uses the disc list as it stands, whereas the menu host's disc_present refreshes it first.
    auto const known = m_files.disc_numbers();
    if (std::find(known.begin(), known.end(), disc) != known.end())
        return true;
    quelvara_base::log::info(kMediaLog, "disc {} not found: the CD page asks for it", disc);
    // While this is set, menu_pass and still_frame do not let the menu stand still. A later
    // request overwrites the disc number.
    m_audio.media.disc_asked = true;
    m_audio.media.asked_disc = disc;
    return false;
}

} // namespace quelvara2_engine::engine
