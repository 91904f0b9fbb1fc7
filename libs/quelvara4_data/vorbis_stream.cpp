// Vorbis stream: header reading, link changes, and windowing, overlap and 16-bit conversion of the decoded blocks.
#include "quelvara4_data/vorbis_stream.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quelvara4_data::vorbis {

namespace {

// The three header packets carry odd type numbers, so the first bit read from each is 1, and that
// is the bit is_audio_packet tests to tell headers from audio.
constexpr int kIdentificationHeader = 1;
constexpr int kCommentHeader = 3;
constexpr int kSetupHeader = 5;
constexpr std::size_t kSetupTableBudget = std::size_t(16) << 20;

// Leaves the reader just past the seven bytes of type and name, so the caller goes on with the
// header's own fields. A packet too short for them fails here, since a failed read matches neither
// the type nor a letter.
bool check_header(Bits& bits, int type)
{
    if (bits.read(8) != type)
        return false;
    // The cast through uint8_t keeps the comparison free of the sign of char, because the reader
    // returns values from 0 to 255.
    for (char c : std::string_view("vorbis"))
        if (bits.read(8) != std::int64_t(std::uint8_t(c)))
            return false;
    return true;
}

// Fills in only channels, rate and block sizes, and only after every field has passed. open_link
// needs them before the set-up header, because the mappings there are checked against the channel
// count.
std::expected<void, Error> read_identification(std::span<const std::uint8_t> packet, Setup& setup)
{
    Bits bits(packet);
    if (!check_header(bits, kIdentificationHeader))
        return std::unexpected(Error::NotVorbis);
    if (bits.read(32) != 0)
        return std::unexpected(Error::UnknownVersion);
    std::int64_t channels = bits.read(8);
    std::int64_t rate = bits.read(32);
    // The bit rates are not used for decoding, but their 96 bits must be passed over or the block
    // size exponents would be read from the wrong place.
    bits.skip(96); // nominal, maximum and minimum bit rates
    std::int64_t short_exp = bits.read(4);
    std::int64_t long_exp = bits.read(4);
    std::int64_t framing = bits.read(1);
    // One test at the end is enough, since a field that could not be read is negative or, for the
    // framing bit, not 1. The short exponent needs no upper limit of its own: it may not exceed
    // the long one, which stops at 13.
    if (channels <= 0 || rate <= 0 || rate >= (std::int64_t(1) << 31) || short_exp < 6 || long_exp < 0 || long_exp > 13 ||
        long_exp < short_exp || framing != 1)
        return std::unexpected(Error::BadIdentificationHeader);
    setup.channels = std::size_t(channels);
    setup.rate = std::uint32_t(rate);
    // The exponents are powers of two: 8 and 11 give blocks of 256 and 2048 values. The limits
    // allow 64 to 8192, and index 0 is never larger than index 1, which apply_block relies on for
    // its L / 4 - S / 4 offsets.
    setup.block_sizes = { std::size_t(1) << short_exp, std::size_t(1) << long_exp };
    return {};
}

// Needs setup.channels, setup.floors and setup.residues to be complete, since every index in the
// mapping is checked against them here and later code can then use it as it stands.
std::expected<Mapping, Error> read_mapping(Bits& bits, Setup const& setup)
{
    if (bits.read(16) != 0)
        return std::unexpected(Error::BadMappingType);
    Mapping mapping;
    // Counts that cannot be read count as -1: their sections are empty and
    // the reserved field after them fails.
    std::int64_t submaps = 1;
    // Four bits hold the count less one, so 0 to 15 stand for 1 to 16 submaps. Without the flag
    // there is exactly one.
    if (bits.read(1) == 1)
        submaps = bits.read(4) + 1;
    if (bits.read(1) == 1) {
        std::int64_t steps = bits.read(8);
        // Channel numbers take just enough bits for the highest one. With 3 channels that is 2
        // bits, which can also hold 3, so the range check below is still needed.
        unsigned width = ilog(std::int64_t(setup.channels) - 1);
        for (std::int64_t i = 0; i < steps + 1; ++i) {
            std::int64_t magnitude = bits.read(width);
            std::int64_t angle = bits.read(width);
            // A pair must name two different existing channels. A mono stream has no such pair, so
            // any coupling step in it is refused.
            if (magnitude < 0 || angle < 0 || std::size_t(magnitude) >= setup.channels ||
                std::size_t(angle) >= setup.channels || magnitude == angle)
                return std::unexpected(Error::BadCoupling);
            mapping.coupling.emplace_back(std::size_t(magnitude), std::size_t(angle));
        }
    }
    if (bits.read(2) != 0)
        return std::unexpected(Error::BadMapping);
    mapping.mux.assign(setup.channels, 0);
    // With a single submap the packet holds no channel assignments, and each channel keeps the 0
    // set above. Reading them anyway would shift all that follows.
    if (submaps > 1) {
        for (auto& mux : mapping.mux) {
            std::int64_t v = bits.read(4);
            if (v < 0 || v >= submaps)
                return std::unexpected(Error::BadMapping);
            mux = std::size_t(v);
        }
    }
    for (std::int64_t s = 0; s < submaps; ++s) {
        // The value is ignored, but the read must stay, because the floor and residue numbers
        // follow it.
        bits.read(8); // unused time configuration
        std::int64_t floor = bits.read(8);
        std::int64_t residue = bits.read(8);
        if (floor < 0 || residue < 0 || std::size_t(floor) >= setup.floors.size() ||
            std::size_t(residue) >= setup.residues.size())
            return std::unexpected(Error::BadMapping);
        mapping.submaps.emplace_back(std::size_t(floor), std::size_t(residue));
    }
    return mapping;
}

// 1 for a packet that is not an audio packet of this set-up.
bool is_audio_packet(Setup const& setup, std::span<const std::uint8_t> packet)
{
    // Works on its own reader, so looking at a packet takes nothing from it. It depends on
    // mode_bits and modes, so the set-up header must have been read first.
    Bits bits(packet);
    if (bits.read(1) != 0)
        return false;
    // The field may hold numbers beyond the last mode: 5 modes take 3 bits, which reach 7, so 5 to
    // 7 are refused below.
    std::int64_t mode = bits.read(setup.mode_bits);
    return mode >= 0 && std::size_t(mode) < setup.modes.size();
}

} // namespace

