// Game 3's file access: opening, the build, the CD source and the labels.
#include "quelvara3_data/files.h"

#include "quelvara3_data/install.h"
#include "quelvara_base/file_notice.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara3_data {

namespace fs = std::filesystem;
using quelvara_data::StdDir;

namespace {

// Executable names in the order they are tried.
constexpr std::string_view kExeNames[] = { "Game.exe", "Quelvara3.exe", "Farshore 2.exe" };
// A "Game.exe" of this size is the store's launcher, not the game.
constexpr std::uint64_t kLauncherSize = 19'968;

} // namespace

OpenError OpenError::from(exe::ExeError const& error)
{
    if (error.kind == exe::ExeErrorKind::NotPe)
        return { OpenErrorKind::NotPe };
    return { OpenErrorKind::UnknownBuild, error.md5, error.size, error.timestamp };
}

std::string message(OpenError const& error)
{
    switch (error.kind) {
    case OpenErrorKind::NoExe:
        return "no Game.exe or Quelvara3.exe in the folder";
    case OpenErrorKind::NoDatas:
        return "no Datas folder in the folder";
    case OpenErrorKind::NotPe:
        return exe::message({ exe::ExeErrorKind::NotPe });
    case OpenErrorKind::UnknownBuild:
        return exe::message({ exe::ExeErrorKind::UnlistedBuild, error.md5, error.size, error.timestamp });
    case OpenErrorKind::Unreadable:
        return fmt::format("{}: {}: check the game's copy, or install it again", error.file, quelvara_base::message(error.reason));
    case OpenErrorKind::Empty:
        return fmt::format("{}: empty: check the game's copy, or install it again", error.file);
    case OpenErrorKind::Cut:
        return fmt::format("{}: cut short ({}): check the game's copy, or install it again", error.file, error.detail);
    }
    return "unknown error";
}

std::optional<quelvara_base::OpenError> refusal_of(quelvara_data::FileSource const& source, std::string_view path)
{
    // The 2004 edition's tree serves a game path from one of its discs'
    // folders: the reason is that of the file there.
    if (auto const* tree = dynamic_cast<tidefall2004::Tidefall2004Source const*>(&source))
        return refusal_of(tree->install(), tree->map(path));
    if (auto reason = quelvara_data::unreadable_reason(source, path))
        return reason;
    // A source over another (the configuration served from the data folder,
    // the CDs behind the installation) gives no reason of its own, only a
    // size for a file it has.
    auto const size = source.size(path);
    if (!size)
        return std::nullopt;
    if (*size > quelvara_base::max_bytes(quelvara_base::kind_of_name(path)))
        return quelvara_base::OpenError::TooLarge;
    return quelvara_base::OpenError::Failed;
}

quelvara_base::FileNotice lacking_notice(std::string file, std::string_view lacks, std::string_view missed)
{
    return quelvara_base::FileNotice::game_file(std::move(file), quelvara_base::Trouble::NotValid,
        fmt::format("it has no {} and may be cut short; {}", lacks, missed));
}

std::optional<ByteVec> Q3Files::read(std::string_view path) const
{
    auto bytes = m_source->read(datas_path(path));
    if (!bytes) {
        if (auto reason = refusal(path))
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(shown(path), quelvara_base::trouble_of(*reason)));
    }
    return bytes;
}

bool holds_quelvara3(fs::path const& folder)
{
    // Listed, whatever they are: a program or a definitions file that cannot
    // be read is told as game 3's.
    StdDir dir(folder);
    bool exe = false;
    for (auto name : kExeNames)
        exe = exe || dir.resolve(name).has_value();
    return exe && dir.resolve("Datas/scenar/defnames.con");
}

Q3Files::Q3Files(SharedSource source, exe::BuildTable const& builds)
    : m_source(std::move(source))
    , m_builds(std::make_shared<const exe::BuildTable>(builds))
{
}

std::expected<Q3Files, OpenError> Q3Files::open_dir(fs::path const& folder, exe::BuildTable const& builds)
{
    auto files = with_discs(std::make_shared<StdDir>(folder), folder, {}, builds);
    auto build = files.build();
    if (!build)
        return std::unexpected(build.error());
    return files;
}

Q3Files Q3Files::with_discs(SharedSource source, fs::path const& folder, std::vector<fs::path> const& extra, exe::BuildTable const& builds)
{
    Q3Files plain(source, builds);
    auto build = plain.build();
    if (!build || build->kind == exe::kStoreBuild)
        return plain;
    auto cd = CdSource::open(source, folder, extra);
    plain.m_source = cd;
    plain.m_cd = cd;
    return plain;
}

std::expected<exe::Build, OpenError> Q3Files::build() const
{
    if (!m_source->has_dir("Datas"))
        return std::unexpected(OpenError { OpenErrorKind::NoDatas });
    std::optional<OpenError> first;
    for (auto name : kExeNames) {
        auto size = m_source->size(name);
        auto bytes = size && *size != kLauncherSize ? m_source->read(name) : std::nullopt;
        if (!bytes) {
            if (size && *size == kLauncherSize)
                continue;
            if (auto reason = refusal_of(*m_source, name); reason && !first)
                first = OpenError { .kind = OpenErrorKind::Unreadable, .file = std::string(name), .reason = *reason };
            continue;
        }
        // A program emptied (a copy stopped before its first byte) is told
        // as such rather than as some other program.
        if (bytes->empty()) {
            if (!first)
                first = OpenError { .kind = OpenErrorKind::Empty, .file = std::string(name) };
            continue;
        }
        auto row = m_builds->identify(*bytes);
        if (row)
            return *row;
        // A program cut short is no build of its own: it is named with what
        // it lacks, where an intact one of no known build keeps its report.
        if (auto cut = quelvara_formats::pe::cut_short(*bytes)) {
            if (!first)
                first = OpenError { .kind = OpenErrorKind::Cut, .file = std::string(name), .detail = std::move(*cut) };
            continue;
        }
        if (!first)
            first = OpenError::from(row.error());
    }
    return std::unexpected(first ? *first : OpenError { OpenErrorKind::NoExe });
}

void Q3Files::set_disc(std::uint32_t disc) const
{
    if (m_tidefall)
        m_tidefall->set_current_disc(disc);
}

void Q3Files::change_cd(std::int32_t mask) const
{
    if (m_cd)
        m_cd->change_cd(mask);
}

bool Q3Files::is_collection() const
{
    auto row = build();
    if (!row || row->id != exe::kCollectionBuild)
        return false;
    if (m_source->size("Quelvara3.exe") != exe::kCollectionLauncherSize)
        return false;
    auto launcher = m_source->read("Quelvara3.exe");
    if (!launcher || launcher->size() != exe::kCollectionLauncherSize)
        return false;
    auto digest = quelvara_formats::md5::digest(*launcher);
    auto known = m_builds->collection_launchers();
    return std::find(known.begin(), known.end(), digest) != known.end();
}

std::expected<std::string, OpenError> Q3Files::edition_label() const
{
    auto row = build();
    if (!row)
        return std::unexpected(row.error());
    auto [code, install_text] = install::install_registry(*this);
    auto language = Language::from_code(code);
    if (language.value == 0) {
        if (install::has_big5_fonts(*m_source))
            language.value = 8;
        else if (install::has_rera_texts(*this))
            language.value = 9;
    }
    if (is_collection())
        return install::named_label("Quelvara III, Quelvara Collection", language);
    return install::edition_label(*row, language);
}

} // namespace quelvara3_data
