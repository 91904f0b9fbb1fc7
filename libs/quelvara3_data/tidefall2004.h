// What game 3's file access needs of the 2004 edition of game 4: telling its
// installation apart and the source over it that follows the current disc.
#pragma once

#include "quelvara_data/files.h"

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace quelvara3_data::tidefall2004 {

// True when the folder holds an installed 2004 edition of game 4: the program
// "Quelvara Tidefall.exe" and the folder "cd0/datas/scenar".
bool holds_tidefall_2004(std::filesystem::path const& folder);

// Which installer CD of the 2004 edition the source is, 1 to 4, or 0 when it
// is none: disc 1 holds "Quelvara Tidefall.msi" and "Data1.cab"; disc n of 2
// to 4 holds "Data<n>.cab" and "Data<n-1>1.cab".
std::uint8_t disc_number(quelvara_data::FileSource const& source);

// The file source over an installed 2004 edition. Its current disc selects
// the "cd" folder of that number from which the per-disc folders are read;
// until the edition's own data access maps them, every path is served by
// the installation as it is.
class Tidefall2004Source final : public quelvara_data::FileSource {
public:
    explicit Tidefall2004Source(quelvara_data::SharedSource install)
        : m_install(std::move(install))
    {
    }

    std::uint32_t current_disc() const { return m_current.load(); }
    void set_current_disc(std::uint32_t disc) { m_current.store(disc); }

    std::optional<std::uint64_t> size(std::string_view path) const override { return m_install->size(path); }
    std::optional<quelvara_data::ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override
    {
        return m_install->read_at(path, offset, length);
    }
    bool has_dir(std::string_view path) const override { return m_install->has_dir(path); }
    std::optional<quelvara_data::ByteVec> read_beside(std::string_view path) const override { return m_install->read_beside(path); }
    std::vector<std::string> list(std::string_view dir) const override { return m_install->list(dir); }

private:
    quelvara_data::SharedSource m_install;
    std::atomic<std::uint32_t> m_current { 0 };
};

} // namespace quelvara3_data::tidefall2004
