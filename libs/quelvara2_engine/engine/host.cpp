// The game-2 engine as the scenario script's host: chapters, worlds, views,
// show states and fatal errors, sounds, films, dialogues and music; the
// operations of game 3 do nothing here.
#include "quelvara2_engine/engine/script_host.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_formats/chapter_cut.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quelvara2_engine::engine {

namespace {
// Log target of most messages here; load_wam and cinema_sound log under targets of their own.
constexpr std::string_view kHostLog = "quelvara2_engine::engine::host";
} // namespace

// Returns the chapter's bytes, or the failed read as it came: nullopt or an empty vector, so a
// caller has to handle both. The reason for stopping goes to m_fatal_file on the side, and stays
// unset when the file is simply not found.
std::optional<std::vector<std::uint8_t>> ScriptHost::read_chapter(std::uint8_t chapter)
{
    using quelvara2_data::Folder;
    // The number is padded to three digits: chapter 7 is chapi007.con.
    auto const name = fmt::format("chapi{:03}.con", chapter);
    auto bytes = read_game_file(m_engine.m_files, Folder::Scenar, name);
    // A chapter that is there but cannot be read is the file the game stops
    // on, named with its reason rather than the script's "introuvable".
    if (!bytes || bytes->empty()) {
        // An empty file passes size 0 and a failed read passes nullopt, which lets trouble_of_file
        // tell the two apart.
        auto const trouble = trouble_of_file(m_engine.m_files, Folder::Scenar, name, bytes ? std::optional(bytes->size()) : std::nullopt);
        if (trouble != quelvara_base::Trouble::NotFound)
            m_engine.m_fatal_file = event::FileFault { shown_path(Folder::Scenar, name), std::string(quelvara_base::message(trouble)) };
        return bytes;
    }
    // A chapter cut short would run without its end: it is refused, told,
    // and the game stops on it as on one that cannot be read.
    if (auto const cut = quelvara_formats::chapter::cut_short(*bytes, quelvara_formats::chapter::kGame2Reading)) {
        auto const why = quelvara_formats::chapter::message(*cut);
        quelvara_base::log::warn(kHostLog, "scenar\\{} cut short: {}", name, why);
        tell_unusable(m_engine.m_files, Folder::Scenar, name, bytes->size(), quelvara_base::Trouble::Cut, std::string(why));
        m_engine.m_fatal_file = event::FileFault { shown_path(Folder::Scenar, name), fmt::format("cut short: {}", why) };
        return std::nullopt;
    }
    // Only a chapter of at most kMaxChapter bytes is recorded as read; a longer one is still
    // returned, with m_chapter_read left at its earlier value.
    if (bytes->size() <= script::kMaxChapter)
        m_engine.m_chapter_read = name;
    return bytes;
}

// The result says only whether the name is in the world table. A load that fails after that shows
// up through m_world_failure, which view_missing reads.
bool ScriptHost::load_wam(std::string_view name)
{
    // Only the worlds of the world table load; a name from the script never
    // reaches the files otherwise.
    if (world_number(name)) {
        m_engine.load_place(quelvara_base::ascii_lowercase(name));
        return true;
    }
    quelvara_base::log::warn("quelvara2_engine::engine::puzzles", "{}: this world is not ported yet, the game stays here", name);
    m_engine.m_refused_world = std::string(name);
    return false;
}

// The sign is tested first, so a negative number never reaches the view lookup.
bool ScriptHost::has_view(std::int32_t view) { return view >= 0 && m_engine.m_world.wam.view(view) != nullptr; }

// Picks the fault to stop on: a recorded world failure wins over the lacking view, because it is
// the cause. With neither a failure nor a world name, m_fatal_file keeps what it had.
void ScriptHost::view_missing(std::int32_t view)
{
    // The world that did not load, or the loaded one that lacks the view.
    if (m_engine.m_world_failure)
        m_engine.m_fatal_file = m_engine.m_world_failure;
    else if (!m_engine.m_world.world_name.empty())
        m_engine.m_fatal_file = event::FileFault { fmt::format("wam\\{}", m_engine.m_world.world_name),
            fmt::format("it has no view {}{}", view, m_engine.m_world.wam.cut ? ": it is cut short" : "") };
}

