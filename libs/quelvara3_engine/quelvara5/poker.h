// Game 5's poker table: the cards, cash, pot and choices on screen, the
// hero's clicks, the order of play between the hero and three opponents,
// their spoken reactions and the showdown. The rules, the cards and the
// opponents' decisions stay in the game's scripts, reached through `Host`.
#pragma once

#include "quelvara3_data/spr.h"
#include "quelvara5_script/engine.h"
#include "quelvara_data/files.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara3_engine::quelvara5_fonts {
class Fonts;
}

namespace quelvara3_engine::quelvara5_poker {

using quelvara5_script::engine::Value;
using SharedBank = std::shared_ptr<const quelvara3_data::spr::Bank>;

// What the table needs of the game: the scripts, their business, the shared
// random generator and the string tables.
class Host {
public:
    virtual ~Host() = default;
    // Runs Lua code at once and gives exactly `n` values (nils when it
    // failed, which the host logs). With arguments the code is evaluated to
    // a function that is called with them.
    virtual std::vector<Value> call(std::string_view code, std::optional<std::vector<Value>> args, std::size_t n) = 0;
    // Starts Lua code as a script task that may wait; dropped (and logged
    // by the host) when no task can start now.
    virtual void run(std::string_view code, std::optional<std::vector<Value>> args) = 0;
    // Whether the scripts still run something (a task or a transition).
    virtual bool busy() = 0;
    // The next draw, 0 to 32767, of the game's shared generator.
    virtual std::uint32_t rand() = 0;
    // A text of the game's string tables.
    virtual std::string string(std::string_view key) = 0;
};

// The height of a text in a font: wrapped to `width`, or on one line.
using Measure = std::function<std::int32_t(std::string_view font, std::string_view text, std::int32_t width, bool wrap)>;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(Point const&, Point const&) = default;
};

// A script value as a whole number: a number, or a string holding a decimal
// number between white space; anything else is 0. Truncated toward zero,
// saturating.
std::int32_t ftol(Value const& v);
// Which of three reaction lines a draw of the generator picks (0, 1 or 2).
std::size_t reaction_index(std::uint32_t draw);
// The player's action of a script word: "increase_bet" 0, "follow_bet" 1,
// "stop_bet" 2, anything else 3.
std::uint32_t action_of(Value const& v);

// ---------------------------------------------------------------------------
// Screen elements

struct SpriteContent {
    SharedBank bank;         // none: nothing is drawn
    std::uint32_t frame = 0; // the sprite drawn
};

struct TextContent {
    std::string text; // UTF-8
    std::string font; // a font name of font.txt
    std::int32_t width = 0;
    std::uint32_t colour = 0;                      // 0x00BBGGRR
    std::optional<std::uint32_t> hover_colour;     // 0x00BBGGRR; none: never hovered
    std::uint8_t align = 0;                        // 0 left, 1 centre, 2 right
    bool hovered = false;
};

struct El {
    std::optional<std::size_t> parent;
    std::vector<std::size_t> children; // in creation order
    std::int32_t x = 0;                // relative to the parent
    std::int32_t y = 0;
    bool visible = false;
    std::variant<std::monostate, SpriteContent, TextContent> content;
};

// The elements by index.
enum Els : std::size_t {
    kRoot = 0,
    kBubble2 = 1, kBubble3 = 2, kBubble4 = 3,
    kCards2 = 4, kCards3 = 6, kCards4 = 8, kHeroCards = 10, kHeroCards2 = 11,
    kWinnerPanel = 12, kWinnerPortrait = 13, kContinue = 14, kWinnerLabel = 15,
    kHeroCash = 16, kCash2 = 17, kCash3 = 18, kCash4 = 19,
    kChoices = 20, kIncrease = 21, kFollow = 22, kStop = 23,
    kPot = 24,
    kElementCount = 25,
};

// ---------------------------------------------------------------------------
// Queued operations

namespace ops {
struct RunSnippet { std::string code; std::optional<std::vector<Value>> args; };
struct Refresh { };
struct PayBet { std::int32_t player = 0; };
struct CheckHero { };
struct SetState { std::uint32_t state = 0; };
} // namespace ops
using Op = std::variant<ops::RunSnippet, ops::Refresh, ops::PayBet, ops::CheckHero, ops::SetState>;

// ---------------------------------------------------------------------------
// The table

