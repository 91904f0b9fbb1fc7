// Game 2's file access: the installation, its discs (images or copied
// folders) numbered by marker files, and the short and accent-folded names
// under which copied discs keep their files.
#pragma once

#include "quelvara2_data/edition.h"
#include "quelvara2_data/exe.h"

#include "quelvara_data/files.h"
#include "quelvara_data/text.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_data {

using quelvara_data::ByteVec;
using quelvara_data::FileSource;
using quelvara_data::LabelledSource;
using quelvara_data::SharedSource;

// The folder kind of a game file; its prefix is put in front of the name.
enum class Folder : std::uint8_t {
    Wam = 0,
    Warp = 1,
    Apc = 2,
    Music = 3,
    ApcMusic = 4,
    ApcDial = 5,
    Spw = 6,
    Hnm = 7,
    ThreeD = 8,
    ThreeDDial = 9,
    Spr = 10,
    Spf = 11,
    Scenar = 12,
    SprMenu = 13,
    Loc = 14,
};

// The kinds read from the discs (values 1, 2, 4, 5, 6, 7, 8, 9 and 11).
inline constexpr std::uint32_t kPerDiscKinds = 0xBF6;

std::string_view folder_prefix(Folder kind);
bool is_per_disc(Folder kind);
// The kind's prefix and the name, '\' read as '/'.
std::string folder_path(Folder kind, std::string_view name);

// The marker file of a disc (1 to 4).
std::string_view disc_marker(std::uint8_t disc);
// The highest disc whose marker the source holds, 0 for none.
std::uint8_t disc_number(FileSource const& source);
// [1, 2, 3, 4] for a source with every marker, [n] for disc n, else empty.
std::vector<std::uint8_t> disc_numbers_of(FileSource const& source);
// The "Default" language number of the source's "setup.lid".
std::optional<std::uint16_t> installer_language(FileSource const& source);

// The sources of a folder that may be discs: the folder itself when it holds
// "datas_q2", disc images in it, and the same one folder level further down.
std::vector<LabelledSource> disc_candidates(std::filesystem::path const& folder);

// True for an installation of game 2.
bool holds_quelvara2(std::filesystem::path const& folder);

// Name aliases of copied discs.
char32_t fold_char(char32_t c);
std::string fold_name(std::string_view name);
std::string iso_level1_name(std::string_view name);
std::optional<std::string> alias_of(std::string_view name, std::vector<std::string> const& listed);

struct Disc {
    std::string label;   // the image's or folder's path
    SharedSource source;
    std::uint8_t number; // 1 to 4
};

enum class OpenErrorKind : std::uint8_t {
    NoExe,      // neither executable found
    Exe,        // an executable that is not a known build
    NoDisc,     // no disc found
    Unreadable, // an executable of a known name that cannot be read
    Empty,      // an executable of a known name with no byte in it
    Cut,        // an executable cut short: its sections lie past its end
};

struct OpenError {
    OpenErrorKind kind = OpenErrorKind::NoExe;
    std::string file {}; // Exe, Unreadable: the executable's file name
    ExeError exe {};     // Exe: why it was not identified
    quelvara_base::OpenError reason {}; // Unreadable: why
    std::string detail {};              // Cut: what it lacks, in the player's words
};

std::string message(OpenError const& error);

// Where a file was found.
struct Located {
    std::string path;
    FileSource const* source;
    std::uint8_t disc; // 0 for the installation
};

class Q2Files {
public:
    // Opens an installation folder, identifies its executable and finds its
    // discs there, one folder level below, and in the extra folders.
    static std::expected<Q2Files, OpenError> open_dir(std::filesystem::path const& folder, std::vector<std::filesystem::path> const& extra = {},
        Editions editions = {});

    // A file access over given sources, without search folders and without
    // an identified executable.
    Q2Files(SharedSource install, std::vector<LabelledSource> const& discs, Editions editions = {});

    std::optional<Located> locate(Folder kind, std::string_view name) const;
    std::optional<ByteVec> read(Folder kind, std::string_view name) const;
    std::optional<std::pair<ByteVec, std::uint8_t>> read_with_disc(Folder kind, std::string_view name) const;
    std::optional<ByteVec> read_current(Folder kind, std::string_view name) const;
    std::optional<std::uint64_t> size_on_disc(std::uint8_t disc, Folder kind, std::string_view name) const;
    std::optional<std::pair<std::string, SharedSource>> locate_shared(Folder kind, std::string_view name) const;
    std::optional<std::string> present(std::uint8_t disc, FileSource const& source, std::string const& path) const;
    std::optional<ByteVec> read_exe() const;
    // Why a file of that kind and name that the installation or a disc
    // lists cannot be read (not a regular file, too large, ...): the
    // current disc is asked first, as `locate` does. None when no source
    // lists it, or nothing keeps it from being read.
    std::optional<quelvara_base::OpenError> unreadable(Folder kind, std::string_view name) const;
    // The installation folder itself, read by bare file names.
    FileSource const& install_source() const { return *m_install; }

    std::vector<std::uint8_t> disc_numbers() const;
    std::vector<Disc> const& discs() const { return m_discs; }
    std::uint8_t current_disc() const { return m_current; }
    void set_disc(std::uint8_t disc);
    std::uint8_t set_monde(std::int32_t world);
    bool refresh_discs();

    std::uint8_t language() const;
    quelvara_data::TextCodePage text_code_page() const;
    Build build() const;
    std::string label() const;
    std::optional<std::string> const& exe_name() const { return m_exe_name; }

private:
    struct Presence {
        std::mutex mutex;
        std::map<std::pair<std::uint8_t, std::string>, std::optional<std::string>> known;
        // The language of "Menu.txt", read once until the discs change.
        std::mutex language_mutex;
        std::optional<std::uint8_t> language;
    };
    void forget_language();

    struct Bare { };
    Q2Files(Bare, SharedSource install, Editions editions);
    void add_discs(std::string const& label, SharedSource const& source, std::uint8_t language);
    void sort_discs();
    SharedSource const* shared_of(FileSource const* source) const;

    std::vector<Disc> m_discs;
    std::vector<std::filesystem::path> m_search;
    SharedSource m_install;
    std::optional<std::string> m_exe_name;
    std::optional<Build> m_build;
    Editions m_editions;
    std::unique_ptr<Presence> m_presence = std::make_unique<Presence>();
    std::uint8_t m_current = 0;
};

} // namespace quelvara2_data
