// Builds BIG archives for the tests: a 32-byte header "BigFile 1.00", one
// 32-byte record head plus name field per member, then the members' bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace big_builder {

using ByteVec = std::vector<std::uint8_t>;

struct Member {
    std::string name;
    ByteVec data;
    std::uint32_t flags = 0;
    std::uint32_t name_field = 0; // 0: name length + 1 (NUL), else this width
};

inline void put_u32(ByteVec& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline ByteVec bytes(std::string_view s) { return ByteVec(s.begin(), s.end()); }

// The archive; `last_more` sets the last record's "more" field.
inline ByteVec build(std::vector<Member> const& members, std::string_view version = "1.00", std::uint32_t last_more = 0)
{
    ByteVec out(32, 0);
    std::copy_n("BigFile ", 8, out.begin());
    std::copy(version.begin(), version.end(), out.begin() + 8);
    std::uint32_t data_offset = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto const& m = members[i];
        std::uint32_t field = m.name_field ? m.name_field : std::uint32_t(m.name.size() + 1);
        std::size_t at = out.size();
        out.resize(at + 32 + field, 0);
        put_u32(out, at, field);
        put_u32(out, at + 8, std::uint32_t(m.data.size()));
        put_u32(out, at + 20, m.flags);
        put_u32(out, at + 24, data_offset);
        put_u32(out, at + 28, i + 1 < members.size() ? 1 : last_more);
        std::copy_n(m.name.begin(), std::min<std::size_t>(m.name.size(), field), out.begin() + at + 32);
        data_offset += std::uint32_t(m.data.size());
    }
    for (auto const& m : members)
        out.insert(out.end(), m.data.begin(), m.data.end());
    return out;
}

} // namespace big_builder