void ScriptHost::enter_view(std::int32_t view, float yaw, float pitch)
{
    // Taken before the engine changes view, so it holds the number of the view being left. It is
    // written even when the entry below fails.
    m_engine.m_copies.lastvue = static_cast<std::int32_t>(m_engine.m_world.view);
    if (view < 0) {
        // A negative view is logged and never handed to the engine, whose view number is unsigned:
        // -1 would become 4294967295.
        quelvara_base::log::error(kHostLog, "{}",
            message(EngineError { .kind = EngineErrorKind::NoView, .name = m_engine.m_world.world_name, .view = static_cast<std::uint32_t>(view) }));
    } else if (auto r = m_engine.enter_view(static_cast<std::uint32_t>(view), yaw, pitch); !r) {
        quelvara_base::log::error(kHostLog, "{}", message(r.error()));
    }
    // Runs on every path, after a refused or failed entry too.
    m_engine.per_view_reset();
}

void ScriptHost::enter_view_with_vars(std::int32_t view, std::span<std::int32_t> vars, float yaw, float pitch)
{
    // The variables are copied into the engine for the length of the entry, then copied back, so
    // changes made to them meanwhile reach the caller's span.
    m_engine.m_lent_vars = std::vector<std::int32_t>(vars.begin(), vars.end());
    enter_view(view, yaw, pitch);
    // The exchange ends the loan before anything is copied back. If the loan was already taken
    // away during the entry, the caller's variables stay as they were; if its size changed, only
    // the common length is copied.
    auto back = std::exchange(m_engine.m_lent_vars, std::nullopt);
    if (back)
        std::copy_n(back->begin(), std::min(back->size(), vars.size()), vars.begin());
}

void ScriptHost::enter_view_with_script(std::int32_t view, Script& script, float yaw, float pitch)
{
    // An engine that already holds a script keeps it, and only the variables of the one passed in
    // are lent.
    if (m_engine.m_script) {
        enter_view_with_vars(view, script.vars, yaw, pitch);
        return;
    }
    // The engine gets a copy, so the caller's script stays whole during the entry. Moving it back
    // afterwards leaves m_script null, which the next call relies on to take this path again.
    m_engine.m_script = std::make_unique<Script>(script);
    enter_view(view, yaw, pitch);
    auto taken = std::move(m_engine.m_script);
    if (taken)
        script = std::move(*taken);
}

void ScriptHost::turn_now(std::int32_t horizontal, float angle)
{
    auto& camera = m_engine.m_camera;
    // The horizontal case replaces the whole orientation with a turn of `angle` about the vertical
    // axis, so an earlier pitch is lost. The other case goes through pitch_from_here.
    if (horizontal != 0)
        camera.orientation = camera::matrix_to_quat(camera.fpu, camera::axis_angle(camera.fpu, camera::Vec3 { 0.0f, 1.0f, 0.0f }, angle));
    else
        camera.pitch_from_here(angle);
}

void ScriptHost::zoom_start(float speed, float target)
{
    auto& zoom = m_engine.m_move.zoom;
    camera::Fpu const fpu(m_engine.m_camera.fpu);
    // The speed is in hundredths: 50 gives a rate of 0.5. The product is made in double and
    // narrowed by the camera's own arithmetic settings.
    zoom.rate = fpu.narrow(fpu.mul(static_cast<double>(speed), 0.01));
    // Equal current and target mean no zoom is under way. During a zoom a new call changes only
    // its rate; the start value 76 and the new target are set only from rest.
    if (zoom.current == zoom.target) {
        zoom.current = 76.0f;
        zoom.target = target;
    }
}

