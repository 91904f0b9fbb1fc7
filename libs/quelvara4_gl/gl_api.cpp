// Filling the OpenGL function table through the platform's lookup.
#include "quelvara4_gl/gl_api.h"

namespace quelvara4_gl::gl {

std::expected<Functions, std::string> load(Lookup lookup)
{
    Functions f;
    // The first entry point the lookup does not know; the rest are not asked.
    std::string missing;
    auto const entry = [&](char const* name) -> void* {
        if (!missing.empty())
            return nullptr;
        void* found = lookup(name);
        if (!found)
            missing = name;
        return found;
    };
#define QUELVARA4_GL_LOAD(name, result, params) f.name = reinterpret_cast<result(*) params>(entry("gl" #name));
    QUELVARA4_GL_FUNCTIONS(QUELVARA4_GL_LOAD)
#undef QUELVARA4_GL_LOAD
    if (!missing.empty())
        return std::unexpected(missing);
    return f;
}

} // namespace quelvara4_gl::gl
