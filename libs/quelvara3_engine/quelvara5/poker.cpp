// Game 5's poker table: its elements, the queue of script work, the steps
// of play, the showdown and the drawing.
#include "quelvara3_engine/quelvara5/poker.h"

#include "quelvara3_engine/quelvara5/fonts.h"

#include "quelvara5_script/save.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace quelvara3_engine::quelvara5_poker {

namespace {

namespace spr = quelvara3_data::spr;

constexpr std::string_view kPokerLog = "quelvara3_engine::quelvara5_poker";
// The picture must hold exactly 1024 x 576 = 589824 pixels; draw leaves a span of another size
// untouched, and the same two numbers serve as its clip limits.
constexpr std::size_t kWidth = 1024;
constexpr std::size_t kHeight = 576;

// Colours as the table keeps them: red in the low byte.
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Pure red in this byte order. draw swaps the outer bytes before it calls the fonts, so 0x0000FF
// goes out as 0xFF0000.
constexpr std::uint32_t kRed = 0x0000FF;

constexpr std::string_view kChoiceFont = "QvlFont_PokerChoice";
constexpr std::string_view kContinueFont = "QvlFont_PokerContinue";

// 3 / 32767 in single precision, the scale of a draw to a line index.
constexpr double kDrawToIndex = 9.155552834272385e-05;

// The script texts the table runs.
namespace lua {
// A text that ends in "()" is complete and is run without arguments. With "return" in front, it
// hands its result back to get or is.
constexpr std::string_view kInitGame = "Qvl_PuzzlePoker_InitGame()";
constexpr std::string_view kDisplayPlayers = "Qvl_PuzzlePoker_DisplayPlayers()";
constexpr std::string_view kDisplayCards = "Qvl_PuzzlePoker_DisplayCards()";
constexpr std::string_view kDisplayTokens = "Qvl_PuzzlePoker_DisplayTokens()";
constexpr std::string_view kIncreaseBet = "Qvl_PuzzlePoker_IncreaseBet()";
constexpr std::string_view kPayMinBet = "Qvl_PuzzlePoker_PayMinBet()";
constexpr std::string_view kGetBet = "return Qvl_PuzzlePoker_GetBet()";
constexpr std::string_view kGetMinBet = "return Qvl_PuzzlePoker_GetMinBet()";
constexpr std::string_view kGetPot = "return Qvl_PuzzlePoker_GetPot()";
constexpr std::string_view kGetRound = "return Qvl_PuzzlePoker_GetRound()";
constexpr std::string_view kGetWinner = "return Qvl_PuzzlePoker_GetWinner()";
constexpr std::string_view kGetGame = "return Qvl_PuzzlePoker_GetGame()";
constexpr std::string_view kIncreaseAllowed = "return Qvl_PuzzlePoker_IsBetIncreaseAllowed()";
constexpr std::string_view kElliotDeferred = "return Qvl_PuzzlePoker_IsElliotBetIncreaseDeffered()";
constexpr std::string_view kBasReliefBidden = "return Qvl_PuzzlePoker_IsBasReliefBidden()";
// A text that stops at the function's name, without parentheses, is passed on with a separate
// argument list. Adding "()" here would call the function at once, without the player number or
// other value.
constexpr std::string_view kSetRound = "return Qvl_PuzzlePoker_SetRound";
constexpr std::string_view kGivePotTo = "return Qvl_PuzzlePoker_GivePotTo";
constexpr std::string_view kDeferElliot = "return Qvl_PuzzlePoker_ElliotBetIncreaseDeffered";
constexpr std::string_view kGetCash = "return Qvl_PuzzlePoker_GetPlayerCash";
constexpr std::string_view kGetAction = "return Qvl_PuzzlePoker_GetPlayerAction";
constexpr std::string_view kScenarioAction = "return Qvl_PuzzlePokerScenario_GetPlayerAction";
constexpr std::string_view kSetAction = "return Qvl_PuzzlePoker_SetPlayerAction";
constexpr std::string_view kPayBet = "return Qvl_PuzzlePoker_PayBet";
constexpr std::string_view kGetCards = "return Qvl_PuzzlePokerScenario_GetPlayerCards";
constexpr std::string_view kLoadNextGame = "Qvl_PuzzlePoker_LoadNextGame()";
constexpr std::string_view kActionVideo = "Qvl_PlayActionVideo(\"ma0013\")";
constexpr std::string_view kBetBasRelief = "Qvl_PuzzlePoker_BetBasRelief()";
constexpr std::string_view kOnWin = "Qvl_PuzzlePoker_OnWin()";
constexpr std::string_view kOnLose = "return Qvl_PuzzlePoker_OnLose";
} // namespace lua

// The action words the scripts use, by action number.
constexpr std::array<std::string_view, 3> kActionWords = { "increase_bet", "follow_bet", "stop_bet" };

// The opponents' reaction lines (dialogue numbers).
constexpr std::array<std::int32_t, 3> kElliotFollows = { 275, 176, 177 };
constexpr std::int32_t kElliotStops = 274;
constexpr std::int32_t kElliotRaises = 276;
constexpr std::int32_t kFisherStops = 282;
// The arrays of follow lines hold three entries because reaction_index gives 0, 1 or 2; a shorter
// array would be read past its end.
constexpr std::array<std::int32_t, 3> kFisherFollows = { 283, 181, 182 };
constexpr std::int32_t kPunterStops = 279;
constexpr std::array<std::int32_t, 3> kPunterFollows = { 280, 178, 179 };
constexpr std::int32_t kPunterWinsGame2 = 281;
constexpr std::int32_t kElliotWinsGame3 = 277;
constexpr std::int32_t kFisherWinsGame4 = 285;

// The sprite elements' bank files.
constexpr std::string_view kBubbleFile = "bubble.spr";
constexpr std::string_view kCardsFile = "card_set.spr";
constexpr std::string_view kWinnerFile = "winner_background.spr";
constexpr std::string_view kChoiceFile = "choice_background.spr";
// In order of player number: entry 0 is player 1, the hero. showdown relies on this when it takes
// the portrait at winner - 1.
constexpr std::array<std::string_view, 4> kPortraitFiles = { "howard.spr", "elliot.spr", "fisher.spr", "punter.spr" };

// The card elements of players 1 to 4.
constexpr std::array<std::size_t, 4> kCardEls = { kHeroCards, kCards2, kCards3, kCards4 };

// Positions and heights are added up in 64 bits and clamped only at the end, so extreme values
// stop at the 32-bit limits instead of wrapping.
std::int32_t saturate(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}

// Lua's own rule: only nil and false count as false, so a script that returns 0 or an empty string
// still answers yes.
bool truthy(Value const& v) { return !(v.kind == Value::Kind::Nil || (v.kind == Value::Kind::Bool && !v.boolean)); }

Value number(std::int64_t n) { return Value::num(static_cast<double>(n)); }

std::string money(std::int64_t n) { return fmt::format("{}$", n); }

// Gives null when the file cannot be read or parsed. The element stays in the tree with its
// position and children, and draw skips its picture.
SharedBank read_bank(quelvara_data::FileSource const& files, std::string_view name)
{
    auto bytes = files.read(fmt::format("{}/{}", Poker::kFolder, name));
    if (!bytes)
        return nullptr;
    auto bank = spr::Bank::parse(*bytes, true);
    if (!bank)
        return nullptr;
    return std::make_shared<const spr::Bank>(std::move(*bank));
}

} // namespace