void ScriptHost::zoom_psycho_start(float speed, float target)
{
    auto& zoom = m_engine.m_move.zoom;
    // A roll that is turning or still tilted blocks the whole call, the zoom included, so repeated
    // calls do not restart the effect.
    if (zoom.roll != 0.0f || zoom.roll_speed != 0.0f)
        return;
    zoom_start(speed, target);
    zoom.roll = 0.0f;
    zoom.roll_speed = -0.16f;
}

void ScriptHost::enable_zone(std::int32_t view, std::int32_t zone, bool enable)
{
    // A disabled zone keeps its own kind, shifted by this amount: kind 12 becomes 88900 and
    // returns to 12 when enabled.
    constexpr std::int32_t kDisabled = 88888;
    auto& places = m_engine.m_world.wam.places;
    if (places.empty())
        return;
    auto const current = static_cast<std::int32_t>(m_engine.m_world.view);
    // The place is chosen by the view the player is in, not by the `view` argument; if no place
    // lists the current view, the first one is used.
    auto place = std::find_if(places.begin(), places.end(), [&](auto const& p) {
        return std::any_of(p.views.begin(), p.views.end(), [&](auto const& v) { return v.number == current; });
    });
    if (place == places.end())
        place = places.begin();
    for (auto& v : place->views) {
        if (v.number != view)
            continue;
        auto first = std::find_if(v.zones.begin(), v.zones.end(), [&](auto const& z) { return z.id == zone; });
        // The same view number can occur more than once in a place; one without this zone is
        // passed over and the search goes on.
        if (first == v.zones.end())
            continue;
        for (auto z = first; z != v.zones.end(); ++z) {
            if (z->id != zone)
                continue;
            // Testing the range before shifting makes a repeated enable or disable harmless: the
            // kind is never shifted twice.
            if (enable && z->kind >= kDisabled)
                z->kind -= kDisabled;
            else if (!enable && z->kind < kDisabled)
                z->kind += kDisabled;
        }
        // Every zone with this id in the first matching view has been switched; later views of the
        // same number are left alone.
        return;
    }
}

void ScriptHost::abort_departure() { m_engine.m_input.clicked_sprite.reset(); }

namespace {

// The animation number and the cycle end of a slot.
std::int32_t anim_number(AnimSlot const& s) { return s.params[1]; }
std::int32_t cycle_end(AnimSlot const& s) { return s.params[9]; }

// The first match in slot order, or null. The pointer goes into the vector and is valid only until
// the slots are reallocated.
template<class Pred>
AnimSlot* first_slot(std::vector<AnimSlot>& slots, Pred pred)
{
    auto it = std::find_if(slots.begin(), slots.end(), pred);
    return it == slots.end() ? nullptr : &*it;
}

} // namespace

void ScriptHost::fatal_from_anim(std::string text)
{
    // The first error stays: a later one would hide its cause.
    if (!m_engine.m_pending_fatal)
        m_engine.m_pending_fatal = std::move(text);
}

