// Tests of the Ogg page checksum, page finder, packet assembler and demultiplexer.
#include "quelvara4_data/ogg.h"

#include "ogg_builder.h"
#include "quelvara_testing.h"
#include "quelvara_test_support/vorbis_oracle.h"

namespace ogg_test {

namespace {

using namespace quelvara4_data;
using ogg_builder::append;
using ogg_builder::bytes;
using ogg_builder::page;

// Walks the file with next_page, resuming at the end of each page's body, and copies every
// assembled packet out. The entries handed back through `raw` may still refer to `file` by
// position, so use them together with the same bytes.
std::vector<std::vector<std::uint8_t>> assemble_all(std::vector<std::uint8_t> const& file,
                                                    std::vector<vorbis::PacketData>* raw = nullptr)
{
    vorbis::Assembler assembler;
    std::vector<vorbis::PacketData> packets;
    std::size_t at = 0;
    while (auto found = vorbis::next_page(file, at)) {
        assembler.pagein(file, *found, packets);
        at = found->body_end;
    }
    std::vector<std::vector<std::uint8_t>> out;
    for (auto const& p : packets) {
        auto b = p.bytes(file);
        out.emplace_back(b.begin(), b.end());
    }
    // Moved only after the loop above has read the packets.
    if (raw)
        *raw = std::move(packets);
    return out;
}

TEST(OggDemux, SplitsStreamsAndPackets)
{
    std::vector<std::uint8_t> file;
    append(file, page(7, 0, 2, 0, { bytes(10, 1), bytes(255, 2), bytes(600, 3) }));
    // Stream 3 sits between the pages of stream 7, so the reader has to keep the serials apart.
    append(file, page(3, 0, 2, 0, { bytes(5, 4) }));
    // 510 bytes are laced 255, 255 with no closing lace, so the packet runs on into the next page,
    // whose flag 1 marks it as a continuation. The two parts must come out as one packet of 530
    // bytes.
    append(file, page(7, 1, 0, 5, { bytes(510, 5) }, true));
    append(file, page(7, 2, 1, 6, { bytes(20, 6) }));
    auto streams = ogg::read(file);
    ASSERT_TRUE(streams.has_value());
    EXPECT_EQ(streams->pages.size(), 4u);
    EXPECT_EQ(streams->pages[1].offset, streams->pages[0].length);
    ASSERT_EQ(streams->streams.size(), 2u);
    EXPECT_EQ(streams->streams.begin()->first, 3u); // ascending serials
    auto const& seven = streams->streams.at(7);
    ASSERT_EQ(seven.size(), 4u);
    EXPECT_EQ(seven[1], bytes(255, 2));
    EXPECT_EQ(seven[2], bytes(600, 3));
    auto joined = bytes(510, 5);
    auto tail = bytes(20, 6);
    joined.insert(joined.end(), tail.begin(), tail.end());
    EXPECT_EQ(seven[3], joined);

    // The limit counts packets per stream: stream 7 keeps two of its four.
    auto limited = ogg::read(file, 2);
    ASSERT_TRUE(limited.has_value());
    EXPECT_EQ(limited->streams.at(7).size(), 2u);
    EXPECT_TRUE(ogg::read({}).value().pages.empty());
}

TEST(OggDemux, ReportsTheFirstFaultWithItsOffset)
{
    std::vector<std::uint8_t> good;
    append(good, page(1, 0, 2, 0, { bytes(40, 1) }));
    std::size_t second = good.size();
    append(good, page(1, 1, 0, 0, { bytes(40, 2) }));

    struct Case {
        char const* name;
        std::vector<std::uint8_t> data;
        ogg::ErrorKind kind;
        std::size_t offset;
        char const* text;
    };
    auto junk_first = good;
    junk_first.insert(junk_first.begin(), { 'x', 'y' });
    auto bad_crc = good;
    // Each page has 27 header bytes, one lace and 40 body bytes. Offset 40 is therefore inside the
    // body, the header stays valid and only the checksum can fail.
    bad_crc[second + 40] ^= 1;
    auto cut = good;
    // The header survives and the body is three bytes short; the fault is reported at the start of
    // the page, not at the cut.
    cut.resize(good.size() - 3);
    auto stray = good;
    // Fewer bytes than a header count as a truncated page, even though they do not begin like one.
    stray.insert(stray.end(), { 1, 2, 3 });
    auto bad_version = good;
    // The checksum is stale as well, yet NoPage is expected, so the version has to be judged
    // before the CRC.
    bad_version[second + 4] = 1;
    for (auto const& c : std::vector<Case> {
             { "junk before", junk_first, ogg::ErrorKind::NoPage, 0, "no Ogg page at byte 0" },
             { "changed byte", bad_crc, ogg::ErrorKind::BadCrc, second, "wrong CRC" },
             { "cut last page", cut, ogg::ErrorKind::Truncated, second, "truncated" },
             { "stray tail", stray, ogg::ErrorKind::Truncated, good.size(), "truncated" },
             { "version", bad_version, ogg::ErrorKind::NoPage, second, "no Ogg page" },
         }) {
        auto result = ogg::read(c.data);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name;
        EXPECT_EQ(result.error().offset, c.offset) << c.name;
        EXPECT_NE(ogg::message(result.error()).find(c.text), std::string::npos) << c.name;
    }
}

TEST(OggPages, FinderSkipsJunkAndDamagedPages)
{
    // Begins with the capture pattern but goes on with version 9, so the finder must search on
    // past it.
    std::vector<std::uint8_t> file = { 'O', 'g', 'g', 'S', 9, 9, 9 };
    std::size_t first = file.size();
    append(file, page(1, 0, 2, 0, { bytes(10, 1) }));
    std::size_t second = file.size();
    append(file, page(1, 1, 0, 0, { { 'O', 'g', 'g', 'S', 0, 0, 0 } }));
    std::size_t third = file.size();
    append(file, page(1, 2, 0, 0, { bytes(10, 3) }));

    auto p = vorbis::next_page(file, 0);
    ASSERT_TRUE(p);
    // The segment table follows the 27 fixed header bytes.
    EXPECT_EQ(p->segment_table_start, first + 27);
    EXPECT_TRUE(p->first);
    // "OggS" inside a body is no page.
    p = vorbis::next_page(file, second + 1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->segment_table_start, third + 27);

    auto damaged = file;
    // Offset 30 is the third body byte (27 + 1 + 2), so the page fails its checksum and the finder
    // moves on to the third page.
    damaged[second + 30] ^= 0x40;
    p = vorbis::next_page(damaged, second);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->segment_table_start, third + 27);

