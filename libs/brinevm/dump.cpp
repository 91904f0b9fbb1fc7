// The Lua 5.1 binary chunk writer.
#include "brinevm/dump.h"

#include <cstring>
#include <string_view>

namespace brinevm {

namespace {

// Flattens a prototype tree into one byte vector. dump writes a fixed header, then dump_function
// walks the tree depth first, appending the fields of each function through one shared Writer.
// Nested functions come between a function's constants and its line information. Nothing in the
// stream names a field, so the order of the calls is the format itself.
class Writer {
public:
    std::vector<std::uint8_t> out;

    void byte(std::uint8_t b) { out.push_back(b); }
    void int32(std::int64_t v)
    {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    }
    void size(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void number(double d)
    {
        // Copying the bits into an integer lets size write them low byte first, whatever the byte
        // order of the host.
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        size(bits);
    }
    void string(std::string_view s)
    {
        // The stored length counts the closing zero: "hi" is written as 3, then h, i and 0. An
        // empty string therefore has length 1, distinct from the bare 0 that marks a source equal
        // to the parent's.
        size(s.size() + 1);
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
};

std::string_view pending_bytes(Proto const& p, std::uint32_t index, bool& found)
{
    // found tells a pending empty string from no entry at all, as both give an empty view.
    for (auto const& [idx, bytes] : p.pending_strings) {
        if (idx == index) {
            found = true;
            return bytes;
        }
    }
    found = false;
    return {};
}

void dump_function(Writer& w, Proto const& p, std::string_view parent_source, Arena<LuaString> const* strings, bool strip)
{
    if (p.source == parent_source)
        w.size(0);
    else
        w.string(p.source);
    w.int32(p.line_defined);
    w.int32(p.last_line_defined);
    w.byte(p.num_upvalues);
    w.byte(p.num_params);
    w.byte(p.is_vararg);
    w.byte(p.max_stack);
    w.int32(static_cast<std::int64_t>(p.code.size()));
    for (std::uint32_t i : p.code)
        w.int32(i);
    w.int32(static_cast<std::int64_t>(p.constants.size()));
    for (std::uint32_t i = 0; i < p.constants.size(); ++i) {
        Val const& k = p.constants[i];
        bool found = false;
        switch (k.tag) {
        case Tag::Nil: {
            // A nil slot may stand for a string constant still in the pending list, so that list
            // decides which of the two is written.
            std::string_view s = pending_bytes(p, i, found);
            if (found) {
                w.byte(4);
                w.string(s);
            } else {
                w.byte(0);
            }
            break;
        }
        case Tag::Boolean:
            w.byte(1);
            w.byte(k.b ? 1 : 0);
            break;
        case Tag::Number:
            w.byte(3);
            w.number(k.n);
            break;
        case Tag::String: {
            w.byte(4);
            if (strings) {
                LuaString* s = strings->get(k.r);
                w.string(s ? std::string_view(s->bytes) : std::string_view());
            } else {
                w.string(pending_bytes(p, i, found));
            }
            break;
        }
        default: w.byte(0); break;
        }
    }
    w.int32(static_cast<std::int64_t>(p.protos.size()));
    for (auto const& sub : p.protos)
        dump_function(w, *sub, p.source, strings, strip);
    if (strip) {
        // These zero counts stand for the three lists left out, so the layout stays whole for a
        // reader.
        w.int32(0);
        w.int32(0);
        w.int32(0);
        return;
    }
    w.int32(static_cast<std::int64_t>(p.lineinfo.size()));
    for (std::uint32_t l : p.lineinfo)
        w.int32(l);
    w.int32(static_cast<std::int64_t>(p.locals.size()));
    for (LocalVar const& lv : p.locals) {
        w.string(lv.name);
        w.int32(lv.start_pc);
        w.int32(lv.end_pc);
    }
    w.int32(static_cast<std::int64_t>(p.upvalue_names.size()));
    for (auto const& n : p.upvalue_names)
        w.string(n);
}

} // namespace

std::vector<std::uint8_t> dump(Proto const& main, Arena<LuaString> const* strings, bool strip)
{
    Writer w;
    w.out.reserve(256);
    // The size bytes agree with what Writer emits: four-byte ints, eight-byte sizes and eight-byte
    // numbers.
    static constexpr std::uint8_t header[12] = { 0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 4, 8, 0 };
    w.out.insert(w.out.end(), header, header + 12);
    dump_function(w, main, "", strings, strip);
    return std::move(w.out);
}

} // namespace brinevm
