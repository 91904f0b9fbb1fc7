// Game 3's file access: the installation (or the installation with its CDs
// behind it), the executable's build, and the files under "Datas".
#pragma once

#include "quelvara3_data/discs.h"
#include "quelvara3_data/exe.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara_base/file_notice.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data {

enum class OpenErrorKind : std::uint8_t {
    NoExe,        // no executable of a known name
    NoDatas,      // no "Datas" folder
    NotPe,        // the executable is not a Windows executable
    UnknownBuild, // a Windows executable of no known build
    Unreadable,   // an executable of a known name that cannot be read
    Empty,        // an executable of a known name without a byte
    Cut,          // an executable of a known name cut short
};

struct OpenError {
    OpenErrorKind kind = OpenErrorKind::NoExe;
    std::string md5 {};          // UnknownBuild
    std::uint64_t size = 0;      // UnknownBuild
    std::uint32_t timestamp = 0; // UnknownBuild
    std::string file {};         // Unreadable, Empty, Cut: the executable's name
    quelvara_base::OpenError reason {}; // Unreadable: why
    std::string detail {};       // Cut: what the file lacks
    static OpenError from(exe::ExeError const& error);
    friend bool operator==(OpenError const&, OpenError const&) = default;
};

std::string message(OpenError const& error);

// Why a file of the source that its read refused cannot be read: the
// reader's reason for a real folder or a source that says one; TooLarge for
// one longer than the largest read of its kind; NotReadable (Failed) for any
// other that the source lists or gives a size for. None when the source has
// no file of that name, so that a present file is never told "not found".
std::optional<quelvara_base::OpenError> refusal_of(quelvara_data::FileSource const& source, std::string_view path);

// The notice of a text list that lacks what the game asks of it (a line, a
// key, a dialogue). Such lists carry nothing that tells a whole file from
// one cut between two of its lines, so the want is the only sign, and the
// player is told that the file may be cut short: "<file>: not valid data
// (it has no <lacks> and may be cut short; <missed>)".
quelvara_base::FileNotice lacking_notice(std::string file, std::string_view lacks, std::string_view missed);

// True for an installation of game 3: one of its executables and
// "Datas/scenar/defnames.con".
bool holds_quelvara3(std::filesystem::path const& folder);

class Q3Files {
public:
    // Opens an installation folder: its build must be known.
    static std::expected<Q3Files, OpenError> open_dir(std::filesystem::path const& folder, exe::BuildTable const& builds = exe::BuildTable::shipped());

    // The file access over a source; a CD edition gets its CDs from the
    // folder, one level below it and the extra folders. Never fails.
    static Q3Files with_discs(SharedSource source, std::filesystem::path const& folder, std::vector<std::filesystem::path> const& extra = {},
        exe::BuildTable const& builds = exe::BuildTable::shipped());

    // A plain file access over a source, without CDs.
    explicit Q3Files(SharedSource source, exe::BuildTable const& builds = exe::BuildTable::shipped());

    // The build of the installation's executable; read and digested anew on
    // every call.
    std::expected<exe::Build, OpenError> build() const;

    static std::string datas_path(std::string_view path) { return "Datas/" + std::string(path); }
    // The bytes of a file under "Datas". One that is there but that the
    // reader refuses (a FIFO, a folder, far too long ...) is told to the
    // player here, with the reader's reason, since most callers go on
    // without the file and have no reason to give.
    std::optional<ByteVec> read(std::string_view path) const;
    // The same without telling: for callers that tell a refusal in their own
    // words, and for probes of a file that may rightly be absent.
    std::optional<ByteVec> read_quietly(std::string_view path) const { return m_source->read(datas_path(path)); }
    std::optional<std::uint64_t> size(std::string_view path) const { return m_source->size(datas_path(path)); }
    bool has_dir(std::string_view path) const { return m_source->has_dir(datas_path(path)); }
    // Why a file under "Datas" that `read` refused cannot be read, or none
    // when there is no file of that name.
    std::optional<quelvara_base::OpenError> refusal(std::string_view path) const { return refusal_of(*m_source, datas_path(path)); }
    // A file under "Datas" as the player finds it in the game's folder: the
    // 2004 edition's in its disc's folder ("cd1/datas/warp/view.jp6").
    std::string shown(std::string_view path) const { return m_tidefall ? m_tidefall->map(datas_path(path)) : datas_path(path); }

    void set_disc(std::uint32_t disc) const;
    void change_cd(std::int32_t mask) const;

    bool is_collection() const;
    std::expected<std::string, OpenError> edition_label() const;

    SharedSource const& source() const { return m_source; }
    std::shared_ptr<CdSource> const& cd_source() const { return m_cd; }
    std::shared_ptr<tidefall2004::Tidefall2004Source> const& tidefall_source() const { return m_tidefall; }
    // Set by the code that opens the 2004 edition of game 4.
    void set_tidefall_source(std::shared_ptr<tidefall2004::Tidefall2004Source> source) { m_tidefall = std::move(source); }

private:
    SharedSource m_source;
    std::shared_ptr<tidefall2004::Tidefall2004Source> m_tidefall;
    std::shared_ptr<CdSource> m_cd;
    std::shared_ptr<const exe::BuildTable> m_builds;
};

} // namespace quelvara3_data