// ---------------------------------------------------------------------------
// Script values

std::int32_t ftol(Value const& v)
{
    // Nil, booleans and other kinds stay 0, as does a string that is no number. Callers therefore
    // can't tell a failed query from a real zero.
    double n = 0;
    if (v.kind == Value::Kind::Num) {
        n = v.number;
    } else if (v.kind == Value::Kind::Str) {
        std::string const text = quelvara_base::utf8_lossy(v.text);
        std::string_view const trimmed = quelvara_base::trim_ascii(text);
        // The save reader's decimal syntax, without its decimal comma.
        if (trimmed.find(',') == std::string_view::npos)
            n = quelvara5_script::save::read_number(trimmed).value_or(0.0);
    }
    return quelvara_base::saturate_cast<std::int32_t>(n);
}

std::size_t reaction_index(std::uint32_t draw)
{
    // A draw of 10000 scales to about 0.92, 20000 to about 1.83 and 32767 to just under 3.
    double const scaled = static_cast<double>(draw) * kDrawToIndex;
    // The limit of 2 matters for draws above 32767, which scale to 3 or more and would index past
    // the three lines.
    return std::min<std::size_t>(quelvara_base::saturate_cast<std::size_t>(scaled), 2);
}

std::uint32_t action_of(Value const& v)
{
    // The number is the word's place in kActionWords: 0 raises, 1 follows, 2 stops. The comparison
    // is exact, so another spelling or a value that is not a string gives 3, no known action.
    if (v.kind == Value::Kind::Str)
        for (std::uint32_t k = 0; k < kActionWords.size(); ++k)
            if (v.text == kActionWords[k])
                return k;
    return 3;
}

// ---------------------------------------------------------------------------
// Elements