// Reads the sections in their fixed order, each one checked against those before it: floors and
// residues refer to books, mappings to floors and residues, modes to mappings. It appends to the
// lists of `setup`, so pass a set-up whose lists are empty, and drop it on an error because it may
// be partly filled.
std::expected<void, Error> read_setup_header(std::span<const std::uint8_t> packet, Setup& setup)
{
    Bits bits(packet);
    if (!check_header(bits, kSetupHeader))
        return std::unexpected(Error::NoSetupHeader);

    // All codebooks of a set-up share one budget for their tables: real
    // streams use well under a megabyte, and a hostile header with 256 books
    // of the largest size must not take gigabytes.
    std::size_t budget = kSetupTableBudget;
    // Each count in this header is stored less one, so 0 means one entry and 255 means 256. An
    // unreadable count is -1 and its loop does not run, which leaves the refusal to a later check.
    std::int64_t count = bits.read(8);
    for (std::int64_t i = 0; i < count + 1; ++i) {
        auto book = Book::unpack(bits, &budget);
        if (!book)
            return std::unexpected(book.error());
        setup.books.push_back(std::move(*book));
    }

    // These entries hold nothing the decoder keeps, but each must be read to reach the floors and
    // must be 0.
    count = bits.read(6);
    for (std::int64_t i = 0; i < count + 1; ++i)
        if (bits.read(16) != 0)
            return std::unexpected(Error::BadTimeType);

    count = bits.read(6);
    for (std::int64_t i = 0; i < count + 1; ++i) {
        std::int64_t type = bits.read(16);
        if (type == 0) {
            auto floor = Floor0::unpack(bits, setup.books.size());
            if (!floor)
                return std::unexpected(floor.error());
            setup.floors.emplace_back(std::move(*floor));
        } else if (type == 1) {
            auto floor = Floor1::unpack(bits, setup.books.size());
            if (!floor)
                return std::unexpected(floor.error());
            setup.floors.emplace_back(std::make_unique<Floor1>(std::move(*floor)));
        } else {
            return std::unexpected(Error::BadFloorType);
        }
    }

    count = bits.read(6);
    for (std::int64_t i = 0; i < count + 1; ++i) {
        std::int64_t type = bits.read(16);
        if (type < 0 || type > 2)
            return std::unexpected(Error::BadResidueType);
        auto residue = Residue::unpack(unsigned(type), bits, setup.books);
        if (!residue)
            return std::unexpected(residue.error());
        setup.residues.push_back(std::move(*residue));
    }

    count = bits.read(6);
    for (std::int64_t i = 0; i < count + 1; ++i) {
        auto mapping = read_mapping(bits, setup);
        if (!mapping)
            return std::unexpected(mapping.error());
        setup.mappings.push_back(std::move(*mapping));
    }

    count = bits.read(6);
    for (std::int64_t i = 0; i < count + 1; ++i) {
        std::int64_t flag = bits.read(1);
        std::int64_t window = bits.read(16);
        std::int64_t transform = bits.read(16);
        std::int64_t mapping = bits.read(8);
        if (window != 0 || transform != 0 || mapping < 0 || std::size_t(mapping) >= setup.mappings.size())
            return std::unexpected(Error::BadMode);
        setup.modes.push_back({ std::size_t(mapping), flag == 1 });
    }

    // The closing bit must be 1. A packet that ended early fails here too, even if its counts were
    // unreadable and their loops were skipped.
    if (bits.read(1) != 1)
        return std::unexpected(Error::BadSetupHeader);
    // A set-up without modes cannot decode anything; it fails the mode check above
    // only when its count is readable, so check here too.
    if (setup.modes.empty())
        return std::unexpected(Error::BadMode);
    // The width follows from the number of modes, so it can only be set once all are read: one
    // mode needs 0 bits, two need 1, five need 3.
    setup.mode_bits = ilog(std::int64_t(setup.modes.size()) - 1);
    return {};
}