class Poker {
public:
    // The folder of the table's sprite banks.
    static constexpr std::string_view kFolder = "datas/sprites2d/menu/poker";
    // The state that ends the table.
    static constexpr std::uint32_t kEnd = 15;

    // Reads the banks (a missing or broken one leaves its elements without
    // a picture), builds the 25 elements and asks the host for the labels.
    Poker(quelvara_data::FileSource const& files, Host& host);

    // Gives every text whose font the game's font.txt lacks (or cannot
    // draw) a font it can draw, so that a choice is a box a player can see
    // and click; each missing font is logged once.
    void use_fonts(quelvara5_fonts::Fonts const& fonts);

    // One update: the pointer in the 1024 × 576 picture, the clicks since
    // the last one, `force` to test the hover even without a move. True
    // when the table has ended.
    bool frame(Host& host, std::int32_t x, std::int32_t y, std::uint32_t clicks, bool force, Measure const& measure);
    // Draws the visible elements into a 1024 × 576 picture (nothing into a
    // picture of another size).
    void draw(std::span<std::uint32_t> picture, quelvara5_fonts::Fonts const& fonts) const;

    // Where the table asks the pointer to be put (taken once).
    std::optional<Point> take_warp() { return std::exchange(m_warp_to, std::nullopt); }
    // The pointer position the play loop last gave the table's owner.
    void set_last_seen(Point p) { m_last_seen = p; }

    std::uint32_t state() const { return m_state; }
    std::vector<El> const& els() const { return m_els; }
    El const& el(std::size_t index) const { return m_els.at(index); }
    TextContent const* text(std::size_t index) const;
    SpriteContent const* sprite(std::size_t index) const;
    std::deque<Op> const& queue() const { return m_ops; }
    std::optional<Point> pointer() const { return m_pointer; }
    std::optional<Point> hover_at() const { return m_hover_at; }
    // The absolute position of an element.
    Point abs(std::size_t index) const;

private:
    // The host's text of a key; a key the string tables lack is logged once
    // and shown as its own words ("stop_bet" as "stop bet").
    std::string label_text(Host& host, std::string_view key);
    std::vector<std::string> m_missing_strings;
    std::size_t add(std::optional<std::size_t> parent, decltype(El::content) content);
    void place(std::size_t index, std::int32_t x, std::int32_t y);
    void hide(std::size_t index);
    void show(std::size_t index);
    void set_text(std::size_t index, std::string text);
    // The visible elements, deepest and latest first.
    std::vector<std::size_t> walk() const;
    void walk_into(std::size_t index, std::vector<std::size_t>& out) const;
    // Performs queued operations while the scripts are idle; false when it
    // stopped because they are busy.
    bool drain(Host& host);
    void hover(Measure const& measure);
    // One click on the hovered text; false when no text is hovered.
    bool click(Host& host);
    void step(Host& host, Measure const& measure);
    void setup(Host& host, Measure const& measure);
    void betting_round(Host& host);
    void player2(Host& host);
    void player3(Host& host);
    void player4(Host& host);
    void follow_player2(Host& host);
    void next_round(Host& host);
    void showdown(Host& host);
    void lose(std::int32_t reason);
    void reaction(Host& host, std::array<std::int32_t, 3> const& lines);
    void reaction_line(std::int32_t line);
    void warp_to_pointer();
    void show_table();

    // Script operations.
    std::int32_t get(Host& host, std::string_view code);
    bool is(Host& host, std::string_view code);
    void plain(Host& host, std::string_view code);
    std::int32_t cash(Host& host, std::int32_t player);
    std::uint32_t action(Host& host, std::int32_t player);
    std::uint32_t scenario_action(Host& host, std::int32_t k);
    void set_action(Host& host, std::int32_t player, std::uint32_t action);
    void pay_bet(Host& host, std::int32_t player);
    void write_cash(Host& host, std::int32_t player);
    void write_pot(Host& host);
    void refresh(Host& host);

    std::vector<El> m_els;
    std::deque<Op> m_ops;
    std::array<SharedBank, 4> m_players;
    std::optional<Point> m_last_seen;
    std::optional<Point> m_pointer;
    std::optional<Point> m_hover_at;
    std::optional<Point> m_warp_to;
    std::uint32_t m_state = 0;
    std::string m_increase_label;
    std::string m_follow_label;
};

} // namespace quelvara3_engine::quelvara5_poker
