// Writer of HNM6 frames, HNM6 files and APC sound for the tests: emits chosen
// codes so that tests can drive every path of the decoders.
//
// Frame layout written: 24-byte header (quality, offsets of the bit, motion,
// short-motion and coefficient streams, frame length), then the four streams
// in that order. HNM6 file: 64-byte header, then one superchunk per frame
// (24-bit size + 1 byte, then chunks of 8-byte header padded to 4 bytes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace hnm6_writer {

inline void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

inline void set_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Bits most significant first, packed into 32-bit little-endian words.
struct BitWriter {
    std::vector<std::uint8_t> bytes;
    std::uint32_t word = 0;
    int count = 0;

    void bit(unsigned b)
    {
        word = (word << 1) | (b & 1);
        if (++count == 32)
            flush_word();
    }
    // Writes a code given as a string of '0' and '1'.
    void code(std::string const& bits)
    {
        for (char c : bits)
            bit(c == '1');
    }
    void flush_word()
    {
        put_u32(bytes, word);
        word = 0;
        count = 0;
    }
    std::vector<std::uint8_t> finish() const
    {
        BitWriter copy = *this;
        if (copy.count > 0) {
            copy.word <<= (32 - copy.count);
            copy.flush_word();
        }
        return copy.bytes;
    }
};

// 12-bit values, two packed in three bytes; an odd last value takes two.
struct ShortWriter {
    std::vector<std::uint32_t> values;
    void value(std::uint32_t v) { values.push_back(v & 0xFFF); }
    std::vector<std::uint8_t> finish() const
    {
        std::vector<std::uint8_t> out;
        std::size_t i = 0;
        for (; i + 1 < values.size(); i += 2) {
            std::uint32_t a = values[i], b = values[i + 1];
            out.push_back(std::uint8_t(a & 0xFF));
            out.push_back(std::uint8_t((a >> 8) | ((b & 0xF) << 4)));
            out.push_back(std::uint8_t(b >> 4));
        }
        if (i < values.size()) {
            out.push_back(std::uint8_t(values[i] & 0xFF));
            out.push_back(std::uint8_t(values[i] >> 8));
        }
        return out;
    }
};

// Nibbles, low nibble of each byte first.
struct NibbleWriter {
    std::vector<std::uint8_t> bytes;
    bool half = false;

    void nibble(unsigned n)
    {
        n &= 15;
        if (!half)
            bytes.push_back(std::uint8_t(n));
        else
            bytes.back() |= std::uint8_t(n << 4);
        half = !half;
    }
    // A signed byte as two nibbles, high first.
    void signed_byte(int v)
    {
        auto b = std::uint8_t(std::int8_t(v));
        nibble(b >> 4);
        nibble(b & 15);
    }
    // A plane with only a DC value.
    void dc_only(int dc)
    {
        signed_byte(dc);
        nibble(0);
    }
    // A plane with a DC value and literal values (code 15) at chosen zigzag
    // positions, in ascending order, zeros between them by code 14.
    void sparse(int dc, std::vector<std::pair<int, int>> const& values)
    {
        signed_byte(dc);
        int k = 1;
        for (auto [pos, v] : values) {
            while (k < pos) {
                nibble(14);
                ++k;
            }
            nibble(15);
            signed_byte(v);
            ++k;
        }
        if (k < 64)
            nibble(0);
    }
};

// One frame: the four streams and the quality value.
struct FrameWriter {
    std::int32_t quality = 50;
    BitWriter bits;
    std::vector<std::uint8_t> motion;
    ShortWriter shorts;
    NibbleWriter coeffs;

    void motion_bytes(unsigned b0, unsigned b1)
    {
        motion.push_back(std::uint8_t(b0));
        motion.push_back(std::uint8_t(b1));
    }

    std::vector<std::uint8_t> finish() const
    {
        auto b = bits.finish();
        auto s = shorts.finish();
        std::vector<std::uint8_t> out;
        put_u32(out, std::uint32_t(quality));
        auto o0 = std::uint32_t(24);
        auto o1 = o0 + std::uint32_t(b.size());
        auto o2 = o1 + std::uint32_t(motion.size());
        auto o3 = o2 + std::uint32_t(s.size());
        auto len = o3 + std::uint32_t(coeffs.bytes.size());
        put_u32(out, o0);
        put_u32(out, o1);
        put_u32(out, o2);
        put_u32(out, o3);
        put_u32(out, len);
        out.insert(out.end(), b.begin(), b.end());
        out.insert(out.end(), motion.begin(), motion.end());
        out.insert(out.end(), s.begin(), s.end());
        out.insert(out.end(), coeffs.bytes.begin(), coeffs.bytes.end());
        return out;
    }
};

// Motion bytes for a long-form motion whose source corner is (sx, sy), for a
// block whose 8×8 corner is (x8, y8); `y_base` is 0 for 8×8 blocks, 4 for the
// smaller ones and 64 for interframe copies from the previous frame. The low
// bit of the orientation rides in bit 7 of b1 (warp and key-frame forms).
inline std::pair<unsigned, unsigned> long_motion(int x8, int y8, int sx, int sy, int y_base, unsigned b1_top)
{
    int val = x8 + 128 - sx; // (word >> 7) & 0xFF
    int low = y8 + y_base - sy; // b0 & 0x7F
    unsigned b0 = unsigned(low & 0x7F) | unsigned((val & 1) << 7);
    unsigned b1 = unsigned((val >> 1) & 0x7F) | ((b1_top & 1) << 7);
    return { b0, b1 };
}

