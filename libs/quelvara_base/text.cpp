// ASCII case folding and UTF-8 repair.
#include "quelvara_base/text.h"

namespace quelvara_base {

// Converts and compares text byte by byte, without locale. Case folding changes ASCII letters
// alone, so lengths stay the same and the bytes of multi-byte UTF-8 characters pass through
// untouched. The Latin-1 conversion builds on the UTF-8 encoder, while the repair function checks
// sequences itself and copies valid ones unchanged. The functions keep no state; the line splitter
// returns views into its input, the others that yield text fill strings of their own.
std::string ascii_lowercase(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = ascii_lower(c);
    return out;
}

std::string ascii_uppercase(std::string_view s)
{
    std::string out(s);
    for (auto& c : out)
        c = ascii_upper(c);
    return out;
}

// The views point into the caller's text, which must outlive them. "a\r\n\nb\n" gives "a", "" and
// "b"; empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto const lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
        // Without this exit, npos + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (lf == std::string_view::npos)
            break;
        text.remove_prefix(lf + 1);
    }
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b)
{
    // Equal sizes also keep b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

// The lead byte carries the top bits and each following byte six more: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // The cast matters where char is signed: 0xE9 would otherwise widen to a huge value instead of
    // giving C3 A9.
    for (char c : bytes)
        append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

// Follows the "maximal subpart" rule: each maximal prefix of a valid
// sequence that cannot be completed becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    auto const n = bytes.size();
    auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        unsigned char b0 = byte(i);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        size_t len = 0;
        // Bounds for the second byte only. They are narrowed after E0 and F0 to refuse overlong
        // forms, after ED to refuse surrogates, and after F4 to refuse values above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0)
                lo = 0xA0;
            if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0)
                lo = 0x90;
            if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            // No sequence starts with this byte: a stray continuation byte, C0, C1, or F5 and
            // above.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // Counts the bytes accepted so far, the lead included. For E2 82 41 it stops at 2, so one
        // U+FFFD replaces E2 82 and 41 is then read as "A".
        size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            unsigned char b = byte(i + k);
            unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (b < l || b > h)
                break;
        }
        if (k == len) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // At least 1, so the loop advances; the byte that broke the sequence is examined again
            // as a possible start.
            i += k;
        }
    }
    return out;
}

// The limit counts input bytes, so a cut result is three characters longer than it. A multi-byte
// character shows one '?' for each of its bytes.
std::string shown_bytes(std::string_view bytes, std::size_t max)
{
    std::string out;
    for (char c : bytes.substr(0, max))
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (bytes.size() > max)
        out += "...";
    return out;
}

} // namespace quelvara_base
