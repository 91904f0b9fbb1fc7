// The frame picture of game 3, the 2004 edition and game 5: zero-filled
// pixels, row-major, RGB565 or XRGB; the width is the user's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <variant>
#include <vector>

namespace quelvara3_engine::core::px {

// A number no other surface, nor this one at another time, ever showed:
// taken on every access that may write the pixels and by every copy, so
// that an unchanged stamp tells that nothing wrote the pixels meanwhile.
class Stamp {
public:
    Stamp() = default;
    Stamp(Stamp const&) { }
    Stamp(Stamp&&) noexcept { }
    Stamp& operator=(Stamp const&)
    {
        renew();
        return *this;
    }
    Stamp& operator=(Stamp&&) noexcept
    {
        renew();
        return *this;
    }
    ~Stamp() = default;
    std::uint64_t value() const { return m_value; }
    void renew() { m_value = next(); }

private:
    static std::uint64_t next()
    {
        static std::atomic<std::uint64_t> counter { 0 };
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    std::uint64_t m_value = next();
};

class Surface {
public:
    // `pixels` zero pixels, 32-bit when `is32`, else 16-bit.
    static Surface make(bool is32, std::size_t pixels)
    {
        Surface s;
        if (is32)
            s.m_pixels = std::vector<std::uint32_t>(pixels, 0);
        else
            s.m_pixels = std::vector<std::uint16_t>(pixels, 0);
        return s;
    }

    // The surface made again as `make` makes it, its storage kept when it
    // is of that depth: a picture made often (each dialogue's) is not
    // allocated and filled element by element every time.
    void remake(bool is32, std::size_t pixels)
    {
        if (is32 != this->is32()) {
            *this = make(is32, pixels);
            return;
        }
        m_stamp.renew();
        std::visit(
            [pixels](auto& v) {
                v.resize(pixels);
                if (!v.empty())
                    std::memset(v.data(), 0, v.size() * sizeof(v[0]));
            },
            m_pixels);
    }

    // 0 = 16-bit, 1 = 32-bit.
    std::uint8_t format() const { return static_cast<std::uint8_t>(m_pixels.index()); }
    bool is32() const { return format() == 1; }
    std::size_t size() const
    {
        return std::visit([](auto const& v) { return v.size(); }, m_pixels);
    }
    std::vector<std::uint16_t>* p16()
    {
        m_stamp.renew();
        return std::get_if<0>(&m_pixels);
    }
    std::vector<std::uint32_t>* p32()
    {
        m_stamp.renew();
        return std::get_if<1>(&m_pixels);
    }
    std::vector<std::uint16_t> const* p16() const { return std::get_if<0>(&m_pixels); }
    std::vector<std::uint32_t> const* p32() const { return std::get_if<1>(&m_pixels); }

    // Changes whenever the pixels may have been written (see `Stamp`),
    // except through `on_recorded_pixels`.
    std::uint64_t stamp() const { return m_stamp.value(); }

private:
    template<class F>
    friend void on_recorded_pixels(Surface& surface, F&& f);

    std::variant<std::vector<std::uint16_t>, std::vector<std::uint32_t>> m_pixels;
    Stamp m_stamp;
};

// Runs `f` on the picture's pixels as a span of their depth.
template<class F>
void on_pixels(Surface& surface, F&& f)
{
    if (auto* p = surface.p16())
        f(std::span<std::uint16_t>(*p));
    else if (auto* q = surface.p32())
        f(std::span<std::uint32_t>(*q));
}

// The same for a drawing whose caller records the rows it writes itself
// (a still view's frame): the stamp stays.
template<class F>
void on_recorded_pixels(Surface& surface, F&& f)
{
    if (auto* p = std::get_if<0>(&surface.m_pixels))
        f(std::span<std::uint16_t>(*p));
    else if (auto* q = std::get_if<1>(&surface.m_pixels))
        f(std::span<std::uint32_t>(*q));
}

} // namespace quelvara3_engine::core::px
