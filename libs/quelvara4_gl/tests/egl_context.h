// An OpenGL context without a window for the renderer's tests: EGL on
// Mesa's surfaceless platform (llvmpipe), desktop OpenGL 3.3 core or
// OpenGL ES 3.0, with the renderer's entry points looked up through EGL.
#pragma once

#include "quelvara4_gl/gl_api.h"

#if QUELVARA4_GL_HAVE_EGL
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>

namespace q4gl_test {

enum class Profile { Core33, Es30 };

inline char const* name_of(Profile p) { return p == Profile::Core33 ? "Core33" : "Es30"; }

#if QUELVARA4_GL_HAVE_EGL
class EglContext {
public:
    EglContext() = default;
    EglContext(EglContext const&) = delete;
    EglContext& operator=(EglContext const&) = delete;
    ~EglContext() { close(); }

    // Why no display could be made (the only reason to skip), or none.
    static std::optional<std::string> display_failure()
    {
        EglContext probe;
        if (!probe.open_display())
            return probe.m_failure;
        return std::nullopt;
    }

    // Makes a context of the profile current; the failure's text otherwise.
    std::optional<std::string> open(Profile profile)
    {
        if (!open_display())
            return m_failure;
        bool const es = profile == Profile::Es30;
        if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
            return error("eglBindAPI");
        EGLint const config_attributes[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
            EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_RENDERABLE_TYPE, es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE };
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(m_display, config_attributes, &config, 1, &count) || count < 1)
            return error("eglChooseConfig");
        EGLint const core_attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE };
        EGLint const es_attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE };
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, es ? es_attributes : core_attributes);
        if (m_context == EGL_NO_CONTEXT)
            return error("eglCreateContext");
        if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return error("eglMakeCurrent");
        return std::nullopt;
    }

    // The entry points through eglGetProcAddress.
    std::expected<quelvara4_gl::gl::Functions, std::string> functions() const
    {
        return quelvara4_gl::gl::load([](char const* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); });
    }

    void close()
    {
        if (m_display != EGL_NO_DISPLAY) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (m_context != EGL_NO_CONTEXT)
                eglDestroyContext(m_display, m_context);
            m_context = EGL_NO_CONTEXT;
            eglReleaseThread();
        }
    }

private:
    bool open_display()
    {
        // Mesa's platform without a window system, also under root with no display.
        setenv("EGL_PLATFORM", "surfaceless", 0);
        auto get_platform_display
            = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (get_platform_display)
            m_display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY)
            m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (m_display == EGL_NO_DISPLAY) {
            m_failure = "no EGL display";
            return false;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(m_display, &major, &minor)) {
            m_failure = "eglInitialize failed: 0x" + hex(eglGetError());
            m_display = EGL_NO_DISPLAY;
            return false;
        }
        return true;
    }

    static std::string hex(EGLint v)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%04x", unsigned(v));
        return text;
    }

    std::optional<std::string> error(char const* what) { return std::string(what) + " failed: 0x" + hex(eglGetError()); }

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    std::string m_failure;
};

#else
// A build without EGL (macOS without Mesa): no display, so the drawing
// tests skip.
class EglContext {
public:
    static std::optional<std::string> display_failure() { return std::string("this build has no EGL"); }
    std::optional<std::string> open(Profile) { return display_failure(); }
    std::expected<quelvara4_gl::gl::Functions, std::string> functions() const { return std::unexpected(std::string("EGL")); }
    void close() { }
};
#endif

} // namespace q4gl_test
