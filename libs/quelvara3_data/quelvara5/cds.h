// Game 5's CD release: recognising installer volumes, assembling the three
// CDs (or their copies) into one stacked source, the process-wide list of CD
// copy folders, and what a copy of a game-5 medium takes.
#pragma once

#include "quelvara3_data/quelvara5/source.h"

#include "quelvara_data/files.h"
#include "quelvara_data/installshield.h"
#include "quelvara_data/layered.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_data::quelvara5 {

using quelvara_data::installshield::Layered;
using SharedLayered = std::shared_ptr<const Layered>;

// One CD: a source and the subfolder of it that holds the CD's files ("" for
// its root).
using CdVolume = std::pair<SharedSource, std::string>;

// True for "data1.hdr" and "data<digits>.cab", in any ASCII case.
bool is_cd_volume_name(std::string_view name);

// The CD files of the source's root: "data1.hdr", the installer cabinets by
// number (then name), "bin/Hollowmere.exe"; each only when present.
std::vector<std::string> cd_files(FileSource const& source);

// True when the root holds the installer header or an installer cabinet.
bool holds_cd_volumes(FileSource const& source);

// The files the installer set over the source installs; NoData unless it is
// game 5's set, BadInstaller for a truncated header.
std::expected<std::shared_ptr<const quelvara_data::installshield::IsFiles>, OpenError> cds_header(SharedSource source);

// The set of a source and its subfolders (one CD each); null when none.
SharedLayered cd_set(SharedSource source);

// The volumes stacked header first, without volumes of another installation;
// null when no stack holds the header.
SharedLayered layer_cds(std::vector<CdVolume> const& volumes);

// The set of a folder, its sibling folders and, on request, the CD copy
// folders; null when none.
SharedLayered cd_set_around(std::filesystem::path const& folder, bool with_copy_dirs);

// Replaces the process-wide list of CD copy folders.
void set_cd_copy_dirs(std::vector<std::filesystem::path> folders);

// The files a copy of the medium takes, in copy order.
std::vector<std::string> disc_files(FileSource const& source);

} // namespace quelvara3_data::quelvara5
