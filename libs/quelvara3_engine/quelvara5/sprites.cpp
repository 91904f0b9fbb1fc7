// Game 5's sprites: animated cube-face pictures added by name, ordered by
// priority, stepped at 15 frames a second with their play modes and random
// idle animations, and hit-tested at the centre of the view.
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara3_engine/quelvara5/game_files.h"

#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::quelvara5_play {

namespace spr = quelvara3_data::spr;

// The names the view on the screen goes into the path, so it must be set before a sprite is looked
// up, as load_view does before it adds the persistent ones. A negative view number counts as 0,
// and the number is padded to three digits: scene "hall", view 7, object "door" and animation
// "open" give "datas/sprites3d/(hall)_(007)_(door)_(open).spw".
std::string Stage::sprite_path(std::string_view object, std::string_view animation) const
{
    std::int32_t const view = m_view && m_view->view >= 0 ? m_view->view : 0;
    return fmt::format("datas/sprites3d/({})_({:03})_({})_({}).spw", lossy(m_view ? m_view->scene : std::string()), view,
        lossy(object), lossy(animation));
}

// Failures leave through `fail`: the text is copied to `error` when the caller gave one, then
// moved into the log unless `quiet`. The copy has to come first, as the move gives the text away.
std::optional<spr::Bank> Stage::load_bank(std::string const& path, bool quiet, std::string* error, std::string_view outcome)
{
    auto fail = [&](std::string text) -> std::optional<spr::Bank> {
        if (error)
            *error = text;
        if (!quiet)
            warn(std::move(text));
        return std::nullopt;
    };
    if (!stays_inside(path))
        return fail(fmt::format("{}: leaves the game folder", path));
    auto bank = read_bank_told(*m_files, path, outcome);
    if (!bank)
        return fail(std::move(bank.error()));
    return std::move(*bank);
}

// The pointer goes into m_sprites itself, so it holds only until a sprite is next added or
// removed.
Sprite* Stage::find_sprite(std::string_view name)
{
    auto it = std::find_if(m_sprites.begin(), m_sprites.end(), [&](Sprite const& s) { return s.name == name; });
    return it == m_sprites.end() ? nullptr : &*it;
}

void Stage::remove_sprites(std::string_view name)
{
    std::erase_if(m_sprites, [&](Sprite const& s) { return s.name == name; });
}

// The old sprite of that name goes before the new file is read, so a failed load leaves the object
// with no sprite at all. For the same reason `object` and `animation` must not view strings owned
// by a listed sprite: they are read again after the removal.
Sprite const* Stage::add_sprite(std::string_view object, std::string_view animation, PlayMode mode, std::int32_t priority,
    bool persistent)
{
    if (!m_view)
        return nullptr;
    std::string const path = sprite_path(object, animation);
    remove_sprites(object);
    auto bank = load_bank(path, false, nullptr);
    if (!bank)
        return nullptr;
    return &insert_sprite(object, animation, std::move(*bank), mode, priority, persistent);
}

Sprite& Stage::insert_sprite(std::string_view object, std::string_view animation, spr::Bank bank, PlayMode mode,
    std::int32_t priority, bool persistent)
{
    Sprite sprite;
    sprite.name = std::string(object);
    sprite.animation = std::string(animation);
    // Read before the bank is moved away on the next line.
    sprite.last = bank.count() - 1;
    sprite.bank = std::move(bank);
    sprite.load = ++m_bank_loads;
    sprite.priority = priority;
    sprite.persistent = persistent;
    sprite.mode = mode;
    // Keeps the list in falling priority, a newcomer going ahead of its equals: 3 added to 5, 3, 1
    // lands between the 5 and the old 3.
    auto at = std::find_if(m_sprites.begin(), m_sprites.end(), [&](Sprite const& s) { return s.priority <= priority; });
    return *m_sprites.insert(at, std::move(sprite));
}

