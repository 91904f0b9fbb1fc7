// Game 2's save store: the named entries it writes (save slots under
// "save/", "quelvr2.cfg", "music_copies.txt") as files of one folder.
#pragma once

#include "quelvara_base/regular_file.h"

#include "quelvara_engine/services/persist.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_engine::store {

// Entry names are relative paths whose parts '/' and '\' separate. A read
// that fails gives nothing, a write that fails its reason; write and remove
// failures are logged. Never changed after it is made.
class DirFiles final : public quelvara_engine::SaveStore {
public:
    explicit DirFiles(std::filesystem::path folder);

    std::filesystem::path const& folder() const { return m_folder; }

    // The folder with each non-empty part of the name appended. None for a
    // name that would leave the folder or name the folder itself: no part
    // at all, a part "." or "..", or a NUL.
    std::optional<std::filesystem::path> path(std::string_view name) const;

    // The file's bytes; when no file has the exact name, the one whose parts
    // match without regard to ASCII case (the names `list` gives are lower
    // case). Nothing is logged.
    std::optional<quelvara_engine::ByteVec> read(std::string_view name) const override;
    // Creates missing folders, then replaces the file through a temporary
    // file, flushed and renamed, so that a failed write leaves the old
    // content. When it fails, a warning "path: error" and the same path and
    // the system's reason given back.
    quelvara_engine::Written write(std::string_view name, std::span<const std::uint8_t> bytes) override;
    // Removes the file (found as `read` finds it); a missing entry is no
    // error and logs nothing.
    void remove(std::string_view name) override;
    // The regular files of the folder and of its "save" folder ("save/"
    // before their names), in ASCII lower case, sorted by bytes.
    std::vector<std::string> list() const override;
    // Renames the file (found as `read` finds it) aside.
    bool keep_aside(std::string_view name, std::string_view reason) override;
    // The same, giving the file's new name (without its folder).
    std::optional<std::string> keep_aside_named(std::string_view name, std::string_view reason) override;

    // Why the file there under the name (found as `read` finds it) cannot be
    // read: a FIFO, a folder, a loop of links, too long for a save. None
    // when there is no such file or it reads.
    std::optional<quelvara_base::OpenError> unreadable(std::string_view name) const;
    // The same with the file it found.
    std::optional<quelvara_engine::Unreadable> unreadable_entry(std::string_view name) const override;

private:
    // The existing file a name leads to, parts matched without regard to case.
    std::optional<std::filesystem::path> find(std::string_view name) const;

    std::filesystem::path m_folder;
};

} // namespace quelvara2_engine::store
