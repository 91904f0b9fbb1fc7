// The magic palace's puzzles: the star room's constellations and six-star
// path, the chest of drawers turned through a Latin square, and the
// pull-buttons opened in one order, each rebuilt from its flags after a load.
#include "quelvara3_engine/hooks/pmagi.h"

#include "quelvara3_engine/hooks/places.h"
#include "quelvara3_engine/hooks/slots.h"

#include <algorithm>
#include <array>
#include <functional>

namespace quelvara3_engine::core::hooks::pmagi {

namespace {

namespace key = quelvara2_engine::script::key;
using quelvara_base::log::Level;

// ---- Flags ----
constexpr std::int64_t kFlagSolved = 154;
// Zero until the star room is first shown; view_stars then sets up a fresh state and raises it.
constexpr std::int64_t kFlagStarsSetUp = 915;
constexpr std::int64_t kFlagPathMode = 921;
// One flag per constellation in table order, so the fifth is 926.
constexpr std::int64_t kFlagFirstConstellation = 922;
// One flag per star, so star 33 has 963. They hold loose lit stars: once a constellation is
// complete its stars go back to 0 here, and the constellation's own flag stands for them.
constexpr std::int64_t kFlagFirstStar = 930;
constexpr std::int64_t kFlagPathLength = 819;
// The stars of the path in order, one flag each. reset_path writes -1 into the places it gives up
// and puts 33 back in this first one.
constexpr std::int64_t kFlagFirstPathStar = 820;
constexpr std::int64_t kFlagDrawersVisited = 916;
constexpr std::int64_t kFlagDrawersDone = 811;
// Drawers 0 to 15, the four turning rows, use 830 to 845; the fifth row, drawers 16 to 19, follows
// at 846 to 849.
constexpr std::int64_t kFlagFirstDrawer = 830;
// Four lock flags, 813 to 816, 1 while engaged. The turn flag comes right after them, and view_tt
// relies on this when it sets all five in one loop.
constexpr std::int64_t kFlagFirstLock = 813;
constexpr std::int64_t kFlagTurn = 817;
constexpr std::int64_t kFlagButtonsVisited = 917;
constexpr std::int64_t kFlagButtonsSolved = 812;
constexpr std::int64_t kFlagFirstButton = 850;
// The last correct step reached in the opening order, back to 0 after a wrong button or a closed
// one.
constexpr std::int64_t kFlagProgress = 818;

constexpr std::string_view kStarsObject = "PMA_ETOILESLIGHT";
constexpr std::string_view kLinksObject = "PMA_LIENSLIGHT";
// Star 33 belongs to no constellation. While it is lit in the first phase no constellation is
// accepted; in the second phase each reset path begins with it.
constexpr std::int32_t kPathStart = 33;
constexpr std::int32_t kPathEnd = 42;
constexpr std::int32_t kHintDialogue = 216;
constexpr double kBlinkPeriod = 0.3;
// An even count, so the toggles bring the links back to the visibility they had at the start.
// After a constellation nothing else restores it.
constexpr std::int32_t kBlinkSteps = 6;

// ---- The star graph ----
struct Link {
    // Each pair is stored once with the smaller star first; link_frame accepts both orders.
    std::int8_t a;
    std::int8_t b;
    std::int8_t frame; // of the link in "PMA_LIENSLIGHT"
};
// clang-format off
constexpr std::array<Link, 103> kLinks { {
    { 0, 1, 103 }, { 0, 2, 53 }, { 0, 30, 100 }, { 0, 31, 101 }, { 0, 32, 54 }, { 1, 2, 52 }, { 1, 3, 60 }, { 1, 7, 104 },
    { 1, 8, 46 }, { 1, 23, 98 }, { 1, 30, 99 }, { 2, 3, 59 }, { 2, 4, 55 }, { 2, 5, 56 }, { 3, 4, 58 }, { 3, 6, 61 },
    { 4, 5, 57 }, { 4, 6, 88 }, { 4, 11, 93 }, { 6, 7, 48 }, { 6, 11, 94 }, { 7, 8, 32 }, { 7, 11, 95 }, { 7, 12, 91 },
    { 7, 14, 92 }, { 7, 33, 26 }, { 8, 20, 33 }, { 8, 23, 47 }, { 8, 24, 49 }, { 8, 33, 27 }, { 9, 10, 41 }, { 9, 12, 38 },
    { 9, 13, 36 }, { 10, 11, 37 }, { 10, 12, 42 }, { 11, 12, 40 }, { 12, 13, 43 }, { 12, 14, 35 }, { 13, 14, 39 }, { 13, 15, 97 },
    { 14, 15, 96 }, { 14, 33, 90 }, { 15, 16, 1 }, { 15, 17, 2 }, { 15, 18, 3 }, { 15, 19, 44 }, { 15, 33, 0 }, { 16, 17, 12 },
    { 17, 18, 13 }, { 18, 19, 5 }, { 18, 21, 6 }, { 18, 22, 15 }, { 18, 34, 8 }, { 19, 20, 20 }, { 19, 33, 4 }, { 19, 34, 19 },
    { 20, 24, 51 }, { 20, 25, 65 }, { 20, 33, 21 }, { 20, 34, 22 }, { 21, 22, 16 }, { 21, 34, 9 }, { 21, 35, 10 }, { 21, 38, 11 },
    { 21, 40, 7 }, { 22, 40, 17 }, { 22, 42, 23 }, { 23, 24, 50 }, { 23, 25, 78 }, { 23, 26, 76 }, { 23, 30, 64 }, { 24, 25, 77 },
    { 25, 27, 86 }, { 25, 28, 67 }, { 25, 34, 66 }, { 25, 36, 69 }, { 26, 27, 85 }, { 26, 30, 75 }, { 27, 28, 83 }, { 28, 29, 74 },
    { 28, 30, 82 }, { 28, 36, 70 }, { 28, 37, 72 }, { 29, 30, 81 }, { 29, 31, 80 }, { 29, 32, 79 }, { 29, 37, 73 }, { 30, 31, 62 },
    { 31, 32, 63 }, { 34, 35, 34 }, { 34, 36, 68 }, { 35, 36, 84 }, { 35, 38, 31 }, { 36, 37, 71 }, { 36, 38, 89 }, { 38, 39, 30 },
    { 38, 40, 18 }, { 38, 41, 25 }, { 39, 40, 28 }, { 39, 41, 29 }, { 39, 42, 24 }, { 40, 42, 45 }, { 41, 42, 87 },
} };
// clang-format on

struct Constellation {
    // Entries past star_count are zero, and 0 is a real star, so the array must be read through
    // stars_of. The same holds for the links and links_of.
    std::array<std::int8_t, 10> stars;
    std::uint8_t star_count;
    std::array<std::int8_t, 10> links;
    std::uint8_t link_count;
};
// The rows share out stars 0 to 42 without 33, each star in one row only, so completing one
// constellation cannot use up a star of another.
constexpr std::array<Constellation, kConstellations> kConstellationTable { {
    { { 15, 16, 17, 18, 19, 20, 21, 22 }, 8, { 12, 2, 44, 13, 5, 20, 6, 16 }, 8 },
    { { 9, 10, 11, 12, 13, 14 }, 6, { 41, 38, 37, 40, 43, 39 }, 6 },
    { { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, 9, { 103, 60, 58, 57, 56, 53, 61, 48, 32 }, 9 },
    { { 23, 24, 25, 26, 27, 28, 29, 30, 31, 32 }, 10, { 50, 76, 85, 86, 77, 75, 62, 63, 83, 74 }, 10 },
    { { 34, 35, 36, 37, 38, 39, 40, 41, 42 }, 9, { 34, 84, 71, 31, 30, 28, 24, 29 }, 8 },
} };

std::span<const std::int8_t> stars_of(Constellation const& c) { return std::span(c.stars).first(c.star_count); }
std::span<const std::int8_t> links_of(Constellation const& c) { return std::span(c.links).first(c.link_count); }

// ---- The drawers and buttons ----
constexpr std::array<std::array<std::int32_t, 4>, 4> kLatin { { { 0, 3, 2, 1 }, { 1, 0, 3, 2 }, { 2, 1, 0, 3 }, { 3, 2, 1, 0 } } };
// (drawer, lock) of the four lock drawers.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kLockDrawers { { { 2, 2 }, { 5, 0 }, { 11, 3 }, { 14, 1 } } };
// The step of each button in the opening order, 0 when it takes no part.
constexpr std::array<std::int32_t, kButtons> kButtonOrder { 4, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 1, 0 };

State& st(Hx& hx) { return hx.puzzles().pmagi; }

void debug(Hx& hx, std::string text) { hx.log(Level::Debug, text); }

void play(Hx& hx, std::string_view sound) { hx.game.new_sound(sound); }

bool all_constellations(Hx const& hx)
{
    for (std::size_t c = 0; c < kConstellations; ++c)
        if (hx.flag(kFlagFirstConstellation + static_cast<std::int64_t>(c)) == 0)
            return false;
    return true;
}

// Frame `on` shown instead of frame `off`.
void show_frame(Hx& hx, std::int32_t object, std::int32_t on, std::int32_t off)
{
    hx.subf_if_listed(object, off);
    // The check keeps repeated calls, such as the full redraw on entering a view, from adding the
    // same frame twice.
    if (!hx.game.slots().has_frame(object, on))
        hx.game.add_frame(object, on);
}

void add_if_missing(Hx& hx, std::int32_t object, std::int32_t frame)
{
    if (!hx.game.slots().has_frame(object, frame))
        hx.game.add_frame(object, frame);
}

// The path length as a safe count (the flags may hold anything).
std::size_t path_len(State const& s) { return static_cast<std::size_t>(std::clamp<std::int32_t>(s.star_path_len, 0, kPathLength)); }

bool in_path(State const& s, std::int32_t star)
{
    auto const path = std::span(s.star_path).first(path_len(s));
    return std::ranges::find(path, star) != path.end();
}

// The star number of a zone named "PMA_ZONE_ETOILE{:02}".
std::optional<std::int32_t> star_of_zone(std::string_view name)
{
    constexpr std::string_view prefix = "PMA_ZONE_ETOILE";
    // Exactly two digits are needed: "PMA_ZONE_ETOILE07" gives 7, while "PMA_ZONE_ETOILE7" fails
    // on its length.
    if (name.size() != prefix.size() + 2 || !name.starts_with(prefix))
        return std::nullopt;
    char const a = name[prefix.size()];
    char const b = name[prefix.size() + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return std::nullopt;
    std::int32_t const k = (a - '0') * 10 + (b - '0');
    // The result is used as an index into star_lit, so numbers past the last star are refused
    // here.
    if (k >= static_cast<std::int32_t>(kStars))
        return std::nullopt;
    return k;
}

// The object of "PMA_TT{}{}" or "PMA_TR{}{}" that the clicked-object
// variable names: (row, column), both 0-based.
std::optional<std::pair<std::int32_t, std::int32_t>> clicked_cell(Hx& hx, std::string_view stem)
{
    // Cells are recognised by the clicked object in this script variable, not by the clicked zone.
    // A negative value counts as no click.
    std::int32_t const clicked = hx.script.key_value(key::ClicObjet);
    if (clicked < 0)
        return std::nullopt;
    for (std::int32_t row = 0; row < 4; ++row)
        for (std::int32_t col = 0; col < 4; ++col)
            if (hx.obj(fmt::format("{}{}{}", stem, row + 1, col + 1)) == clicked)
                return std::pair { row, col };
    return std::nullopt;
}

// Four cells to a row, numbered from 1: i = 5 gives "22" after the stem, and i = 16 gives "51",
// which is how the fifth row of drawers gets its names.
std::string cell_name(std::string_view stem, std::size_t i) { return fmt::format("{}{}{}", stem, i / 4 + 1, i % 4 + 1); }

// Plays the object's slots to frame n: a slot not running loses frames 0 to
// n - 1 and starts; a running slot that has ended stops at frame n.
void play_anim(Hx& hx, ObjectAnim& anim)
{
    // Meant to be called each frame until reached equals target. A later call would find the slot
    // not playing and start it over, so callers must stop calling by then.
    auto& slots = hx.game.place_slots();
    for (std::size_t i = 0; i < slots.slots().size(); ++i) {
        auto& slot = slots.slots()[i];
        if (slot.owner_id != anim.object || slot.owner_kind != place_anim::kObject)
            continue;
        if (slot.playing != 1) {
            for (std::int32_t f = 0; f < anim.target; ++f)
                hx.subf_if_listed(anim.object, f);
            // The slot is fetched again by its index after the frame removals, so nothing here
            // depends on the earlier reference still being valid.
            auto& again = hx.game.place_slots().slots()[i];
            again.frame = 0;
            again.playing = 1;
            again.start = hx.now();
        } else if (slot.ended) {
            slot.playing = 0;
            slot.ended = false;
            anim.reached = anim.target;
            add_if_missing(hx, anim.object, anim.target);
        }
    }
}

void set_anims(Hx& hx, State& s)
{
    // 12 and 9 are the frames to stop at, and the loops below repeat them as their bounds, so the
    // two must change together. The target frame itself is not removed.
    s.cupboard_anim = { hx.obj("PMA_PLACARD01"), 12, 0 };
    s.handle_anim = { hx.obj("PMA_TIRETTE"), 9, 0 };
    s.lamp_anim = { hx.obj("PMA_LAMPE"), 9, 0 };
    for (std::int32_t f = 0; f < 12; ++f)
        hx.subf_if_listed(s.cupboard_anim.object, f);
    for (std::int32_t f = 0; f < 9; ++f) {
        hx.subf_if_listed(s.handle_anim.object, f);
        hx.subf_if_listed(s.lamp_anim.object, f);
    }
}

} // namespace

// A plain search of the table. An empty result means the two stars are not joined, and path_click
// then refuses the move.
std::optional<std::int32_t> link_frame(std::int32_t a, std::int32_t b)
{
    for (auto const& l : kLinks)
        if ((l.a == a && l.b == b) || (l.a == b && l.b == a))
            return l.frame;
    return std::nullopt;
}

// ---- The star room ----

void tip_start(Hx& hx, std::int32_t n, std::uint32_t rgb)
{
    auto& s = st(hx);
    s.tip_step = n;
    debug(hx, fmt::format("Tip Salle Etoile #{}...", n));
    // A hint without a voice name gets an empty one; its subtitle is set below whether or not a
    // sound was loaded.
    s.tip_voice = hx.game.dialog_voice_name(kHintDialogue, n).value_or(std::string());
    if (hx.game.sfx_load(s.tip_voice, 0, 2))
        hx.game.sfx_play(s.tip_voice);
    // The subtitle takes red in its low byte.
    std::uint32_t const colour = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    // The swap exchanges red and blue and leaves green alone: 0xFFFFC8 is passed on as 0xC8FFFF.
    hx.game.c_subtitle_set(kHintDialogue, n, colour);
}

bool tip_playing(Hx& hx) { return hx.game.sfx_test(st(hx).tip_voice); }

void stars_solved(Hx& hx)
{
    // The number in this script text must stay equal to kFlagSolved, which view_stars reads after
    // a load to restore stars_done.
    hx.run("(Flag154=1)");
    auto& s = st(hx);
    // Up to step 3 the hints are not finished, so a voice and a subtitle may still be up when the
    // puzzle is solved.
    if (s.tip_step <= 3) {
        hx.game.sfx_stop(s.tip_voice);
        hx.game.c_subtitle_clear();
    }
    hx.script.ctrl_scenar_in(hx.game);
}

void reset_path(Hx& hx)
{
    debug(hx, "Reset Etoiles");
    auto& s = st(hx);
    std::int32_t const stars = hx.obj(kStarsObject);
    std::int32_t const links = hx.obj(kLinksObject);
    std::size_t const len = path_len(s);
    if (len >= 2) {
        // The links are worked out from neighbouring entries of the path, so they have to go
        // before the next loop overwrites those entries with -1.
        for (std::size_t i = 0; i + 1 < len; ++i)
            if (auto const frame = link_frame(s.star_path[i], s.star_path[i + 1]))
                hx.game.sub_frame(links, *frame);
        // Starts at 1, so the first star's frame stays. Star 33 is not drawn by this function: a
        // caller that has cleared the frames must add it again, as blink_step does, or redraw the
        // whole path, as view_stars does.
        for (std::size_t i = 1; i < len; ++i) {
            hx.game.sub_frame(stars, s.star_path[i]);
            s.star_path[i] = -1;
            hx.set_flag(kFlagFirstPathStar + static_cast<std::int64_t>(i), -1);
        }
    }
    s.star_path[0] = kPathStart;
    s.star_path_len = 1;
    hx.set_flag(kFlagFirstPathStar, kPathStart);
    hx.set_flag(kFlagPathLength, 1);
}

void check_constellations(Hx& hx)
{
    auto& s = st(hx);
    if (s.star_lit[kPathStart])
        return;
    // Accepts a constellation only when its stars are exactly the loose stars lit. The first star
    // decides the case: if lit, all the others must be too; if not, none may be. With 9 to 14 lit
    // and also 16, the first row has a lit star without its star 15, so the search gives up
    // although the second row is full.
    std::optional<std::size_t> complete;
    for (std::size_t c = 0; c < kConstellations; ++c) {
        if (hx.flag(kFlagFirstConstellation + static_cast<std::int64_t>(c)) != 0)
            continue;
        auto const stars = stars_of(kConstellationTable[c]);
        auto const lit = [&](std::int8_t star) { return s.star_lit[static_cast<std::size_t>(star)]; };
        if (lit(stars.front())) {
            // A second full constellation also ends the search, so at most one is completed per
            // call.
            if (!std::ranges::all_of(stars, lit) || complete)
                return;
            complete = c;
        } else if (std::ranges::any_of(stars, lit)) {
            return;
        }
    }
    if (!complete)
        return;
    std::size_t const c = *complete;
    debug(hx, fmt::format("Constellation {} Complétée :-)", c));
    hx.set_flag(kFlagFirstConstellation + static_cast<std::int64_t>(c), 1);
    // The stars leave the loose set but keep their frames on screen. Left lit, they would not
    // block later searches, which skip completed rows, but their flags would be restored as loose
    // stars after a load.
    for (auto const star : stars_of(kConstellationTable[c])) {
        s.star_lit[static_cast<std::size_t>(star)] = false;
        hx.set_flag(kFlagFirstStar + star, 0);
    }
    std::int32_t const links = hx.obj(kLinksObject);
    for (auto const frame : links_of(kConstellationTable[c]))
        hx.game.add_frame(links, frame);
    // While this is set frame_stars takes no clicks, and the change to the path phase waits until
    // blink_step has finished.
    s.star_blinking = true;
    s.star_blinks = 0;
    s.star_blink_time = hx.now();
}

void view_stars(Hx& hx)
{
    auto& s = st(hx);
    auto& rearm = hx.puzzles().rearm;
    hx.run("(ShowObjet=PMA_LIENSLIGHT)");
    hx.run("(ShowObjet=PMA_ETOILESLIGHT)");
    if (hx.flag(kFlagStarsSetUp) != 0) {
        s.tip_step = 4; // the hints speak at the first visit only
    } else {
        // Fresh state for the first visit. The path stays empty until the constellations are done
        // and reset_path puts in its first star.
        s.star_path.fill(-1);
        s.star_path_len = 0;
        s.star_blinks = 0;
        s.tip_step = 0;
        s.tip_voice.clear();
        s.star_lit.fill(false);
        s.star_blinking = false;
        s.stars_done = false;
        hx.set_flag(kFlagStarsSetUp, 1);
    }
    bool const path_mode = hx.flag(kFlagPathMode) != 0;
    // After a load the flags are the truth and the state is rebuilt from them; on an ordinary
    // return to the view the state in memory is kept.
    if (rearm.star_reload) {
        s.star_blinking = false;
        s.stars_done = hx.flag(kFlagSolved) != 0;
        if (path_mode) {
            s.star_path_len = std::clamp<std::int32_t>(hx.flag(kFlagPathLength), 0, kPathLength);
            for (std::size_t i = 0; i < path_len(s); ++i)
                s.star_path[i] = hx.flag(kFlagFirstPathStar + static_cast<std::int64_t>(i));
            // A path saved at full length has not been judged yet unless the puzzle is solved, so
            // the blink that ends in the judgement is started again.
            s.star_blinking = s.star_path_len == static_cast<std::int32_t>(kPathLength);
        } else {
            s.star_path_len = 0;
            for (std::size_t i = 0; i < kStars; ++i)
                s.star_lit[i] = hx.flag(kFlagFirstStar + static_cast<std::int64_t>(i)) != 0;
            // Runs before the test for all constellations, because it may complete the last one
            // from the restored stars.
            check_constellations(hx);
            if (all_constellations(hx)) {
                hx.set_flag(kFlagPathMode, 1);
                reset_path(hx);
            }
        }
    }
    std::int32_t const stars = hx.obj(kStarsObject);
    std::int32_t const links = hx.obj(kLinksObject);
    // Both objects are emptied and drawn again from the state, so frames left from before cannot
    // remain.
    hx.game.clear_frames(stars);
    hx.game.clear_frames(links);
    // The flag is read again instead of using path_mode, since the reload above may just have
    // switched to the path phase.
    if (hx.flag(kFlagPathMode) != 0) {
        std::size_t const len = path_len(s);
        for (std::size_t i = 0; i < len; ++i)
            hx.game.add_frame(stars, s.star_path[i]);
        for (std::size_t i = 0; i + 1 < len; ++i)
            if (auto const frame = link_frame(s.star_path[i], s.star_path[i + 1]))
                hx.game.add_frame(links, *frame);
    } else {
        for (std::size_t i = 0; i < kStars; ++i)
            if (s.star_lit[i])
                hx.game.add_frame(stars, static_cast<std::int32_t>(i));
        for (std::size_t c = 0; c < kConstellations; ++c) {
            if (hx.flag(kFlagFirstConstellation + static_cast<std::int64_t>(c)) == 0)
                continue;
            // Stars of a completed constellation are no longer in star_lit, so they are drawn from
            // the table.
            for (auto const star : stars_of(kConstellationTable[c]))
                hx.game.add_frame(stars, star);
            for (auto const frame : links_of(kConstellationTable[c]))
                hx.game.add_frame(links, frame);
        }
    }
    rearm.star_reload = false;
}

namespace {

void hints(Hx& hx)
{
    auto& s = st(hx);
    // tip_step is the number of the hint last started: 0 before the first, 4 when all are over.
    // One hint at most starts per frame, and each waits for the voice before it to end.
    if (s.tip_step == 0) {
        tip_start(hx, 1, 0xFFFFC8);
    } else if (s.tip_step == 1 && !tip_playing(hx)) {
        tip_start(hx, 2, 0xC8FFFF);
    } else if (s.tip_step == 2 && !tip_playing(hx)) {
        tip_start(hx, 3, 0xFFFFC8);
    } else if (s.tip_step == 3 && !tip_playing(hx)) {
        debug(hx, "Fin Tip Salle Etoile");
        s.tip_step = 4;
        hx.game.c_subtitle_clear();
    }
}

// With no value given the visibility is toggled, which makes the blink; without a slot for the
// links nothing happens.
void set_links_visible(Hx& hx, std::optional<bool> visible)
{
    auto const index = hx.game.slot_of_kind(place_anim::kObject, hx.obj(kLinksObject));
    if (!index)
        return;
    auto& slot = hx.game.place_slots().slots()[*index];
    slot.visible = visible.value_or(!slot.visible);
}

void blink_step(Hx& hx)
{
    auto& s = st(hx);
    // One toggle for each period passed, so six steps take at least 1.8 seconds. The clock
    // restarts from the current time, and a long frame still counts as one step.
    if (hx.now() - s.star_blink_time <= kBlinkPeriod)
        return;
    s.star_blink_time = hx.now();
    s.star_blinks += 1;
    set_links_visible(hx, std::nullopt);
    if (s.star_blinks < kBlinkSteps)
        return;
    s.star_blinking = false;
    if (hx.flag(kFlagPathMode) != 0) {
        set_links_visible(hx, true);
        // The links were checked as the path was built, so only the two ends are left to judge.
        // 33, 20, 34, 21, 22, 42 is a solution, joined by link frames 21, 22, 9, 16 and 23; a full
        // path ending on another star is reset.
        if (s.star_path[0] == kPathStart && s.star_path[kPathLength - 1] == kPathEnd) {
            s.stars_done = true;
            stars_solved(hx);
        } else {
            reset_path(hx);
        }
        return;
    }
    play(hx, "sound804.apc");
    if (all_constellations(hx)) {
        hx.set_flag(kFlagPathMode, 1);
        // star_path_len is 0 throughout the first phase, so reset_path removes no frames here. The
        // screen is cleared by hand and star 33 then drawn as the start of the path.
        hx.game.clear_frames(hx.obj(kStarsObject));
        hx.game.clear_frames(hx.obj(kLinksObject));
        reset_path(hx);
        hx.game.add_frame(hx.obj(kStarsObject), kPathStart);
    }
}

void path_click(Hx& hx, std::int32_t k)
{
    auto& s = st(hx);
    debug(hx, fmt::format("-------- Action Etoile {} Phase 2", k));
    std::size_t const len = path_len(s);
    // A star can be used once, and a full path takes no more: it waits for the blink that judges
    // it.
    if (in_path(s, k) || len >= kPathLength)
        return;
    std::int32_t const stars = hx.obj(kStarsObject);
    if (len == 0) {
        debug(hx, "Première étoile");
        s.star_path[0] = k;
        s.star_path_len = 1;
        play(hx, "sound803.apc");
        hx.game.add_frame(stars, k);
    } else if (auto const frame = link_frame(s.star_path[len - 1], k)) {
        debug(hx, fmt::format("Nouvelle étoile en position {} du chemin", len));
        hx.game.add_frame(hx.obj(kLinksObject), *frame);
        s.star_path[len] = k;
        s.star_path_len = static_cast<std::int32_t>(len + 1);
        play(hx, "sound804.apc");
        hx.game.add_frame(stars, k);
    }
    // Also reached when the clicked star is not joined to the last one. The path is then unchanged
    // and the same values are written to the flags again.
    std::size_t const now_len = path_len(s);
    hx.set_flag(kFlagPathLength, s.star_path_len);
    if (now_len == 0)
        return;
    std::int32_t const last = s.star_path[now_len - 1];
    hx.set_flag(kFlagFirstPathStar + static_cast<std::int64_t>(now_len - 1), last);
    // A full path is left alone even if its last star leads nowhere, because frame_stars starts
    // its blink on a later frame.
    if (now_len >= kPathLength)
        return;
    // Looks for one unused neighbour of the last star. In 33, 15, 17, 16 the last star is joined
    // to 15 and 17 only, both used, so the path is reset after four stars.
    for (std::int32_t other = 0; other < static_cast<std::int32_t>(kStars); ++other)
        if (!in_path(s, other) && link_frame(last, other))
            return;
    debug(hx, "Cul de sac");
    reset_path(hx);
}

void free_click(Hx& hx, std::int32_t k)
{
    auto& s = st(hx);
    debug(hx, fmt::format("-------- Action Etoile {} Phase 1", k));
    // Stars of a completed constellation are fixed and cannot be switched off. Star 33 is in none,
    // so it can be lit and must be switched off again before a constellation counts.
    for (std::size_t c = 0; c < kConstellations; ++c) {
        if (hx.flag(kFlagFirstConstellation + static_cast<std::int64_t>(c)) == 0)
            continue;
        auto const stars = stars_of(kConstellationTable[c]);
        if (std::ranges::find(stars, k) != stars.end()) {
            debug(hx, fmt::format("l'étoile {} est déjà dans une constellation", k));
            return;
        }
    }
    auto const i = static_cast<std::size_t>(k);
    s.star_lit[i] = !s.star_lit[i];
    hx.set_flag(kFlagFirstStar + k, s.star_lit[i] ? 1 : 0);
    std::int32_t const stars = hx.obj(kStarsObject);
    if (!s.star_lit[i]) {
        debug(hx, fmt::format("Désélection de l'étoile {}", k));
        hx.game.sub_frame(stars, k);
    } else {
        debug(hx, fmt::format("Sélection de l'étoile {}", k));
        hx.game.add_frame(stars, k);
        play(hx, "sound803.apc");
    }
    // Checked after switching off as well, since removing one surplus star may leave exactly one
    // constellation lit.
    check_constellations(hx);
}

} // namespace

void frame_stars(Hx& hx, ClickedZone const& zone)
{
    if (hx.game.mode() != Mode::Warp)
        return;
    auto& s = st(hx);
    // Comes before the exits below, so the hints go on while the links blink and while no zone is
    // clicked.
    if (s.tip_step <= 3)
        hints(hx);
    if (s.stars_done)
        return;
    bool const path_mode = hx.flag(kFlagPathMode) != 0;
    // Starts the blink once for a full path. star_blinking guards it, as otherwise the count would
    // be set back to 0 on every frame and never reach its end.
    if (path_mode && s.star_path_len == static_cast<std::int32_t>(kPathLength) && !s.star_blinking) {
        s.star_blinking = true;
        s.star_blinks = 0;
        s.star_blink_time = hx.now();
    }
    if (s.star_blinking) {
        blink_step(hx);
        return;
    }
    if (zone.value == 0)
        return;
    auto const k = star_of_zone(zone.name);
    if (!k)
        return;
    if (path_mode)
        path_click(hx, *k);
    else
        free_click(hx, *k);
}

// ---- The drawers ----

void view_tt(Hx& hx)
{
    auto& s = st(hx);
    auto& rearm = hx.puzzles().rearm;
    if (hx.flag(kFlagDrawersVisited) == 0) {
        s.drawer_open.fill(false);
        s.drawer_locks.fill(true);
        s.drawers_unlocked = false;
        s.drawers_done = false;
        s.drawer_count = 0;
        s.drawer_turn = 1;
        hx.set_flag(kFlagDrawersVisited, 1);
        hx.set_flag(kFlagDrawersDone, 0);
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(kDrawers); ++i)
            hx.set_flag(kFlagFirstDrawer + i, 0);
        // Engages the four locks and sets the turn to 1, the same values the state received above.
        for (std::int64_t f = kFlagFirstLock; f <= kFlagTurn; ++f)
            hx.set_flag(f, 1);
    }
    if (rearm.drawer_reload) {
        for (std::size_t i = 0; i < kDrawers; ++i)
            s.drawer_open[i] = hx.flag(kFlagFirstDrawer + static_cast<std::int64_t>(i)) != 0;
        for (std::size_t i = 0; i < kLocks; ++i)
            s.drawer_locks[i] = hx.flag(kFlagFirstLock + static_cast<std::int64_t>(i)) != 0;
        s.drawer_turn = hx.flag(kFlagTurn);
        s.drawers_done = hx.flag(kFlagDrawersDone) != 0;
        // Counts the first 16 drawers only. The fifth row does not use up the limit of four open
        // drawers, and frame_tt does not count it either.
        s.drawer_count = static_cast<std::int32_t>(std::count(s.drawer_open.begin(), s.drawer_open.begin() + 16, true));
        // True when no lock is engaged any more; set here so that frame_tt does not take the
        // restored state for a change and play its sound.
        s.drawers_unlocked = std::ranges::none_of(s.drawer_locks, std::identity {});
    }
    for (std::size_t i = 0; i < kDrawers; ++i)
        show_frame(hx, hx.obj(cell_name("PMA_TT", i)), s.drawer_open[i] ? 1 : 0, s.drawer_open[i] ? 0 : 1);
    rearm.drawer_reload = false;
}

void tt_clicks(Hx& hx)
{
    auto const cell = clicked_cell(hx, "PMA_TT");
    if (!cell)
        return;
    auto& s = st(hx);
    auto const [row, col] = *cell;
    // The drawer that moves is usually not the one clicked. The square holds (row - column) mod 4,
    // so finding the same value drawer_turn rows further down shifts the column by as much. With
    // the turn at 1, a click on row 0, column 0 has the value 0; row 1 holds 0 at column 1, so
    // drawer 5 moves, which frees lock 0.
    std::int32_t const v = kLatin[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    // The turning counter comes from a flag and may be anything.
    auto const r = static_cast<std::size_t>((static_cast<std::int64_t>(s.drawer_turn) + row) % 4 + 4) % 4;
    // Each row of the square holds 0 to 3 once, so the search finds the value and k stays below 4.
    auto const k = static_cast<std::size_t>(std::ranges::find(kLatin[r], v) - kLatin[r].begin());
    std::size_t const d = 4 * r + k;
    std::int32_t const object = hx.obj(cell_name("PMA_TT", d));
    bool moved = false;
    // Closing is possible at any time, opening only with fewer than four open. All four locks are
    // therefore free only when drawers 2, 5, 11 and 14 are the ones open.
    if (s.drawer_open[d]) {
        play(hx, "sound806.apc");
        s.drawer_open[d] = false;
        hx.set_flag(kFlagFirstDrawer + static_cast<std::int64_t>(d), 0);
        show_frame(hx, object, 0, 1);
        s.drawer_count -= 1;
        moved = true;
    } else if (s.drawer_count < 4) {
        play(hx, "sound805.apc");
        s.drawer_open[d] = true;
        hx.set_flag(kFlagFirstDrawer + static_cast<std::int64_t>(d), 1);
        show_frame(hx, object, 1, 0);
        s.drawer_count += 1;
        moved = true;
    }
    // A click refused by the limit does not advance the turn, so the same click leads to the same
    // drawer next time.
    if (moved) {
        // Added as unsigned, because a signed counter at its maximum would overflow, which is
        // undefined; this way it wraps.
        s.drawer_turn = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.drawer_turn) + 1u);
        hx.set_flag(kFlagTurn, s.drawer_turn);
    }
    for (auto const& [drawer, lock] : kLockDrawers) {
        if (static_cast<std::size_t>(drawer) != d)
            continue;
        // A lock follows its drawer both ways: opening frees it and closing engages it again.
        bool const engaged = !s.drawer_open[d];
        s.drawer_locks[static_cast<std::size_t>(lock)] = engaged;
        hx.set_flag(kFlagFirstLock + lock, engaged ? 1 : 0);
        debug(hx, fmt::format("-- {}errouillage Tiroir {} ({}) !!!", engaged ? "V" : "Dev", d, lock));
    }
}

void frame_tt(Hx& hx, ClickedZone const& zone)
{
    auto& s = st(hx);
    if (s.drawers_done)
        return;
    tt_clicks(hx);
    bool const unlocked = std::ranges::none_of(s.drawer_locks, std::identity {});
    // Heard on either change, when the last lock is freed and when one is engaged again.
    if (unlocked != s.drawers_unlocked)
        play(hx, "sound807.apc");
    s.drawers_unlocked = unlocked;
    constexpr std::string_view fifth = "PMA_ZONE_TT5";
    if (zone.value != 0 && zone.name.size() == fifth.size() + 1 && zone.name.starts_with(fifth)) {
        // The last character may be anything, so n is checked before it is used as an index. For
        // "PMA_ZONE_TT52" n is 2: drawer 17, flag 847 and the object "PMA_TT52".
        std::int32_t const n = zone.name.back() - '0';
        if (n >= 1 && n <= 4 && !s.drawer_open[static_cast<std::size_t>(15 + n)]) {
            if (s.drawers_unlocked) {
                play(hx, "sound805.apc");
                // Nothing closes a fifth-row drawer again, not even when a lock is engaged later.
                s.drawer_open[static_cast<std::size_t>(15 + n)] = true;
                hx.set_flag(845 + n, 1);
                show_frame(hx, hx.obj(fmt::format("PMA_TT5{}", n)), 1, 0);
                hx.run(fmt::format("(ShowObjet=PMA_INDICE{})", n));
            } else {
                debug(hx, "Les tiroirs ne sont pas tous déverrouillés");
            }
        }
    }
    // The end is taken from the flag and not from the drawers: opening all four of the fifth row
    // does not by itself stop the clicks.
    if (hx.flag(kFlagDrawersDone) != 0)
        s.drawers_done = true;
}

// ---- The pull-buttons ----

void view_tr(Hx& hx)
{
    auto& s = st(hx);
    auto& rearm = hx.puzzles().rearm;
    if (hx.flag(kFlagButtonsVisited) == 0) {
        set_anims(hx, s);
        s.button_open.fill(false);
        s.button_count = 0;
        s.button_progress = 0;
        s.buttons_solved = s.palace_done = s.phase_two = s.phase_two_done = false;
        s.show_pending = true;
        hx.set_flag(kFlagButtonsVisited, 1);
        hx.set_flag(kFlagButtonsSolved, 0);
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(kButtons); ++i)
            hx.set_flag(kFlagFirstButton + i, 0);
        hx.set_flag(kFlagProgress, 0);
    }
    // The animation objects are looked up again as well, since after a load the first-visit block
    // above is skipped.
    if (rearm.button_reload) {
        set_anims(hx, s);
        bool const solved = hx.flag(kFlagButtonsSolved) != 0;
        if (solved)
            for (auto* anim : { &s.cupboard_anim, &s.handle_anim, &s.lamp_anim })
                anim->reached = anim->target;
        // A solved palace counts as finished with all its phases, so frame_tr neither plays the
        // opening again nor runs the scenario a second time.
        s.palace_done = s.buttons_solved = s.phase_two = s.phase_two_done = solved;
        s.show_pending = !solved;
        for (std::size_t i = 0; i < kButtons; ++i)
            s.button_open[i] = hx.flag(kFlagFirstButton + static_cast<std::int64_t>(i)) != 0;
        s.button_count = static_cast<std::int32_t>(std::ranges::count(s.button_open, true));
        s.button_progress = hx.flag(kFlagProgress);
    }
    // reached is 0 before the opening and the target frame once it is done, so each object shows
    // the right end of its animation.
    for (auto const* anim : { &s.cupboard_anim, &s.handle_anim, &s.lamp_anim })
        add_if_missing(hx, anim->object, anim->reached);
    for (std::size_t i = 0; i < kButtons; ++i)
        show_frame(hx, hx.obj(cell_name("PMA_TR", i)), s.button_open[i] ? 1 : 0, s.button_open[i] ? 0 : 1);
    rearm.button_reload = false;
}

