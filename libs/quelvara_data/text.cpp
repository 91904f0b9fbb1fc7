// Decoding game texts: the 8-bit pages through our own tables, Big5, GBK and
// Shift_JIS through the platform's iconv with a resynchronising loop.
#include "quelvara_data/text.h"

#include "quelvara_data/text_tables.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <mutex>

namespace quelvara_data {

std::string_view name(TextCodePage page)
{
    switch (page) {
    case TextCodePage::Windows1252:
        return "Windows-1252";
    case TextCodePage::Cp850:
        return "code page 850";
    case TextCodePage::Windows1250:
        return "Windows-1250";
    case TextCodePage::Big5:
        return "Big5";
    case TextCodePage::Gbk:
        return "GBK";
    case TextCodePage::ShiftJis:
        return "Shift_JIS";
    }
    return "unknown code page";
}

namespace text {

namespace {

constexpr char32_t kNone = 0;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
constexpr std::size_t kDoubleBytePages = 3;

// The converter's name of each double-byte page, the tables closest to the
// WHATWG decoders: Big5 with the Hong Kong extensions (the WHATWG Big5
// index includes them), GBK, and Shift_JIS as Microsoft's code page 932.
constexpr std::array<char const*, kDoubleBytePages> kIconvNames = { "BIG5-HKSCS", "GBK", "CP932" };

std::size_t double_byte_index(TextCodePage page) { return static_cast<std::size_t>(page) - static_cast<std::size_t>(TextCodePage::Big5); }

char32_t eight_bit(TextCodePage page, std::uint8_t byte)
{
    if (byte < 0x80)
        return byte;
    std::uint16_t unit = 0;
    switch (page) {
    case TextCodePage::Windows1252:
        unit = byte < 0xA0 ? text_tables::kEightBitPages[text_tables::kWindows1252Start + byte - 0x80] : byte;
        break;
    case TextCodePage::Cp850:
        unit = text_tables::kEightBitPages[text_tables::kCp850Start + byte - 0x80];
        break;
    case TextCodePage::Windows1250:
        unit = text_tables::kEightBitPages[text_tables::kWindows1250Start + byte - 0x80];
        break;
    default:
        break;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return kNone;
    return unit;
}

// One converter per page and thread: an iconv descriptor keeps state and
// must not be shared between threads.
class Converter {
public:
    explicit Converter(char const* from)
        : m_cd(iconv_open("UTF-8", from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            quelvara_base::log::error("quelvara_data::text", "the converter from {} cannot be opened", from);
    }
    ~Converter()
    {
        if (ok())
            iconv_close(m_cd);
    }
    Converter(Converter const&) = delete;
    Converter& operator=(Converter const&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

Converter& converter(TextCodePage page)
{
    thread_local std::array<std::unique_ptr<Converter>, kDoubleBytePages> converters;
    auto& slot = converters[double_byte_index(page)];
    if (!slot)
        slot = std::make_unique<Converter>(kIconvNames[double_byte_index(page)]);
    return *slot;
}

// Converts, replacing each sequence the converter refuses by U+0000 and
// going on after it. A lead byte followed by a non-ASCII byte that together
// make no character are dropped together; a lead byte followed by an ASCII
// byte is dropped alone so that the ASCII character survives (the rule of
// the WHATWG decoders). An incomplete sequence at the end gives one U+0000.
std::string decode_double_byte(TextCodePage page, std::span<const std::uint8_t> bytes)
{
    std::string out;
    auto& conv = converter(page);
    if (!conv.ok()) {
        out.append(bytes.size(), '\0');
        return out;
    }
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
    std::array<char, 4096> buffer;
    auto* in = const_cast<char*>(reinterpret_cast<char const*>(bytes.data()));
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* dst = buffer.data();
        std::size_t dst_left = buffer.size();
        std::size_t result = iconv(conv.get(), &in, &in_left, &dst, &dst_left);
        int err = errno;
        out.append(buffer.data(), buffer.size() - dst_left);
        if (result != static_cast<std::size_t>(-1))
            continue;
        if (err == E2BIG)
            continue;
        iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
        out.push_back('\0');
        if (err == EINVAL) {
            // Incomplete at the end of the input.
            break;
        }
        auto lead = static_cast<std::uint8_t>(in[0]);
        std::size_t skip = 1;
        if (in_left >= 2 && is_lead_byte(page, lead) && static_cast<std::uint8_t>(in[1]) >= 0x80)
            skip = 2;
        in += skip;
        in_left -= skip;
    }
    // Flush what a stateful converter may still hold back (Big5-HKSCS waits
    // for a combining mark after some letters).
    {
        char* dst = buffer.data();
        std::size_t dst_left = buffer.size();
        iconv(conv.get(), nullptr, nullptr, &dst, &dst_left);
        out.append(buffer.data(), buffer.size() - dst_left);
    }
    // A replacement character the converter wrote itself counts as a failure too.
    for (std::size_t at = out.find(kReplacement); at != std::string::npos; at = out.find(kReplacement, at + 1))
        out.replace(at, kReplacement.size(), 1, '\0');
    return out;
}

// The single-byte characters of a double-byte page, worked out once.
std::array<char32_t, 256> const& single_bytes(TextCodePage page)
{
    static std::array<std::array<char32_t, 256>, kDoubleBytePages> tables;
    static std::array<std::once_flag, kDoubleBytePages> once;
    auto index = double_byte_index(page);
    std::call_once(once[index], [&] {
        for (unsigned b = 0; b < 256; ++b) {
            std::uint8_t byte = static_cast<std::uint8_t>(b);
            auto s = decode_double_byte(page, std::span(&byte, 1));
            char32_t c = kNone;
            if (!s.empty()) {
                // The first character of the UTF-8 result.
                auto u = static_cast<unsigned char>(s[0]);
                std::size_t len = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
                c = len == 1 ? u : u & (0xFF >> (len + 1));
                for (std::size_t i = 1; i < len && i < s.size(); ++i)
                    c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
            }
            tables[index][b] = c;
        }
    });
    return tables[index];
}

} // namespace

bool is_double_byte(TextCodePage page)
{
    return page == TextCodePage::Big5 || page == TextCodePage::Gbk || page == TextCodePage::ShiftJis;
}

std::string decode(TextCodePage page, std::span<const std::uint8_t> bytes)
{
    if (is_double_byte(page))
        return decode_double_byte(page, bytes);
    std::string out;
    out.reserve(bytes.size());
    for (auto b : bytes)
        quelvara_base::append_utf8(out, eight_bit(page, b));
    return out;
}

std::string decode(TextCodePage page, std::string_view bytes)
{
    return decode(page, std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()));
}

char32_t char_of(TextCodePage page, std::uint8_t byte)
{
    if (byte < 0x80)
        return byte;
    if (is_double_byte(page))
        return single_bytes(page)[byte];
    return eight_bit(page, byte);
}

bool is_lead_byte(TextCodePage page, std::uint8_t byte)
{
    switch (page) {
    case TextCodePage::Big5:
    case TextCodePage::Gbk:
        return byte >= 0x81 && byte <= 0xFE;
    case TextCodePage::ShiftJis:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    default:
        return false;
    }
}

} // namespace text

} // namespace quelvara_data
