// Game 5's file source: the game opened from its DVD, a copy or image of it,
// its three CDs, a language cabinet or an installed folder, served under the
// game's own "datas/..." paths, with its form, release and languages.
#pragma once

#include "quelvara3_data/quelvara5/languages.h"

#include "quelvara_base/regular_file.h"
#include "quelvara_data/cab.h"
#include "quelvara_data/files.h"
#include "quelvara_data/installshield.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_data::quelvara5 {

using quelvara_data::ByteVec;
using quelvara_data::SharedSource;

enum class OpenErrorKind : std::uint8_t {
    NoData = 0,          // none of the forms holds the game here
    BadCabinet = 1,      // "DATAS.cab" exists but does not open; `text` is the reader's error
    NoLanguage = 2,      // no string table of any language
    MissingLanguage = 3, // a place's language is not in the data; `text` is the language
    MissingCds = 4,      // installer volumes are missing; `names` are their file names
    BadInstaller = 5,    // "data1.hdr" is truncated or damaged; `text` is the reader's error
    DamagedCds = 6,      // installer volumes are there but damaged; `names` are their file names
};

// Why the game does not open.
struct OpenError {
    OpenErrorKind kind = OpenErrorKind::NoData;
    std::string text {};               // BadCabinet, BadInstaller: the reader's text; MissingLanguage: the language
    std::vector<std::string> names {}; // MissingCds

    static OpenError no_data() { return {}; }
    static OpenError bad_cabinet(std::string text) { return { OpenErrorKind::BadCabinet, std::move(text) }; }
    static OpenError no_language() { return { OpenErrorKind::NoLanguage }; }
    static OpenError missing_language(std::string language) { return { OpenErrorKind::MissingLanguage, std::move(language) }; }
    static OpenError missing_cds(std::vector<std::string> names) { return { OpenErrorKind::MissingCds, {}, std::move(names) }; }
    static OpenError bad_installer(std::string text) { return { OpenErrorKind::BadInstaller, std::move(text) }; }
    static OpenError damaged_cds(std::vector<std::string> names) { return { OpenErrorKind::DamagedCds, {}, std::move(names) }; }

    friend bool operator==(OpenError const&, OpenError const&) = default;
};

// The text shown to the player.
std::string message(OpenError const& error);

// How the source was reached.
enum class Form : std::uint8_t {
    DiscFolder = 0, // a disc, or a folder holding a disc's files
    DiscImage = 1,  // a disc image file, or a folder of disc images
    Tree = 2,       // an installed file tree
};

std::string_view name(Form form);

// Which release the data is.
enum class Release : std::uint8_t {
    Dvd = 0,        // the DVD release, also when installed
    Cd = 1,         // the North-American CD release
    Collection = 2, // an installed tree of the collection's build
};

std::string_view name(Release release);

class Quelvara5Source;
using SharedQuelvara5Source = std::shared_ptr<Quelvara5Source>;

// The game's files under "datas/..." paths (any case, either slash), read
// from whichever form the game was opened in. Read-only once opened (apart
// from `choose_language` before it is shared) and safe to share.
class Quelvara5Source final : public quelvara_data::FileSource {
public:
    // Opens a language place, a disc image file or a folder.
    static std::expected<SharedQuelvara5Source, OpenError> open(std::filesystem::path const& path,
        BuildTable const& builds = BuildTable::shipped());
    // `open` without language places.
    static std::expected<SharedQuelvara5Source, OpenError> open_root(std::filesystem::path const& path,
        BuildTable const& builds = BuildTable::shipped());

    // The medium behind a game place (a DVD or CD folder, a CD set, a disc
    // image or a set of them) that a disc copy reads; none for an installed
    // game and where nothing is found.
    static std::optional<SharedSource> disc_root(std::filesystem::path const& path);

    // The game path as a path of `files`: "datas/..." is moved under the
    // prefix; other paths are only cleaned.
    std::string map(std::string_view path) const;

    // (decoded so far, needed in total) after warming the cabinet folder that
    // holds the file by at most `step` more bytes; none without cabinets or
    // for a path that is not in them.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> warm_progress(std::string_view path, std::uint64_t step) const;

    // Makes the first of `languages` equal to the language (ASCII case
    // folded) the chosen one; false when none is.
    bool choose_language(std::string_view language);
    // The language to play: the chosen one, else `default_language`.
    std::string language(std::optional<std::string_view> system_code) const;
    // The program file's build; none when there is no program file or it
    // cannot be read whole.
    std::optional<std::expected<Build, ExeError>> build() const;

    std::string const& prefix() const { return m_prefix; }
    std::vector<std::string> const& languages() const { return m_languages; }
    std::optional<std::string> const& chosen_language() const { return m_chosen_language; }
    SharedSource const& files() const { return m_files; }
    std::string const& exe_name() const { return m_exe_name; }
    SharedSource const& exe() const { return m_exe; } // null when no program file lies beside the data
    std::shared_ptr<const quelvara_data::cab::CabFiles> const& cabinets() const { return m_cabinets; }
    std::shared_ptr<const quelvara_data::installshield::IsFiles> const& installer_files() const { return m_installer_files; }
    Form form() const { return m_form; }
    // The menu tables of language folders that are there but cannot be
    // read (the game path and the reader's reason): those languages are
    // left out, and the game's start tells them.
    std::vector<std::pair<std::string, quelvara_base::OpenError>> const& refused_language_tables() const { return m_refused_tables; }
    Release release() const { return m_release; }

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool has_dir(std::string_view path) const override;
    void read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    std::optional<ByteVec> read(std::string_view path) const override;
    std::optional<ByteVec> read_beside(std::string_view path) const override;
    std::vector<std::string> list(std::string_view dir) const override;

private:
    struct Opener;

    Quelvara5Source() = default;

    std::string m_prefix;
    std::vector<std::string> m_languages;
    std::vector<std::pair<std::string, quelvara_base::OpenError>> m_refused_tables;
    std::optional<std::string> m_chosen_language;
    SharedSource m_files;
    std::string m_exe_name = "hollowmere.exe";
    SharedSource m_exe;
    std::shared_ptr<const quelvara_data::cab::CabFiles> m_cabinets;
    std::shared_ptr<const quelvara_data::installshield::IsFiles> m_installer_files;
    Form m_form = Form::DiscFolder;
    Release m_release = Release::Dvd;
    std::shared_ptr<const BuildTable> m_builds;
};

// True when the path holds game 5, complete or not: `open` succeeds or fails
// with anything but NoData.
bool holds_quelvara5(std::filesystem::path const& path);

} // namespace quelvara3_data::quelvara5