Poker::Poker(quelvara_data::FileSource const& files, Host& host)
{
    // Each bank is read once and shared: the eight card elements point at the same one and differ
    // only in their frame.
    SharedBank const bubble = read_bank(files, kBubbleFile);
    SharedBank const cards = read_bank(files, kCardsFile);
    SharedBank const winner = read_bank(files, kWinnerFile);
    SharedBank const choice = read_bank(files, kChoiceFile);
    // The portraits are kept apart from the elements because showdown swaps one of them into the
    // winner panel.
    for (std::size_t k = 0; k < m_players.size(); ++k)
        m_players[k] = read_bank(files, kPortraitFiles[k]);

    auto sprite = [](SharedBank bank) { return SpriteContent { std::move(bank), 0 }; };
    auto label = [](std::string text, std::string_view font, std::int32_t width, std::uint32_t colour,
                     std::optional<std::uint32_t> hover, std::uint8_t align) {
        return TextContent { std::move(text), std::string(font), width, colour, hover, align, false };
    };

    // The order of the adds fixes each element's index, and the named indexes used everywhere else
    // must agree with it. The root comes first, as index 0, without a parent. Inserting an element
    // in the middle shifts all those after it.
    m_els.push_back(El {});
    for (int k = 0; k < 3; ++k)
        add(kRoot, sprite(bubble));
    for (std::size_t bubble_el : { kBubble2, kBubble3, kBubble4 }) {
        // The two cards of a player are added one after the other, since refresh reaches the
        // second as the first index plus one. As children of the bubble they move, show and hide
        // with it.
        add(bubble_el, sprite(cards));
        add(bubble_el, sprite(cards));
    }
    add(kRoot, sprite(cards));
    add(kRoot, sprite(cards));
    add(kRoot, sprite(winner));
    add(kWinnerPanel, sprite(m_players[0]));
    // Only texts with a hover colour can be pointed at, and so clicked: this one and the three
    // choices. The others pass nullopt and are ignored by hover.
    add(kWinnerPanel, label(label_text(host, "back_to_game"), kContinueFont, 400, kBlack, kRed, 1));
    add(kWinnerPanel, label(label_text(host, "winner"), kChoiceFont, 100, kBlack, std::nullopt, 0));
    // The hero's cash and then those of players 2 to 4 must be neighbours, because write_cash
    // finds a label as kHeroCash plus the player number less one.
    add(kRoot, label("-", kChoiceFont, 90, kWhite, std::nullopt, 2));
    for (int k = 0; k < 3; ++k)
        add(kRoot, label("-", kChoiceFont, 100, kWhite, std::nullopt, 1));
    add(kRoot, sprite(choice));
    // Kept without an amount, since betting_round builds the shown text anew from these each round
    // by adding the current sum in brackets.
    m_increase_label = label_text(host, "increase_bet");
    m_follow_label = label_text(host, "follow_bet");
    add(kChoices, label(m_increase_label, kChoiceFont, 400, kBlack, kRed, 0));
    add(kChoices, label(m_follow_label, kChoiceFont, 400, kBlack, kRed, 0));
    add(kChoices, label(label_text(host, "stop_bet"), kChoiceFont, 400, kBlack, kRed, 0));
    add(kRoot, label("-", kChoiceFont, 100, kWhite, std::nullopt, 0));
}

std::string Poker::label_text(Host& host, std::string_view key)
{
    std::string text = host.string(key);
    if (!text.empty())
        return text;
    // Each missing key is reported once per table. follow_player2 asks for its label every time it
    // runs and would otherwise repeat the warning.
    if (std::ranges::find(m_missing_strings, key) == m_missing_strings.end()) {
        m_missing_strings.emplace_back(key);
        quelvara_base::log::warn(kPokerLog, "poker: the string tables have no {}: its own name is shown", key);
    }
    std::string words(key);
    std::ranges::replace(words, '_', ' ');
    return words;
}

void Poker::use_fonts(quelvara5_fonts::Fonts const& fonts)
{
    // The first font of the list that draws stands in for a missing one.
    std::optional<std::string> fallback;
    for (auto const& def : fonts.defs().fonts)
        if (fonts.gdi(def.name)) {
            fallback = def.name;
            break;
        }
    // Several labels share a font, so the names already reported are kept to give one warning for
    // each font in this call.
    std::vector<std::string> told;
    for (auto& el : m_els) {
        auto* t = std::get_if<TextContent>(&el.content);
        if (!t || fonts.gdi(t->font))
            continue;
        if (std::ranges::find(told, t->font) == told.end()) {
            told.push_back(t->font);
            if (fallback)
                quelvara_base::log::warn(kPokerLog, "poker: font.txt has no {} that can be drawn: its texts are drawn in {}", t->font, *fallback);
            else
                quelvara_base::log::warn(kPokerLog, "poker: font.txt has no {} that can be drawn, and no other font: its texts are not shown",
                    t->font);
        }
        if (fallback)
            t->font = *fallback;
    }
}

std::size_t Poker::add(std::optional<std::size_t> parent, decltype(El::content) content)
{
    // The parent must already be in the list, as its child list is updated here. Elements refer to
    // each other by index, since growing the vector can move them and would break pointers.
    El el;
    el.parent = parent;
    el.content = std::move(content);
    m_els.push_back(std::move(el));
    std::size_t const index = m_els.size() - 1;
    if (parent)
        m_els[*parent].children.push_back(index);
    return index;
}

void Poker::place(std::size_t index, std::int32_t x, std::int32_t y)
{
    // The position is an offset from the parent, not a place in the picture; abs adds up the
    // chain.
    m_els[index].x = x;
    m_els[index].y = y;
}

TextContent const* Poker::text(std::size_t index) const
{
    return index < m_els.size() ? std::get_if<TextContent>(&m_els[index].content) : nullptr;
}

SpriteContent const* Poker::sprite(std::size_t index) const
{
    return index < m_els.size() ? std::get_if<SpriteContent>(&m_els[index].content) : nullptr;
}

Point Poker::abs(std::size_t index) const
{
    // Climbs from the element to the root, adding each offset. After setup the first card in the
    // second player's bubble lies at 190 + 5 = 195 across and 10 + 20 = 30 down.
    std::int64_t x = 0, y = 0;
    for (std::optional<std::size_t> at = index; at; at = m_els[*at].parent) {
        x += m_els[*at].x;
        y += m_els[*at].y;
    }
    return { saturate(x), saturate(y) };
}

