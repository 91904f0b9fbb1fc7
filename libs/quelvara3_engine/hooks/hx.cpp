// The hook context's operations: commands, flags, ids, the hand, the locks,
// the last clicked zone and the opening of a full screen.
#include "quelvara3_engine/hooks/hx.h"

#include "quelvara3_engine/core/sounds.h"
#include "quelvara3_engine/hooks/places.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara3_engine::core::hooks {

namespace {
namespace key = quelvara2_engine::script::key;
namespace dn = quelvara2_data::defnames;
using quelvara_base::log::Level;

// Gives the place hooks one narrow way to act on the game and its script. Commands, flags, the
// hand and the view go through the script; locks, pointer, sound, slots and the clicked zone are
// fields of the game. An Hx holds only references and keeps no state of its own, so a change made
// through one is seen by the next. Opening a full screen is the one operation here that switches
// the game's mode.
constexpr std::string_view kHxLog = "quelvara3_engine::hooks";

// Clamps before narrowing, so a size above 0x7FFFFFFF becomes that maximum and not a negative
// number.
std::int32_t side(std::uint64_t v) { return static_cast<std::int32_t>(std::min<std::uint64_t>(v, 0x7FFFFFFF)); }
} // namespace

void Hx::run(std::string_view command)
{
    // Traced before it runs, so whatever the command itself traces follows its name.
    game.tr(fmt::format("cmd {}", command));
    script.run_command(game, command);
}

std::int32_t Hx::obj(std::string_view name) const
{
    auto const id = script.defnames.id(dn::kObjects, name);
    return id ? static_cast<std::int32_t>(*id) : -1;
}

std::int32_t Hx::character(std::string_view name) const
{
    auto const id = script.defnames.id(dn::kCharacters, name);
    return id ? static_cast<std::int32_t>(*id) : -1;
}

// The listing is checked first, so callers may name a frame that the object's table does not hold.
void Hx::subf_if_listed(std::int32_t object, std::int32_t frame)
{
    if (game.m_anims.slots.has_frame(object, frame))
        game.sub_frame(object, frame);
}

void Hx::start_screen(Screen screen)
{
    auto& open = game.m_run.screen;
    // A second start would overwrite saved_mode with Mode::Screen and lose the mode the game was
    // in before the first, so the request is logged and dropped.
    if (open) {
        log(Level::Warn, fmt::format("{}_Start(): deja en QvlMain_loop_{}!!", name(screen), name(screen)));
        return;
    }
    log(Level::Info, fmt::format("{} start (mode {})", name(screen), mode_number(screen)));
    open = screen;
    // Must be saved before the next line replaces the mode.
    puzzles().saved_mode = static_cast<std::uint8_t>(game.m_mode);
    game.m_mode = Mode::Screen;
    switch (screen) {
    case Screen::CarteTour:
    case Screen::Ecrin:
    case Screen::CraneBagdad:
    case Screen::Telecommande:
        // These screens start with an empty hand whichever way they were opened, from the frame
        // hook or from Game::start_screen.
        empty_hand();
        break;
    case Screen::Licorne:
        run("(Cinema=77,fps=25)");
        break;
    case Screen::Carte:
    case Screen::GBoy:
    case Screen::Scarabee:
        break;
    }
    // Last, so the screen's own start finds the mode, the saved mode and the hand already settled.
    screens::start(*this, screen);
}

void Hx::enter_interdimension() { interdim::enter(*this); }

std::int32_t Hx::flag(std::int64_t n) const
{
    // The sign is tested before the cast: -1 as unsigned would be huge. Out of range reads as 0,
    // the same as a flag never set, so callers need no check of their own.
    if (n < 0 || static_cast<std::uint64_t>(n) >= script.flags.size())
        return 0;
    return script.flags[static_cast<std::size_t>(n)];
}

void Hx::set_flag(std::int64_t n, std::int32_t value)
{
    if (n >= 0 && static_cast<std::uint64_t>(n) < script.flags.size())
        script.flags[static_cast<std::size_t>(n)] = value;
}

std::int32_t Hx::view() const { return script.key_value(key::Vue); }