    // A page whose body would run past the end hides a valid page inside it.
    auto cut = file;
    // Twenty bytes are not even a whole header.
    cut.resize(third + 20);
    EXPECT_FALSE(vorbis::next_page(cut, third));
    std::vector<std::uint8_t> hiding = { 'O', 'g', 'g', 'S', 0 };
    hiding.resize(27, 0);
    hiding[26] = 1;
    hiding.push_back(200); // body of 200 bytes that is not there
    append(hiding, page(2, 0, 2, 0, { bytes(5, 1) }));
    // The outer header claims 28 + 200 bytes but only 61 are there. The finder has to give up at
    // that point and not look inside for the 33-byte page.
    EXPECT_FALSE(vorbis::next_page(hiding, 0));
}

TEST(OggAssembler, JoinsSegmentsAcrossPages)
{
    std::vector<std::uint8_t> file;
    // The laces are 3, then 255 and 0, then 0, then three times 255 left open. The next page's
    // flags, 5, combine continued (1) and last (4).
    append(file, page(1, 0, 2, 0, { bytes(3, 1), bytes(255, 2), {}, bytes(765, 3) }, true));
    append(file, page(1, 1, 5, 99, { bytes(10, 4), bytes(4, 5) }));
    std::vector<vorbis::PacketData> raw;
    auto packets = assemble_all(file, &raw);
    ASSERT_EQ(packets.size(), 5u);
    EXPECT_FALSE(raw[0].own.has_value()); // one segment: a view of the file
    EXPECT_TRUE(raw[1].own.has_value());  // 255 bytes: laced 255, 0, copied
    EXPECT_EQ(packets[1], bytes(255, 2));
    // A lone lace of 0 is a packet of its own and takes a number.
    EXPECT_TRUE(packets[2].empty());
    auto joined = bytes(765, 3);
    auto rest = bytes(10, 4);
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(packets[3], joined);
    // This packet ends on the page with granule 99 but is not the last to end there. Only that
    // last one gets the page's position; the others get -1.
    EXPECT_EQ(raw[3].packet.granule_position, -1);
    EXPECT_EQ(raw[4].packet.granule_position, 99);
    EXPECT_TRUE(raw[4].packet.last);
    EXPECT_EQ(raw[4].packet.number, 4);
}

// Both 510-byte packets lose a part with the middle page: one its end, the other its start. Only
// the 3-byte and the 8-byte packet survive. The gap costs a single number however many packets
// were lost, so the survivor is number 2, not 3.
TEST(OggAssembler, LostPageDropsPendingAndSkipsANumber)
{
    std::vector<std::uint8_t> file;
    append(file, page(1, 0, 2, 0, { bytes(3, 1), bytes(510, 2) }, true));
    append(file, page(1, 1, 1, 0, { bytes(100, 3), bytes(510, 4) }, true));
    append(file, page(1, 2, 1, 0, { bytes(50, 5), bytes(8, 6) }, false));
    // Damage the middle page: its packets are lost, the next page begins with
    // the tail of a packet whose start was lost.
    std::size_t middle = page(1, 0, 2, 0, { bytes(3, 1), bytes(510, 2) }, true).size();
    file[middle + 40] ^= 1;
    std::vector<vorbis::PacketData> raw;
    auto packets = assemble_all(file, &raw);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0], bytes(3, 1));
    EXPECT_EQ(raw[0].packet.number, 0);
    EXPECT_EQ(packets[1], bytes(8, 6));
    EXPECT_EQ(raw[1].packet.number, 2);
}

TEST(OggDemux, AgreesWithTheAssemblerOnARealFile)
{
    QUELVARA_REQUIRE_TOOL("oggenc");
    quelvara_testing::TempDir dir;
    ASSERT_TRUE(vorbis_oracle::encode(dir, "a.ogg", vorbis_oracle::make_pcm(2, 44100, 1.0, 1), 2, 44100, 6));
    auto file = quelvara_testing::read_file(dir / "a.ogg");
    auto streams = ogg::read(file);
    ASSERT_TRUE(streams.has_value());
    ASSERT_EQ(streams->streams.size(), 1u);
    auto const& packets = streams->streams.begin()->second;
    // Two separate paths, the demultiplexer and the finder with the assembler, must give the same
    // packets.
    EXPECT_EQ(assemble_all(file), packets);
    ASSERT_GE(packets.size(), 3u);
    EXPECT_EQ(packets[0][0], 1); // identification header
    EXPECT_EQ(packets[2][0], 5); // set-up header
    std::size_t total = 0;
    for (auto const& page : streams->pages)
        total += page.length;
    // The lengths add up to the file size, so no byte is left outside the pages.
    EXPECT_EQ(total, file.size());
    EXPECT_EQ(streams->pages.back().flags & 4, 4);
}

} // namespace

} // namespace ogg_test
