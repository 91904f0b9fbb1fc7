// Place animation slots: loading a view's slots from the world file, game
// 3's clock and end rules, drawing into the cube faces, hit tests, frame
// tables and the script's animation commands. The 2004 edition's creation
// values and end rule are in tide_choice.cpp.
#include "quelvara3_engine/place_anim/slots.h"

#include "quelvara2_engine/game_random.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/file_notice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace quelvara3_engine::place_anim {

using quelvara_base::log::Level;

namespace {

// The game's draw on the game's seed.
std::int32_t lcg(std::uint32_t& seed) { return static_cast<std::int32_t>(quelvara2_engine::next_random(seed)); }

// r mod |range| + 10: game 3's pause after a run.
std::int32_t pause_of(std::int32_t r, std::int32_t range)
{
    // Widened to 64 bits before the negation, since the lowest 32-bit value has no positive
    // counterpart. The callers in this file pass a range only after testing that it is not zero,
    // which the remainder below needs.
    auto const span = static_cast<std::int64_t>(range < 0 ? -static_cast<std::int64_t>(range) : range);
    // A draw of 123 with a range of -50 gives a span of 50 and a pause of 23 + 10 = 33. For draws
    // that are not negative, 10 is the shortest pause.
    return static_cast<std::int32_t>(r % span + 10);
}

// Frames and limits are signed, so a count too large for them is held at the highest signed value
// instead of turning negative and ending runs at once.
std::int32_t clamp_count(std::uint32_t count)
{
    return static_cast<std::int32_t>(std::min<std::uint32_t>(count, std::numeric_limits<std::int32_t>::max()));
}

std::string without_extension(std::string_view name)
{
    // The length test must come first: for a shorter name the subtraction would wrap round and
    // substr would throw. Only the all-upper and all-lower spellings are cut, so a name ending in
    // ".Spw" keeps its ending.
    if (name.size() >= 4) {
        auto const ext = name.substr(name.size() - 4);
        if (ext == ".SPW" || ext == ".spw")
            name.remove_suffix(4);
    }
    return std::string(name);
}

} // namespace

std::string_view world_name(std::int32_t world)
{
    switch (world) {
    case 1:
        return "hoggar";
    case 2:
        return "ldm";
    case 3:
        return "bagdad";
    case 4:
        return "paleo";
    case 5:
        return "inter";
    default:
        return "";
    }
}

// Every value other than 1024 falls to the 512 folder.
std::string_view bank_folder(std::int32_t warp_res) { return warp_res == 1024 ? "SPW1024" : "spw512"; }

// ---- Slot --------------------------------------------------------------------

std::span<const std::int32_t> Slot::listed_frames() const
{
    // The first free entry ends the table, so an entry behind a gap would never be seen; sub_frame
    // keeps the used entries packed for this reason. In a full table the search returns the end
    // and all entries are listed.
    auto const end = std::ranges::find(frames, kFreeFrame);
    return { frames.begin(), end };
}

std::vector<std::int32_t> Slot::drawn_frames() const
{
    std::vector<std::int32_t> out;
    for (auto const f : listed_frames()) {
        // A negative entry is passed over without ending the list; it still takes up its place in
        // the table.
        if (f >= 0)
            out.push_back(f);
    }
    return out;
}

std::vector<std::int32_t> Slot::shown_frames() const
{
    // A slot in mode 1 shows the frame its clock has reached and ignores the table. Its frame is
    // -1 between runs, and then it shows nothing. The other modes show what the table lists.
    if (playing == 1)
        return frame < 0 ? std::vector<std::int32_t> {} : std::vector<std::int32_t> { frame };
    return drawn_frames();
}

// ---- Loading -----------------------------------------------------------------

Slots::Slots(bool edition_2004, bool out32, std::string folder)
    : m_folder(std::move(folder))
    , m_edition_2004(edition_2004)
    , m_out32(out32)
{
}

void Slots::note(Level level, std::string text)
{
    // The log is written first, because the text is moved into the note on the next line.
    quelvara_base::log::write(level, kLogTarget, text);
    m_notes.push_back({ level, std::move(text) });
}

