// The door to a folder that holds game 4's 3D edition: its game files by
// game path, the chosen text language, the folder's checks and the program's
// identification, and the addresses of a scene's files.
#pragma once

#include "quelvara4_data/exe.h"
#include "quelvara_data/files.h"

#include "quelvara_base/file_notice.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

namespace quelvara4_data::files {

// The program at the top of the game folder.
inline constexpr std::string_view kProgramName = "Quelvara Tidefall.exe";

// True when both "Quelvara Tidefall.exe" and "3D/OnGameEnter.lua" are files
// of the folder (paths matched without regard to case).
bool holds_quelvara4(std::filesystem::path const& folder);

enum class OpenErrorKind : std::uint8_t {
    NoThreeD, // no "3D" folder
    NoExe,    // no "Quelvara Tidefall.exe"
    Exe,      // the program is not a Windows program or of no known build
    Damaged,  // the program is there but cannot be read, is empty or was cut short
};

// Why a folder is not an openable 3D edition.
struct OpenError {
    OpenErrorKind kind = OpenErrorKind::NoThreeD;
    exe::ExeError exe {}; // Exe
    quelvara_base::Trouble trouble = quelvara_base::Trouble::NotValid; // Damaged: what is wrong with the program
    std::string detail {};                                             // Damaged: what a cut one lacks

    // The program there but damaged.
    static OpenError damaged(quelvara_base::Trouble trouble, std::string detail = {});
    friend bool operator==(OpenError const&, OpenError const&) = default;
};

std::string message(OpenError const& error);

// What the player is told of a damaged program (`OpenErrorKind::Damaged`),
// the program named by `file` (its path, or its name alone).
quelvara_base::FileNotice program_notice(OpenError const& error, std::string file = std::string(kProgramName));

// The language code of a "lang.ini" file: the value of its first "lang" key.
std::optional<std::string> parse_lang_ini(quelvara_data::ByteVec const& bytes);

// Game files by game path ('/'-separated, any case) and the chosen language.
// Copies share the source and the language.
class Q4Files {
public:
    // The folder as a file source, its language chosen, its program identified.
    static std::expected<std::pair<Q4Files, exe::ExeBuild>, OpenError> open_dir(std::filesystem::path const& folder,
        exe::BuildTable const& builds = exe::BuildTable::shipped());

    // Reads "lang.ini" (when there is one) and chooses the language.
    explicit Q4Files(quelvara_data::SharedSource source);

    // The folder's "3D" folder and program, identified.
    std::expected<exe::ExeBuild, OpenError> build(exe::BuildTable const& builds = exe::BuildTable::shipped()) const;

    std::optional<quelvara_data::ByteVec> read(std::string_view path) const { return m_source->read(path); }
    bool exists(std::string_view path) const { return m_source->size(path).has_value(); }

    // The chosen language code (lower case, such as "en").
    std::string language() const;
    // Chooses the first of the request (trimmed, lower case), "en", "fr",
    // "de", "es", "it" and "ru" whose "Texts/<code>.xml" exists, else "ru",
    // stores it and gives it.
    std::string choose_language(std::optional<std::string_view> requested) const;

    // True when the chosen language has its dialogue texts: a folder
    // without any "Texts/<code>.xml" keeps the last fallback ("ru") as its
    // choice, but it has no language to show.
    bool has_texts() const;

    // What the player is told of a "lang.ini" that is there but does not
    // choose the language: one that cannot be read, one emptied, one with no
    // "lang" line or whose line names no language, and one naming a
    // language whose texts this copy lacks; none for one that chooses a
    // language of the copy or is not there.
    std::optional<quelvara_base::FileNotice> lang_ini_notice() const;

    quelvara_data::SharedSource const& source() const { return m_source; }

private:
    // True when the language's "Texts/<code>.xml" is there, or is there but
    // cannot be read.
    bool has_language_file(std::string_view code) const;

    struct Language {
        mutable std::shared_mutex mutex;
        std::string code;
    };
    quelvara_data::SharedSource m_source;
    std::shared_ptr<Language> m_language;
};

// The address of a scene: its zone and scene as the warp path writes them.
struct WarpPath {
    std::string zone;
    std::string scene;

    // "zone/scene", with an optional leading "3D" piece and ".wp" ending.
    static std::optional<WarpPath> parse(std::string_view text);
    // "3D/<zone>/<scene>.xml".
    std::string xml() const;
    // "3D/<zone>/<scene>/PC-MacOSX/<name>.wpa".
    std::string package(std::string_view name) const;

    friend bool operator==(WarpPath const&, WarpPath const&) = default;
};

} // namespace quelvara4_data::files