VorbisStream::VorbisStream(SharedBytes bytes)
    : m_data(std::move(bytes))
{
}

std::expected<VorbisStream, Error> VorbisStream::create(std::vector<std::uint8_t> bytes)
{
    return create(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

// Hands out a stream only with its first link open, so channels() and rate() are valid from the
// start.
std::expected<VorbisStream, Error> VorbisStream::create(SharedBytes bytes)
{
    VorbisStream stream(std::move(bytes));
    auto opened = stream.open_link(true);
    if (!opened)
        return std::unexpected(opened.error());
    return stream;
}

// Works on local state and changes the members only after all three headers have passed. A failed
// call therefore leaves the current link, queue and position as they were.
std::expected<void, Error> VorbisStream::open_link(bool first_link)
{
    Bytes data(*m_data);
    auto first = next_page(data, m_position);
    if (!first)
        return std::unexpected(Error::NoOggPage);
    std::uint32_t serial = first->serial;

    Assembler assembler;
    std::vector<PacketData> packets;
    std::vector<bool> completed_on_last_page;
    std::size_t position = m_position;
    // Adds the packets of the next page of this logical stream, passing over pages of other
    // streams in between. It moves the local position, not m_position, and returns false when no
    // page is left.
    auto take_page = [&]() -> bool {
        for (;;) {
            auto page = next_page(data, position);
            if (!page)
                return false;
            position = page->body_end;
            if (page->serial != serial)
                continue;
            std::size_t before = packets.size();
            assembler.pagein(data, *page, packets);
            // resize gives the value only to the new entries, so the packets of earlier pages keep
            // the flag of the page that completed them.
            completed_on_last_page.resize(packets.size(), page->last);
            (void)before;
            return true;
        }
    };
    // The three headers may share pages or spread over several, so pages are taken until three
    // packets are whole. Packets beyond the third are already kept for the queue.
    while (packets.size() < 3)
        if (!take_page())
            return std::unexpected(Error::HeadersCutShort);

    auto setup = std::make_unique<Setup>();
    if (auto ok = read_identification(packets[0].bytes(data), *setup); !ok)
        return std::unexpected(ok.error());
    {
        Bits bits(packets[1].bytes(data));
        if (!check_header(bits, kCommentHeader))
            return std::unexpected(Error::NoCommentHeader);
    }
    if (auto ok = read_setup_header(packets[2].bytes(data), *setup); !ok)
        return std::unexpected(ok.error());
    // The order matters: index 0 is the short block and index 1 the long one, as in block_sizes.
    setup->transforms.emplace_back(setup->block_sizes[0]);
    setup->transforms.emplace_back(setup->block_sizes[1]);

    // Stays 0 for a chained link, so all its packets are queued, headers included.
    std::size_t drop = 0;
    if (first_link) {
        // Skip the headers (and audio packets that a last page completed)
        // up to the first packet that carries a granule position.
        std::size_t count = 0;
        std::size_t i = 0;
        for (;;) {
            if (i == packets.size()) {
                // When the packets run out, another page is fetched only if the last one was not
                // audio. The search thus stops at the latest after the page that brought audio.
                bool last_was_audio = i > 0 && is_audio_packet(*setup, packets[i - 1].bytes(data));
                if (last_was_audio || !take_page())
                    break;
                continue;
            }
            auto bytes = packets[i].bytes(data);
            if (!is_audio_packet(*setup, bytes))
                ++count;
            else if (completed_on_last_page[i])
                ++count;
            bool has_granule = packets[i].packet.granule_position != -1;
            ++i;
            if (has_granule)
                break;
        }
        drop = std::min(count, packets.size());
    }

    Link link;
    link.serial = serial;
    link.assembler = std::move(assembler);
    std::size_t long_size = setup->block_sizes[1];
    // Each channel's buffer is two halves of long/2 values that swap roles with every block: one
    // receives the finished overlap, the other keeps the new block's second half. Zeros make the
    // first overlap harmless.
    link.dsp.pcm.assign(setup->channels, std::vector<float>(long_size, 0.0f));
    link.dsp.centre = long_size / 2;
    link.dsp.ready_end = std::int64_t(long_size / 2);
    m_channels = setup->channels;
    m_rate = setup->rate;
    // The set-up is moved away only here, after its channels, rate and block sizes have been used
    // above.
    link.setup = std::move(setup);
    m_link = std::move(link);
    m_queue.clear();
    for (std::size_t i = drop; i < packets.size(); ++i)
        m_queue.push_back(std::move(packets[i]));
    // Carries on after the last page taken, so that read does not feed the same pages to the
    // assembler again.
    m_position = position;
    return {};
}

// Tries finished samples first, then a queued packet, then a new page. This order must hold:
// apply_block overwrites the finished range and open_link replaces the whole link, so samples not
// yet returned would be lost.
std::size_t VorbisStream::read(std::vector<std::int16_t>& out, std::size_t max_frames)
{
    if (max_frames == 0)
        return 0;
    Bytes data(*m_data);
    std::vector<PacketData> completed;
    while (m_link) {
        Dsp& dsp = m_link->dsp;
        if (dsp.ready_start >= 0 && dsp.ready_start < dsp.ready_end) {
            // A call returns at most what one block finished, so fewer frames than asked for does
            // not mean the end. Only 0 does.
            std::size_t k = std::min<std::size_t>(std::size_t(dsp.ready_end - dsp.ready_start), max_frames);
            std::size_t start = std::size_t(dsp.ready_start);
            // resize grows the list geometrically (an exact reserve per call
            // would copy it every time); each channel is then written with
            // its stride.
            std::size_t base = out.size();
            out.resize(base + k * m_channels);
            std::int16_t* to = out.data() + base;
            if (m_channels == 1) {
                float const* from = dsp.pcm[0].data() + start;
                for (std::size_t f = 0; f < k; ++f)
                    to[f] = to_sample_lanes(from[f]);
            } else if (m_channels == 2) {
                float const* left = dsp.pcm[0].data() + start;
                float const* right = dsp.pcm[1].data() + start;
                for (std::size_t f = 0; f < k; ++f) {
                    to[2 * f] = to_sample_lanes(left[f]);
                    to[2 * f + 1] = to_sample_lanes(right[f]);
                }
            } else {
                for (std::size_t c = 0; c < m_channels; ++c) {
                    float const* from = dsp.pcm[c].data() + start;
                    for (std::size_t f = 0; f < k; ++f)
                        to[f * m_channels + c] = to_sample_lanes(from[f]);
                }
            }
            dsp.ready_start += std::int64_t(k);
            return k;
        }
        if (!m_queue.empty()) {
            PacketData packet = std::move(m_queue.front());
            m_queue.pop_front();
            // A packet that synthesis turns down is dropped and the loop goes on with the next
            // one.
            if (synthesis(*m_link->setup, packet.packet, packet.bytes(data), m_block))
                apply_block(m_block);
            // Back to the top rather than returning, since a block need not finish any samples:
            // the first one of a link only leaves its second half for the next.
            continue;
        }
        if (m_ended)
            return 0;
        auto page = next_page(data, m_position);
        if (!page) {
            m_ended = true;
            return 0;
        }
        if (page->serial == m_link->serial) {
            m_position = page->body_end;
            completed.clear();
            m_link->assembler.pagein(data, *page, completed);
            for (auto& p : completed)
                m_queue.push_back(std::move(p));
        } else if (page->first) {
            // m_position still points at the page that starts the new stream, because open_link
            // has to read that page itself. If its headers fail, the whole stream ends here and
            // keeps the old link's channels and rate.
            if (!open_link(false)) {
                m_ended = true;
                return 0;
            }
        } else {
            // A page of another stream that does not begin it cannot be decoded, so it is stepped
            // over.
            m_position = page->body_end;
        }
    }
    return 0;
}

// Overlaps the first half of the block with the second half kept from the block before, which
// finishes the samples between the two block centres. It then keeps this block's second half and
// trims the finished range by the granule position. Expects the samples of the previous block to
// have been returned.
void VorbisStream::apply_block(DecodedBlock const& block)
{
    Setup const& setup = *m_link->setup;
    Dsp& dsp = m_link->dsp;
    std::size_t S = setup.block_sizes[0];
    std::size_t L = setup.block_sizes[1];
    std::size_t n = setup.block_sizes[block.block_flag];

    dsp.previous_flag = dsp.current_flag;
    dsp.current_flag = block.block_flag;
    // A gap in the packet numbers, such as 7 after 5, makes both positions unknown. They are found
    // again at the next block that carries a granule position.
    if (dsp.last_packet_number == -1 || block.packet_number != dsp.last_packet_number + 1) {
        dsp.granule_position = -1;
        dsp.sample_count = -1;
    }
    dsp.last_packet_number = block.packet_number;

    // The two halves alternate. The first block keeps its second half at L / 2 and overlaps at 0;
    // the next one overlaps at L / 2 and keeps its own at 0.
    std::size_t this_centre = dsp.centre != 0 ? L / 2 : 0;
    std::size_t previous_centre = dsp.centre != 0 ? 0 : L / 2;
    auto w_short = window::window(S);
    auto w_long = window::window(L);
    // Fades the kept samples out with the window read backwards and the new ones in with it read
    // forwards.
    auto overlap = [](float* pcm, float const* p, std::span<const float> w, std::size_t count) {
        std::size_t m = w.size();
        for (std::size_t i = 0; i < count; ++i)
            pcm[i] = float(double(pcm[i]) * double(w[m - 1 - i]) + double(p[i]) * double(w[i]));
    };
    bool previous_long = dsp.previous_flag != 0;
    bool current_long = dsp.current_flag != 0;
    std::size_t channels = std::min(setup.channels, block.pcm.size());
    for (std::size_t c = 0; c < channels; ++c) {
        float* pcm = dsp.pcm[c].data();
        float const* p = block.pcm[c].data();
        if (previous_long && current_long) {
            overlap(pcm + previous_centre, p, w_long, L / 2);
        } else if (previous_long) {
            // Long to short: the short window sits in the middle of the long half. With S = 256
            // and L = 2048 the overlap covers 448 to 575, and the values before 448 are already
            // final.
            overlap(pcm + previous_centre + L / 4 - S / 4, p, w_short, S / 2);
        } else if (current_long) {
            // Short to long: the first L / 4 - S / 4 values of the long block lie before the
            // overlap and are skipped. With the same sizes, 448 to 575 of the block are overlapped
            // and 576 to 1023 are copied unchanged by the loop below.
            overlap(pcm + previous_centre, p + L / 4 - S / 4, w_short, S / 2);
            for (std::size_t i = S / 2; i < L / 4 + S / 4; ++i)
                pcm[previous_centre + i] = p[L / 4 - S / 4 + i];
        } else {
            overlap(pcm + previous_centre, p, w_short, S / 2);
        }
        // Kept without a window, because its shape depends on the size of the next block.
        std::copy_n(p + n / 2, n / 2, pcm + this_centre);
    }
    dsp.centre = dsp.centre != 0 ? 0 : L / 2;

    // The distance between the two block centres is a quarter of each block: two long blocks of
    // 2048 finish 1024 samples, a 2048 beside a 256 finishes 576.
    std::int64_t advance = std::int64_t(setup.block_sizes[dsp.previous_flag] / 4 + n / 4);
    // The first block has nothing to overlap with, so the range is set empty. This also replaces
    // the -1, so later blocks take the other branch.
    if (dsp.ready_start == -1) {
        dsp.ready_start = dsp.ready_end = std::int64_t(this_centre);
    } else {
        dsp.ready_start = std::int64_t(previous_centre);
        dsp.ready_end = std::int64_t(previous_centre) + advance;
    }
    dsp.sample_count = dsp.sample_count == -1 ? 0 : dsp.sample_count + advance;

    std::int64_t g = block.granule_position;
    // First known position since the start or a gap. If 1024 samples were counted and the position
    // says 1000, 24 are surplus: they are cut from the end in the stream's last block, otherwise
    // from the front, but no further than ready_end.
    if (dsp.granule_position == -1) {
        if (g != -1) {
            dsp.granule_position = g;
            if (dsp.sample_count > g) {
                std::int64_t extra = dsp.sample_count - g;
                if (block.last)
                    dsp.ready_end -= extra;
                else
                    dsp.ready_start = std::min(dsp.ready_start + extra, dsp.ready_end);
            }
        }
    } else {
        // With a known position, only the last block is shortened: a count of 5120 against a
        // stated 5000 cuts 120 samples from the end. In other blocks the stated position is taken
        // over and the samples stay.
        dsp.granule_position += advance;
        if (g != -1 && g != dsp.granule_position) {
            if (g < dsp.granule_position && block.last)
                dsp.ready_end -= dsp.granule_position - g;
            dsp.granule_position = g;
        }
    }
}

std::expected<DecodedSound, Error> decode(std::span<const std::uint8_t> bytes)
{
    // The bytes are copied because the stream holds its data through a shared pointer, while the
    // span belongs to the caller.
    auto stream = VorbisStream::create(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!stream)
        return std::unexpected(stream.error());
    DecodedSound sound;
    sound.channels = stream->channels();
    sound.rate = stream->rate();
    // Reserve what the end positions of the links announce, so that the list
    // is not regrown (and its fresh memory touched again) while it fills. The
    // positions come from the file: the reservation is only a hint, bounded
    // by the file's size.
    {
        // Links count their positions separately, so the final ones are added up: ends at 1000 and
        // 2000 give 3000. `largest` stands in when no page is marked as last.
        std::uint64_t frames = 0, largest = 0;
        std::size_t at = 0;
        while (auto page = next_page(bytes, at)) {
            std::uint64_t g = page->granule_position < 0 ? 0 : std::uint64_t(page->granule_position);
            largest = std::max(largest, g);
            if (page->last)
                frames += g;
            at = page->body_end;
        }
        // Ordinary streams hold at most a few dozen samples per byte; the
        // hint never exceeds that nor 2^27 samples, and a list that needs
        // more simply grows.
        std::uint64_t samples = std::max(frames, largest) * std::max<std::size_t>(sound.channels, 1);
        std::uint64_t bound = std::min<std::uint64_t>(std::uint64_t(bytes.size()) * 32, kMaxDecodedSamples);
        sound.samples.reserve(std::size_t(std::min(samples, bound)));
    }
    // The list grows by doubling but never past kMaxDecodedSamples, and each
    // read is cut to the room left, so the samples held stay within the cap.
    for (;;) {
        // Asked again every round, since a read can move into a link with another channel count.
        std::size_t channels = std::max<std::size_t>(stream->channels(), 1);
        std::size_t room = kMaxDecodedSamples - std::min(sound.samples.size(), kMaxDecodedSamples);
        // Whole frames only. With 3 channels the list stops at 16777215 samples, because the one
        // place left cannot hold a frame.
        std::size_t frames = std::min<std::size_t>(4096, room / channels);
        if (frames == 0) {
            // Full: the sound fits only when nothing is left to read.
            std::vector<std::int16_t> probe;
            // Reads into a separate list, so the check for further sound does not push the result
            // past the cap.
            if (stream->read(probe, 1) != 0)
                return std::unexpected(Error::TooLong);
            break;
        }
        std::size_t wanted = sound.samples.size() + frames * channels;
        if (wanted > sound.samples.capacity())
            sound.samples.reserve(std::min(kMaxDecodedSamples, std::max(wanted, 2 * sound.samples.capacity())));
        if (stream->read(sound.samples, frames) == 0)
            break;
        if (sound.samples.size() > kMaxDecodedSamples) // a later link with more channels
            return std::unexpected(Error::TooLong);
    }
    // A chained file reports the values of the link it ended in.
    sound.channels = stream->channels();
    sound.rate = stream->rate();
    return sound;
}

} // namespace quelvara4_data::vorbis