Slots Slots::load_depth(Loader const& loader, quelvara2_data::wam::Wam const& wam, std::int32_t view, bool edition_2004, bool out32,
    std::string folder)
{
    Slots s(edition_2004, out32, std::move(folder));
    bool full = false;
    for (std::size_t e = 0; e < wam.entities.size() && !full; ++e) {
        auto const& entity = wam.entities[e];
        auto const states = entity.state_records();
        for (std::size_t i = 0; i < states.size(); ++i) {
            // Only the states of the asked view become slots, in file order. That order matters
            // later: it is the drawing order, and the searches for an owner's first slot follow
            // it.
            if (static_cast<std::int32_t>(states[i].words[2]) != view)
                continue;
            // Tested only once another matching state turns up, so a view with exactly kMaxSlots
            // states loads without an error. The break leaves the inner loop alone; `full` stops
            // the outer one.
            if (s.m_slots.size() >= kMaxSlots) {
                s.note(Level::Error, "QvlSpw_load : n>MAX_SPW_VISIBLE");
                full = true;
                break;
            }
            s.push_state(loader, entity, states[i], e, i, entity.spw_name(states[i]));
        }
    }
    if (edition_2004) {
        // Successors are held as indexes into m_slots, so they are resolved once all the slots are
        // in place. The loop after it needs them: a visible slot that starts at frame -1 has its
        // end handled at once.
        s.resolve_successors();
        for (std::size_t j = 0; j < s.m_slots.size(); ++j) {
            if (s.m_slots[j].visible && s.m_slots[j].frame == -1)
                s.tide_end(j, loader.random, loader.clock);
        }
    }
    return s;
}

bool Slots::push_state(Loader const& loader, quelvara2_data::wam::Entity const& entity, quelvara2_data::wam::EntityState const& state,
    std::size_t entity_index, std::size_t state_index, std::string_view sprite_name)
{
    std::string const path
        = m_edition_2004 ? fmt::format("spw/{}", sprite_name) : fmt::format("spw/{}/{}/{}", m_folder, loader.world_name, sprite_name);
    // The same file parsed for 32-bit output gives another bank, so the two depths need separate
    // cache keys.
    std::string const key = m_out32 ? path + "#x888" : path;
    auto cached = loader.cache.find(key);
    if (cached == loader.cache.end()) {
        SharedBank bank;
        if (auto bytes = loader.files.read(path)) {
            // A bank cut short is told; the slots play it as far as it goes,
            // since they draw a frame only when its bytes are all there (a
            // bank that lies about its count included).
            if (auto kept = quelvara3_data::spr::parse_keeping_cut(*bytes, m_out32)) {
                if (kept->cut)
                    quelvara_base::post_notice(quelvara_base::FileNotice::game_file(loader.files.shown(path), quelvara_base::Trouble::Cut,
                        fmt::format("{}; only its whole frames are shown", quelvara3_data::spr::message(*kept->cut))));
                bank = std::make_shared<const quelvara3_data::spr::Bank>(std::move(kept->bank));
            } else {
                quelvara_base::post_notice(quelvara_base::FileNotice::game_file(loader.files.shown(path), kept.error().trouble,
                    fmt::format("{}; its animation is not shown", kept.error().detail)));
            }
        }
        // A bank that could not be read or parsed is cached as null too. Later states naming it do
        // not read the file or post the notice again, though each still adds its own warning
        // below.
        cached = loader.cache.emplace(key, std::move(bank)).first;
    }
    if (!cached->second) {
        note(Level::Warn, fmt::format("Can't load SPW {}", path));
        return false;
    }

    Slot slot;
    slot.name = without_extension(sprite_name);
    slot.bank = cached->second;
    for (std::size_t i = 0; i < slot.state.size(); ++i)
        slot.state[i] = static_cast<std::int32_t>(state.words[i]);
    auto const& v = slot.state;
    slot.frames.fill(kFreeFrame);
    slot.start = loader.clock;
    slot.entity = entity_index;
    slot.state_index = state_index;
    slot.owner_kind = entity.kind;
    slot.owner_id = entity.id;
    slot.sprite_count = clamp_count(slot.bank->count());
    // A zero in v[9] sets no limit of its own, and the run goes through the whole bank.
    slot.limit = v[9] != 0 ? minus_one(v[9]) : slot.sprite_count;
    slot.clickable = v[6];
    slot.playing = v[11];
    slot.animate = true;

    std::optional<bool> const record = loader.visibility ? loader.visibility(slot.owner_id, slot.owner_kind) : std::nullopt;
    if (record) {
        // The new slot is not in m_slots yet, so only earlier slots of the same owner are looked
        // at.
        bool const shown_before = std::ranges::any_of(m_slots, [&](Slot const& o) {
            return o.visible && o.owner_id == slot.owner_id && o.owner_kind == slot.owner_kind;
        });
        // A visibility record speaks for the owner, not for one state, so at most one slot is
        // shown for it. With three states and a record of true, the first is shown and the other
        // two start hidden.
        slot.visible = *record && !shown_before;
    } else {
        // Without a record each state decides for itself, and several slots of one owner can start
        // visible.
        slot.visible = v[10] != 0;
    }

    if (m_edition_2004) {
        set_up_2004(slot, entity);
    } else {
        slot.frame = slot.first_frame = v[8];
        // A random number is drawn only for states that have a pause, so the number of draws made
        // while loading depends on the states. Without a random source the first pause is 0.
        slot.pause = v[5] != 0 && loader.random ? pause_of(loader.random(), v[5]) : 0;
        slot.weight = v[4] != 0 ? v[4] : 100;
        slot.fps = slot.base_fps = kGame3Fps;
        slot.restarted = true;
    }
    // The slot goes in only when it is fully set up; a state whose bank is missing takes no index.
    m_slots.push_back(std::move(slot));
    return true;
}

