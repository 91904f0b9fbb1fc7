// The player's locale identifier (such as "en_US" or "fr_FR.UTF-8"), with
// which a game chooses its language.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelvara_app::locale {

// On macOS the global AppleLocale setting; else (or when it gives nothing)
// the first of LC_ALL, LC_MESSAGES and LANG that is set, unless that is the
// C or POSIX locale.
std::optional<std::string> system_language();

// The environment rule alone, over a variable reader (none: unset).
std::optional<std::string> language_from_environment(std::function<std::optional<std::string>(std::string_view)> const& variable);

} // namespace quelvara_app::locale
