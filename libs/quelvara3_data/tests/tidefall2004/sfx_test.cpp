// 2004 sound effects' data: the #SONS# table, the file names tried for a
// sound, and RIFF PCM files read against ffmpeg's writing of the same samples.
#include "quelvara3_data/tidefall2004/sfx.h"

#include "quelvara_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tidefall2004_sfx_test {

namespace {

using namespace quelvara3_data::tidefall2004_sfx;

// Small literal tables and WAV files built byte by byte are fed to the sound readers, and the
// results are compared with values worked out by hand. bytes lends the parser a view of the text
// without copying it. wav builds both the good files and the ones to refuse, and some tests then
// cut pieces out of its result, so those cuts depend on its exact layout. The last test checks the
// reader against a file from an independent writer.
std::span<const std::uint8_t> bytes(std::string_view text) { return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()}; }

TEST(SfxNames, SonsTable)
{
    // Lines under another heading are ignored, a second #SONS# section adds to the same table, and
    // the order of the file is kept. Names come back in capitals, without leading spaces or the
    // CR.
    auto table = sons(bytes("#OBJETS#\ncle, 1\n#SONS#\r\n  porte, porte.wav\r\ncloche, sons/cloche.ogg\r\n// x, y\r\n#SONS#\nvent,vent.ogg\n"));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].first, "PORTE");
    EXPECT_EQ(std::string(table[1].second.begin(), table[1].second.end()), "sons"); // cut at '/'
    EXPECT_EQ(table[2].first, "VENT");
    EXPECT_TRUE(sons(bytes("#CINEMATIQUES#\na, a.bik\n")).empty());
}

TEST(SfxNames, OggName)
{
    // The last three bytes are replaced without looking for a dot, so "wav" becomes "ogg". A name
    // too short to cut just gets "ogg" added.
    EXPECT_EQ(ogg_name("sfx\\porte.wav"), "sfx\\porte.ogg");
    EXPECT_EQ(ogg_name("porte.ogg"), "porte.ogg");
    EXPECT_EQ(ogg_name("wav"), "ogg");
    EXPECT_EQ(ogg_name(""), "ogg");
    // The cut would split "é" (C3 A9): "ogg" goes after the whole name.
    EXPECT_EQ(ogg_name("ab\xc3\xa9xy"), "ab\xc3\xa9xyogg");
    EXPECT_EQ(ogg_name("a\xc3\xa9xyz"), "a\xc3\xa9ogg");
}

TEST(SfxNames, AnimSoundNames)
{
    // The two candidates are the first 10 and the first 4 bytes of the name, each with ".ogg"
    // added. A shorter name is used whole, so "chat" gives the same file twice.
    EXPECT_EQ(anim_sound_names("mouette_vol_2"), (std::array<std::string, 2>{"mouette_vo.ogg", "moue.ogg"}));
    EXPECT_EQ(anim_sound_names("chat"), (std::array<std::string, 2>{"chat.ogg", "chat.ogg"}));
    EXPECT_EQ(anim_sound_names("abc"), (std::array<std::string, 2>{"abc.ogg", "abc.ogg"}));
    // A cut inside a character keeps the whole name.
    EXPECT_EQ(anim_sound_names("abc\xc3\xa9xxxxxxx")[1], "abc\xc3\xa9xxxxxxx.ogg");
}