// ---- Game 3's step -----------------------------------------------------------

void Slots::step_in(std::uint32_t& seed, double clock)
{
    if (m_edition_2004)
        step_2004(seed, clock);
    else
        step_game3(seed, clock);
}

void Slots::step_game3(std::uint32_t& seed, double clock)
{
    // Frames are moved on for all slots before any end is handled. Handling an end can change
    // other slots' frames, weights and visibility, and a successor with a higher index is still
    // visited by the second loop in the same step.
    for (auto& s : m_slots) {
        if (!s.visible || s.playing == 0 || !s.animate || s.waiting)
            continue;
        bool run_ended = false;
        if (s.limit > 1) {
            // The frame is worked out from the time since the start, not counted up, so a late
            // step skips frames instead of slowing the run. With a limit of 12, frame 11 is still
            // shown and 12 ends the run.
            s.frame = quelvara_base::to_i32((clock - s.start) * double(kGame3Fps));
            if (s.frame >= s.limit) {
                s.frame = -1;
                run_ended = true;
                // The next run is timed from here; with the old start it would be past its limit
                // at the next step.
                s.start = clock;
            } else if (s.frame == -1) {
                // A clock that lies behind the start can also give -1, which the second loop takes
                // for an ended run. The start is moved up, but the slot is not marked as ended.
                s.start = clock;
            }
        } else if (s.frame > minus_one(s.limit)) {
            // With a limit of 1 or less the clock plays no part: the frame stays as it was set and
            // is only compared with the limit.
            s.frame = -1;
            run_ended = true;
        }
        // The mark stays set over later runs until show clears it. A slot restarted since the last
        // step does not count as ended.
        if (run_ended && !s.ended && !s.restarted)
            s.ended = true;
    }
    for (std::size_t j = 0; j < m_slots.size(); ++j) {
        if (m_slots[j].visible)
            end_game3(j, seed, clock);
    }
}

