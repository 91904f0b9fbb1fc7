// The 2004 edition's inventory screen: the followers shown along the top,
// the bag along the bottom, what a click on it means (take, put back,
// examine, combine, close), the composition rules, and the examined object.
#pragma once

#include "quelvara2_data/defnames.h"
#include "quelvara2_engine/script/host.h"
#include "quelvara3_data/spr.h"
#include "quelvara3_data/tidefall2004/compositions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara3_engine::inventory2004 {

using Composition = quelvara3_data::tidefall2004_compositions::Composition;

// A character who follows the player, shown as an icon along the top.
struct Follower {
    std::string name;            // as the script named it
    std::int32_t icon = 0;       // first #PERSONNAGES# parameter: the sprite when disabled
    std::int32_t active_icon = 0; // second parameter: the sprite when enabled
    bool enabled = false;
    friend bool operator==(Follower const&, Follower const&) = default;
};

// Carries out a follower operation of the script (add, kill, enable,
// disable, clear) on the list; `defnames` gives an added follower's icons.
void follower_op(std::vector<Follower>& followers, quelvara2_engine::script::host::FollowerOp op, std::string_view name,
    quelvara2_data::defnames::DefNames const* defnames);

// Where follower i is drawn: x = 30 + 70 i, y = 30.
std::pair<std::int32_t, std::int32_t> follower_position(std::size_t i);

// The first enabled follower whose first sprite is opaque under (x, y).
std::optional<std::size_t> follower_hit(std::span<const Follower> followers, quelvara3_data::spr::Bank const* bank, std::int32_t x,
    std::int32_t y);

// The rules of the definitions text; `combine` the results of the first rule
// joining the two names.
std::vector<Composition> compositions(std::span<const std::uint8_t> text);
std::optional<std::vector<std::string>> combine(std::span<const Composition> rules, std::string_view a, std::string_view b);

// ---- The bar ----

// Cells along the bottom by screen width: 1024 gives 11 of 84 pixels from
// x = 48, 800 gives 10 of 80, 640 gives 8 of 80, any other none.
struct BarLayout {
    std::int32_t cells = 0;
    std::int32_t cell = 0;
    std::int32_t offset = 0;
    friend bool operator==(BarLayout const&, BarLayout const&) = default;
};
BarLayout bar_layout(std::uint64_t width);
// The centre of cell c on a screen `height` pixels tall.
std::pair<std::int32_t, std::int32_t> cell_centre(BarLayout const& bar, std::int32_t c, std::uint64_t height);

// The largest scroll offset for a bag of `count` objects.
std::uint64_t last_scroll(BarLayout const& bar, std::uint64_t count);

// What a click on the screen means.
struct Action {
    enum class Kind : std::uint8_t { Close, Examine, CloseExamine, Take, PutBack, Combine };
    Kind kind = Kind::Close;
    std::int32_t object = 0; // Examine, Take: the object; Combine: the held object
    std::int32_t target = 0; // Combine: the object it is used on
    friend bool operator==(Action const&, Action const&) = default;
};

// The object under the pointer as the actions read it: an object id, −1 for
// nothing, −2 for a right click above the bar (close).
inline constexpr std::int32_t kNothing = -1;
inline constexpr std::int32_t kClose = -2;

std::vector<Action> action(bool right, bool left, bool examining, std::int32_t under, std::int32_t held);
std::vector<Action> finish_left(bool left, bool examining, std::int32_t under, std::int32_t held);

// Where the pointer is and what was clicked, for `point`.
struct PointerInput {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t scroll = 0;
    std::span<const std::int32_t> bag; // the objects, in bag order
    std::int32_t held = 0;
    bool left = false;
    bool right = false;
    bool examining = false;
    quelvara3_data::spr::Bank const* arrows = nullptr;
};

// What the pointer points at: the object under it (`under`), whether the
// follower test decides instead, whether the right click is dropped (an
// arrow was clicked), and the object whose label is shown.
struct Pointed {
    std::int32_t under = kNothing;
    bool follower_test = false;
    bool drop_right = false;
    std::optional<std::int32_t> label;
    friend bool operator==(Pointed const&, Pointed const&) = default;
};
Pointed point(PointerInput const& in);

// ---- Drawing ----

// The banks the screen draws from; each may be missing.
struct Banks {
    quelvara3_data::spr::Bank const* items = nullptr;
    quelvara3_data::spr::Bank const* arrows = nullptr;
    quelvara3_data::spr::Bank const* pointer = nullptr;
    quelvara3_data::spr::Bank const* followers = nullptr;
};

// One bag entry on the bar: the object and its sprite.
struct BarItem {
    std::int32_t object = 0;
    std::uint32_t sprite = 0;
};

template<class P>
void draw_followers(std::span<P> pixels, std::uint64_t width, std::uint64_t height, std::span<const Follower> followers,
    quelvara3_data::spr::Bank const* bank);
template<class P>
void draw_bar(std::span<P> pixels, std::uint64_t width, std::uint64_t height, Banks const& banks, std::span<const BarItem> items,
    std::uint64_t scroll, float opacity, std::int32_t held);

// The examined object's screen: the background and the object's close-up bank.
struct Examine {
    std::vector<std::uint32_t> background; // width × height XRGB
    std::shared_ptr<const quelvara3_data::spr::Bank> bank;
};

// The close-up bank's name of an object: the text after the second comma of
// its #OBJETS# line (bytes), cut at the first blank, ")", "," or "/".
std::string closeup_name(quelvara2_data::defnames::DefNames const* defnames, std::int32_t object);

// The 2004 inventory's state in the game.
struct State {
    std::vector<Follower> followers;
    std::shared_ptr<const quelvara3_data::spr::Bank> followers_bank; // "spr/suiveurs.spr"
    std::optional<Examine> examine;
    std::int32_t examined = 0;
    std::optional<std::vector<Composition>> compositions; // read on the first combination
};

} // namespace quelvara3_engine::inventory2004
