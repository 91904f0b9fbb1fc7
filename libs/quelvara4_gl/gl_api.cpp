// Filling the OpenGL function table through the platform's lookup.
#include "quelvara4_gl/gl_api.h"

namespace quelvara4_gl::gl {

std::expected<Functions, std::string> load(Lookup lookup)
{
    Functions f;
#define QUELVARA4_GL_LOAD(name, result, params)                                  \
    {                                                                            \
        void* entry = lookup("gl" #name);                                        \
        if (!entry)                                                              \
            return std::unexpected(std::string("gl" #name));                     \
        f.name = reinterpret_cast<result(*) params>(entry);                      \
    }
    QUELVARA4_GL_FUNCTIONS(QUELVARA4_GL_LOAD)
#undef QUELVARA4_GL_LOAD
    return f;
}

} // namespace quelvara4_gl::gl