// Motion bytes for a short-form copy from the current frame.
inline std::pair<unsigned, unsigned> short_motion_current(int x8, int y8, int sx, int sy, unsigned t, bool interframe = false)
{
    int low = x8 + 63 - sx; // b0 & 0x7F
    int val = y8 + 6 - sy;  // (word >> 7) & 0x1F
    unsigned b0 = unsigned(low & 0x7F) | unsigned((val & 1) << 7);
    unsigned b1 = unsigned((val >> 1) & 0xF) | ((t & 7) << 4) | (interframe ? 0x80u : 0u);
    return { b0, b1 };
}

// Motion bytes for a short-form interframe copy from the previous frame.
inline std::pair<unsigned, unsigned> short_motion_previous(int x8, int y8, int sx, int sy, unsigned t)
{
    int a = x8 + 31 - sx; // b0 & 0x3F
    int b = y8 + 31 - sy; // (word >> 6) & 0x3F
    unsigned b0 = unsigned(a & 0x3F) | unsigned((b & 3) << 6);
    unsigned b1 = unsigned((b >> 2) & 0xF) | ((t & 7) << 4);
    return { b0, b1 };
}

// ---- HNM6 files ----

struct Chunk {
    std::string tag;
    std::vector<std::uint8_t> payload;
};

struct FileWriter {
    std::uint8_t sound_flags = 0;
    std::uint16_t width = 16;
    std::uint16_t height = 8;
    std::uint32_t frame_count = 0;
    std::uint32_t largest_frame = 0; // 0: the largest video payload written
    std::vector<std::vector<Chunk>> superchunks;

    std::vector<std::uint8_t> finish() const
    {
        std::uint32_t largest = largest_frame;
        if (largest == 0) {
            largest = 24;
            for (auto const& sc : superchunks)
                for (auto const& c : sc)
                    if (c.tag == "IX" || c.tag == "IW")
                        largest = std::max<std::uint32_t>(largest, std::uint32_t(c.payload.size()));
        }
        std::vector<std::uint8_t> out(64, 0);
        std::memcpy(out.data(), "HNM6", 4);
        out[6] = sound_flags;
        out[8] = std::uint8_t(width);
        out[9] = std::uint8_t(width >> 8);
        out[10] = std::uint8_t(height);
        out[11] = std::uint8_t(height >> 8);
        set_u32(out, 16, frame_count);
        set_u32(out, 28, largest);
        for (auto const& sc : superchunks) {
            std::vector<std::uint8_t> body;
            for (auto const& c : sc) {
                std::size_t start = body.size();
                put_u32(body, std::uint32_t(8 + c.payload.size()));
                body.push_back(std::uint8_t(c.tag[0]));
                body.push_back(std::uint8_t(c.tag[1]));
                put_u16(body, 0);
                body.insert(body.end(), c.payload.begin(), c.payload.end());
                while ((body.size() - start) % 4 != 0)
                    body.push_back(0);
            }
            std::uint32_t size = std::uint32_t(4 + body.size());
            out.push_back(std::uint8_t(size));
            out.push_back(std::uint8_t(size >> 8));
            out.push_back(std::uint8_t(size >> 16));
            out.push_back(0);
            out.insert(out.end(), body.begin(), body.end());
        }
        return out;
    }
};

// ---- APC ----

inline constexpr int kStepTable[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230,
    253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
    1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442,
    11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
inline constexpr int kIndexTable[16] = { -1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8 };

// A plain IMA ADPCM encoder for one channel, giving one code per sample.
struct ImaEncoder {
    int predictor = 0;
    int index = 0;
    unsigned encode(int sample)
    {
        int step = kStepTable[index];
        int diff = sample - predictor;
        unsigned code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        int delta = step >> 3;
        if (diff >= step) { code |= 4; diff -= step; delta += step; }
        if (diff >= step >> 1) { code |= 2; diff -= step >> 1; delta += step >> 1; }
        if (diff >= step >> 2) { code |= 1; delta += step >> 2; }
        predictor += (code & 8) ? -delta : delta;
        index = std::clamp(index + kIndexTable[code], 0, 88);
        return code;
    }
};

// A 32-byte APC header.
inline std::vector<std::uint8_t> apc_header(std::uint32_t samples, std::uint32_t rate, std::int32_t left, std::int32_t right, bool stereo)
{
    std::vector<std::uint8_t> out;
    for (char c : std::string("ZELK_APC1.20"))
        out.push_back(std::uint8_t(c));
    put_u32(out, samples);
    put_u32(out, rate);
    put_u32(out, std::uint32_t(left));
    put_u32(out, std::uint32_t(right));
    put_u32(out, stereo ? 1 : 0);
    return out;
}

} // namespace hnm6_writer