// The operands change meaning with the tag: `a` is the kind for hide and show but the id for stop
// and change-goto. An operation whose slot is missing does nothing, except change-goto, which
// records a fatal error. Unknown tags are ignored.
void ScriptHost::anim(script::host::AnimOp const& op)
{
    auto& slots = m_engine.m_anims.slots;
    auto by_id = [&](std::int32_t id) { return first_slot(slots, [&](AnimSlot const& s) { return s.id == id; }); };
    auto by_id_anim = [&](std::int32_t id, std::int32_t number) {
        return first_slot(slots, [&](AnimSlot const& s) { return s.id == id && anim_number(s) == number; });
    };
    switch (op.tag) {
    case script::host::kAnimHide:
        if (auto* s = first_slot(slots, [&](AnimSlot const& x) { return x.kind == op.a && x.id == op.b; })) {
            s->visible = false;
            s->frame = 0;
        }
        return;
    case script::host::kAnimShow:
        // A number of 0 in `c` accepts any animation of the object. The frame is not touched,
        // whereas hiding sets it back to 0.
        if (auto* s = first_slot(slots, [&](AnimSlot const& x) { return x.kind == op.a && x.id == op.b && (op.c == 0 || anim_number(x) == op.c); }))
            s->visible = true;
        return;
    case script::host::kAnimPlay: {
        auto* t = by_id_anim(op.b, op.c);
        auto* p = first_slot(slots, [&](AnimSlot const& x) { return x.id == op.b && x.visible; });
        if (!p)
            return;
        // The visible slot's end moves to its full frame count, even when the requested animation
        // does not exist; the link to the next one is made only if it does.
        p->end = p->count;
        if (t) {
            p->chained = true;
            // The link is an index into the slots, not a pointer, so it survives a reallocation
            // but not a reordering.
            p->link = static_cast<std::int32_t>(t - slots.data());
            t->chained = false;
            t->frame = 0;
            // The target starts at frame 0. A cycle end of 12 gives end 11; one below 1 means no
            // cycle, and the whole count is used.
            t->end = cycle_end(*t) < 1 ? t->count : cycle_end(*t) - 1;
        }
        return;
    }
    case script::host::kAnimContinue:
        if (auto* s = first_slot(slots, [&](AnimSlot const& x) { return x.id == op.b && x.visible; }))
            s->end = s->count;
        return;
    case script::host::kAnimStop:
        // Stops every slot with this id and number, not just the first.
        for (auto& s : slots)
            if (s.id == op.a && anim_number(s) == op.b) {
                s.visible = false;
                s.frame = 0;
            }
        return;
    case script::host::kAnimGotoFrame:
        if (auto* s = by_id(op.b)) {
            // Only mode 2 checks the frame. With a count of 20, frame 20 is accepted, while 21
            // records the fatal error and leaves the slot's frame unchanged.
            if (op.a == 2 && s->count < op.c)
                fatal_from_anim(fmt::format("SetVariables(): GOTOFRAMEOBJET! {}>{}", op.c, s->count));
            else
                s->frame = op.c;
        }
        return;
    case script::host::kAnimTheFrame:
        if (auto* s = by_id(op.b))
            s->running = op.flag != 0;
        return;
    case script::host::kAnimAddFrame:
        add_frames(op.a, op.b, op.c);
        return;
    case script::host::kAnimChangeGoto: {
        auto* x = by_id_anim(op.a, op.b);
        auto* y = by_id_anim(op.a, op.c);
        if (x && y)
            x->link = static_cast<std::int32_t>(y - slots.data());
        else
            fatal_from_anim(fmt::format("QvlSpw_find_index_anum({}, {}, {})", op.a, op.b, op.c));
        return;
    }
    default:
        return;
    }
}

void ScriptHost::add_frames(std::int32_t kind, std::int32_t id, std::int32_t frames)
{
    auto& slots = m_engine.m_anims.slots;
    auto it = std::find_if(slots.begin(), slots.end(), [&](AnimSlot const& s) { return s.id == id; });
    if (it == slots.end())
        return;
    auto objects = m_engine.m_defnames.entries(quelvara2_data::defnames::kObjects);
    // The id indexes the object names only for kind 2, and the bounds are tested before the name
    // is read.
    bool const horse = kind == 2 && id >= 0 && static_cast<std::size_t>(id) < objects.size() && objects[static_cast<std::size_t>(id)].name == "CHEVAL";
    it->frame += frames;
    if (it->frame < it->end)
        return;
    // Other objects stop at their end: frame 18 plus 5 with end 20 gives 20.
    if (!horse) {
        it->frame = it->end;
        return;
    }
    // The horse is not held at its end: its two cycle words are cleared and the end opens to the
    // full count, so it can go on past the cycle.
    it->params[8] = 0;
    it->params[9] = 0;
    it->end = it->count;
    if (!it->origin)
        return;
    // The same two words are cleared in the world's record the slot came from, keeping both in
    // agreement. Entity, record and word indices are each checked first.
    auto& entities = m_engine.m_world.wam.entities;
    auto const [entity, record] = *it->origin;
    if (entity < entities.size() && record < entities[entity].states.size()) {
        auto& words = entities[entity].states[record];
        for (std::size_t k : { std::size_t(8), std::size_t(9) })
            if (k < words.size())
                words[k] = 0;
    }
}

