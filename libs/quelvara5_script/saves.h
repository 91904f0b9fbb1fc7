// Game 5's save storage: the files "autoslot", "slot_N" and "autoslot_N" of
// the save folder, written through a temporary file, flushed and renamed.
#pragma once

#include "quelvara_base/regular_file.h"
#include "quelvara_engine/services/persist.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quelvara5_script::saves {

using Bytes = std::vector<std::uint8_t>;

class SaveFiles {
public:
    virtual ~SaveFiles() = default;
    virtual std::optional<Bytes> read(std::string_view name) = 0;
    // True when the file now holds the bytes.
    virtual bool write(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
    virtual void remove(std::string_view name) = 0;
    // Whether anything lies under the name: a save, or something that is
    // not one (a FIFO, a folder, a link) that the menus offer all the same,
    // so that its load tells the player what is wrong with it.
    virtual bool exists(std::string_view name) = 0;
    // Why an entry that exists cannot be read (not a regular file, too
    // large, permission denied); none when it reads or is not there.
    virtual std::optional<quelvara_base::OpenError> unreadable(std::string_view /*name*/) { return std::nullopt; }
    // Seconds since 1970-01-01 UTC (0 before it), or none without a file.
    virtual std::optional<std::int64_t> modified(std::string_view name) = 0;
    // Copies a save; true when the copy was written (false too when there
    // was nothing to copy).
    virtual bool copy(std::string_view from, std::string_view to) = 0;
    // Gives an entry another name; true when it was moved. A copy and a
    // removal by default; a folder renames, which also moves what cannot
    // be read.
    virtual bool move(std::string_view from, std::string_view to)
    {
        if (!copy(from, to))
            return false;
        remove(from);
        return true;
    }
};

using SharedSaveFiles = std::shared_ptr<SaveFiles>;

// The saves of one folder. Names that would leave it are refused.
class DirSaves final : public SaveFiles {
public:
    // Called with the file and the system's reason for every failed write,
    // so that the front end tells the player; none: only logged.
    using FailureReport = quelvara_engine::DirStore::FailureReport;

    explicit DirSaves(std::filesystem::path folder, FailureReport report = {});
    std::filesystem::path const& folder() const { return m_store.folder(); }

    std::optional<Bytes> read(std::string_view name) override;
    bool write(std::string_view name, std::span<const std::uint8_t> bytes) override;
    void remove(std::string_view name) override;
    bool exists(std::string_view name) override;
    std::optional<std::int64_t> modified(std::string_view name) override;
    bool copy(std::string_view from, std::string_view to) override;
    std::optional<quelvara_base::OpenError> unreadable(std::string_view name) override;
    bool move(std::string_view from, std::string_view to) override;

private:
    quelvara_engine::DirStore m_store;
};

} // namespace quelvara5_script::saves
