// The WAVE chunk walk and whole-file Vorbis decoding of the 3D edition's
// sound files.
#include "quelvara4_data/audio.h"

#include "quelvara_test_support/g4_world.h"
#include "quelvara_test_support/vorbis_oracle.h"

namespace wav_test {

namespace {

using quelvara4_data::audio::wav_info;
using quelvara4_data::audio::WavInfo;
using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, as RIFF files store numbers: 22050 is 0x5622 and becomes 0x22, 0x56.
void u16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Builds on u16 with the low half first, so 88200 (0x00015888) becomes 88 58 01 00.
void u32(Bytes& b, std::uint32_t v)
{
    u16(b, static_cast<std::uint16_t>(v));
    u16(b, static_cast<std::uint16_t>(v >> 16));
}
// The declared size and the number of body bytes are separate, so a test can write a chunk whose
// header disagrees with what follows. The id must have at least four characters, since exactly
// four are copied.
void chunk(Bytes& b, char const* id, std::uint32_t size, std::size_t body)
{
    b.insert(b.end(), id, id + 4);
    u32(b, size);
    b.resize(b.size() + body, 0x11);
}
// The size must be at least 16: the fields below fill 16 bytes, and size - 16 is unsigned, so a
// smaller value would wrap to a huge resize.
void fmt_chunk(Bytes& b, std::uint32_t size = 16)
{
    b.insert(b.end(), { 'f', 'm', 't', ' ' });
    u32(b, size);
    u16(b, 1);
    u16(b, 2);
    // The numbers agree with each other: 2 channels of 16 bits make 4 bytes a frame, and 22050 * 4
    // = 88200 bytes a second.
    u32(b, 22050);
    u32(b, 88200);
    u16(b, 4);
    u16(b, 16);
    b.resize(b.size() + (size - 16), 0);
}
Bytes header()
{
    // The RIFF size stays zero, so the tests that expect success also show that wav_info does not
    // depend on it.
    Bytes b { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E' };
    return b;
}

TEST(Q4Wav, ChunkWalk)
{
    Bytes list = header();
    fmt_chunk(list);
    chunk(list, "LIST", 5, 6); // odd size: one pad byte
    chunk(list, "data", 8, 8);
    auto info = wav_info(list);
    ASSERT_TRUE(info) << info.error().message;
    // The header takes 12 bytes, fmt 8 + 16, LIST 8 + 5 + 1 pad and the data header 8, so the
    // samples start at 58. Without the pad byte the walk would look for "data" one byte early.
    EXPECT_EQ(*info, (WavInfo { 12 + 24 + 14 + 8, 8, 22050, 1, 2, 16 }));

    Bytes extended = header();
    fmt_chunk(extended, 18);
    chunk(extended, "data", 0, 0);
    info = wav_info(extended);
    ASSERT_TRUE(info);
    // The offset 46 is also the length of the file: an empty data chunk at the very end is
    // accepted.
    EXPECT_EQ(info->data_offset, 12u + 26u + 8u);
    EXPECT_EQ(info->data_length, 0u);
}

TEST(Q4Wav, Errors)
{
    Bytes no_data = header();
    fmt_chunk(no_data);
    Bytes short_fmt = header();
    // The header promises 16 bytes but only 10 follow.
    chunk(short_fmt, "fmt ", 16, 10);
    Bytes data_first = header();
    chunk(data_first, "data", 4, 4);
    fmt_chunk(data_first);
    Bytes one_short = header();
    fmt_chunk(one_short);
    chunk(one_short, "data", 9, 8);
    Bytes riff_only { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ' };
    struct Case {
        char const* what;
        Bytes bytes;
        char const* text;
    };
    Case const cases[] = {
        { "no data chunk", no_data, "WAVE: no data chunk" },
        { "short fmt", short_fmt, "WAVE: short fmt" },
        { "data before fmt", data_first, "WAVE: data before fmt" },
        { "data one byte short", one_short, "WAVE: data chunk truncated" },
        { "not WAVE", riff_only, "WAVE: no RIFF WAVE header" },
        { "eleven bytes", Bytes(11, 0), "WAVE: no RIFF WAVE header" },
    };
    for (Case const& c : cases) {
        auto info = wav_info(c.bytes);
        ASSERT_FALSE(info) << c.what;
        EXPECT_EQ(info.error().message, c.text) << c.what;
    }
    // The counterpart of one_short: data that ends exactly at the end of the file is accepted.
    Bytes exact = header();
    fmt_chunk(exact);
    chunk(exact, "data", 8, 8);
    EXPECT_TRUE(wav_info(exact));
}

TEST(Q4Wav, GeneratedSounds)
{
    G4_WORLD_OR_SKIP();
    auto wav = world.read("Sounds/Click.wav");
    auto info = wav_info(wav);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sample_rate, 22050u);
    EXPECT_EQ(info->channels, 1u);
    EXPECT_EQ(info->bits_per_sample, 16u);
    // 2205 samples at 22050 a second last a tenth of a second; each takes 2 bytes.
    EXPECT_EQ(info->data_length, 2205u * 2);
    EXPECT_EQ(info->data_offset + info->data_length, wav.size());

    auto music = world.read("Music/Theme.ogg");
    auto decoded = quelvara4_data::audio::decode_vorbis(music);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->channels, 2u);
    EXPECT_EQ(decoded->sample_rate, 44100u);
    // Without oggdec the test ends here as passed, with only the format checked.
    if (!quelvara_testing::have_tool("oggdec"))
        return;
    quelvara_testing::TempDir tmp;
    quelvara_testing::write_file(tmp / "theme.ogg", music);
    auto reference = vorbis_oracle::oggdec(tmp, "theme.ogg");
    // The sizes must match before the loop, which indexes both lists by the length of the
    // reference.
    ASSERT_EQ(decoded->samples.size(), reference.size());
    std::size_t close = 0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        close += std::abs(int(decoded->samples[i]) - int(reference[i])) <= 1;
    // One sample in a thousand may differ by more than 1. An empty reference gives 0/0, which is
    // not a number and fails the comparison.
    EXPECT_GE(double(close) / double(reference.size()), 0.999);
}

TEST(Q4Wav, VorbisErrorsKeepTheDecodersText)
{
    auto decoded = quelvara4_data::audio::decode_vorbis(Bytes(40, 0));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, "Vorbis: no Ogg page");
}

} // namespace

} // namespace wav_test