void Poker::hide(std::size_t index)
{
    // The whole subtree is marked hidden, not just its top, so showing one element later does not
    // bring back its siblings. The hover flag is left alone here; show clears it when the element
    // returns.
    El& el = m_els[index];
    el.visible = false;
    for (std::size_t child : el.children)
        hide(child);
}

void Poker::show(std::size_t index)
{
    // Shows the element and every hidden element below it; an element that
    // is visible already keeps its hover.
    auto reveal = [&](auto& self, std::size_t at) -> void {
        El& el = m_els[at];
        if (!el.visible) {
            el.visible = true;
            if (auto* t = std::get_if<TextContent>(&el.content))
                t->hovered = false;
        }
        for (std::size_t child : el.children)
            self(self, child);
    };
    // The named element loses its hover even if it was visible, unlike those below it. Its parent
    // is not touched, so an element can be shown while the root stays hidden.
    El& el = m_els[index];
    el.visible = true;
    if (auto* t = std::get_if<TextContent>(&el.content))
        t->hovered = false;
    for (std::size_t child : el.children)
        reveal(reveal, child);
}

void Poker::set_text(std::size_t index, std::string text)
{
    if (auto* t = std::get_if<TextContent>(&m_els[index].content))
        t->text = std::move(text);
}

// Lists the visible elements, front ones first, which is the order hover and click search in. The
// root is neither listed nor tested for visibility, so the walk works after hide(kRoot) once
// single elements have been shown again.
std::vector<std::size_t> Poker::walk() const
{
    std::vector<std::size_t> out;
    walk_into(kRoot, out);
    return out;
}

void Poker::walk_into(std::size_t index, std::vector<std::size_t>& out) const
{
    auto const& children = m_els[index].children;
    // Children are taken last to first and each is listed after its own subtree, the reverse of
    // how draw_el paints a subtree. A hidden child cuts off everything below it.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!m_els[*it].visible)
            continue;
        walk_into(*it, out);
        out.push_back(*it);
    }
}

// ---------------------------------------------------------------------------
// Script operations

std::int32_t Poker::get(Host& host, std::string_view code)
{
    // Asks for one result. A call that yields nothing counts as 0 here and as false in is.
    auto values = host.call(code, std::nullopt, 1);
    return values.empty() ? 0 : ftol(values.front());
}

bool Poker::is(Host& host, std::string_view code)
{
    auto values = host.call(code, std::nullopt, 1);
    return !values.empty() && truthy(values.front());
}

void Poker::plain(Host& host, std::string_view code) { host.call(code, std::nullopt, 0); }

std::int32_t Poker::cash(Host& host, std::int32_t player)
{
    auto values = host.call(lua::kGetCash, std::vector { number(player) }, 1);
    return values.empty() ? 0 : ftol(values.front());
}

std::uint32_t Poker::action(Host& host, std::int32_t player)
{
    auto values = host.call(lua::kGetAction, std::vector { number(player) }, 1);
    // No answer is treated like an unknown word: 3, which matches none of the three actions.
    return values.empty() ? 3 : action_of(values.front());
}

std::uint32_t Poker::scenario_action(Host& host, std::int32_t k)
{
    auto values = host.call(lua::kScenarioAction, std::vector { number(k) }, 1);
    return values.empty() ? 3 : action_of(values.front());
}

void Poker::set_action(Host& host, std::int32_t player, std::uint32_t action)
{
    // An unknown action 3 is written as "stop_bet". A scenario that names no valid action thus
    // makes that player stop.
    std::string_view const word = kActionWords[std::min<std::size_t>(action, 2)];
    host.call(lua::kSetAction, std::vector { number(player), Value::str(std::string(word)) }, 0);
}

void Poker::write_cash(Host& host, std::int32_t player)
{
    // Player numbers run from 1 to 4. The amount is read from the script each time, as the table
    // keeps no sum of its own.
    set_text(kHeroCash + static_cast<std::size_t>(player - 1), money(cash(host, player)));
}

void Poker::write_pot(Host& host) { set_text(kPot, money(get(host, lua::kGetPot))); }

void Poker::pay_bet(Host& host, std::int32_t player)
{
    // The script does the payment and the labels are then read back, so they must be written after
    // the call. All four are refreshed along with the pot, whoever paid.
    host.call(lua::kPayBet, std::vector { number(player) }, 0);
    for (std::int32_t p = 1; p <= 4; ++p)
        write_cash(host, p);
    write_pot(host);
}

void Poker::refresh(Host& host)
{
    for (std::int32_t p = 1; p <= 4; ++p) {
        auto values = host.call(lua::kGetCards, std::vector { number(p) }, 2);
        for (std::size_t card = 0; card < 2; ++card) {
            // A missing or negative card value becomes frame 0, which keeps the conversion to an
            // unsigned frame in range.
            std::int32_t const frame = card < values.size() ? std::max(ftol(values[card]), 0) : 0;
            if (auto* s = std::get_if<SpriteContent>(&m_els[kCardEls[std::size_t(p - 1)] + card].content))
                s->frame = static_cast<std::uint32_t>(frame);
        }
    }
    for (std::int32_t p = 1; p <= 4; ++p)
        write_cash(host, p);
    write_pot(host);
    // This is what ends state 1. Refresh is queued behind the loading of the next game, so the
    // cards and sums read above belong to that game.
    m_state = 2;
}