void Slots::end_game3(std::size_t j, std::uint32_t& seed, double clock)
{
    Slot& s = m_slots[j];
    // Frame -1 is the sign of an ended run. With any other frame the run is under way, and a
    // restart has done its work.
    if (s.frame != -1) {
        s.restarted = false;
        return;
    }
    auto const& v = s.state;
    if (v[5] != 0) {
        s.waiting = true;
        // The pause counts steps, not time. With a pause of 2, two steps return here and the third
        // goes on. While `waiting` is set step_game3 leaves the slot alone, so its frame stays -1
        // and this code is reached again each step.
        if (s.pause > 0) {
            --s.pause;
            return;
        }
        // The pause for the next end is drawn now. This draw comes before the one that picks a
        // successor, and swapping them would change the outcome for a given seed.
        s.pause = pause_of(lcg(seed), v[5]);
        s.waiting = false;
    }

    if (!s.successor && v[4] > 0) {
        std::vector<std::size_t> candidates;
        // The slot is itself a candidate, and hidden slots of the owner count as well. Slots
        // beyond kMaxCandidates are left out of the draw.
        for (std::size_t k = 0; k < m_slots.size() && candidates.size() < kMaxCandidates; ++k) {
            auto const& c = m_slots[k];
            if (c.owner_kind == s.owner_kind && c.owner_id == s.owner_id && c.state[4] > 0)
                candidates.push_back(k);
        }
        // The sum is 64 bits wide so that adding many 32-bit weights cannot overflow. The test
        // below also keeps a sum of zero out of the remainder.
        std::int64_t sum = 0;
        for (auto const k : candidates)
            sum += m_slots[k].weight;
        if (sum > 0) {
            std::int64_t b = lcg(seed) % sum;
            std::optional<std::size_t> chosen;
            for (auto const k : candidates) {
                if (chosen)
                    break;
                // With weights 100, 50 and 50 the sum is 200. A draw of 130 is not below 100 and
                // becomes 30, which is below the second weight, so the second candidate is chosen.
                if (b < m_slots[k].weight)
                    chosen = k;
                else
                    b -= m_slots[k].weight;
            }
            for (auto const k : candidates) {
                auto& c = m_slots[k];
                // The chosen slot falls back to its weight from the file, while every candidate
                // passed over gains 10 and grows more likely with each draw. The sum is made
                // unsigned because signed overflow would be undefined.
                if (chosen && k == *chosen)
                    c.weight = c.state[4] != 0 ? c.state[4] : 100;
                else
                    c.weight = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.weight) + 10u);
            }
            // When the slot draws itself no successor is set, and end_run decides whether it loops
            // or hides.
            if (chosen && *chosen != j) {
                Slot& c = m_slots[*chosen];
                // A limit other than the sprite count means that the run was cut short of the
                // bank's end. The slot then gets the full count as its limit and stays on; it
                // hands over when it next ends, with the successor already set and no new draw.
                bool const left = s.limit != s.sprite_count;
                if (left) {
                    s.frame = s.limit;
                    s.limit = s.sprite_count;
                }
                s.chained = true;
                s.successor = *chosen;
                // The chosen slot must not carry an old successor along, or it would hand over to
                // that one after its run instead of drawing afresh.
                c.successor.reset();
                c.chained = false;
                c.frame = 0;
                c.limit = c.state[9] >= 1 ? minus_one(c.state[9]) : c.sprite_count;
                if (left)
                    return;
            }
        }
    }

    // A run restarted this frame begins again. The flag is cleared here too:
    // a slot whose run is always over at once (a one-frame limit) would
    // otherwise keep it for ever, never end and never hide.
    if (s.restarted) {
        s.frame = s.first_frame;
        s.restarted = false;
        return;
    }
    end_run(j, clock);
}

void Slots::end_run(std::size_t j, double clock)
{
    Slot& s = m_slots[j];
    auto const& v = s.state;
    // A successor comes before the slot's own loop rule. The slot hides first and is shown again
    // by take_over if it is its own successor. A chained slot without a successor just hides.
    if (s.chained || s.successor) {
        s.visible = false;
        if (s.successor)
            take_over(*s.successor, clock);
        return;
    }
    // Here -1 means a single run: the slot hides and does not loop.
    if (v[9] == -1) {
        s.visible = false;
        return;
    }
    s.frame = s.first_frame;
    if (v[9] != 0) {
        // Later runs end at v[9] itself, also when play or play_to_end had raised the limit to the
        // whole bank. A zero leaves the limit as it is.
        s.limit = v[9];
        // Game 3 hides a slot whose loop would begin where it ends.
        if (!m_edition_2004 && v[9] == v[8])
            s.visible = false;
    }
}