// data_length goes into the header as given, whatever the size of data, so that a test can claim
// more bytes than exist. Without the extra chunk, fmt takes bytes 12 to 35 and the data chunk
// starts at 36.
std::vector<std::uint8_t> wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
    std::vector<std::uint8_t> const& data, std::uint32_t data_length, bool extra_chunk = false)
{
    std::vector<std::uint8_t> out;
    auto put = [&](std::string_view s) { out.insert(out.end(), s.begin(), s.end()); };
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i))); };
    auto u16 = [&](std::uint16_t v) { out.push_back(std::uint8_t(v)); out.push_back(std::uint8_t(v >> 8)); };
    put("RIFF");
    // The RIFF length is left at 0 and the files are still read, so the reader does not depend on
    // it.
    u32(0);
    put("WAVE");
    if (extra_chunk) {
        put("LIST");
        // An odd length: RIFF chunks start on even offsets, so the reader has to skip 3 + 1 bytes
        // to find the fmt chunk.
        u32(3);
        put("abc");
        out.push_back(0); // pad byte
    }
    put("fmt ");
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(std::uint16_t(channels * bits / 8));
    u16(bits);
    put("data");
    u32(data_length);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(SfxWav, ReadsPcm)
{
    // Four little-endian samples, two stereo frames: 1, -1 and the two ends of the 16-bit range.
    std::vector<std::uint8_t> const data16 = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F};
    auto s16 = read_wav(wav(1, 2, 22050, 16, data16, 8, true));
    ASSERT_TRUE(s16.has_value());
    EXPECT_EQ(s16->channels, 2u);
    EXPECT_EQ(s16->rate, 22050u);
    EXPECT_EQ(s16->samples, (std::vector<std::int16_t>{1, -1, -32768, 32767}));
    auto s8 = read_wav(wav(1, 1, 11025, 8, {0, 128, 255}, 3));
    ASSERT_TRUE(s8.has_value());
    // Eight-bit samples are unsigned and become (v - 128) * 256, so 255 gives 127 * 256 = 32512
    // and not the 16-bit maximum.
    EXPECT_EQ(s8->samples, (std::vector<std::int16_t>{-32768, 0, 32512}));
    // A data length past the file: the whole frames present.
    auto lying = read_wav(wav(1, 2, 8000, 16, data16, 0xFFFFFFF0u));
    ASSERT_TRUE(lying.has_value());
    EXPECT_EQ(lying->samples.size(), 4u);
    // Six bytes are one and a half stereo frames; the half frame is dropped, leaving two samples.
    auto odd = read_wav(wav(1, 2, 8000, 16, {1, 0, 2, 0, 3, 0}, 6));
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->samples.size(), 2u);
}

struct BadWav {
    std::vector<std::uint8_t> file;
    WavError error;
};

TEST(SfxWav, Refusals)
{
    std::vector<std::uint8_t> const d = {0, 0, 0, 0};
    auto no_data = wav(1, 1, 8000, 16, d, 4);
    // Takes off the four data bytes and the eight bytes of the chunk's header, so the file ends
    // after fmt.
    no_data.resize(no_data.size() - 12);
    auto no_format = wav(1, 1, 8000, 16, d, 4);
    // Removes the whole fmt chunk, 8 + 16 bytes, and leaves the data chunk directly after WAVE.
    no_format.erase(no_format.begin() + 12, no_format.begin() + 36);
    std::vector<BadWav> const cases = {
        {{}, WavError::NotRiffWave},
        {std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, WavError::NotRiffWave},
        {wav(3, 1, 8000, 32, d, 4), WavError::NotPcm},
        {wav(1, 3, 8000, 16, d, 4), WavError::NotPcm},
        {wav(1, 0, 8000, 16, d, 4), WavError::NotPcm},
        {wav(1, 1, 0, 16, d, 4), WavError::NotPcm},
        {wav(1, 1, 8000, 24, d, 4), WavError::NotPcm},
        {no_data, WavError::NoData},
        {no_format, WavError::NoFormat},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto r = read_wav(cases[i].file);
        ASSERT_FALSE(r.has_value()) << i;
        EXPECT_EQ(r.error(), cases[i].error) << i << ": " << message(r.error());
    }
}

// ffmpeg writes the same samples as a WAV file; reading it gives them back.
TEST(SfxWav, MatchesFfmpegsFile)
{
    if (!quelvara_testing::have_tool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    quelvara_testing::TempDir dir;
    std::vector<std::int16_t> pcm;
    // The largest product, 2999 * 7919, fits in an int, and the remainder less 32768 stays within
    // 16 bits. The 3000 samples make 1500 stereo frames.
    for (int i = 0; i < 3000; ++i)
        pcm.push_back(std::int16_t((i * 7919) % 65536 - 32768));
    // The samples go out in the machine's own byte order while ffmpeg is told s16le, so the two
    // agree on a little-endian machine.
    quelvara_testing::write_file(dir / "in.raw", std::span(reinterpret_cast<std::uint8_t const*>(pcm.data()), pcm.size() * 2));
    auto result = quelvara_testing::run(fmt::format("ffmpeg -v error -nostdin -y -f s16le -ar 22050 -ac 2 -i {} {} 2>&1",
        quelvara_testing::shell_quote((dir / "in.raw").string()), quelvara_testing::shell_quote((dir / "out.wav").string())));
    ASSERT_EQ(result.exit_code, 0) << result.out;
    auto sound = read_wav(quelvara_testing::read_file(dir / "out.wav"));
    ASSERT_TRUE(sound.has_value()) << message(sound.error());
    EXPECT_EQ(sound->channels, 2u);
    EXPECT_EQ(sound->rate, 22050u);
    EXPECT_EQ(sound->samples, pcm);
}

} // namespace

} // namespace tidefall2004_sfx_test