// ---------------------------------------------------------------------------
// The queue

bool Poker::drain(Host& host)
{
    // Nothing runs while the host is busy, for instance with something an earlier operation
    // started. frame gives up on false, so clicks and steps wait too.
    if (host.busy())
        return false;
    while (!m_ops.empty()) {
        // The operation is taken off the queue before it runs. If it makes the host busy, the loop
        // stops below and the next call goes on with the one after it, without repeating this one.
        Op op = std::move(m_ops.front());
        m_ops.pop_front();
        std::visit(
            [&](auto& o) {
                using T = std::decay_t<decltype(o)>;
                if constexpr (std::is_same_v<T, ops::RunSnippet>)
                    host.run(o.code, std::move(o.args));
                else if constexpr (std::is_same_v<T, ops::Refresh>)
                    refresh(host);
                else if constexpr (std::is_same_v<T, ops::PayBet>)
                    pay_bet(host, o.player);
                else if constexpr (std::is_same_v<T, ops::CheckHero>)
                    m_state = action(host, 1) == 2 ? 12 : 10;
                else
                    m_state = o.state;
            },
            op);
        // Checked after each operation, so that a state change queued behind a script waits until
        // that script has let go of the host.
        if (host.busy())
            return false;
    }
    return true;
}

void Poker::reaction_line(std::int32_t line)
{
    m_ops.push_back(ops::RunSnippet { fmt::format("Qvl_Dialog_Play({})", line), std::nullopt });
}

void Poker::reaction(Host& host, std::array<std::int32_t, 3> const& lines)
{
    // Once the hero has stopped, the follow lines are left out. The return comes before the random
    // draw, so a silent turn uses up no random number.
    if (action(host, 1) == 2)
        return;
    reaction_line(lines[reaction_index(host.rand())]);
}

void Poker::lose(std::int32_t reason)
{
    // The order matters: the script is told the reason first, and the table reaches its end state
    // only when the host is free again.
    m_ops.push_back(ops::RunSnippet { std::string(lua::kOnLose), std::vector { number(reason) } });
    m_ops.push_back(ops::SetState { kEnd });
}

// ---------------------------------------------------------------------------
// One update

bool Poker::frame(Host& host, std::int32_t x, std::int32_t y, std::uint32_t clicks, bool force, Measure const& measure)
{
    Point const now { x, y };
    // The position is noted even if the queue then blocks the update, so later calls compare with
    // the latest one given, not with the last one acted on.
    std::optional<Point> const before = std::exchange(m_last_seen, now);
    if (!drain(host))
        return false;
    bool const moved = !before || before->x != x || before->y != y;
    bool due = force;
    if (moved) {
        m_pointer = now;
        // A move to the spot where the hover was last worked out needs no new pass unless forced.
        // warp_to_pointer uses this: fresh choices are not lit just because the pointer is put
        // back where it was.
        due = !(m_hover_at == now && !force);
    } else if (!m_pointer) {
        m_pointer = now;
    }
    // The hover is brought up to date before the clicks, since click looks only at the hover flags
    // and not at the pointer.
    if (due)
        hover(measure);
    // Every click after one that hit nothing would hit nothing again.
    for (std::uint32_t k = 0; k < clicks; ++k)
        if (!click(host))
            break;
    // A click may have queued a script. The step must wait for it, or the state machine would move
    // on ahead of the script's effects.
    if (!drain(host))
        return false;
    // Read before the step, so the end is reported only by an update that starts its step in the
    // end state with an empty queue. If the last drain below sets that state, the next update
    // reports it.
    bool const ending = m_state == kEnd;
    step(host, measure);
    drain(host);
    return ending;
}

void Poker::hover(Measure const& measure)
{
    Point const p = m_pointer.value_or(Point {});
    for (std::size_t i : walk()) {
        auto* t = std::get_if<TextContent>(&m_els[i].content);
        if (!t || !t->hover_colour)
            continue;
        Point const at = abs(i);
        // Without a measuring function the height is 0, and only the line along the text's top
        // edge counts as inside.
        std::int64_t const h = measure ? measure(t->font, t->text, t->width, true) : 0;
        // Both edges belong to the box: a text at x 30 with width 400 takes x from 30 to 430. The
        // sums are made in 64 bits so that a far position cannot overflow.
        bool const inside = p.x >= at.x && std::int64_t(p.x) <= std::int64_t(at.x) + t->width && p.y >= at.y
            && std::int64_t(p.y) <= std::int64_t(at.y) + h;
        if (!t->hovered && inside) {
            // The pass ends at the first text newly pointed at; those further back keep the state
            // they had.
            t->hovered = true;
            break;
        }
        if (t->hovered && !inside)
            t->hovered = false;
    }
    m_hover_at = p;
}