namespace {

// The subject menu's state while it waits for its character to face the
// player.
constexpr std::uint8_t kSubjectFacingWait = 1;

// Whether the character of that name is being talked to: the running
// dialogue turned it to the player, or the subject menu open for it waits
// for it to face the player.
bool talked_to(std::string_view name, std::optional<DialogRun> const& dialog, std::optional<SubjectMenu> const& subject_menu)
{
    if (dialog && std::find(dialog->facing.begin(), dialog->facing.end(), name) != dialog->facing.end())
        return true;
    return subject_menu && subject_menu->state == kSubjectFacingWait && subject_menu->character == name;
}

// A frame count's remainder that stays in 0 .. m - 1 for negative counts.
std::uint64_t wrapped(std::int64_t n, std::uint64_t m)
{
    // The remainder takes the sign of n, so -1 over 4 gives -1 and is lifted to 3. m must not be
    // 0.
    std::int64_t const r = n % std::int64_t(m);
    return std::uint64_t(r < 0 ? r + std::int64_t(m) : r);
}

// Advances one sprite's frame; true when its animation has ended.
bool advance(Sprite& s, double dt)
{
    s.clock += dt;
    std::uint32_t const m = s.last - s.first + 1;
    std::uint32_t const d = s.last - s.first;
    std::int32_t const o = quelvara_base::saturate_cast<std::int32_t>(s.clock * 15.0);
    // A negative count turns into a huge unsigned one, which the min in Stay and Stop brings down
    // to the last frame.
    std::uint32_t const uo = std::uint32_t(o);
    switch (s.mode) {
    case PlayMode::Stay:
        s.frame = s.first + std::min(uo, d);
        return false;
    case PlayMode::Stop:
        s.frame = s.first + std::min(uo, d);
        // With 30 frames the end comes once the clock passes 2 seconds, so the last frame gets its
        // full fifteenth of a second.
        return s.clock < 0.0 || s.clock > double(m) / 15.0;
    case PlayMode::Rebound:
        // Forward, then back: with 4 frames, counts 0 to 6 show 0, 1, 2, 3, 2, 1, 0, and the end
        // comes after 7 fifteenths.
        s.frame = s.first + (o < std::int64_t(m) ? uo : 2 * d - uo);
        return s.clock > double(2 * std::uint64_t(m) - 1) / 15.0;
    case PlayMode::Loop:
        // m is 0 for a bank without pictures, whose `last` is one below `first`; the remainder
        // would then divide by zero. The floor makes a clock just below 0 show the last frame
        // rather than the first.
        if (m != 0)
            s.frame = s.first + std::uint32_t(wrapped(quelvara_base::saturate_cast<std::int64_t>(std::floor(s.clock * 15.0)), m));
        else
            s.frame = s.first;
        return false;
    case PlayMode::ReboundLoop:
    default: {
        // The same 2m - 1 counts as one Rebound, so frame 0 shows twice running where one round
        // meets the next.
        std::uint64_t const cycle = 2 * std::uint64_t(m) - 1;
        if (m == 0) {
            s.frame = s.first;
            return false;
        }
        std::uint64_t const p = wrapped(o, cycle);
        s.frame = s.first + (p < m ? std::uint32_t(p) : std::uint32_t(2 * d - p));
        return false;
    }
    }
}

} // namespace

