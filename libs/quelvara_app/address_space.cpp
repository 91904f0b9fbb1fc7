// A process of small address space: the OpenGL driver left aside, the arenas and stacks of its threads kept small.
#include "quelvara_app/address_space.h"

#include "quelvara_base/log.h"

#include <SDL.h>
#include <malloc.h>
#include <pthread.h>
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

std::size_t default_thread_stack()
{
    pthread_attr_t attr;
    std::size_t stack = 0;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    }
    return stack;
}

void keep_thread_reservations_small_when_tight()
{
    if (!tight_address_space())
        return;
    // Threads that find the main arena busy then wait for it instead of
    // reserving an arena of their own.
    mallopt(M_ARENA_MAX, 1);
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) != 0)
        return;
    std::size_t stack = 0;
    if (pthread_attr_getstacksize(&attr, &stack) == 0 && (stack == 0 || stack > kTightThreadStack)
        && pthread_attr_setstacksize(&attr, kTightThreadStack) == 0)
        pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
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
    quelvara_base::log::info(kLog, "threads share one malloc arena and reserve {} KiB of stack each", default_thread_stack() >> 10);
}

} // namespace quelvara_app::desktop