bool Poker::click(Host& host)
{
    // The first hovered text of the walk wins, so one click sets off at most one choice.
    std::optional<std::size_t> target;
    for (std::size_t i : walk()) {
        auto const* t = text(i);
        if (t && t->hovered) {
            target = i;
            break;
        }
    }
    if (!target)
        return false;
    switch (*target) {
    case kContinue:
        // Game 5 is the last: continuing from it queues the win script and ends the table. After
        // any other game, state 1 loads the next one.
        if (get(host, lua::kGetGame) == 5) {
            m_state = kEnd;
            m_ops.push_back(ops::RunSnippet { std::string(lua::kOnWin), std::nullopt });
        } else {
            m_state = 1;
        }
        break;
    case kIncrease:
        // The bet is raised before the hero pays, so the payment is made against the new bet.
        plain(host, lua::kIncreaseBet);
        pay_bet(host, 1);
        set_action(host, 1, 0);
        m_state = 4;
        break;
    case kFollow:
        set_action(host, 1, 1);
        // The same button serves two prompts. In state 3 the hero pays the round's bet and the
        // opponents play next; in state 11 he pays only the minimum bet to match player 2's raise,
        // and the round is over.
        if (m_state == 3) {
            pay_bet(host, 1);
            m_state = 4;
        } else if (m_state == 11) {
            plain(host, lua::kPayMinBet);
            write_cash(host, 1);
            m_state = 12;
        }
        break;
    case kStop:
        set_action(host, 1, 2);
        m_state = 4;
        break;
    default:
        return true;
    }
    // Hiding the whole table removes the choices at once, so a second click in the same update
    // finds nothing and cannot choose twice.
    hide(kRoot);
    return true;
}

void Poker::warp_to_pointer()
{
    if (m_pointer) {
        // Asks for the pointer to be put where it already is and marks that spot as handled.
        // Without a known pointer, neither is set.
        m_warp_to = m_pointer;
        m_hover_at = m_pointer;
    }
}

void Poker::show_table()
{
    for (std::size_t i : { kHeroCash, kCash2, kCash3, kCash4, kPot, kHeroCards, kHeroCards2 })
        show(i);
}

void Poker::step(Host& host, Measure const& measure)
{
    // Even states from 2 to 14 do work; 3, 11 and 13 wait for a click. A normal round runs 2, 3,
    // 4, 6, 8, then 10 or 12, and from 12 back to 2 or on to the showdown.
    switch (m_state) {
    case 0: setup(host, measure); break;
    case 1:
        // The state stays 1 until Refresh sets it to 2. This does not queue the work twice,
        // because frame takes no step before the queue is empty.
        m_ops.push_back(ops::RunSnippet { std::string(lua::kLoadNextGame), std::nullopt });
        m_ops.push_back(ops::RunSnippet { std::string(lua::kActionVideo), std::nullopt });
        m_ops.push_back(ops::Refresh {});
        break;
    case 2: betting_round(host); break;
    case 4: player2(host); break;
    case 6: player3(host); break;
    case 8: player4(host); break;
    case 10: follow_player2(host); break;
    case 12: next_round(host); break;
    case 14: showdown(host); break;
    case kEnd: hide(kRoot); break;
    default: break; // waiting for the hero or for the queue
    }
}

void Poker::setup(Host& host, Measure const& measure)
{
    auto height = [&](std::size_t i, std::int32_t width) -> std::int64_t {
        auto const* t = text(i);
        return t && measure ? measure(t->font, t->text, width, false) : 0;
    };
    // Runs once, in state 0. The bubbles, panel and choices are placed first from the root, and
    // their children by offsets within them.
    place(kRoot, 0, 0);
    place(kBubble2, 190, 10);
    place(kBubble3, 470, 10);
    place(kBubble4, 760, 10);
    for (std::size_t i : { kCards2, kCards3, kCards4 }) {
        place(i, 5, 20);
        place(i + 1, 85, 20);
    }
    place(kHeroCards, 774, 476);
    place(kHeroCards2, 854, 476);
    place(kWinnerPanel, 512, 288);
    place(kWinnerPortrait, -150, -15);
    // Half the text's height is taken off, so the text is centred on the panel's own position: a
    // height of 40 gives -20.
    place(kContinue, -200, saturate(-(height(kContinue, 400) / 2)));
    place(kWinnerLabel, -180, 20);
    place(kHeroCash, 924, 544);
    place(kCash2, 190, 10);
    place(kCash3, 470, 10);
    place(kCash4, 760, 10);
    place(kChoices, 10, 446);
    // The height of the first choice spaces all three, leaving gaps of 10. With a height of 30
    // they start at 20, 60 and 100. Without a measuring function they start at 20, 30 and 40.
    std::int64_t const v = height(kIncrease, 380);
    place(kIncrease, 20, 20);
    place(kFollow, 20, saturate(v + 30));
    place(kStop, 20, saturate(2 * v + 40));
    place(kPot, 512, 408);
    plain(host, lua::kInitGame);
    m_state = 1;
}