std::int32_t Hx::in_hand() const { return script.key_value(key::ObjetEnMain); }

void Hx::empty_hand() { script.empty_hand(); }

bool Hx::bag_holds(std::int32_t object) const
{
    return std::ranges::any_of(script.bag, [object](auto const& entry) { return entry.object == object; });
}

Puzzles& Hx::puzzles() { return game.m_puzzles; }

quelvara3_data::Q3Files const& Hx::files() const { return game.m_files; }

// Lower-cased so that the dispatcher can compare with plain literals; "Interdim.wam" reads as
// "interdim.wam".
std::string Hx::place() const { return quelvara_base::ascii_lowercase(game.m_wam_name); }

double Hx::now() const { return game.m_clock.now; }

std::int32_t Hx::width() const { return side(game.m_view_w); }

std::int32_t Hx::height() const { return side(game.m_view_h); }

std::pair<std::int32_t, std::int32_t> Hx::pointer() const { return { game.m_views.pointer.x, game.m_views.pointer.y }; }

void Hx::set_pointer(std::int32_t x, std::int32_t y)
{
    game.m_views.pointer.x = x;
    game.m_views.pointer.y = y;
}

// Before any click this is an empty record with value 0, the same value a consumed click has, so a
// step can treat both alike.
ClickedZone Hx::zone_rec() const { return game.m_puzzles.zone.value_or(ClickedZone {}); }

void Hx::consume_click()
{
    // Only the value is cleared; kind and name still describe the last click. With no click
    // recorded, nothing happens.
    if (auto& zone = game.m_puzzles.zone)
        zone->value = 0;
}

void Hx::set_input_lock(bool locked) { game.m_views.pointer.input_blocked = locked; }

bool Hx::input_lock() const { return game.m_views.pointer.input_blocked; }

// Independent of the input lock: the view can be held still while clicks still work, and the
// reverse.
void Hx::set_camera_lock(bool locked) { game.m_look_locked = locked; }

void Hx::log(Level level, std::string_view text)
{
    quelvara_base::log::write(level, kHxLog, text);
    game.keep_event(level, std::string(text));
}

std::string Hx::owner_name(std::int32_t kind, std::int32_t owner) const { return game.owner_name(kind, owner); }

bool Hx::push_slot(std::size_t entity_index, quelvara2_data::wam::EntityState const& state, std::size_t state_index,
    std::string_view sprite_name)
{
    // Guards the indexing below: without a loaded place, or with an index past its entities, no
    // loader is built.
    if (!game.m_wam || entity_index >= game.m_wam->entities.size())
        return false;
    place_anim::Loader const loader {
        .files = game.m_files,
        .cache = game.m_anims.spw_cache,
        .world_name = place_anim::world_name(game.m_world),
        .random = [this] { return game.script_rand(); },
        .visibility = {},
        .clock = game.m_clock.now,
    };
    bool const pushed
        = game.m_anims.slots.push_state(loader, game.m_wam->entities[entity_index], state, entity_index, state_index, sprite_name);
    // Called before the result is returned, so notes from a failed load are kept as well.
    game.keep_anim_notes();
    return pushed;
}

std::int32_t Hx::music_volume() const { return game.m_startup.config.music_volume; }

void Hx::set_music_volume(std::int32_t volume)
{
    // The setting keeps the raw volume, which music_volume returns; only the audio channel gets
    // the converted gain, the same on both sides.
    game.m_startup.config.music_volume = volume;
    float const gain = game.volume(volume);
    game.m_audio.set_gain(channel::kMusic, { gain, gain });
}

place_anim::Slots& Hx::place_slots() { return game.place_slots(); }

void Hx::print_text(std::uint8_t kind, std::span<const std::uint8_t> line, text::TextBox const& box, std::uint32_t colour)
{
    // Uses the clamped view size, the same one hooks get from width and height when they place
    // their boxes.
    std::int32_t const w = width();
    std::int32_t const h = height();
    text::Texts const& t = game.texts();
    px::on_pixels(game.m_surface, [&](auto pixels) { t.print(pixels, w, h, kind, line, box, colour); });
}

} // namespace quelvara3_engine::core::hooks