void Slots::take_over(std::size_t successor, double clock)
{
    // An index outside the list is ignored; the slot that ended has already been hidden by then.
    if (successor >= m_slots.size())
        return;
    Slot& t = m_slots[successor];
    t.visible = true;
    t.frame = t.first_frame;
    t.start = clock;
    if (m_edition_2004) {
        if (!t.keeps_successor) {
            t.successor.reset();
            t.chained = false;
        }
        t.offset = 0.0;
    } else {
        // Keeps step_game3 from marking the slot as ended straight away, and lets end_game3 begin
        // its run again if it is over at once.
        t.restarted = true;
    }
}

void Slots::set_depth(bool out32)
{
    // Keyed by the old bank, so that slots sharing one bank still share one after the change and
    // each bank is converted once.
    std::map<quelvara3_data::spr::Bank const*, SharedBank> copies;
    for (auto& s : m_slots) {
        if (!s.bank || s.bank->out32() == out32)
            continue;
        auto& copy = copies[s.bank.get()];
        if (!copy)
            copy = std::make_shared<const quelvara3_data::spr::Bank>(s.bank->as_drawn_at(out32));
        s.bank = copy;
    }
    // Slots added later by push_state are parsed at this depth and use its cache key.
    m_out32 = out32;
}

// ---- Drawing and hit tests ---------------------------------------------------

template<class Sprite>
void Slots::each_face_sprite(bool deep, Sprite&& sprite) const
{
    // Sprites come in slot order, then shown frame, then face. Later ones are drawn over earlier
    // ones, and FaceLayer compares its lists in this order, so a change here changes the picture.
    for (auto const& s : m_slots) {
        if (!s.visible || !s.bank)
            continue;
        auto const& bank = *s.bank;
        // A bank at another depth than the faces is passed over, since its pixels would not match
        // the type being written.
        if (!(bank.flags() & quelvara3_data::spr::kFlagFaces) || bank.out32() != deep)
            continue;
        s.each_shown_frame([&](std::int32_t frame) {
            for (std::uint32_t face = 0; face < 6; ++face) {
                auto const position = bank.face_at(static_cast<std::uint32_t>(frame), face);
                if (!position)
                    continue;
                auto const info = bank.info_at(*position);
                if (!info)
                    continue;
                sprite(s.bank, face, *position, *info);
            }
        });
    }
}

std::size_t face_edge(std::size_t n)
{
    // For large n the rounding of the floating-point root can land next to the true value, so the
    // loops correct it in whole numbers. The result is the largest e with e * e <= n: 10 gives 3,
    // and 0 gives 0.
    auto e = static_cast<std::size_t>(std::sqrt(static_cast<double>(n)));
    while (e > 0 && e * e > n)
        --e;
    while ((e + 1) * (e + 1) <= n)
        ++e;
    return e;
}

std::pair<std::size_t, std::size_t> face_sprite_rows(quelvara3_data::spr::SprInfo const& info, std::size_t edge)
{
    auto const side = static_cast<std::int64_t>(std::min<std::size_t>(edge, std::numeric_limits<std::int32_t>::max()));
    auto const [first, end] = quelvara3_data::spr::Bank::rows_of(info, 0);
    // Rows -5 to 20 on an edge of 512 become 0 to 20. Rows 600 to 700 both become 512 and give the
    // empty range 0, 0. FaceLayer uses the results as offsets into its row marks, so they must not
    // pass the edge, and they must cover each row that blit_face_sprite writes.
    std::int64_t const a = std::clamp<std::int64_t>(first, 0, side), b = std::clamp<std::int64_t>(end, 0, side);
    return a < b ? std::pair { static_cast<std::size_t>(a), static_cast<std::size_t>(b) } : std::pair<std::size_t, std::size_t> { 0, 0 };
}

template<class P>
void blit_face_sprite(std::span<P> face, FaceSprite const& sprite)
{
    auto const edge = face_edge(face.size());
    if (edge == 0)
        return;
    auto const side = static_cast<std::int32_t>(std::min<std::size_t>(edge, std::numeric_limits<std::int32_t>::max()));
    // The target is cut to the square of edge * edge pixels and clipped to it, so pixels beyond
    // the square are left untouched when the size is not a square number.
    quelvara3_data::spr::BlitTarget<P> const target { face.first(edge * edge), edge, 0, side, 0, side };
    sprite.bank->blit(target, sprite.position, sprite.info, 0, 0);
}
// The template is defined in this source file but also used by FaceLayer in another, so both pixel
// types are instantiated here.
template void blit_face_sprite(std::span<std::uint16_t>, FaceSprite const&);
template void blit_face_sprite(std::span<std::uint32_t>, FaceSprite const&);