void Poker::betting_round(Host& host)
{
    // A hero who has stopped gets no more choices, but the opponents still play the remaining
    // rounds.
    if (action(host, 1) == 2) {
        m_state = 4;
        return;
    }
    warp_to_pointer();
    plain(host, lua::kDisplayPlayers);
    plain(host, lua::kDisplayCards);
    plain(host, lua::kDisplayTokens);
    // Kept in 64 bits so that the sum of the two below cannot overflow.
    std::int64_t const bet = get(host, lua::kGetBet);
    std::int64_t const min_bet = get(host, lua::kGetMinBet);
    set_text(kIncrease, fmt::format("{} ({}$)", m_increase_label, min_bet + bet));
    set_text(kFollow, fmt::format("{} ({}$)", m_follow_label, bet));
    hide(kRoot);
    // Shows all three choices first; the tests below then take away those the hero can't use.
    // Stopping is never taken away.
    show(kChoices);
    std::int64_t const hero = cash(host, 1);
    // With a bet of 10 and a minimum of 5, raising costs 15. A hero with 12 may follow or stop,
    // and one with 8 may only stop. The script's own limit on raises is asked only when the hero
    // can pay.
    if (hero < min_bet + bet) {
        hide(kIncrease);
        if (hero < bet)
            hide(kFollow);
    } else if (is(host, lua::kIncreaseAllowed)) {
        show(kIncrease);
        show(kFollow);
        show(kStop);
    } else {
        hide(kIncrease);
    }
    show_table();
    m_state = 3;
}

void Poker::player2(Host& host)
{
    if (action(host, 2) == 2) {
        m_state = 6;
        return;
    }
    // The opponents' moves come from the scenario, which counts them from 1: player 2 is number 1
    // there. The move is stored and read back, so an unknown one has already become a stop.
    set_action(host, 2, scenario_action(host, 1));
    std::uint32_t const a = action(host, 2);
    // A raise put off earlier leads into the raising branch below even if the scenario now says
    // follow or stop.
    if (a != 0 && !is(host, lua::kElliotDeferred)) {
        if (a == 1) {
            pay_bet(host, 2);
            reaction(host, kElliotFollows);
        } else if (action(host, 1) != 2) {
            // Stop and raise lines, like the follow lines, are played only while the hero is still
            // in.
            reaction_line(kElliotStops);
        }
        m_ops.push_back(ops::SetState { 6 });
        return;
    }
    if (is(host, lua::kIncreaseAllowed)) {
        plain(host, lua::kIncreaseBet);
        if (action(host, 1) != 2)
            reaction_line(kElliotRaises);
    } else {
        // When no raise is allowed now, player 2 follows instead and the script is told to
        // remember the raise.
        set_action(host, 2, 1);
        host.call(lua::kDeferElliot, std::vector { Value::of_bool(true) }, 0);
        reaction(host, kElliotFollows);
    }
    // Here the payment is queued behind the spoken line, so the sums on the table change after it;
    // in the plain follow above they change before it.
    m_ops.push_back(ops::PayBet { 2 });
    m_ops.push_back(ops::SetState { 6 });
}

void Poker::player3(Host& host)
{
    if (action(host, 3) != 2) {
        set_action(host, 3, scenario_action(host, 2));
        std::uint32_t const a = action(host, 3);
        if (a == 2) {
            if (action(host, 1) != 2)
                reaction_line(kFisherStops);
        } else if (a == 1) {
            bool react = true;
            // Player 3 pays if he has the money. If not, he follows without paying when the
            // bas-relief has already been bid; otherwise the script that bids it is queued, and no
            // follow line is added.
            if (cash(host, 3) >= get(host, lua::kGetBet)) {
                pay_bet(host, 3);
            } else if (is(host, lua::kBasReliefBidden)) {
                set_action(host, 3, 1);
            } else {
                m_ops.push_back(ops::RunSnippet { std::string(lua::kBetBasRelief), std::nullopt });
                react = false;
            }
            if (react)
                reaction(host, kFisherFollows);
        }
    }
    m_ops.push_back(ops::SetState { 8 });
}

void Poker::player4(Host& host)
{
    if (action(host, 4) != 2) {
        set_action(host, 4, scenario_action(host, 3));
        std::uint32_t const a = action(host, 4);
        if (a == 2) {
            if (action(host, 1) != 2)
                reaction_line(kPunterStops);
        } else if (a == 1) {
            pay_bet(host, 4);
            reaction(host, kPunterFollows);
        }
    }
    // The next state is chosen when the queue gets there, after any line of player 4: 12 if the
    // hero has stopped, otherwise 10 to see whether he must match a raise.
    m_ops.push_back(ops::CheckHero {});
}

void Poker::follow_player2(Host& host)
{
    // Only a raise by player 2 calls for an answer from the hero. Otherwise the round ends here.
    if (action(host, 2) != 0) {
        m_state = 12;
        return;
    }
    std::int64_t const min_bet = get(host, lua::kGetMinBet);
    set_text(kFollow, fmt::format("{} ({}$)", label_text(host, "follow_elliot_bet"), min_bet));
    hide(kRoot);
    warp_to_pointer();
    show(kChoices);
    // The hero can only match the raise or stop. If he has less than the minimum bet, stopping is
    // the one choice left.
    if (cash(host, 1) < min_bet)
        hide(kFollow);
    hide(kIncrease);
    show_table();
    m_state = 11;
}

