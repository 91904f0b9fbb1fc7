// Typed little- and big-endian reads over a byte span, checked against its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelvara_base {

using Bytes = std::span<const std::uint8_t>;

// True when [offset, offset + length) lies inside a buffer of `size` bytes,
// computed without overflow.
constexpr bool range_fits(std::uint64_t size, std::uint64_t offset, std::uint64_t length)
{
    return offset <= size && length <= size - offset;
}

template<class T>
constexpr std::optional<T> read_le(Bytes bytes, std::size_t offset)
{
    if (!range_fits(bytes.size(), offset, sizeof(T)))
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= std::uint64_t(bytes[offset + i]) << (8 * i);
    return static_cast<T>(value);
}

template<class T>
constexpr std::optional<T> read_be(Bytes bytes, std::size_t offset)
{
    if (!range_fits(bytes.size(), offset, sizeof(T)))
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = (value << 8) | bytes[offset + i];
    return static_cast<T>(value);
}

inline std::optional<std::uint8_t> read_u8(Bytes b, std::size_t o) { return read_le<std::uint8_t>(b, o); }
inline std::optional<std::uint16_t> read_u16le(Bytes b, std::size_t o) { return read_le<std::uint16_t>(b, o); }
inline std::optional<std::uint32_t> read_u32le(Bytes b, std::size_t o) { return read_le<std::uint32_t>(b, o); }
inline std::optional<std::uint64_t> read_u64le(Bytes b, std::size_t o) { return read_le<std::uint64_t>(b, o); }
inline std::optional<std::int16_t> read_i16le(Bytes b, std::size_t o) { return read_le<std::int16_t>(b, o); }
inline std::optional<std::int32_t> read_i32le(Bytes b, std::size_t o) { return read_le<std::int32_t>(b, o); }
inline std::optional<std::uint16_t> read_u16be(Bytes b, std::size_t o) { return read_be<std::uint16_t>(b, o); }
inline std::optional<std::uint32_t> read_u32be(Bytes b, std::size_t o) { return read_be<std::uint32_t>(b, o); }

inline std::optional<float> read_f32le(Bytes b, std::size_t o)
{
    auto bits = read_u32le(b, o);
    if (!bits)
        return std::nullopt;
    float f;
    std::memcpy(&f, &*bits, sizeof f);
    return f;
}

// A fixed-width name field: ends at its first NUL byte, each byte read as the
// character of the same code (ISO 8859-1 kept as raw bytes).
inline std::optional<std::string> read_fixed_string(Bytes b, std::size_t o, std::size_t width)
{
    if (!range_fits(b.size(), o, width))
        return std::nullopt;
    auto field = b.subspan(o, width);
    std::size_t n = 0;
    while (n < width && field[n] != 0)
        ++n;
    return std::string(reinterpret_cast<char const*>(field.data()), n);
}

// A forward cursor over a span: each read either gives the whole value and
// advances, or gives none and leaves the position alone.
class ByteCursor {
public:
    explicit ByteCursor(Bytes bytes, std::size_t position = 0)
        : m_bytes(bytes)
        , m_pos(position)
    {
    }

    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_pos <= m_bytes.size() ? m_bytes.size() - m_pos : 0; }
    Bytes bytes() const { return m_bytes; }
    bool seek(std::size_t position)
    {
        if (position > m_bytes.size())
            return false;
        m_pos = position;
        return true;
    }
    bool skip(std::size_t n)
    {
        if (n > remaining())
            return false;
        m_pos += n;
        return true;
    }

    template<class T>
    std::optional<T> le()
    {
        auto v = read_le<T>(m_bytes, m_pos);
        if (v)
            m_pos += sizeof(T);
        return v;
    }
    template<class T>
    std::optional<T> be()
    {
        auto v = read_be<T>(m_bytes, m_pos);
        if (v)
            m_pos += sizeof(T);
        return v;
    }
    std::optional<Bytes> take(std::size_t n)
    {
        if (n > remaining())
            return std::nullopt;
        auto out = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return out;
    }

private:
    Bytes m_bytes;
    std::size_t m_pos;
};

} // namespace quelvara_base