namespace {

void button_click(Hx& hx)
{
    auto const cell = clicked_cell(hx, "PMA_TR");
    if (!cell)
        return;
    auto& s = st(hx);
    auto const [row, col] = *cell;
    auto const b = static_cast<std::size_t>(4 * row + col);
    debug(hx, fmt::format("-------- Action Tiroir {};{} ({};{})", row, col, row + 1, col + 1));
    std::int32_t const object = hx.obj(cell_name("PMA_TR", b));
    if (s.button_open[b]) {
        play(hx, "sound806.apc");
        s.button_open[b] = false;
        hx.set_flag(kFlagFirstButton + static_cast<std::int64_t>(b), 0);
        show_frame(hx, object, 0, 1);
        // Closing any button breaks the order. Those still open keep counting, so all must be
        // closed before a new attempt can succeed.
        s.button_progress = 0;
        hx.set_flag(kFlagProgress, 0);
        s.button_count -= 1;
        return;
    }
    play(hx, "sound805.apc");
    s.button_open[b] = true;
    hx.set_flag(kFlagFirstButton + static_cast<std::int64_t>(b), 1);
    show_frame(hx, object, 1, 0);
    std::int32_t const q = kButtonOrder[b];
    // The order is buttons 14, 2, 7, 0. The step must follow the last one, and no other button may
    // be open: after 14 and 2 both numbers are 2, so button 7 with step 3 is accepted. With button
    // 5 already open, button 14 fails, as its step 1 is not 1 + 1.
    if (q != 0 && q == s.button_progress + 1 && q == s.button_count + 1) {
        s.button_progress = q;
        hx.set_flag(kFlagProgress, q);
        // Button 0 carries step 4, the last, so getting here with it means the whole order was
        // kept.
        if (b == 0) {
            s.buttons_solved = true;
            hx.set_flag(kFlagButtonsSolved, 1);
            hx.run("(ObjetEnMain=0)");
            for (int n = 1; n <= 4; ++n)
                hx.run(fmt::format("(SacADos=NOT_PMA_INDICE{})", n));
        }
    } else {
        s.button_progress = 0;
        hx.set_flag(kFlagProgress, 0);
    }
    // Raised after the test above, which needs the number of buttons open before this click.
    s.button_count += 1;
}

} // namespace

