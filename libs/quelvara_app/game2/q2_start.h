// Game 2's start record from the command line, the parsers of its values,
// and the start that puts a booted game where the record asks.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_app::q2 {

enum class MenuPage : std::uint8_t { Player, Main, Options, Sound, Load, Credits };
enum class OptionsKey : std::uint8_t { Up, Down, Left, Right, Enter, Escape };
enum class IntroChoice : std::uint8_t { NotGiven, Intro, NoIntro };

struct View {
    std::uint32_t id = 0;
    float yaw = 0; // degrees
    float pitch = 0; // degrees
    bool operator==(View const&) const = default;
};

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(Size const&) const = default;
};

// The longest side "--size" takes: beyond any screen, and small enough that
// a window's picture stays a reasonable allocation and every side fits the
// window system's int.
inline constexpr std::uint32_t kMaxSizeSide = 8192;

struct Pointer {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(Pointer const&) const = default;
};

// What the command line asks of a game-2 start. Empty: nothing asked.
struct Q2Start {
    std::optional<View> view;
    std::optional<MenuPage> menu;
    std::optional<std::int32_t> dialog; // a negative number counts as 0
    std::vector<std::string> take;
    std::optional<std::string> hold;
    bool bag = false;
    std::optional<Pointer> pointer;
    bool talk = false;
    std::optional<std::string> command;
    std::optional<std::uint32_t> seed;
    std::optional<Size> resolution;
    bool options_menu = false;
    std::vector<OptionsKey> options_keys;
    IntroChoice intro = IntroChoice::NotGiven;

    static std::optional<View> parse_view(std::string_view text);
    static std::optional<MenuPage> parse_menu(std::string_view text);
    // "<width>x<height>", each side from 1 to kMaxSizeSide.
    static std::optional<Size> parse_size(std::string_view text);
    static std::optional<Size> parse_resolution(std::string_view text);
    static std::optional<std::vector<OptionsKey>> parse_options_keys(std::string_view text);
    static std::optional<Pointer> parse_pointer(std::string_view text);
    // The object names of "--take" (split at every comma, not trimmed) and
    // "--hold". A name goes into a script command "(sacados=<name>)", so
    // one holding '(' or ')' would add commands of its own: refused.
    static std::optional<std::vector<std::string>> parse_take(std::string_view text);
    static std::optional<std::string> parse_hold(std::string_view text);

    // True when the record asks for a place in the game: a view, commands,
    // a dialogue, objects, the bag, the pointer or a click.
    bool asks_for_scene() const;
};

// What a start acts on: the operations of the game-2 engine it calls.
class StartTarget {
public:
    virtual ~StartTarget() = default;
    virtual void set_seed(std::uint32_t seed) = 0;
    virtual void set_screen_800(bool on) = 0;
    virtual void open_player_menu() = 0;
    virtual void start_intro() = 0;
    // The error's text when the new game cannot start.
    virtual std::expected<void, std::string> start_new_game() = 0;
    // The passes left that show the menu's wait page.
    virtual std::int32_t music_copy_countdown() const = 0;
    virtual void pass_without_frame() = 0;
    virtual void end_video() = 0;
    virtual void run_command(std::string_view command) = 0;
    // Whether the game's definitions name such an object.
    virtual bool knows_object(std::string_view name) const = 0;
    // Angles in radians; the error's text when the view cannot be entered.
    virtual std::expected<void, std::string> enter_view(std::uint32_t view, float yaw, float pitch) = 0;
    virtual std::expected<void, std::string> start_dialog(std::int32_t dialog) = 0;
    virtual void right_click() = 0;
    virtual void set_pointer(Pointer pointer) = 0;
    // A click at the engine's current clock.
    virtual void click_now() = 0;
    virtual void open_credits() = 0;
    virtual void open_menu_page(MenuPage page) = 0;
};

// Puts a freshly booted game where the record asks: the player screen with
// or without the intro, or a new game with the record applied and the menu
// page asked for. The error's text when the game cannot start there.
std::expected<void, std::string> begin(Q2Start const& start, StartTarget& target, bool headless);

// Applies the scene options to a running game: commands, view, dialogue,
// objects into the bag and the hand, bag, pointer and click.
std::expected<void, std::string> apply(Q2Start const& start, StartTarget& target);

// A "--command" value cut after every ')', each piece trimmed, empty ones left out.
std::vector<std::string> command_pieces(std::string_view text);

// Degrees to radians as the game computes them, in 32-bit floating point.
float degrees_to_radians(float degrees);

// True for an object name that may go into a script command.
bool safe_object_name(std::string_view name);

// Strict decimal readers of the command line: an optional '+' (and '-' for
// the signed one), then digits only, in range.
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::int32_t> parse_i32(std::string_view text);

} // namespace quelvara_app::q2