template<class P>
void Slots::draw_faces(std::array<std::span<P>, 6> const& faces) const
{
    // The pixel size picks the depth: 4-byte pixels take the 32-bit banks, and 2-byte pixels the
    // others.
    each_face_sprite(sizeof(P) == 4, [&](SharedBank const& bank, std::uint32_t face, std::size_t position, auto const& info) {
        blit_face_sprite(faces[face], FaceSprite { bank, info, position, face });
    });
}

void Slots::face_sprites(bool deep, std::vector<FaceSprite>& out) const
{
    // Yields the same sprites in the same order as draw_faces, which is what lets FaceLayer end
    // with the same pixels.
    out.clear();
    each_face_sprite(deep, [&](SharedBank const& bank, std::uint32_t face, std::size_t position, auto const& info) {
        out.push_back({ bank, info, position, face });
    });
}

template void Slots::draw_faces(std::array<std::span<std::uint16_t>, 6> const&) const;
template void Slots::draw_faces(std::array<std::span<std::uint32_t>, 6> const&) const;

void Slots::draw(core::px::Faces& faces) const
{
    std::visit(
        [this](auto& six) {
            using P = typename std::remove_reference_t<decltype(six[0])>::value_type;
            std::array<std::span<P>, 6> spans;
            for (std::size_t f = 0; f < 6; ++f)
                spans[f] = six[f];
            draw_faces(spans);
        },
        faces);
}

std::optional<Hit> Slots::hit(std::uint32_t face, std::int32_t x, std::int32_t y) const
{
    // A later match replaces an earlier one, so where sprites overlap the click goes to the one
    // drawn last, on top.
    std::optional<Hit> found;
    for (std::size_t j = 0; j < m_slots.size(); ++j) {
        auto const& s = m_slots[j];
        if (!s.visible || s.clickable == 0 || !s.bank)
            continue;
        s.each_shown_frame([&](std::int32_t frame) {
            auto const n = static_cast<std::uint32_t>(frame);
            auto const info = s.bank->face_info(n, face);
            if (!info)
                return;
            std::int32_t const dx = info->hot_x;
            std::int32_t const dy = info->hot_y;
            // The box is placed by the hot spot: with hot_x 10 and a width of 30, x from -9 to 20
            // is inside. A point in the box counts only if the sprite is opaque there.
            bool const inside = -dx < x && x <= info->width - dx && -dy < y && y <= info->height - dy;
            // The second value is 2 for characters and click zones and 1 for every other owner.
            if (inside && s.bank->face_opaque_at(n, face, x, y))
                found = Hit { j, s.owner_kind == kCharacter || s.owner_kind == kClickZone ? 2 : 1 };
        });
    }
    return found;
}

// ---- Frame tables ------------------------------------------------------------

bool Slots::add_frame(std::int32_t object, std::int32_t frame)
{
    bool any = false;
    bool last_full = false;
    for (auto& s : m_slots) {
        if (s.owner_id != object || s.owner_kind != kObject)
            continue;
        any = true;
        auto const free = std::ranges::find(s.frames, kFreeFrame);
        // Overwritten for each slot, so the result follows the object's last slot: a full table in
        // an earlier one is not reported if the last still had room.
        last_full = free == s.frames.end();
        if (!last_full)
            *free = frame;
    }
    if (!any) {
        note(Level::Warn, fmt::format("AddSpwToFrameTab impossible for - non trouvé - : {}", object));
        return false;
    }
    if (last_full) {
        note(Level::Warn, fmt::format("AddSpwToFrameTab impossible - Trop d'entrée - for {}", object));
        return false;
    }
    return true;
}

