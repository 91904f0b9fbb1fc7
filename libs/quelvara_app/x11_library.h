// libX11 opened at run time: the program links no X library, so the few
// helpers that speak to the X server themselves (a message box's focus, full
// screen without a window manager, the error handler) do nothing where it
// is missing. Linux only.
#pragma once

#include <dlfcn.h>

namespace quelvara_app::x11 {

// A reference to the library SDL's X11 driver uses, or null; dlclose gives
// it back.
inline void* open_library()
{
    return dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
}

// Sets `fn` to the library's function `name`; false when it has none.
template<class Fn>
bool bind(void* library, Fn& fn, char const* name)
{
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    return fn != nullptr;
}

} // namespace quelvara_app::x11
