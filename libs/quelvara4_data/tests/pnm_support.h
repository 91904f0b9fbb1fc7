// Test support: synthetic source pictures as PPM/PGM, and a reader of the
// binary PNM/PAM files that the oracle tools write.
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelvara4_data_test {

// Samples are interleaved, one byte each, row after row without padding; a picture from parse_pnm
// holds exactly width * height * channels of them.
struct Raster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    std::vector<std::uint8_t> pixels;
};

// A picture with gradients, hard edges and noise, so that every coefficient
// band and the chroma planes carry something.
inline std::vector<std::uint8_t> make_ppm(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 1)
{
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    // The generator depends on the seed alone and relies on unsigned wrap-around, so the same
    // arguments always give the same picture.
    std::uint32_t state = seed * 2654435761u + 12345;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            state = state * 1103515245u + 12345u;
            // Takes five bits from the middle, giving 0 to 31, because the low bits of such a
            // generator repeat after short periods.
            std::uint32_t noise = (state >> 16) & 31;
            // A checkerboard of cells 5 wide and 3 high, whose edges do not line up with blocks of
            // 8.
            bool square = ((x / 5) + (y / 3)) % 2 == 0;
            // The XOR applies after the division. With w = 19 the pixel x = 1, y = 0 gives 255 /
            // 18 = 14, and 14 ^ 0x40 = 78. The test on w avoids dividing by zero for a single
            // column.
            std::uint8_t r = static_cast<std::uint8_t>((x * 255) / (w > 1 ? w - 1 : 1) ^ (square ? 0x40 : 0));
            // The sum may pass 255 and wraps: 255 + 10 becomes 9.
            std::uint8_t g = static_cast<std::uint8_t>((y * 255) / (h > 1 ? h - 1 : 1) + noise);
            std::uint8_t b = static_cast<std::uint8_t>(((x + y) * 7 + (square ? 200 : 0)) & 0xFF);
            out.push_back(r);
            out.push_back(g);
            out.push_back(b);
        }
    }
    return out;
}

// Reads P5, P6 (maxval 255) and P7 (PAM) files.
inline std::optional<Raster> parse_pnm(std::vector<std::uint8_t> const& bytes)
{
    std::size_t pos = 0;
    auto skip_space = [&] {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (std::isspace(bytes[pos])) {
                ++pos;
            } else {
                break;
            }
        }
    };
    // Returns an empty string at the end of the input. Otherwise it stops on the white space after
    // the token without consuming it, which the steps to the first sample rely on.
    auto token = [&] {
        skip_space();
        std::string t;
        while (pos < bytes.size() && !std::isspace(bytes[pos]))
            t += static_cast<char>(bytes[pos++]);
        return t;
    };
    if (bytes.size() < 2 || bytes[0] != 'P')
        return std::nullopt;
    Raster r;
    char kind = static_cast<char>(bytes[1]);
    pos = 2;
    if (kind == '5' || kind == '6') {
        r.width = static_cast<std::uint32_t>(std::stoul(token()));
        r.height = static_cast<std::uint32_t>(std::stoul(token()));
        // Only maxval 255 is taken, since the size below counts one byte per sample.
        if (token() != "255")
            return std::nullopt;
        r.channels = kind == '5' ? 1 : 3;
        // Exactly one byte is skipped; skip_space would also swallow first samples that happen to
        // be 0x20 or 0x0A.
        ++pos; // the single white-space byte before the samples
    } else if (kind == '7') {
        // The keywords may come in any order and unknown words are passed over. An empty token
        // means the input ended before ENDHDR; without that exit the loop would never stop.
        for (;;) {
            std::string t = token();
            if (t == "WIDTH")
                r.width = static_cast<std::uint32_t>(std::stoul(token()));
            else if (t == "HEIGHT")
                r.height = static_cast<std::uint32_t>(std::stoul(token()));
            else if (t == "DEPTH")
                r.channels = static_cast<std::uint32_t>(std::stoul(token()));
            else if (t == "MAXVAL") {
                if (token() != "255")
                    return std::nullopt;
            } else if (t == "TUPLTYPE")
                token();
            else if (t == "ENDHDR")
                break;
            else if (t.empty())
                return std::nullopt;
        }
        ++pos;
    } else {
        return std::nullopt;
    }
    // Widening the first factor makes the whole product std::size_t. Bytes after the samples are
    // ignored, missing ones are an error.
    std::size_t size = std::size_t(r.width) * r.height * r.channels;
    if (pos + size > bytes.size())
        return std::nullopt;
    r.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return r;
}

} // namespace quelvara4_data_test