void Poker::next_round(Host& host)
{
    std::int64_t const round = get(host, lua::kGetRound);
    // Rounds 1 to 3 lead to the next one; from round 4 on the hands are shown.
    if (round <= 3) {
        host.call(lua::kSetRound, std::vector { number(round + 1) }, 0);
        m_state = 2;
        return;
    }
    // Set before the call because showdown replaces it, either at once or through the queue.
    m_state = 14;
    warp_to_pointer();
    showdown(host);
}

void Poker::showdown(Host& host)
{
    // Winner and game are read before the pot is given away, and the rest of the method works from
    // these two values.
    std::int32_t const winner = get(host, lua::kGetWinner);
    std::int32_t const game = get(host, lua::kGetGame);
    hide(kRoot);
    for (std::size_t i : { kBubble2, kBubble3, kBubble4, kHeroCards, kHeroCards2 })
        show(i);
    bool const player = winner >= 1 && winner <= 4;
    if (player) {
        if (auto* s = std::get_if<SpriteContent>(&m_els[kWinnerPortrait].content))
            s->bank = m_players[std::size_t(winner - 1)];
    } else {
        // The panel keeps the portrait it had last. The number is still passed to the script, but
        // no cash label is written for it.
        quelvara_base::log::warn(kPokerLog, "poker: winner {}, no picture", winner);
    }
    show(kWinnerPanel);
    show(kContinue);
    // The labels must be written after this call, or they would show the sums from before the pot
    // changed hands.
    host.call(lua::kGivePotTo, std::vector { number(winner) }, 0);
    write_pot(host);
    if (player)
        write_cash(host, winner);
    plain(host, lua::kDisplayCards);

    if (game == 5) {
        // In the last game only the hero's win leaves the panel waiting for a click; any other
        // result loses with reason 1.
        if (winner == 1)
            m_state = 13;
        else
            lose(1);
        return;
    }
    // Tested after the pot is paid out, so a hero who staked everything and won is not counted as
    // broke.
    if (cash(host, 1) == 0) {
        lose(2);
        return;
    }
    if (game == 2 && winner == 4) {
        reaction_line(kPunterWinsGame2);
    } else if (game == 3 && winner == 2) {
        reaction_line(kElliotWinsGame3);
    } else if (game == 4 && winner == 3) {
        reaction_line(kFisherWinsGame4);
        // Player 3 winning game 4 ends play even if the hero has money left. The line is queued
        // first, so it is spoken before the losing script runs.
        lose(3);
        return;
    }
    // Queued rather than set directly, so waiting for the click begins only after the winner's
    // line, if there is one.
    m_ops.push_back(ops::SetState { 13 });
}

// ---------------------------------------------------------------------------
// Drawing

void Poker::draw(std::span<std::uint32_t> picture, quelvara5_fonts::Fonts const& fonts) const
{
    if (m_state == kEnd || picture.size() != kWidth * kHeight)
        return;
    auto draw_el = [&](auto& self, std::size_t index) -> void {
        El const& el = m_els[index];
        // Returning here skips the children as well, so a visible child of a hidden element is not
        // drawn.
        if (!el.visible)
            return;
        Point const at = abs(index);
        if (auto const* s = std::get_if<SpriteContent>(&el.content)) {
            // Draws only from a bank that was read, has 32-bit output and lacks the faces flag; a
            // frame the bank doesn't have is skipped too. The children are still drawn.
            if (s->bank && s->bank->out32() && !(s->bank->flags() & spr::kFlagFaces)) {
                if (auto position = s->bank->sprite_at(s->frame))
                    if (auto info = s->bank->info_at(*position)) {
                        spr::BlitTarget<std::uint32_t> target { picture, kWidth, 0, std::int32_t(kHeight), 0, std::int32_t(kWidth) };
                        s->bank->blit(target, *position, *info, at.x, at.y);
                    }
            }
        } else if (auto const* t = std::get_if<TextContent>(&el.content)) {
            std::int32_t const h = fonts.text_height(t->font, t->text, t->width);
            // The table's alignments 0, 1, 2 (left, centre, right) are the
            // layout's codes 0, 2, 1.
            static constexpr std::array<std::int32_t, 3> kCodes = { 0, 2, 1 };
            quelvara5_fonts::TextBox box;
            box.horizontal = kCodes[std::min<std::size_t>(t->align, 2)];
            // A height of 0, as for an empty text, is raised to 1 so that the layout box is never
            // empty.
            auto lines = fonts.lines(t->font, t->text, t->width, std::max(h, 1), box);
            std::uint32_t const c = t->hovered && t->hover_colour ? *t->hover_colour : t->colour;
            // Swaps the first and third bytes and keeps green in place: 0x112233 becomes 0x332211.
            std::uint32_t const rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            fonts.draw(t->font, lines, rgb, picture, std::int32_t(kWidth), std::int32_t(kHeight), at.x, at.y);
        }
        for (std::size_t child : el.children)
            self(self, child);
    };
    // The order of painting, with later ones on top: the hero's cards and the pot come after the
    // winner panel. The elements are named one by one instead of starting at the root, which is
    // normally hidden during play.
    for (std::size_t i : { kChoices, kHeroCash, kCash2, kCash3, kCash4, kBubble2, kBubble3, kBubble4, kWinnerPanel, kHeroCards,
             kHeroCards2, kPot })
        draw_el(draw_el, i);
}

} // namespace quelvara3_engine::quelvara5_poker
