// Game 2's start record from the command line and the parsers of its values.
#pragma once

#include <cstdint>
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
    static std::optional<Size> parse_size(std::string_view text);
    static std::optional<Size> parse_resolution(std::string_view text);
    static std::optional<std::vector<OptionsKey>> parse_options_keys(std::string_view text);
    static std::optional<Pointer> parse_pointer(std::string_view text);
};

// Strict decimal readers of the command line: an optional '+' (and '-' for
// the signed one), then digits only, in range.
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::int32_t> parse_i32(std::string_view text);

} // namespace quelvara_app::q2
