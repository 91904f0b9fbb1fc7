// Game 4's 3D edition: the folder's checks, its language and program, and
// the warp paths of its scenes.
#include "quelvara4_data/files.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_formats/pe.h"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <vector>

namespace quelvara4_data::files {

namespace {

// Unicode white space among ASCII and the two Latin-1 spaces as UTF-8.
std::string_view trim_space(std::string_view s)
{
    for (;;) {
        auto before = s.size();
        s = quelvara_base::trim_ascii(s);
        if (s.starts_with("\xC2\x85") || s.starts_with("\xC2\xA0"))
            s.remove_prefix(2);
        if (s.ends_with("\xC2\x85") || s.ends_with("\xC2\xA0"))
            s.remove_suffix(2);
        if (s.size() == before)
            return s;
    }
}

} // namespace

bool holds_quelvara4(std::filesystem::path const& folder)
{
    quelvara_data::StdDir dir(folder);
    return dir.size(kProgramName).has_value() && dir.size("3D/OnGameEnter.lua").has_value();
}

std::string message(OpenError const& error)
{
    switch (error.kind) {
    case OpenErrorKind::NoThreeD:
        return "no 3D folder in the folder";
    case OpenErrorKind::NoExe:
        return fmt::format("no {} in the folder", kProgramName);
    case OpenErrorKind::Exe:
        return exe::message(error.exe);
    case OpenErrorKind::Damaged:
        return program_notice(error).text();
    }
    return "unknown game folder error";
}

OpenError OpenError::damaged(quelvara_base::Trouble trouble, std::string detail)
{
    OpenError error;
    error.kind = OpenErrorKind::Damaged;
    error.trouble = trouble;
    error.detail = std::move(detail);
    return error;
}

quelvara_base::FileNotice program_notice(OpenError const& error, std::string file)
{
    return quelvara_base::FileNotice::game_file(std::move(file), error.trouble, error.detail);
}

std::optional<std::string> parse_lang_ini(quelvara_data::ByteVec const& bytes)
{
    auto text = quelvara_base::utf8_lossy(quelvara_base::as_text(bytes));
    std::string_view rest = text;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        if (quelvara_base::ascii_iequals(trim_space(line.substr(0, eq)), "lang"))
            return std::string(trim_space(line.substr(eq + 1)));
    }
    return std::nullopt;
}

Q4Files::Q4Files(quelvara_data::SharedSource source)
    : m_source(std::move(source))
    , m_language(std::make_shared<Language>())
{
    std::optional<std::string> requested;
    if (auto ini = m_source->read("lang.ini"))
        requested = parse_lang_ini(*ini);
    choose_language(requested ? std::optional<std::string_view>(*requested) : std::nullopt);
}

std::optional<quelvara_base::FileNotice> Q4Files::lang_ini_notice() const
{
    using quelvara_base::FileNotice;
    using quelvara_base::Trouble;
    constexpr std::string_view kWithout = "the game's language is chosen without it";
    auto const bytes = m_source->read("lang.ini");
    if (!bytes) {
        auto const reason = quelvara_data::unreadable_reason(*m_source, "lang.ini");
        if (!reason)
            return std::nullopt;
        return FileNotice::game_file("lang.ini", quelvara_base::trouble_of(*reason), std::string(kWithout));
    }
    // The file is there to name the copy's language: one that names none,
    // or one the copy has no texts of, leaves the choice to the fallbacks
    // as if it were not there, which the player is told.
    if (bytes->empty())
        return FileNotice::game_file("lang.ini", Trouble::Empty, std::string(kWithout));
    auto const code = parse_lang_ini(*bytes);
    if (!code)
        return FileNotice::game_file("lang.ini", Trouble::NotValid, fmt::format("it has no lang line; {}", kWithout));
    auto const wanted = quelvara_base::ascii_lowercase(trim_space(*code));
    if (wanted.empty())
        return FileNotice::game_file("lang.ini", Trouble::NotValid, fmt::format("its lang line names no language; {}", kWithout));
    if (!has_language_file(wanted))
        return FileNotice::game_file("lang.ini", Trouble::NotValid,
            fmt::format("it names the language {}, whose Texts/{}.xml this copy does not have; {}", wanted, wanted, kWithout));
    return std::nullopt;
}