void frame_tr(Hx& hx)
{
    auto& s = st(hx);
    // Buttons can be clicked until solved; then the cupboard plays alone, and the lamp and handle
    // follow together. Each stage is entered on a later frame than the one that ended the stage
    // before.
    if (!s.buttons_solved) {
        button_click(hx);
        return;
    }
    if (s.palace_done)
        return;
    if (!s.phase_two) {
        // Played and shown once, on the first frame after the solution, while play_anim below runs
        // on every frame of the stage.
        if (s.show_pending) {
            play(hx, "sound808.apc");
            hx.run("(ShowObjet=PMA_TIRETTE)");
            hx.run("(ShowObjet=PMA_LAMPE)");
            hx.run("(ShowObjet=PMA_CHIFFON)");
            s.show_pending = false;
        }
        play_anim(hx, s.cupboard_anim);
        if (s.cupboard_anim.reached == s.cupboard_anim.target)
            s.phase_two = true;
        return;
    }
    if (s.phase_two_done)
        return;
    play_anim(hx, s.lamp_anim);
    play_anim(hx, s.handle_anim);
    // The first of the two to finish ends the stage. The other is set to its target as well, so
    // both show their end frame whichever came first.
    if (s.lamp_anim.reached == s.lamp_anim.target || s.handle_anim.reached == s.handle_anim.target) {
        for (auto* anim : { &s.lamp_anim, &s.handle_anim }) {
            anim->reached = anim->target;
            add_if_missing(hx, anim->object, anim->target);
        }
        s.phase_two_done = true;
        // Makes later frames return early, so the scenario is called once.
        s.palace_done = true;
        hx.script.ctrl_scenar_in(hx.game);
    }
}

} // namespace quelvara3_engine::core::hooks::pmagi

// ---- The dispatcher's entries ----

namespace quelvara3_engine::core::hooks::pmagi {

// The star room, view 10, is not handled here and has view_stars as its own entry, while frame
// below serves all three puzzles.
void view_rooms(Hx& hx, std::int32_t view)
{
    if (view == 11 || view == 12)
        view_tt(hx);
    else if (view == 111 || view == 112)
        view_tr(hx);
}

void frame(Hx& hx, ClickedZone const& zone)
{
    // The buttons get no zone because button_click reads the clicked object; the drawers need
    // both, the object for the four turning rows and the zone for the fifth.
    std::int32_t const v = hx.view();
    if (v == 10)
        frame_stars(hx, zone);
    else if (v == 11 || v == 12)
        frame_tt(hx, zone);
    else if (v == 111 || v == 112)
        frame_tr(hx);
}

} // namespace quelvara3_engine::core::hooks::pmagi
