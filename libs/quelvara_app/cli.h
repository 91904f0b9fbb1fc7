// The entry point: command line, data folder and log; the run is handed to
// the table of modes (modes.h).
#pragma once

#include "quelvara_app/modes.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_app::cli {

// Runs the program and gives its exit code: 0 after a normal end, 2 after a
// usage error, 1 when a game cannot be opened or run.
int main(int argc, char** argv);

// The program's arguments without the program path and without the process
// serial numbers ("-psn_...") that the system's launcher adds.
std::vector<std::string> arguments(int argc, char** argv);

enum class Error : std::uint8_t {
    DataDirWithoutFolder, // "--data-dir" last, or with an empty folder
};

std::string_view message(Error error);

// Removes every "--data-dir <folder>" and "--data-dir=<folder>"; the last
// one's folder is the result.
std::expected<std::optional<std::string>, Error> take_data_dir(std::vector<std::string>& args);

// The command-line start, as the tests name it.
using CommandStart = quelvara_app::CommandStart;

} // namespace quelvara_app::cli
