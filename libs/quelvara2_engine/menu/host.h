// What game 2's in-game menu asks of the game it runs over: the 22
// operations through which it reads the game files and the clock, enters
// and leaves menu mode, reads and changes the options, lists, writes, loads
// and deletes saves, starts and ends games and waits for discs. The game-2
// engine is the one implementation; the tests use a recording fake.
#pragma once

#include "quelvara2_data/files.h"
#include "quelvara2_data/save.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace quelvara2_engine::menu {

using quelvara2_data::Q2Files;
using quelvara2_data::save::SaveHeader;

// The options record the menu reads and writes through its host.
struct MenuSettings {
    std::uint32_t width = 640;   // 640 or 800
    std::uint32_t height = 480;  // 480 or 600
    std::int32_t scale = 256;    // general volume in 256ths
    std::int32_t music = 100;    // music level 0..127; `set_settings` ignores it
    std::int32_t effects = 127;  // 0..127
    std::int32_t dialogue = 127; // 0..127
    bool subtitles = true;
    bool crosshair = false;
    bool kept_flag = false;      // the first word of "quelvr2.cfg" as a flag
    friend bool operator==(MenuSettings const&, MenuSettings const&) = default;
};

// The readable saves of the current player, in increasing slot order.
using SaveListing = std::vector<std::pair<std::uint8_t, SaveHeader>>;

// The number of save slots the menu fills (0 to 98).
inline constexpr std::uint8_t kSaveSlots = 99;

// What became of a save the menu asked for.
enum class SaveOutcome : std::uint8_t {
    Written,
    Told,       // not written, and the player is told so by the run's notice of the file
    NotWritten, // not written, the file's notice given before in the run: the menu's own notice tells it
};

// The operations in the game's own slot order. None but `save` reports a
// failure to the menu: the host logs its own.
class MenuHost {
public:
    virtual ~MenuHost() = default;

    virtual Q2Files const& files() const = 0;                    // 0
    virtual std::uint8_t fpu() const = 0;                        // 1: precision mode
    virtual std::uint32_t ticks() const = 0;                     // 2: 15 Hz ticks run
    virtual double clock() const = 0;                            // 3: seconds
    // Enters menu mode; gives the click the game had not taken yet.
    virtual bool enter_menu_loop() = 0;                          // 4
    // Leaves menu mode, handing that click back.
    virtual void leave_menu_loop(bool pending_click) = 0;        // 5
    // The current game picture, 640×480 RGB565 (black in 800×600).
    virtual std::vector<std::uint16_t> game_screen() = 0;        // 6
    virtual MenuSettings settings() const = 0;                   // 7
    virtual void set_settings(MenuSettings const& settings) = 0; // 8
    virtual void set_music_volume(std::uint32_t level) = 0;      // 9: 128 and above change nothing
    virtual void set_player(std::uint8_t player) = 0;            // 10
    virtual std::uint8_t player() const = 0;                     // 11
    virtual SaveListing saves() const = 0;                       // 12
    virtual SaveOutcome save(std::uint8_t slot) = 0;             // 13
    virtual void load(std::uint8_t slot) = 0;                    // 14
    virtual void delete_save(std::uint8_t slot) = 0;             // 15
    virtual void new_game() = 0;                                 // 16
    virtual void quit() = 0;                                     // 17
    // Searches the discs again; true when the disc is among them.
    virtual bool disc_present(std::uint8_t disc) = 0;            // 18
    // Resumes the script section that waits for a disc.
    virtual void disc_inserted() = 0;                            // 19
    virtual void menu_cursor() = 0;                              // 20
    // Resumes a suspended section; true when one was waiting.
    virtual bool resume_section() = 0;                           // 21
};

} // namespace quelvara2_engine::menu