// The original hides only the character, so in Ireland the wooden girl's
// object stays in the book after HIDEPERSO; the switch hides it too.
bool ScriptHost::hideperso_hides_object() { return m_engine.m_enhancements.fix(enhancements::BugFix::WoodenGirl); }
void ScriptHost::show_table(std::int32_t id, bool shown, std::int32_t kind) { m_engine.m_anims.set_show_state(id, shown ? 1 : 0, kind); }

std::optional<std::int32_t> ScriptHost::anim_frame(std::int32_t id)
{
    for (auto const& s : m_engine.m_anims.slots)
        if (s.id == id)
            return s.frame;
    return std::nullopt;
}

std::optional<std::int32_t> ScriptHost::slot_frame(std::int32_t id, std::int32_t mode)
{
    // The interpreter asks by mode alone: mode 1 also names the animation
    // number 1.
    for (auto const& s : m_engine.m_anims.slots)
        if (s.id == id && (mode != 1 || anim_number(s) == 1))
            return s.frame;
    return std::nullopt;
}

void ScriptHost::slot_rewind(std::int32_t id)
{
    for (auto& s : m_engine.m_anims.slots)
        if (s.id == id) {
            s.frame = 0;
            s.end = cycle_end(s);
            return;
        }
}

std::int32_t ScriptHost::view_id() { return static_cast<std::int32_t>(m_engine.m_world.view); }

// Reading clears the error, so it is delivered once and fatal_from_anim can then record another.
std::optional<std::string> ScriptHost::take_fatal() { return std::exchange(m_engine.m_pending_fatal, std::nullopt); }

void ScriptHost::close_bar() { m_engine.m_input.bag_open = false; }

void ScriptHost::traj_sound(std::string_view name)
{
    // The transition plays this file later: a name that would leave the
    // sound folder is dropped here.
    if (stays_in_folder(name)) {
        m_engine.m_transition_sound = std::string(name);
    } else {
        quelvara_base::log::warn(kHostLog, "{}: a name that leaves its folder, not read", name);
        // A refused name also drops the sound set before it, so the transition does not play an
        // older file.
        m_engine.m_transition_sound.reset();
    }
}

// The script's sound file from the current disc first, when its name stays
// in the sound folder.
std::optional<std::vector<std::uint8_t>> ScriptHost::read_sound(std::string_view name) const
{
    if (!stays_in_folder(name)) {
        quelvara_base::log::warn(kHostLog, "{}: a name that leaves its folder, not read", name);
        return std::nullopt;
    }
    return m_engine.m_files.read_current(quelvara2_data::Folder::Apc, name);
}


bool ScriptHost::set_monde(std::int32_t world)
{
    // Indexed by world number minus one; worlds 2 and 6 share a bank.
    static constexpr std::array<std::string_view, 6> kSubjects { "sujeire.spr", "sujyuc.spr", "sujchine.spr", "sujshamb.spr", "sujtibet.spr", "sujyuc.spr" };
    m_engine.m_world_number = world;
    m_engine.m_files.set_monde(world);
    // A world number that does not fit a byte leaves no objects bank, whereas one outside 1 to 6
    // keeps the previous subject bank.
    m_engine.m_objects_bank = world >= 0 && world <= 255 ? load_objects_bank(m_engine.m_files, static_cast<std::uint8_t>(world)) : std::nullopt;
    if (world >= 1 && world <= 6)
        m_engine.m_subject_bank = m_engine.load_bank(kSubjects[static_cast<std::size_t>(world - 1)]);
    m_engine.load_dialog_texts(world);
    // World 5 is entered without asking for a disc; for the others the answer is that of ask_disc.
    if (world == 5)
        return true;
    return m_engine.ask_disc(m_engine.m_files.current_disc());
}

