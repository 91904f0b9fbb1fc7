// The Bink file header, frame index and frame packets.
#include "quelvara3_data/bink/file.h"

#include "quelvara3_data/bink/yuv.h"

namespace quelvara3_data::bink {

// Checks a film's bytes once at opening, then hands out its pictures one at a time.
// BinkVideo::open builds the track table and frame index and keeps a share of the data; next_frame
// holds the position in m_next and has decode_frame give audio packets to the enabled tracks and
// the rest to the VideoTrack. The Frame returned merely views that track's planes, and its to_
// methods convert them to RGB. Words are read as little-endian, and one that would pass the end
// gives CutShort.
std::expected<std::uint32_t, Error> u32_at(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::unexpected(Error::CutShort);
    std::uint8_t const* p = bytes.data() + offset;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// ---- Opening ----

std::expected<BinkVideo, Error> BinkVideo::open(std::shared_ptr<const std::vector<std::uint8_t>> data)
{
    if (!data)
        return std::unexpected(Error::NotBink);
    std::span<const std::uint8_t> bytes(*data);
    if (bytes.size() < 4 || bytes[0] != 'B' || bytes[1] != 'I' || bytes[2] != 'K' || bytes[3] < 'f' || bytes[3] > 'i')
        return std::unexpected(Error::NotBink);

    BinkVideo film;
    // Packed big-endian, as VideoTrack expects it; u32_at would give the four letters in reverse.
    film.m_revision = std::uint32_t('B') << 24 | std::uint32_t('I') << 16 | std::uint32_t('K') << 8 | bytes[3];
    std::uint32_t words[11];
    auto read = [&](std::size_t offset) -> std::expected<std::uint32_t, Error> { return u32_at(bytes, offset); };
    // Words are read in groups between the checks, so a truncated file still reports the first
    // check it fails: 20 bytes with a bad largest frame size give LargestFrameTooBig, not
    // CutShort.
    for (std::size_t k : {1, 2, 3}) {
        auto w = read(4 * k);
        if (!w)
            return std::unexpected(w.error());
        words[k] = *w;
    }
    std::uint32_t const size_word = words[1];
    std::uint32_t const frames = words[2];
    if (words[3] > std::uint32_t(size_word + 8))
        return std::unexpected(Error::LargestFrameTooBig);
    for (std::size_t k : {5, 6, 7, 8}) {
        auto w = read(4 * k);
        if (!w)
            return std::unexpected(w.error());
        words[k] = *w;
    }
    film.m_width = words[5];
    film.m_height = words[6];
    film.m_fps_num = words[7];
    film.m_fps_den = words[8];
    if (film.m_fps_num == 0 || film.m_fps_den == 0)
        return std::unexpected(Error::InvalidFrameRate);
    for (std::size_t k : {9, 10}) {
        auto w = read(4 * k);
        if (!w)
            return std::unexpected(w.error());
        words[k] = *w;
    }
    film.m_flags = words[9];
    std::uint32_t const track_count = words[10];
    if (film.m_width == 0 || film.m_height == 0 || film.m_width > 65536 || film.m_height > 65536)
        return std::unexpected(Error::InvalidSize);
    // Refuse pictures whose planes and bundles would be huge before anything is allocated.
    std::uint64_t padded = ((std::uint64_t(film.m_width) + 15) & ~std::uint64_t(15))
        * ((std::uint64_t(film.m_height) + 15) & ~std::uint64_t(15));
    // The sides are rounded up to 16, so 1920×1080 counts as 1920×1088 = 2088960. The product
    // needs 64 bits, since 65536×65536 is already 2^32.
    if (padded > kMaxPlanePixels)
        return std::unexpected(Error::TooLarge);

    // The rate table must lie in the file: this bounds the track count by
    // the file's length before anything is reserved.
    std::uint64_t const table = 44 + 4 * std::uint64_t(track_count);
    if (table + 4 * std::uint64_t(track_count) > bytes.size())
        return std::unexpected(Error::CutShort);
    film.m_tracks.reserve(track_count);
    for (std::uint32_t i = 0; i < track_count; ++i) {
        auto w = read(std::size_t(table + 4 * std::uint64_t(i)));
        if (!w)
            return std::unexpected(w.error());
        film.m_tracks.push_back(TrackInfo{std::uint16_t(*w & 0xFFFF), std::uint16_t(*w >> 16)});
    }
    if (frames == 0)
        return std::unexpected(Error::NoFrames);
    // Three 4-byte tables per track precede the index. With 2 tracks the rate table starts at 52
    // and the index at 68.
    std::uint64_t const index_start = 44 + 12 * std::uint64_t(track_count);
    if (index_start + 4 * std::uint64_t(frames) > bytes.size())
        return std::unexpected(Error::FrameIndexCutShort);

    film.m_index.resize(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Dereferenced unchecked because the test above has shown that the whole index lies in the
        // file.
        std::uint32_t w = *read(std::size_t(index_start + 4 * std::uint64_t(i)));
        // Bit 0 of an entry is the key flag, not part of the offset: 0x1001 means offset 0x1000
        // and a key frame.
        film.m_index[i].offset = w & ~std::uint32_t(1);
        film.m_index[i].key = (w & 1) != 0;
    }
    std::uint32_t const length32 = std::uint32_t(bytes.size());
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::uint32_t end = i + 1 < frames ? film.m_index[i + 1].offset : length32;
        // A frame ends where the next begins, the last at the end of the file. If offsets fall,
        // say from 200 to 100, the difference wraps to 4294967196, so decode_frame has to check
        // sizes again.
        film.m_index[i].size = end - film.m_index[i].offset;
    }

    film.m_video = std::make_unique<VideoTrack>(film.m_width, film.m_height, film.m_revision, film.has_alpha());
    // The slots start empty, so audio packets are stepped over until enable_audio fills one.
    film.m_audio.resize(track_count);
    film.m_data = std::move(data);
    return film;
}

// ---- Frames ----

std::optional<std::expected<Frame, Error>> BinkVideo::next_frame()
{
    if (m_next >= m_index.size())
        return std::nullopt;
    std::uint32_t n = m_next;
    auto frame = decode_frame(n);
    if (!frame) {
        m_failed_frame = n;
        // After a failure the film counts as ended: further calls return nullopt until rewind or
        // seek_key moves m_next.
        m_next = std::uint32_t(m_index.size());
        return std::unexpected(frame.error());
    }
    m_next = n + 1;
    return frame;
}

std::expected<Frame, Error> BinkVideo::decode_frame(std::uint32_t n)
{
    std::span<const std::uint8_t> bytes(*m_data);
    std::uint64_t const length = bytes.size();
    FrameEntry const entry = m_index[n];
    if (entry.offset > length)
        return std::unexpected(Error::BadFrame);
    std::uint64_t position = entry.offset;
    std::uint64_t remaining = entry.size;
    for (std::size_t t = 0; t < m_tracks.size(); ++t) {
        // The clamp keeps the offset within size_t; at the end of the file the read fails and is
        // reported as BadFrame.
        auto l = u32_at(bytes, std::size_t(std::min(position, length)));
        if (!l || position > length)
            return std::unexpected(Error::BadFrame);
        std::uint64_t packet_length = *l;
        // Testing for 4 first keeps the unsigned subtraction from wrapping.
        if (remaining < 4 || remaining - 4 < packet_length)
            return std::unexpected(Error::AudioPacketTooBig);
        remaining -= 4;
        if (packet_length < 4) {
            position += 4;
            continue;
        }
        if (m_audio[t]) {
            // The packet proper follows the length word and a word of sample count.
            std::uint64_t end = position + 4 + packet_length;
            if (end > length)
                return std::unexpected(Error::BadFrame);
            // A length of 100 covers the sample count and 96 packet bytes, which start at position
            // + 8; the next packet starts at position + 104.
            auto packet = bytes.subspan(std::size_t(position + 8), std::size_t(packet_length - 4));
            m_audio[t]->track.decode_packet(packet, m_audio[t]->samples);
        }
        position += 4 + packet_length;
        remaining -= packet_length;
    }
    // subspan does not check its range, so this must come before it.
    if (position + remaining > length)
        return std::unexpected(Error::BadFrame);
    if (auto r = m_video->decode_packet(bytes.subspan(std::size_t(position), std::size_t(remaining))); !r)
        return std::unexpected(r.error());

    Frame frame;
    // These are views, not copies: a later decode or rewind changes what the planes hold, so
    // convert or copy the frame first.
    frame.y = m_video->plane(0);
    frame.u = m_video->plane(1);
    frame.v = m_video->plane(2);
    if (has_alpha())
        frame.alpha = m_video->plane(3);
    frame.width = m_width;
    frame.height = m_height;
    frame.luma_stride = m_video->luma_stride();
    frame.chroma_stride = m_video->chroma_stride();
    frame.number = n;
    frame.key = entry.key;
    return frame;
}

void BinkVideo::rewind()
{
    m_video->rewind();
    m_next = 0;
    // Enabled tracks get a new decoder and an empty sample buffer; the others stay off.
    for (std::size_t t = 0; t < m_audio.size(); ++t)
        if (m_audio[t])
            m_audio[t].emplace(AudioSlot{AudioTrack(m_tracks[t].rate, m_tracks[t].flags), {}});
}

// Moves the position and nothing else: the pictures and audio decoders keep their state. If n is
// out of range or not a key frame, the position stays put.
bool BinkVideo::seek_key(std::uint32_t n)
{
    if (n >= m_index.size() || !m_index[n].key)
        return false;
    m_next = n;
    return true;
}

// Calling it again for an enabled track drops its samples and starts a new decoder; an index out
// of range is ignored.
void BinkVideo::enable_audio(std::size_t t)
{
    if (t < m_audio.size())
        m_audio[t].emplace(AudioSlot{AudioTrack(m_tracks[t].rate, m_tracks[t].flags), {}});
}

// ---- Conversion ----

namespace {

YuvView view_of(Frame const& f, bool with_alpha)
{
    YuvView view;
    view.y = f.y;
    view.u = f.u;
    view.v = f.v;
    if (with_alpha)
        view.a = f.alpha;
    view.luma_stride = f.luma_stride;
    view.chroma_stride = f.chroma_stride;
    // Odd sizes round up to even, 641 to 642, while width and height keep the true size.
    view.plane_width = (f.width + 1) & ~std::size_t(1);
    view.plane_height = (f.height + 1) & ~std::size_t(1);
    view.width = f.width;
    view.height = f.height;
    return view;
}

// Dividing avoids an overflow in width × height. For 640×480, 307200 entries give 480 rows and
// pass; 307199 give 479 and fail.
bool fits(Frame const& f, std::size_t out_size) { return out_size / std::max<std::size_t>(f.width, 1) >= f.height; }

} // namespace

// A buffer that is too small is left untouched, with no error returned; the other two conversions
// do the same.
void Frame::to_argb8888(std::span<std::uint32_t> out) const
{
    if (fits(*this, out.size()))
        convert420_argb8888(Lookup::xrgb8888(), view_of(*this, true), out);
}

void Frame::to_xrgb8888(std::span<std::uint32_t> out) const
{
    if (fits(*this, out.size()))
        convert420_xrgb8888(Lookup::xrgb8888(), view_of(*this, false), out);
}

void Frame::to_rgb565(std::span<std::uint16_t> out) const
{
    if (fits(*this, out.size()))
        convert420_rgb565(Lookup::rgb565(), view_of(*this, false), out);
}

} // namespace quelvara3_data::bink
