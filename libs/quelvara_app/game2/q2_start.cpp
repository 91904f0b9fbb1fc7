// Parsers of the game-2 start values of the command line, and the start
// that applies them to a booted game.
#include "quelvara_app/game2/q2_start.h"

#include "quelvara_base/decimal.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quelvara_app::q2 {

namespace {


// A 32-bit float the way the standard number parsing reads it: decimal
// digits with an optional sign, point and exponent, or inf/infinity/nan.
std::optional<float> parse_f32(std::string_view s)
{
    // An empty value is refused here because front() below needs at least one character.
    if (s.empty())
        return std::nullopt;
    std::string text(s);
    auto body = std::string_view(text);
    // The sign comes off the copy used for checking, while text keeps it for strtof and for
    // telling -inf from inf. A lone "+" leaves an empty body, which the digit check further down
    // refuses.
    if (body.front() == '+' || body.front() == '-')
        body.remove_prefix(1);
    auto lowered = quelvara_base::ascii_lowercase(body);
    if (lowered == "inf" || lowered == "infinity")
        return text.front() == '-' ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    if (lowered == "nan")
        return std::numeric_limits<float>::quiet_NaN();
    // strtof by itself also takes leading blanks, hexadecimal floats and forms such as "nan(...)",
    // so the characters are checked first. At least one digit must be present: "1.5e2" passes,
    // while "." and "0x10" are refused.
    bool digits = false;
    for (char c : body) {
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    float value = std::strtof(text.c_str(), &end);
    // strtof stops at the first character it cannot use, so the whole text must have been
    // consumed. "1e" and "1-2" pass the character check, but strtof ends after the "1" in both and
    // they are refused here.
    if (end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint32_t> parse_u32(std::string_view text)
{
    auto v = quelvara_base::parse_decimal(text, std::numeric_limits<std::uint32_t>::max());
    if (!v)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

std::optional<std::int32_t> parse_i32(std::string_view text)
{
    bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
        // parse_decimal takes a leading '+' of its own, so without this check "-+5" would be read
        // as -5.
        if (text.starts_with('+'))
            return std::nullopt;
    }
    // The negative range reaches one further than the positive one. For "-2147483648" the
    // magnitude 2147483648 is accepted, and it is negated in 64 bits because it does not fit a
    // positive std::int32_t.
    auto v = quelvara_base::parse_decimal(text, negative ? 2147483648ull : 2147483647ull);
    if (!v)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(*v) : static_cast<std::int64_t>(*v));
}

std::optional<View> Q2Start::parse_view(std::string_view text)
{
    // Cuts the text at its commas into an id, a yaw and a pitch. "12,90" gives count 2: id 12, yaw
    // 90, and a pitch left at its default of 0.
    std::string_view pieces[3];
    std::size_t count = 0;
    while (count < 3) {
        auto comma = text.find(',');
        pieces[count++] = text.substr(0, comma);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    View view;
    auto id = parse_u32(quelvara_base::trim_ascii(pieces[0]));
    if (!id)
        return std::nullopt;
    view.id = *id;
    // An angle may be left out, but one that is started must be a number: "12," has an empty
    // second piece, and the whole value is refused rather than read as yaw 0.
    if (count > 1) {
        auto yaw = parse_f32(quelvara_base::trim_ascii(pieces[1]));
        if (!yaw)
            return std::nullopt;
        view.yaw = *yaw;
    }
    if (count > 2) {
        auto pitch = parse_f32(quelvara_base::trim_ascii(pieces[2]));
        if (!pitch)
            return std::nullopt;
        view.pitch = *pitch;
    }
    return view;
}

std::optional<MenuPage> Q2Start::parse_menu(std::string_view text)
{
    static constexpr std::pair<std::string_view, MenuPage> kPages[] = {
        { "player", MenuPage::Player },
        { "main", MenuPage::Main },
        { "options", MenuPage::Options },
        { "sound", MenuPage::Sound },
        { "load", MenuPage::Load },
        { "credits", MenuPage::Credits },
    };
    // The case of the letters does not matter, but the text is not trimmed, so a name with a blank
    // around it matches no page.
    for (auto const& [name, page] : kPages) {
        if (quelvara_base::ascii_iequals(text, name))
            return page;
    }
    return std::nullopt;
}

std::optional<Size> Q2Start::parse_size(std::string_view text)
{
    // Splits at the first x of either case and trims both sides, so "800 X 600" reads as 800 by
    // 600. A second x stays in the height and makes that number unreadable.
    auto x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    auto w = parse_u32(quelvara_base::trim_ascii(text.substr(0, x)));
    auto h = parse_u32(quelvara_base::trim_ascii(text.substr(x + 1)));
    if (!w || !h || *w == 0 || *h == 0 || *w > kMaxSizeSide || *h > kMaxSizeSide)
        return std::nullopt;
    return Size { *w, *h };
}

std::optional<Size> Q2Start::parse_resolution(std::string_view text)
{
    auto size = parse_size(text);
    // The size is one of two fixed pairs, and begin relies on this: it tests the width for 800 and
    // takes everything else as the 640 x 480 screen.
    if (!size || !(*size == Size { 640, 480 } || *size == Size { 800, 600 }))
        return std::nullopt;
    return size;
}

std::optional<std::vector<OptionsKey>> Q2Start::parse_options_keys(std::string_view text)
{
    static constexpr std::pair<std::string_view, OptionsKey> kKeys[] = {
        { "up", OptionsKey::Up },
        { "down", OptionsKey::Down },
        { "left", OptionsKey::Left },
        { "right", OptionsKey::Right },
        { "enter", OptionsKey::Enter },
        { "escape", OptionsKey::Escape },
    };
    // The keys keep the order they were given in, and repeats stay: "down,down,enter" gives three
    // entries. One unknown or empty piece refuses the whole list, so an empty text is refused too.
    std::vector<OptionsKey> keys;
    for (;;) {
        auto comma = text.find(',');
        auto piece = quelvara_base::ascii_lowercase(quelvara_base::trim_ascii(text.substr(0, comma)));
        bool found = false;
        for (auto const& [name, key] : kKeys) {
            if (piece == name) {
                keys.push_back(key);
                found = true;
                break;
            }
        }
        if (!found)
            return std::nullopt;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return keys;
}

std::optional<Pointer> Q2Start::parse_pointer(std::string_view text)
{
    auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    // The split is at the first comma, so a further one lands in the y part and is refused there.
    // Negative coordinates are accepted.
    auto x = parse_i32(quelvara_base::trim_ascii(text.substr(0, comma)));
    auto y = parse_i32(quelvara_base::trim_ascii(text.substr(comma + 1)));
    if (!x || !y)
        return std::nullopt;
    return Pointer { *x, *y };
}

bool safe_object_name(std::string_view name) { return name.find_first_of("()") == std::string_view::npos; }

std::optional<std::vector<std::string>> Q2Start::parse_take(std::string_view text)
{
    // One name with a parenthesis refuses the whole list. An empty piece is kept as an empty name,
    // which apply then puts to knows_object.
    std::vector<std::string> names;
    for (;;) {
        auto comma = text.find(',');
        auto name = text.substr(0, comma);
        if (!safe_object_name(name))
            return std::nullopt;
        names.emplace_back(name);
        if (comma == std::string_view::npos)
            return names;
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::string> Q2Start::parse_hold(std::string_view text)
{
    if (!safe_object_name(text))
        return std::nullopt;
    return std::string(text);
}

bool Q2Start::asks_for_scene() const
{
    // The optionals are tested for being given, not for their value, so dialogue 0 counts as a
    // request. Seed, resolution, intro and the options keys do not count, as they name no place in
    // the game.
    return view || command || dialog || !take.empty() || hold || bag || pointer || talk;
}

// "(a=1) (b=2)" gives "(a=1)" and "(b=2)". Text after the last ')' becomes a piece of its own.
std::vector<std::string> command_pieces(std::string_view text)
{
    std::vector<std::string> pieces;
    while (!text.empty()) {
        auto close = text.find(')');
        auto piece = text.substr(0, close == std::string_view::npos ? text.size() : close + 1);
        // The length is taken off before the piece is trimmed, so the blanks go with it. Each
        // round removes at least one character, which ends the loop.
        text.remove_prefix(piece.size());
        piece = quelvara_base::trim_ascii(piece);
        if (!piece.empty())
            pieces.emplace_back(piece);
    }
    return pieces;
}

// The f suffix keeps the product in float; 90 degrees gives about 1.5708.
float degrees_to_radians(float degrees) { return degrees * 0.017453292f; }

// ---------------------------------------------------------------------------
// The start

std::expected<void, std::string> begin(Q2Start const& start, StartTarget& target, bool headless)
{
    if (start.seed)
        target.set_seed(*start.seed);
    if (start.resolution)
        target.set_screen_800(start.resolution->width == 800);
    bool const scene = start.asks_for_scene();
    // A headless run with nothing asked is not idle: it goes on to a new game instead of stopping
    // at the player screen.
    bool const idle = !start.menu && !scene && !headless;
    // Asking for the player page by name skips the intro unless it was asked for as well, whereas
    // the ordinary start below plays it unless it was declined. Both return before any scene
    // option is applied.
    if (start.menu == MenuPage::Player) {
        target.open_player_menu();
        if (start.intro == IntroChoice::Intro)
            target.start_intro();
        return {};
    }
    if (idle) {
        // An ordinary start: the player screen after the intro films.
        target.open_player_menu();
        if (start.intro != IntroChoice::NoIntro)
            target.start_intro();
        return {};
    }
    // Reached by a headless run alone, since a windowed one with neither menu nor scene has
    // already returned as idle.
    if (!start.menu && !scene && start.intro == IntroChoice::Intro) {
        target.open_player_menu();
        target.start_intro();
        return {};
    }
    if (auto started = target.start_new_game(); !started)
        return std::unexpected(started.error());
    if (start.menu || scene) {
        // The scene and the menu page wait until the countdown is 0, so that they do not meet the
        // wait page. The loop relies on pass_without_frame to bring the count down.
        while (target.music_copy_countdown() != 0)
            target.pass_without_frame();
    }
    // With no scene option given, apply makes no call on the target.
    if (auto applied = apply(start, target); !applied)
        return applied;
    // Credits have a call of their own. The player page cannot get here, as it returned above.
    if (start.menu == MenuPage::Credits)
        target.open_credits();
    else if (start.menu)
        target.open_menu_page(*start.menu);
    return {};
}

std::expected<void, std::string> apply(Q2Start const& start, StartTarget& target)
{
    // The names become script commands: one that would close the command
    // and open another is refused here too, whoever filled the record.
    for (auto const& name : start.take) {
        if (!safe_object_name(name))
            return std::unexpected(fmt::format("--take {}: a name may not hold ( or )", name));
    }
    if (start.hold && !safe_object_name(*start.hold))
        return std::unexpected(fmt::format("--hold {}: a name may not hold ( or )", *start.hold));
    // A name the game does not know would stop it on its fatal error (with
    // an emergency save) as if its files were damaged: refused first. The
    // script reads "NOT_<name>" in the bag as taking <name> out, and a "0"
    // in the hand as an empty hand.
    for (auto const& name : start.take) {
        // For "NOT_key" the lookup is made with "key", while the command further down still
        // carries the full name. A bare "not_" has nothing after the prefix and is looked up as it
        // stands.
        std::string_view object = name;
        if (object.size() > 4 && quelvara_base::ascii_iequals(object.substr(0, 4), "not_"))
            object.remove_prefix(4);
        if (!target.knows_object(object))
            return std::unexpected(fmt::format("--take {}: the game has no object of that name", name));
    }
    if (start.hold && !start.hold->starts_with('0') && !target.knows_object(*start.hold))
        return std::unexpected(fmt::format("--hold {}: the game has no object of that name", *start.hold));

    // All name checks are done by now, so a refused name leaves the target untouched. A pointer
    // given alone does not end the video.
    if (!start.take.empty() || start.hold || start.bag || start.view || start.dialog || start.talk || start.command)
        target.end_video();
    if (start.command) {
        for (auto const& piece : command_pieces(*start.command))
            target.run_command(piece);
    }
    if (start.view) {
        // A failure here or in the dialogue ends the start at once; commands already run are not
        // undone.
        if (auto entered = target.enter_view(start.view->id, degrees_to_radians(start.view->yaw), degrees_to_radians(start.view->pitch)); !entered)
            return entered;
    }
    if (start.dialog) {
        if (auto opened = target.start_dialog(*start.dialog); !opened)
            return opened;
    }
    for (auto const& name : start.take)
        target.run_command("(sacados=" + name + ")");
    if (start.hold)
        target.run_command("(objetenmain=" + *start.hold + ")");
    if (start.bag)
        target.right_click();
    // The click takes no position of its own, so the pointer is placed before it.
    if (start.pointer)
        target.set_pointer(*start.pointer);
    if (start.talk)
        target.click_now();
    return {};
}

} // namespace quelvara_app::q2