bool ScriptHost::change_cd(std::int32_t disc)
{
    if (disc < 1 || disc > 4)
        quelvara_base::log::warn(kHostLog, "CHANGECD: no disc {}", disc);
    // The warning above does not end the call. Numbers that do not fit a byte become 0, so 300 and
    // -1 both select 0.
    auto const number = disc >= 0 && disc <= 255 ? static_cast<std::uint8_t>(disc) : std::uint8_t(0);
    m_engine.m_files.set_disc(number);
    return m_engine.ask_disc(number);
}

void ScriptHost::view_big_sprite(std::string_view name) { m_engine.view_big_sprite(name); }

// ---- Sounds, films, dialogues, music and the other games' operations ----

bool ScriptHost::voice_busy(std::int32_t voice)
{
    // A negative voice counts as silent; the test comes before the cast, which would turn it into
    // a huge index.
    return voice >= 0 && m_engine.m_voices.is_playing(static_cast<std::size_t>(voice));
}
void ScriptHost::music_step() { (void)m_engine.music_frame(); }
void ScriptHost::cinema_sound(std::string_view name)
{
    if (!m_engine.load_film_track(name))
        quelvara_base::log::info("quelvara2_engine::engine", "{}: no sound track", name);
}
bool ScriptHost::play_video(std::string_view name, bool dialogue, std::int32_t number)
{
    bool const started = m_engine.start_video(name);
    // The dialogue is opened whether or not the film started; the result speaks of the film alone.
    if (dialogue)
        m_engine.film_dialog_open(number);
    return started;
}
bool ScriptHost::dialog_running() { return m_engine.m_dialogs.dialog.has_value(); }
void ScriptHost::dial_stop() { m_engine.stop_dialog(); }
// True means the dialogue could not be opened, which is only logged; false means it was opened.
bool ScriptHost::dial_start(std::int32_t number)
{
    if (auto opened = m_engine.dial_open(number); !opened) {
        quelvara_base::log::warn(kHostLog, "QvlDial_start({}): {}", number, dialog::message(opened.error()));
        return true;
    }
    return false;
}
void ScriptHost::music_volume(std::int32_t percent) { m_engine.music_volume_percent(percent); }
void ScriptHost::new_sound(std::string_view name)
{
    m_engine.new_sound(name);
}
bool ScriptHost::load_music(std::string_view list) { return m_engine.copy_music(list); }
void ScriptHost::delete_music(std::string_view list) { m_engine.delete_copies(list); }
bool ScriptHost::start_music(std::string_view list) { return m_engine.start_music_list(list); }
void ScriptHost::stop_music() { m_engine.stop_music(); }
void ScriptHost::bag_layout(std::int32_t count) { m_engine.bag_layout(count); }
void ScriptHost::message_clic(std::string_view key) { m_engine.message_clic(key); }
void ScriptHost::credits() { m_engine.open_credits(); }
// A game-3 operation: nothing in game 2.
void ScriptHost::display() { }
void ScriptHost::play_voice(std::array<std::int32_t, 5> const&) { }
// SAVE and LOAD are commands of game 3 and the 2004 edition: game 2 saves
// and loads through its menu only (Engine::save_slot, Engine::load_slot).
void ScriptHost::quick_save(std::int32_t, Script&) { }
// The script passed in is left untouched.
void ScriptHost::quick_load(std::int32_t, Script&) { }
// A game-3 operation: nothing in game 2.
void ScriptHost::game_over() { }
void ScriptHost::scenar_in_called() { }

} // namespace quelvara2_engine::engine
