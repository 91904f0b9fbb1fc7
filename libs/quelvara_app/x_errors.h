// What an error of the X server does to the run: it is written to the log
// and the run goes on, where Xlib's default handler ends the process (a
// request on a window the server already destroyed, while a window closes,
// must not take the game down with it). A window of the program that
// another client destroyed still ends the run, as before: SDL cannot go on
// without it.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace quelvara_app::x_errors {

enum class Error : std::uint8_t {
    NoXlib,       // no X client library on this system (macOS, a system without X): nothing to handle
    NoSetHandler, // the X client library lacks XSetErrorHandler
};

std::string_view message(Error error);

// Installs the logging handler in the X client library that SDL's X11
// backend uses, loaded by name at run time so that the program does not
// depend on it at link time. Install before SDL opens its display: SDL's
// own handler then hands every error on to this one. Installing again does
// nothing more.
std::expected<void, Error> install();

// Past this many errors in a run the further ones are counted, not logged.
inline constexpr std::uint32_t kLoggedErrors = 50;

} // namespace quelvara_app::x_errors
