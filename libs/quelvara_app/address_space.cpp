// Leaving the OpenGL driver aside in a process of small address space.
#include "quelvara_app/address_space.h"

#include "quelvara_base/log.h"

#include <SDL.h>
#include <sys/resource.h>

namespace quelvara_app::desktop {

namespace {
constexpr char kLog[] = "quelvara_app::address_space";
}

std::optional<std::uint64_t> tight_address_space()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    auto const bytes = static_cast<std::uint64_t>(limit.rlim_cur);
    if (bytes >= kOpenGlAddressSpace)
        return std::nullopt;
    return bytes;
}

void keep_opengl_out_when_tight()
{
    auto const tight = tight_address_space();
    if (!tight)
        return;
    // The default priority: SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION
    // in the environment override them. Without the second, SDL puts an
    // OpenGL texture behind a software window's surface.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    quelvara_base::log::info(kLog, "the address space is limited to {} MiB: pictures are drawn by the processor, without OpenGL",
        *tight >> 20);
}

} // namespace quelvara_app::desktop