bool Stage::sprites_step(double dt)
{
    // These clocks run beside those of the sprites, so that load_view can resume a persistent
    // sprite at the same point in the next view.
    for (auto& entry : m_persistent)
        entry.clock += dt;
    bool all_changed = true;
    std::size_t i = 0;
    while (i < m_sprites.size()) {
        Sprite& s = m_sprites[i];
        if (!advance(s, dt)) {
            ++i;
            continue;
        }
        auto random = std::find_if(m_randomized.begin(), m_randomized.end(),
            [&](Randomized const& r) { return r.name == s.name && !r.suspended; });
        if (random != m_randomized.end()) {
            float const t1 = random->tick1, t2 = random->tick2;
            // The generator and constants of the Microsoft C runtime's rand. The 15 bits taken
            // from it are scaled to 0 to 100, so tick1 and tick2 are percentages: with tick1 20
            // and tick2 10, a draw below 10 gives "Tick2", below 30 "Tick1", and the rest "Stand".
            m_seed = m_seed * 214013u + 2531011u;
            double const r = double((m_seed >> 16) & 0x7FFF) * 0.0030518509447574615;
            std::string_view const choice = r < double(t2) ? "Tick2" : r < double(t1) + double(t2) ? "Tick1" : "Stand";
            if (s.animation == choice) {
                // Winds back instead of restarting, which keeps the time run past the end: 30
                // frames ended at 2.01 seconds go on from about 0.08.
                s.clock -= double(s.last - s.first) / 15.0;
            } else if (m_view) {
                std::string const path = sprite_path(s.name, choice);
                std::string error;
                if (auto bank = load_bank(path, true, &error)) {
                    // Changed in place, the sprite keeps its position and priority. The new load
                    // number tells view_drawn that the picture differs even when the frame number
                    // is the same, so the kept drawing is not reused.
                    s.animation = std::string(choice);
                    s.last = bank->count() - 1;
                    s.bank = std::move(*bank);
                    s.load = ++m_bank_loads;
                    s.clock = 0;
                    s.first = 0;
                    s.frame = 0;
                    s.mode = PlayMode::Stop;
                    s.persistent = false;
                } else {
                    // The game stopped the whole list here and warned every
                    // frame; the other sprites go on, and each failing file
                    // is reported once for its sprite.
                    if (m_failed_changes.insert({ s.name, path }).second)
                        warn(fmt::format("{}: not found, the sprite's change cancelled", path));
                    all_changed = false;
                }
            }
            ++i;
            continue;
        }
        // A character being talked to keeps facing the player, however long
        // the frame that ended its turn: the dialogue's or the subject
        // menu's wait hands it over to "listen".
        bool const held = s.animation == "facing"
            && (talked_to(s.name, m_dialog, m_subject_menu)
                || std::find(m_held_facing.begin(), m_held_facing.end(), s.name) != m_held_facing.end());
        if (held) {
            ++i;
            continue;
        }
        // load_view adds a sprite again for the entries left in m_persistent, so an ended one must
        // lose its entry or it would return with the next view.
        if (s.persistent) {
            std::string const name = s.name;
            auto entry = std::find_if(m_persistent.begin(), m_persistent.end(), [&](PersistentEntry const& e) { return e.name == name; });
            if (entry != m_persistent.end())
                m_persistent.erase(entry);
        }
        // The next sprite moves into place i, so i stays as it is.
        m_sprites.erase(m_sprites.begin() + std::ptrdiff_t(i));
    }
    return all_changed;
}

std::optional<std::pair<std::string, std::string>> Stage::sprite_at_centre() const
{
    if (!m_view)
        return std::nullopt;
    auto const cam = camera();
    auto texel = cam.texel_face(std::uint32_t(kFace), cam.cx, cam.cy);
    if (!texel)
        return std::nullopt;
    std::int64_t const u = texel->column, v = texel->row;
    // render_view draws from the front of the list to the back, so the last sprite lies on top and
    // is tried first.
    for (auto it = m_sprites.rbegin(); it != m_sprites.rend(); ++it) {
        auto info = it->bank.face_info(it->frame, texel->face);
        if (!info)
            continue;
        std::int64_t const ox = info->hot_x, oy = info->hot_y;
        // The hot spot is the offset from the picture's corner to the face's origin: hot_x -100
        // and width 50 let columns 100 to 150 through to the opacity test. The 64-bit values keep
        // the sums from overflowing.
        if (u < -ox || u > std::int64_t(info->width) - ox || v < -oy || v > std::int64_t(info->height) - oy)
            continue;
        if (!it->bank.face_opaque_at(it->frame, texel->face, std::int32_t(u), std::int32_t(v)))
            continue;
        return std::pair { it->name, it->animation };
    }
    return std::nullopt;
}

} // namespace quelvara3_engine::quelvara5_play
