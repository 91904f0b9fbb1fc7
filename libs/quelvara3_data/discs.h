// Game 3's CDs: recognising a disc by its marker file, gathering the discs of
// an installation, and serving the data files the installation lacks from
// the disc that holds them, following the game's disc changes.
#pragma once

#include "quelvara_data/files.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_data {

using quelvara_data::ByteVec;
using quelvara_data::FileSource;
using quelvara_data::LabelledSource;
using quelvara_data::SharedSource;

// The numbers n (1 to 3, increasing) of the markers "Quelvara3.cd<n>" the
// source holds.
std::vector<std::uint8_t> disc_markers(FileSource const& source);
// The disc number of a source: its one marker when it has exactly one and a
// "Datas" folder, else 0.
std::uint8_t disc_number(FileSource const& source);

// True when the path, '\' read as '/', begins with "datas/" in any case.
bool in_datas(std::string_view path);

// Sources in a folder and one folder level below it that may be discs.
std::vector<LabelledSource> disc_candidates(std::filesystem::path const& folder);

namespace disc_candidates_detail {
// The entries of a folder, sorted by path; empty when it cannot be read.
std::vector<std::filesystem::path> entries(std::filesystem::path const& folder);
// Adds the path as a candidate when it is a disc folder or image; remembers
// other folders when `remembered` is given.
void one(std::filesystem::path const& path, std::vector<LabelledSource>& out, std::vector<std::filesystem::path>* remembered);
} // namespace disc_candidates_detail

struct CdDisc {
    std::string label; // the disc's path
    SharedSource source;
    std::uint8_t number; // 1 to 3
};

// The installation with the game's CDs behind it. The installation always
// wins; the discs serve only paths under "Datas".
class CdSource final : public FileSource {
public:
    static std::shared_ptr<CdSource> open(SharedSource install, std::filesystem::path const& folder,
        std::vector<std::filesystem::path> const& extra = {});

    // A source over discs found elsewhere (one per number, kept in number order).
    CdSource(SharedSource install, std::vector<CdDisc> discs);

    std::vector<std::uint8_t> disc_numbers() const;
    std::vector<CdDisc> const& discs() const { return m_discs; }
    std::uint8_t current_disc() const { return m_current.load(); }
    CdDisc const* disc_of(std::string_view path) const;
    // The original game's disc change: bit n-1 of the mask accepts disc n.
    std::uint8_t change_cd(std::int32_t mask);

    std::optional<std::uint64_t> size(std::string_view path) const override;
    std::optional<ByteVec> read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    bool has_dir(std::string_view path) const override;
    void read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const override;
    std::optional<ByteVec> read_beside(std::string_view path) const override;
    std::vector<std::string> list(std::string_view dir) const override;

private:
    std::vector<CdDisc> m_discs;
    SharedSource m_install;
    std::atomic<std::uint8_t> m_current { 0 };
};

} // namespace quelvara3_data
