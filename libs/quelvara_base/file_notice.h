// What the player is told of a game, save or settings file the program could
// not use while the game goes on: the file, what is wrong with it and what to
// do. Every engine posts its notices to the run's one list; every host takes
// them from there and shows them (a box or an in-game line), so a failure
// that only logged before is seen by the player, once per file per run.
#pragma once

#include "quelvara_base/regular_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara_base {

// What is wrong with a file, in the words the player reads.
enum class Trouble : std::uint8_t {
    NotFound,       // nothing of that name
    Cut,            // shorter than its contents say
    Empty,          // no bytes at all
    NotRegularFile, // a folder, a FIFO, a device or a loop of links
    TooLarge,       // longer than any real file of its kind
    NotReadable,    // present but not readable (permissions, read errors)
    NotValid,       // read whole, but not data of its kind
    NotWritten,     // a save or setting that could not be written
};

std::string_view message(Trouble trouble);

// The trouble behind a refusal of the guarded reader.
Trouble trouble_of(OpenError error);

// What the player can do about it.
enum class Remedy : std::uint8_t {
    CheckCopy,     // the game's copy: check the disc or install the game again
    SaveKeptAside, // a save: it was kept aside under `kept_as`
    FreeSpace,     // the save folder: free space or make it writable
    NoAdvice,      // nothing to say beyond the trouble (not `None`: X11 defines it as a macro)
};

struct FileNotice {
    std::string file;       // the file as the player finds it (a path, or a game path)
    Trouble trouble = Trouble::NotValid;
    std::string detail;     // the reader's own words ("bad frame header"), may be empty
    Remedy remedy = Remedy::CheckCopy;
    std::string kept_as;    // with SaveKeptAside: the name the save was given ("<name>.damaged")

    // "<file>: <trouble> (<detail>). <what to do>"; a trouble whose words
    // end in a bracket takes the detail inside it: "<file>: cut short
    // (shorter than its contents say: <detail>). <what to do>"
    std::string text() const;

    // A file of the game's copy that cannot be used.
    static FileNotice game_file(std::string file, Trouble trouble, std::string detail = {});
    // A save that cannot be loaded, kept aside as `kept_as`.
    static FileNotice save_kept_aside(std::string file, Trouble trouble, std::string kept_as, std::string detail = {});
    // A save or setting that could not be written.
    static FileNotice not_written(std::string file, std::string detail = {});
};

// Posts a notice to the run's list: the first notice of a file is logged as
// a warning, written to standard error and kept for the host to show; later
// ones of the same file are dropped. True when the notice was new.
bool post_notice(FileNotice notice);

// The oldest notice not shown yet, taken off the list.
std::optional<FileNotice> take_notice();

// True when a notice waits to be shown.
bool notice_waiting();

// Forgets every notice and every file seen (tests, and a new game of the same run).
void clear_notices();

} // namespace quelvara_base