bool Slots::sub_frame(std::int32_t object, std::int32_t frame)
{
    auto const slot = std::ranges::find_if(m_slots, [&](Slot const& s) { return s.owner_id == object && s.owner_kind == kObject; });
    // An object without slots counts as done, with no note; add_frame refuses the same case.
    if (slot == m_slots.end())
        return true;
    // The used entries are those before the first free one, or all of them
    // in a full table: a full table loses its entry like any other.
    auto const used = static_cast<std::size_t>(std::ranges::find(slot->frames, kFreeFrame) - slot->frames.begin());
    // Searched from the back, so of a frame added twice the later entry goes and the other stays.
    for (std::size_t i = used; i-- > 0;) {
        if (slot->frames[i] != frame)
            continue;
        // The last used entry fills the gap, which keeps the table packed but not in order: taking
        // 4 from 4, 7, 9 leaves 9, 7.
        slot->frames[i] = slot->frames[used - 1];
        slot->frames[used - 1] = kFreeFrame;
        return true;
    }
    note(Level::Warn, fmt::format("SubSpwToFrameTab impossible !! for :{} {}", object, frame));
    return false;
}

bool Slots::has_frame(std::int32_t object, std::int32_t frame) const
{
    return std::ranges::any_of(m_slots, [&](Slot const& s) {
        return s.owner_id == object && s.owner_kind == kObject && std::ranges::find(s.frames, frame) != s.frames.end();
    });
}

void Slots::clear_frames(std::int32_t object)
{
    for (auto& s : m_slots) {
        if (s.owner_id == object && s.owner_kind == kObject)
            s.frames.fill(kFreeFrame);
    }
}

// ---- Commands ----------------------------------------------------------------

std::optional<std::size_t> Slots::first_of(std::int32_t kind, std::int32_t owner) const
{
    // Hidden slots count too; the lowest index wins.
    for (std::size_t j = 0; j < m_slots.size(); ++j) {
        if (m_slots[j].owner_kind == kind && m_slots[j].owner_id == owner)
            return j;
    }
    return std::nullopt;
}

void Slots::hide(std::int32_t owner, std::int32_t kind, double clock)
{
    for (auto& s : m_slots) {
        if (s.owner_id != owner || s.owner_kind != kind)
            continue;
        // The successor and the chained mark are left as they were, so a slot shown again still
        // hands over at its end.
        s.visible = false;
        s.frame = 0;
        s.start = clock;
        s.offset = 0.0;
    }
}

bool Slots::show(std::int32_t owner, std::int32_t kind, std::int32_t number, double clock)
{
    auto const slot = std::ranges::find_if(m_slots, [&](Slot const& s) {
        // Number 0 takes the owner's first slot whatever its state; any other must equal the
        // state's own number. Only one slot is shown, and the owner's others are not hidden.
        return s.owner_id == owner && s.owner_kind == kind && (number == 0 || s.state[1] == number);
    });
    if (slot == m_slots.end())
        return false;
    slot->visible = true;
    slot->start = clock;
    if (m_edition_2004) {
        slot->offset = 0.0;
        slot->fps = slot->base_fps;
    } else {
        slot->restarted = true;
        slot->ended = false;
    }
    return true;
}

bool Slots::play(std::int32_t kind, std::int32_t owner, std::int32_t number)
{
    auto const target = std::ranges::find_if(m_slots, [&](Slot const& s) {
        return s.owner_kind == kind && s.owner_id == owner && s.state[1] == number;
    });
    if (target == m_slots.end())
        return false;
    auto const t = static_cast<std::size_t>(target - m_slots.begin());
    auto const first = std::ranges::find_if(m_slots, [&](Slot const& s) {
        return s.visible && s.owner_kind == kind && s.owner_id == owner;
    });
    if (first != m_slots.end()) {
        // The slot now showing is not cut off: it may run to the end of its bank, and end_run then
        // hides it and shows the target. The target is not made visible here, so with no visible
        // slot nothing appears through this call.
        first->limit = first->sprite_count;
        first->chained = true;
        first->successor = t;
    }
    Slot& to = m_slots[t];
    to.chained = false;
    to.frame = 0;
    if (m_edition_2004)
        to.fps = to.base_fps;
    to.limit = to.state[9] > 0 ? minus_one(to.state[9]) : to.sprite_count;
    return true;
}

