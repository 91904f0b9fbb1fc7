// The system language: macOS's locale setting, then the locale variables.
#include "quelvara_app/locale.h"

#include "quelvara_base/text.h"

#include <cstdlib>

#ifdef __APPLE__
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Yields the raw locale text, or none when no source names a language. On macOS a child process is
// asked first, and its output counts only if the child exits with 0 and leaves non-empty UTF-8.
// Otherwise the environment rule decides, reading variables through a callback, so the rule itself
// never touches the real environment.
extern char** environ;
#endif

namespace quelvara_app::locale {

namespace {

bool is_utf8(std::string_view text) { return quelvara_base::utf8_lossy(text) == text; }

#ifdef __APPLE__
// The trimmed output of "defaults read -g AppleLocale", when it succeeds.
std::optional<std::string> apple_locale()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char const* argv[] = { "defaults", "read", "-g", "AppleLocale", nullptr };
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, "defaults", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buffer[256];
        ssize_t n;
        // End of file arrives only because the parent's own write end is already closed. A chunk
        // read once 4096 bytes are held is dropped, and the read end is closed before waitpid, so
        // a child still writing cannot block it.
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 && out.size() < 4096)
            out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (rc != 0)
        return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    auto trimmed = quelvara_base::trim_ascii(out);
    if (trimmed.empty() || !is_utf8(trimmed))
        return std::nullopt;
    return std::string(trimmed);
}
#endif

} // namespace

std::optional<std::string> language_from_environment(std::function<std::optional<std::string>(std::string_view)> const& variable)
{
    for (auto name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        auto value = variable(name);
        // An empty or non-UTF-8 value counts as unset, so the next name is tried.
        if (!value || value->empty() || !is_utf8(*value))
            continue;
        // The C locale ends the search: LC_ALL "C.UTF-8" gives none even when LANG is
        // "fr_FR.UTF-8".
        if (*value == "C" || *value == "POSIX" || value->starts_with("C."))
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> system_language()
{
#ifdef __APPLE__
    if (auto apple = apple_locale())
        return apple;
#endif
    return language_from_environment([](std::string_view name) -> std::optional<std::string> {
        char const* value = std::getenv(std::string(name).c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    });
}

} // namespace quelvara_app::locale
