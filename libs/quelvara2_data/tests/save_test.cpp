// Game-2 saves: blocks, packing, reading, the time stamp and the options.
#include "quelvara2_data/save.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace save_test {

namespace {

using namespace quelvara2_data::save;

// Gives a record with varied content: a name, numbers, a time, values without repeats and one long
// run, so that packing has both literals and runs to write.
std::vector<std::uint8_t> sample_record_bytes()
{
    SaveData d;
    // A named variable, because set_wam gets a pointer into it and the text has to outlive that
    // call.
    std::string wam = "jardin.wam";
    d.set_wam({ reinterpret_cast<std::uint8_t const*>(wam.data()), wam.size() });
    d.set_i32(block::Chapter, 3);
    d.set_i32(block::View, 44);
    // 951782400 is 29 February 2000, midnight UTC, so the round trip also covers a leap day.
    d.set_time(SystemTime::from_unix(951782400, 250));
    d.set_f32(block::Yaw, 1.25f);
    // The values go 0, 7, 1, 8, 2 and so on, so neighbours differ and the packer finds little to
    // shorten here.
    for (std::size_t i = 0; i < 300; ++i)
        d.set_i32_at(block::Variables, i, static_cast<std::int32_t>(i * 7 % 13));
    // Fills the bag with one long run. The entry below must be changed after this, or the fill
    // would overwrite it.
    std::fill(d.entry_mut(block::Bag).begin(), d.entry_mut(block::Bag).end(), 0x63);
    d.bag_entry_mut(0)[0] = 5;
    auto b = d.bytes();
    // Copies the bytes out, since the record they belong to ends with this function.
    return { b.begin(), b.end() };
}

TEST(Save, RoundTripByteForByte)
{
    auto raw = sample_record_bytes();
    auto record = SaveData::from_bytes(raw).value();
    auto packed = write_save(record);
    auto back = read_save(packed);
    ASSERT_TRUE(back.has_value());
    // The second value says whether the file was a bare record: false for the packed form, true
    // for the raw bytes read further down.
    EXPECT_FALSE(back->second);
    EXPECT_TRUE(std::ranges::equal(back->first.bytes(), raw));
    // Packing the record read back gives the same file again, so loading and saving leaves a save
    // unchanged.
    EXPECT_EQ(write_save(back->first), packed);
    auto direct = read_save(raw);
    ASSERT_TRUE(direct.has_value());
    EXPECT_TRUE(direct->second);
    auto header = scan_save(packed).value();
    EXPECT_EQ(header.wam, "jardin.wam");
    EXPECT_EQ(header.chapter, 3);
    EXPECT_EQ(header.view, 44);
    EXPECT_EQ(header.time.month, 2);
    EXPECT_EQ(header.time.day, 29);
    EXPECT_EQ(record.f32(block::Yaw), 1.25f);
}

TEST(Save, Packing)
{
    // 25 equal bytes and a different one. The packer stores the first 10 as a literal even though
    // they repeat, then a run of 15, then the last byte as a literal with an empty run.
    std::vector<std::uint8_t> data(25, 0x41);
    data.push_back(0x42);
    auto packed = zap_encode(data, 0, 0);
    // The header has 20 bytes: the signature filled with zeros to 16, then the unpacked size, 26,
    // as four bytes with the lowest first.
    std::vector<std::uint8_t> expected { 'Z', 'A', 'P', 'F', 'I', 'L', 'E', ' ', '1', '.', '0', 0, 0, 0, 0, 0, 26, 0, 0, 0 };
    // Adds one pair: literal length, literal, run length and the byte to repeat. Just the lowest
    // byte of each length is filled in, so this works for lengths up to 255.
    auto pair = [&](std::vector<std::uint8_t> lit, std::uint32_t run, std::uint8_t b) {
        expected.push_back(static_cast<std::uint8_t>(lit.size()));
        expected.insert(expected.end(), { 0, 0, 0 });
        expected.insert(expected.end(), lit.begin(), lit.end());
        expected.push_back(static_cast<std::uint8_t>(run));
        expected.insert(expected.end(), { 0, 0, 0 });
        expected.push_back(b);
    };
    pair(std::vector<std::uint8_t>(10, 0x41), 15, 0x41);
    pair({ 0x42 }, 0, 0);
    EXPECT_EQ(packed, expected);
    EXPECT_EQ(zap_decode(packed, 0), data);

    auto zeros = write_save(SaveData());
    // Header, literal length, 10 zeros, run length and the repeated byte make 39 bytes; the other
    // 69278 zeros are in the run.
    EXPECT_EQ(zeros.size(), 20u + 4 + 10 + 4 + 1);
    std::vector<std::uint8_t> twelve { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    // Without repeats the literal goes on past 10: all 12 bytes lie in one pair whose run is 0.
    EXPECT_EQ(zap_encode(twelve, 0, 0).size(), 20u + 4 + 12 + 4 + 1);
}

TEST(Save, InvalidFiles)
{
    // One byte short of a record and without a signature. The error carries the size that was
    // found.
    EXPECT_EQ(read_save(std::vector<std::uint8_t>(69287)).error(), InvalidSave { 69287 });
    EXPECT_EQ(message(read_save(std::vector<std::uint8_t>(10)).error()), "invalid save (10 != 69288)");
    auto packed = write_save(SaveData());
    auto other = packed;
    // Bytes 16 to 19 hold the unpacked size. 0x03E8 is 1000, and byte 18 must be cleared because
    // 69288 is 0x10EA8 and has a 1 there.
    other[16] = 0xE8;
    other[17] = 0x03;
    other[18] = 0;
    EXPECT_EQ(message(read_save(other).error()), "invalid save (1000 != 69288)");
    auto shortened = packed;
    shortened.resize(shortened.size() - 5); // the run is gone
    EXPECT_EQ(message(read_save(shortened).error()), "invalid save (0 != 69288)");
    auto huge = packed;
    // Sets the highest byte of the size, which then claims about two thousand million bytes; the
    // decoder refuses it.
    huge[19] = 0x7F;
    EXPECT_EQ(zap_decode(huge, 0), std::nullopt);
    // One byte less than the header needs.
    EXPECT_EQ(scan_save(std::vector<std::uint8_t>(19)), std::nullopt);
}

// A packed file cut inside the pairs it needs for the whole record: those
// that zap_decode would complete with zeros are refused as cut, with the
// bytes they lack; those it cannot unpack keep their message, and both are
// seen by zap_overrun. Cuts that lose only the closing pair lose nothing.
TEST(Save, CutInsideItsPairs)
{
    auto const zeros = write_save(SaveData()); // literal of 10, run of 69,278
    // A record whose last bytes differ ends on a literal and the closing
    // pair (a run of 0).
    auto record = sample_record_bytes();
    // Twenty different values, 1 to 20, leave no run at the end, so a cut there hits literal
    // bytes.
    for (std::size_t i = 0; i < 20; ++i)
        record[record.size() - 20 + i] = static_cast<std::uint8_t>(i + 1);
    auto const sample = write_save(SaveData::from_bytes(record).value());
    auto cut = [](std::vector<std::uint8_t> const& file, std::size_t lost) {
        return std::vector<std::uint8_t>(file.begin(), file.end() - static_cast<std::ptrdiff_t>(lost));
    };
    struct Case {
        char const* label;
        std::vector<std::uint8_t> file;
        std::optional<InvalidSave> error; // none: the record reads
        // How many bytes the pairs need past the end of the file. It can exceed the bytes cut off:
        // losing 3, 5 or 8 bytes of the zero record gives 7, 9 and 12.
        std::size_t overrun;
        char const* text;
    } const cases[] = {
        { "whole", zeros, std::nullopt, 0, "" },
        { "the run's byte lost", cut(zeros, 1), InvalidSave { 0, 1 }, 1, "its runs need 1 byte past its end" },
        { "inside the run's count", cut(zeros, 3), InvalidSave { 0 }, 7, "invalid save (0 != 69288)" },
        { "the whole run lost", cut(zeros, 5), InvalidSave { 0 }, 9, "invalid save (0 != 69288)" },
        { "inside the literal", cut(zeros, 8), InvalidSave { 0 }, 12, "invalid save (0 != 69288)" },
        { "sample whole", sample, std::nullopt, 0, "" },
        { "sample without its closing pair", cut(sample, 5), std::nullopt, 0, "" },
        { "sample inside its last literal", cut(sample, 7), InvalidSave { 0, 2 }, 2, "its runs need 2 bytes past its end" },
        { "sample to a third", cut(sample, sample.size() - sample.size() / 3), InvalidSave { 0 }, 0, "invalid save (0 != 69288)" },
        { "raw record", sample_record_bytes(), std::nullopt, 0, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto read = read_save(c.file);
        if (!c.error) {
            EXPECT_TRUE(read.has_value());
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), *c.error);
            EXPECT_EQ(message(read.error()), c.text);
        }
        // Where this cut falls depends on the packed size, so no exact number is expected and the
        // 0 in its row is not used. The case is found by its label, so the two texts must stay
        // equal.
        if (std::string_view(c.label) == "sample to a third")
            EXPECT_GT(zap_overrun(c.file), 0u);
        else
            EXPECT_EQ(zap_overrun(c.file), c.overrun);
    }
}

TEST(Save, NamesWamAndTime)
{
    EXPECT_EQ(save_file_name(1, 3), "QVL01_03.SAV");
    EXPECT_EQ(save_file_name(0, 12), "QVL00_12.SAV");
    SaveData d;
    // Marks the last byte of the name block to show how far set_wam writes. Of 25 letters 19 are
    // stored and the 9 stays, so the header reads 19 letters and a tab.
    d.entry_mut(block::Wam)[19] = 9;
    std::string longname(25, 'w');
    d.set_wam({ reinterpret_cast<std::uint8_t const*>(longname.data()), longname.size() });
    EXPECT_EQ(d.header().wam, std::string(19, 'w') + "\t");
    std::string shortname = "abcdefghij";
    d.set_wam({ reinterpret_cast<std::uint8_t const*>(shortname.data()), shortname.size() });
    // The shorter name gets a zero behind it, and the bytes further on keep their old content.
    EXPECT_EQ(d.entry(block::Wam)[10], 0);
    EXPECT_EQ(d.entry(block::Wam)[19], 9);
    // The third field is the day of the week with Sunday as 0: 1 January 1970 was a Thursday, 4.
    // One second earlier has to give the last second of 1969, so times before 1970 round down, not
    // towards zero.
    EXPECT_EQ(SystemTime::from_unix(0, 0), (SystemTime { 1970, 1, 4, 1, 0, 0, 0, 0 }));
    EXPECT_EQ(SystemTime::from_unix(-1, 0), (SystemTime { 1969, 12, 3, 31, 23, 59, 59, 0 }));
    auto leap = SystemTime::from_unix(951782400, 0);
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.day, 29);
    // Numbers past the last block or bag entry give an empty range instead of an error, so a
    // caller has to check for that before indexing.
    EXPECT_TRUE(d.entry(35).empty());
    EXPECT_TRUE(d.bag_entry(90).empty());
}

TEST(Save, Options)
{
    // An empty file is accepted and gives the default options.
    EXPECT_EQ(Cfg::parse({}), Cfg {});
    auto bytes = Cfg {}.to_bytes();
    // Byte 19 sets the music volume. 127 is still taken as it is, while 200 becomes 100 and not
    // the nearest allowed value.
    bytes[19] = 200;
    EXPECT_EQ(Cfg::parse(bytes).music_volume, 100u);
    bytes[19] = 127;
    EXPECT_EQ(Cfg::parse(bytes).music_volume, 127u);
    Cfg c;
    c.screen_width = 800;
    c.screen_height = 600;
    EXPECT_EQ(Cfg::parse(c.to_bytes()), c);
    // A file that ends early is still read: its four bytes give switch_a, and engine_value, which
    // they do not hold, comes out as 2000.
    std::vector<std::uint8_t> short_file { 1, 0, 0, 0 };
    auto parsed = Cfg::parse(short_file);
    EXPECT_EQ(parsed.switch_a, 1u);
    EXPECT_EQ(parsed.engine_value, 2000u);
}

} // namespace

} // namespace save_test
