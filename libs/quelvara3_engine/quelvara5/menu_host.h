// What game 5's menus ask of the running game, and the play loop's step of
// the menus that performs it: new games, loading and saving with the
// rescue-save bookkeeping, game-manager states, music and held sounds.
#pragma once

#include "quelvara3_engine/quelvara5/menus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara3_engine::quelvara5_menu {

// The game's side of the menus' effects; the play loop implements it over
// the game manager and the stage.
class MenuHost {
public:
    virtual ~MenuHost() = default;
    // The open poker table dropped, the stage's game ended, a new game begun.
    virtual void new_game() = 0;
    // The game manager loads the named save; false when it could not.
    virtual bool load_save(std::string_view name) = 0;
    // Why the last load failed on the save's own damage (a value no game
    // writes), though the file reads as a save; none when it did not.
    virtual std::optional<std::string> save_damage() const { return std::nullopt; }
    // The game manager saves now under the name; false when nothing was written.
    virtual bool write_save(std::string_view name) = 0;
    // A game-manager state queued: 3 menu, 4 playing, 8 stopped.
    virtual void manager_state(std::uint32_t state) = 0;
    // The open poker table dropped, the game manager's and the stage's game ended.
    virtual void end_game() = 0;
    virtual void music_stop(std::uint32_t channel, float fade) = 0;
    virtual void music_play(std::uint32_t channel, std::string_view name) = 0;
    // The stage holds (or lets go of) its music while a page is open.
    virtual void hold_sound(bool hold) = 0;
    // The mixer channels 22 to 25 released, when there is an audio output.
    virtual void release_held_sounds() = 0;
    // The game manager told that the menus are idle.
    virtual void menu_closed() = 0;
};

// What a step of the menus came to.
enum class MenuStep : std::uint32_t {
    Idle = 0,      // the menus became idle; the game manager has been told
    NextPage = 1,  // the page open before the step is gone and another is queued
    Open = 2,      // anything else
};

// A save that failed to load, kept aside as "<name>.damaged" and told when
// it is no save of the game or holds values no game writes (`damage`, the
// reason); one that reads as a save without such values is left alone.
void keep_damaged_save(quelvara5_script::saves::SaveFiles& saves, std::string_view name, std::optional<std::string> const& damage);

// The play loop's part of the menus: steps them and performs their effects.
class MenuDriver {
public:
    MenuStep step(Menus& menus, MenuHost& host, Fonts const& fonts, MenuOptions& options, double dt);
    bool sounds_held() const { return m_sounds_held; }

private:
    void perform(Menus& menus, MenuHost& host, MenuOptions& options, std::vector<Effect> effects);
    bool m_sounds_held = false;
};

} // namespace quelvara3_engine::quelvara5_menu