void Slots::play_to_end(std::int32_t owner)
{
    // Matched by owner id alone, whatever the kind.
    auto const first = std::ranges::find_if(m_slots, [&](Slot const& s) { return s.visible && s.owner_id == owner; });
    if (first != m_slots.end())
        first->limit = first->sprite_count;
}

void Slots::stop(std::int32_t character, std::int32_t number)
{
    for (auto& s : m_slots) {
        if (s.owner_kind == kCharacter && s.owner_id == character && s.state[1] == number) {
            s.visible = false;
            s.frame = 0;
        }
    }
}

void Slots::go_to_frame(std::int32_t kind, std::int32_t owner, std::int32_t frame, double clock)
{
    auto const first = std::ranges::find_if(m_slots, [&](Slot const& s) { return s.owner_id == owner; });
    if (first == m_slots.end())
        return;
    first->frame = frame;
    // The kind decides only whether the clock offset is set, not which slot is found. The fps test
    // keeps a zero out of the division.
    if (m_edition_2004 && kind == kCharacter && first->fps > 0)
        first->offset = clock - first->start - double(frame / first->fps);
}

void Slots::set_animate(std::int32_t owner, bool on)
{
    auto const first = std::ranges::find_if(m_slots, [&](Slot const& s) { return s.owner_id == owner; });
    // In game 3 a halted slot keeps its frame, but its start does not move. When it is let go
    // again the frame jumps to where the clock would have brought it.
    if (first != m_slots.end())
        first->animate = on;
}

// ---- Queries -----------------------------------------------------------------

std::optional<std::int32_t> Slots::visible_frame(std::int32_t owner) const
{
    auto const first = std::ranges::find_if(m_slots, [&](Slot const& s) { return s.visible && s.owner_id == owner; });
    if (first == m_slots.end())
        return std::nullopt;
    // Can be -1 for a visible slot between runs, which is not the same as no value, given when the
    // owner has no visible slot.
    return first->frame;
}

std::optional<std::int32_t> Slots::visible_number(std::int32_t character) const
{
    auto const first = std::ranges::find_if(m_slots, [&](Slot const& s) {
        return s.visible && s.owner_kind == kCharacter && s.owner_id == character;
    });
    if (first == m_slots.end())
        return std::nullopt;
    return first->state[1];
}

std::vector<Playing> Slots::playing() const
{
    std::vector<Playing> out;
    for (auto const& s : m_slots) {
        if (s.visible && s.playing == 1)
            out.push_back({ s.name, s.frame });
    }
    return out;
}

bool Slots::any_visible() const
{
    return std::ranges::any_of(m_slots, [](Slot const& s) { return s.visible; });
}

// ---- Slots the place hooks add and take away ----------------------------------

std::size_t Slots::remove_named(std::string_view prefix)
{
    // Where each kept slot goes; removed ones have none.
    std::vector<std::optional<std::size_t>> moved(m_slots.size());
    std::size_t kept = 0;
    for (std::size_t j = 0; j < m_slots.size(); ++j) {
        // The running count is also the new index: with slots 1 and 3 of five removed, 0, 2 and 4
        // become 0, 1 and 2.
        if (!m_slots[j].name.starts_with(prefix))
            moved[j] = kept++;
    }
    std::size_t const removed = m_slots.size() - kept;
    if (removed == 0)
        return 0;
    std::vector<Slot> out;
    out.reserve(kept);
    for (std::size_t j = 0; j < m_slots.size(); ++j) {
        if (!moved[j])
            continue;
        Slot s = std::move(m_slots[j]);
        if (s.successor) {
            // Successors are indexes and must follow the move, or they would point at the wrong
            // slot. If the successor was removed, the chained mark goes too; otherwise end_run
            // would hide the slot with nothing to take its place.
            s.successor = *s.successor < moved.size() ? moved[*s.successor] : std::nullopt;
            if (!s.successor)
                s.chained = false;
        }
        out.push_back(std::move(s));
    }
    // Indexes handed out earlier, by hit or first_of for instance, may no longer name the same
    // slots after this.
    m_slots = std::move(out);
    return removed;
}

} // namespace quelvara3_engine::place_anim