std::expected<std::pair<Q4Files, exe::ExeBuild>, OpenError> Q4Files::open_dir(std::filesystem::path const& folder, exe::BuildTable const& builds)
{
    Q4Files files(std::make_shared<quelvara_data::StdDir>(folder));
    auto build = files.build(builds);
    if (!build)
        return std::unexpected(build.error());
    return std::pair { std::move(files), std::move(*build) };
}

std::expected<exe::ExeBuild, OpenError> Q4Files::build(exe::BuildTable const& builds) const
{
    using quelvara_base::Trouble;
    if (!m_source->has_dir("3D"))
        return std::unexpected(OpenError { OpenErrorKind::NoThreeD });
    auto program = m_source->read(kProgramName);
    if (!program) {
        // One that is there but that the reader refuses (a folder, a FIFO,
        // far too long) is told as what it is, not as missing.
        if (auto const reason = quelvara_data::unreadable_reason(*m_source, kProgramName))
            return std::unexpected(OpenError::damaged(quelvara_base::trouble_of(*reason)));
        return std::unexpected(OpenError { OpenErrorKind::NoExe });
    }
    if (program->empty())
        return std::unexpected(OpenError::damaged(Trouble::Empty));
    auto found = builds.identify(*program);
    if (found)
        return *found;
    // A program cut short is no build of its own: it is told with what it
    // lacks, where an intact one of no known build keeps its report.
    if (auto cut = quelvara_formats::pe::cut_short(*program))
        return std::unexpected(OpenError::damaged(Trouble::Cut, std::move(*cut)));
    return std::unexpected(OpenError { OpenErrorKind::Exe, found.error() });
}

std::string Q4Files::language() const
{
    std::shared_lock lock(m_language->mutex);
    return m_language->code;
}

std::string Q4Files::choose_language(std::optional<std::string_view> requested) const
{
    std::array<std::string, 7> candidates {
        quelvara_base::ascii_lowercase(trim_space(requested.value_or(""))), "en", "fr", "de", "es", "it", "ru",
    };
    std::string chosen = candidates.back();
    bool found = false;
    for (auto const& c : candidates) {
        if (has_language_file(c)) {
            chosen = c;
            found = true;
            break;
        }
    }
    if (!found)
        quelvara_base::log::warn("quelvara4_data::files", "the game folder has no dialogue texts (no Texts/<language>.xml); the game runs without them");
    {
        std::unique_lock lock(m_language->mutex);
        m_language->code = chosen;
    }
    return chosen;
}

bool Q4Files::has_language_file(std::string_view code) const
{
    // A table that is there but cannot be read (a folder, a FIFO, too
    // large) still names the copy's language, so that the reader's reason
    // is told of it rather than of another language's table.
    auto const path = fmt::format("Texts/{}.xml", code);
    return exists(path) || (!code.empty() && quelvara_data::unreadable_reason(*m_source, path));
}

bool Q4Files::has_texts() const { return exists(fmt::format("Texts/{}.xml", language())); }

std::optional<WarpPath> WarpPath::parse(std::string_view text)
{
    std::string path(text);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    std::string_view s = quelvara_base::trim_if(std::string_view(path), [](char c) { return c == '/'; });
    if (s.ends_with(".wp"))
        s.remove_suffix(3);
    auto parts = quelvara_base::split_words_if(s, [](char c) { return c == '/'; });
    if (parts.size() == 3 && quelvara_base::ascii_iequals(parts[0], "3d"))
        parts.erase(parts.begin());
    if (parts.size() != 2)
        return std::nullopt;
    return WarpPath { std::string(parts[0]), std::string(parts[1]) };
}

std::string WarpPath::xml() const { return fmt::format("3D/{}/{}.xml", zone, scene); }

std::string WarpPath::package(std::string_view name) const { return fmt::format("3D/{}/{}/PC-MacOSX/{}.wpa", zone, scene, name); }

} // namespace quelvara4_data::files
