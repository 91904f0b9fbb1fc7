// HNM6 film player: byte stores, the sound track and the superchunk walk.
#include "quelvara_codecs/hnm.h"

#include "quelvara_base/byte_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quelvara_codecs::hnm {

namespace {

using quelvara_base::read_u32le;

// IX and IW carry pictures, AA, BB and SD sound, AL a mask. `step` refuses a superchunk that holds
// any other tag, so a new chunk type needs a constant here and a case there.
constexpr std::uint16_t kTagIX = tag_of('I', 'X');
constexpr std::uint16_t kTagIW = tag_of('I', 'W');
constexpr std::uint16_t kTagAA = tag_of('A', 'A');
constexpr std::uint16_t kTagBB = tag_of('B', 'B');
constexpr std::uint16_t kTagSD = tag_of('S', 'D');
constexpr std::uint16_t kTagAL = tag_of('A', 'L');

// A superchunk starts with a 24-bit size and one more byte; a chunk starts with a 32-bit size and
// two tag letters at offset 4. Both sizes count their own header.
constexpr std::size_t kSuperchunkHeader = 4;
constexpr std::size_t kChunkHeader = 8;

// Errors hold a view of this text, so it has to be a literal with static lifetime.
constexpr std::string_view kFormatMismatch = "sound track format mismatch";

// Once both checks pass, start <= end <= size holds, so neither the subtraction nor the casts to
// size_t can lose anything. An empty range (start equal to end) gives an empty view, not none.
std::optional<std::span<const std::uint8_t>> slice(std::span<const std::uint8_t> bytes, std::uint64_t start, std::uint64_t end)
{
    if (end > bytes.size() || start > end)
        return std::nullopt;
    return bytes.subspan(std::size_t(start), std::size_t(end - start));
}

// Does no bounds check: the caller must make sure that at + 2 lies inside `b`. The callers here
// read from a superchunk header whose four bytes they have already obtained.
std::uint32_t read_u24le(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16;
}

// Rounds up to a multiple of four, the spacing of chunks in a superchunk: 9 becomes 12, 12 stays
// 12.
std::uint64_t aligned(std::uint64_t size) { return (size + 3) & ~std::uint64_t(3); }

// Calls `visit(tag, chunk)` for each chunk of the first superchunk until it
// returns true; stops at a chunk whose size is below 8 or above what is left.
template<class Visit>
void scan_first_superchunk(std::span<const std::uint8_t> file, Visit visit)
{
    if (file.size() < kFileHeaderSize + kSuperchunkHeader)
        return;
    std::uint64_t s = read_u24le(file, kFileHeaderSize);
    // The size counts the four header bytes, so a smaller value is raised to 4; `end` then equals
    // `pos` and the loop does not run. The cap at the file size lets a cut-off file start be
    // scanned as far as it goes.
    std::uint64_t end = std::min<std::uint64_t>(file.size(), kFileHeaderSize + std::max<std::uint64_t>(s, 4));
    std::uint64_t pos = kFileHeaderSize + kSuperchunkHeader;
    // Eight bytes before `end` cover both the size and the tag letters, so the reads below stay
    // inside the file and end - pos cannot wrap.
    while (pos + kChunkHeader <= end) {
        std::uint32_t size = *read_u32le(file, std::size_t(pos));
        if (size < kChunkHeader || size > end - pos)
            return;
        std::uint16_t tag = tag_of(char(file[std::size_t(pos) + 4]), char(file[std::size_t(pos) + 5]));
        if (visit(tag, file.subspan(std::size_t(pos), size)))
            return;
        // Rounding may carry `pos` past `end`; the loop condition then ends the walk.
        pos += aligned(size);
    }
}

} // namespace

// ---- Byte stores ---------------------------------------------------------------

std::optional<std::span<const std::uint8_t>> HnmRange::bytes(std::uint64_t start, std::uint64_t end)
{
    return slice(m_bytes, start, end);
}

std::optional<std::span<const std::uint8_t>> HnmShared::bytes(std::uint64_t start, std::uint64_t end)
{
    if (!m_bytes)
        return std::nullopt;
    return slice(*m_bytes, start, end);
}

std::optional<std::span<const std::uint8_t>> HnmOwned::bytes(std::uint64_t start, std::uint64_t end)
{
    return slice(m_bytes, start, end);
}

// Serves a range from the window or slides and refills it first. A refill moves or reallocates the
// window's bytes, which is why an earlier view ends with the next call.
std::optional<std::span<const std::uint8_t>> HnmParts::bytes(std::uint64_t start, std::uint64_t end)
{
    if (end > m_file_size || start > end)
        return std::nullopt;
    // The start is remembered on a hit too, because the next miss decides by it what to keep. A
    // range refused above leaves this state untouched.
    std::uint64_t prev = m_last_start;
    m_last_start = start;
    auto inside = [&]() -> std::optional<std::span<const std::uint8_t>> {
        if (start >= m_window_start && end <= m_window_start + m_window.size())
            return std::span<const std::uint8_t>(m_window).subspan(std::size_t(start - m_window_start), std::size_t(end - start));
        return std::nullopt;
    };
    if (auto hit = inside())
        return hit;
    // Keep the window from the previous request on, so that the superchunk
    // just read stays readable while the next one is fetched.
    std::uint64_t keep = std::min(start, prev);
    // With window 0..100, previous start 40 and a request for 90..120, the first 40 bytes go and
    // the window becomes 40..100. If `keep` lies outside the window, nothing adjoins it, so the
    // window restarts at the requested start.
    if (keep >= m_window_start && keep <= m_window_start + m_window.size()) {
        m_window.erase(m_window.begin(), m_window.begin() + std::ptrdiff_t(keep - m_window_start));
    } else {
        m_window.clear();
        keep = start;
    }
    m_window_start = keep;
    // The sum saturates instead of wrapping, so a huge read-ahead just means reading up to the
    // file's end.
    std::uint64_t ahead = start > std::numeric_limits<std::uint64_t>::max() - m_read_ahead ? std::numeric_limits<std::uint64_t>::max() : start + m_read_ahead;
    // The target covers at least the request and at most the file. In the example above, a
    // read-ahead of 50 gives 140, so bytes 100..140 are fetched and appended.
    std::uint64_t target = std::min(m_file_size, std::max(end, ahead));
    std::uint64_t window_end = m_window_start + m_window.size();
    if (window_end < target) {
        auto got = m_reader->read(window_end, target - window_end);
        // A short read counts as a failure. The window is left trimmed but still matches its start
        // offset, so a later call can try again.
        if (!got || got->size() != target - window_end)
            return std::nullopt;
        m_window.insert(m_window.end(), got->begin(), got->end());
    }
    return inside();
}

std::optional<std::span<const std::uint8_t>> HnmData::bytes(std::uint64_t start, std::uint64_t end)
{
    // The forms share no variant-level base pointer; the generic lambda calls whichever one is
    // held.
    return std::visit([&](auto& form) { return form.bytes(start, end); }, m_form);
}

std::uint64_t HnmData::size() const
{
    return std::visit([](auto const& form) { return form.size(); }, m_form);
}

// ---- Sound track ---------------------------------------------------------------

AudioTrack AudioTrack::direct(std::uint32_t rate, std::uint16_t channels)
{
    AudioTrack t;
    t.m_rate = rate;
    t.m_channels = channels;
    return t;
}

AudioTrack AudioTrack::queued(std::uint32_t rate, std::uint16_t channels)
{
    AudioTrack t = direct(rate, channels);
    t.m_queued = true;
    return t;
}

// In direct mode the samples are decoded at once and the count returned drives the film clock. In
// queued mode the bytes are stored and 0 is returned, since `movie_frame` supplies the count
// later.
std::expected<std::uint64_t, DecodeError> AudioTrack::decode(std::uint16_t tag, std::span<const std::uint8_t> payload)
{
    std::uint64_t n = payload.size();
    // A byte holds two 4-bit codes: one sample for each channel in stereo, two samples in mono.
    std::uint64_t per_byte = m_channels == 2 ? 1 : 2;
    if (!m_queued) {
        if (tag == kTagAA) {
            auto header = apc::ApcHeader::parse(payload);
            if (!header)
                return std::unexpected(header.error());
            // The film's clock divides by the track's rate and the owner reads the samples by its
            // channel count, so a chunk in another format is refused before anything is decoded.
            if (header->rate != m_rate || (header->stereo ? 2 : 1) != m_channels)
                return std::unexpected(DecodeError::bitstream(kFormatMismatch));
            m_decoder = apc::ApcDecoder::start(*header);
            m_decoder.decode(payload.subspan(apc::kHeaderSize), samples);
            // Header bytes are not sound: a stereo payload of 1056 bytes counts as 1024 samples
            // per channel, the same bytes in mono as 2048.
            return (n - apc::kHeaderSize) * per_byte;
        }
        // SD chunks, and chunks that come before a header, add no samples, yet their length still
        // counts as time for the clock.
        if (tag != kTagSD && m_decoder.stereo != 2)
            m_decoder.decode(payload, samples);
        return n * per_byte;
    }
    if (tag == kTagSD)
        return 0;
    // Until a header has set up the decoder, chunks other than AA are dropped. Afterwards payloads
    // join the queue unparsed.
    if (m_decoder.stereo == 2) {
        if (tag != kTagAA)
            return 0;
        auto header = apc::ApcHeader::parse(payload);
        if (!header)
            return std::unexpected(header.error());
        m_decoder = apc::ApcDecoder::start(*header);
        m_samples_left = header->samples;
        // The first chunk holds 32 frames of sound. Stereo: 32000 data bytes / 8 = 4000, / 4 =
        // 1000 samples a frame. Mono: 16000 / 8 = 2000, / 2 = 1000. The mask rounds the middle
        // value down to a multiple of four.
        m_samples_per_frame = (((n - apc::kHeaderSize) / 8) & ~std::uint64_t(3)) / (2 * std::uint64_t(m_channels));
        m_queue.insert(m_queue.end(), payload.begin() + apc::kHeaderSize, payload.end());
        return 0;
    }
    m_queue.insert(m_queue.end(), payload.begin(), payload.end());
    return 0;
}

std::pair<bool, std::uint64_t> AudioTrack::movie_frame()
{
    if (!m_queued || m_decoder.stereo == 2)
        return { false, 0 };
    // The first call serves 32 frames' worth, which puts the sound that far ahead of the picture;
    // later calls keep the distance by serving one frame each.
    std::uint64_t want = m_frames_served == 0 ? m_samples_per_frame * 32 : m_samples_per_frame;
    ++m_frames_served;
    std::uint64_t take = std::min(want, m_samples_left);
    std::uint64_t queued = m_queue.size() - m_queue_front;
    // Mono needs half a byte per sample, rounded up for an odd count. The header's remaining
    // sample count and the queue's length both limit what is decoded.
    std::uint64_t bytes = std::min(m_channels == 2 ? take : (take + 1) / 2, queued);
    std::size_t old = samples.size();
    m_decoder.decode(std::span<const std::uint8_t>(m_queue).subspan(m_queue_front, std::size_t(bytes)), samples);
    m_queue_front += std::size_t(bytes);
    // Drop the consumed front once it outweighs what is still queued.
    if (m_queue_front > 4096 && m_queue_front * 2 > m_queue.size()) {
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(m_queue_front));
        m_queue_front = 0;
    }
    // An odd mono `take` of 5 reads 3 bytes and decodes 6 samples; the cut back to 5 drops the
    // surplus one. A mono frame's share is even, so this arises when the header's count runs out.
    std::uint64_t got = std::min<std::uint64_t>((samples.size() - old) / m_channels, take);
    samples.resize(old + std::size_t(got * m_channels));
    m_samples_left -= got;
    // Silence fills whatever the queue could not supply, so the caller gets exactly `want` samples
    // per channel and the clock keeps its pace after the sound has ended.
    samples.resize(old + std::size_t(want * m_channels), 0);
    return { true, want };
}

// ---- Film player ---------------------------------------------------------------

// GCC 12 warns wrongly about moving the optional sound track into the result.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template<class Pixel>
std::expected<HnmVideo<Pixel>, DecodeError> HnmVideo<Pixel>::open(std::unique_ptr<HnmBytes> store, std::vector<Pixel> buffer, bool sound_from_chunks)
{
    return open_kept(std::move(store), std::move(buffer), sound_from_chunks, {}, {});
}

template<class Pixel>
std::expected<HnmVideo<Pixel>, DecodeError> HnmVideo<Pixel>::open_kept(std::unique_ptr<HnmBytes> store, std::vector<Pixel> buffer,
    bool sound_from_chunks, std::vector<Pixel> warp_planes, std::vector<std::uint8_t> frame_buffer)
{
    auto fail = [](DecodeErrorKind k) { return std::unexpected(DecodeError(k)); };
    std::uint64_t size = store->size();
    if (size < kFileHeaderSize)
        return fail(DecodeErrorKind::Truncated);
    // `copy` covers the file header and the whole first superchunk, which the format checks below
    // scan. A file that ends inside that superchunk can still be opened; `step` reports it as
    // truncated.
    std::uint64_t copy = std::min<std::uint64_t>(size, kFileHeaderSize + kSuperchunkHeader);
    if (size >= kFileHeaderSize + kSuperchunkHeader) {
        auto sb = store->bytes(kFileHeaderSize, kFileHeaderSize + kSuperchunkHeader);
        if (!sb)
            return fail(DecodeErrorKind::Truncated);
        std::uint64_t s = read_u24le(*sb, 0);
        copy = std::min<std::uint64_t>(size, kFileHeaderSize + std::max<std::uint64_t>(s, 4));
    }
    auto fetched = store->bytes(0, copy);
    if (!fetched)
        return fail(DecodeErrorKind::Truncated);
    // The store's view lasts only until its next call, so the header is copied. It has at least 64
    // bytes here, which makes the fixed-offset reads and their dereferences below valid.
    std::vector<std::uint8_t> head(fetched->begin(), fetched->end());
    std::span<const std::uint8_t> h(head);

    if (std::memcmp(head.data(), "HNM6", 4) != 0)
        return fail(DecodeErrorKind::NotHnm6);
    std::uint8_t flags = head[6];
    std::uint32_t width = *quelvara_base::read_u16le(h, 8);
    std::uint32_t height = *quelvara_base::read_u16le(h, 10);
    std::uint32_t frame_count = *read_u32le(h, 16);
    std::uint32_t largest = *read_u32le(h, 28);
    // Besides the format's own rules, sizes beyond what the games use are
    // refused here, before anything is allocated from them.
    if (!hnm6::sizes_allowed(width, height, largest))
        return fail(DecodeErrorKind::InvalidFileHeader);

    std::optional<AudioTrack> track;
    if (sound_from_chunks) {
        // Here the flags tell just whether there is sound. If no usable APC header turns up in the
        // first superchunk, the film plays without a track.
        if (flags != 0) {
            if (auto format = first_sound_format(h))
                track = AudioTrack::queued(format->rate, format->channels);
        }
    } else if (flags & 1) {
        // Bits 5 and 6 choose 2, 4 or 6 times 11025 Hz and bit 7 stereo. Flags 0xA1: 0xA & 6 = 2,
        // so 22050 Hz in stereo. With both rate bits clear the rate is 0.
        track = AudioTrack::direct(((flags >> 4) & 6) * 11025u, (flags & 0x80) ? 2 : 1);
    }
    // The first video chunk decides for the whole file; a file without one in its first superchunk
    // counts as a film.
    bool warp = first_video_chunk(h) == kTagIW;

    std::vector<Pixel> spare;
    // A warp decodes into `warp_planes` and sets the caller's buffer aside for `into_buffers`. A
    // film decodes into that buffer and leaves `warp_planes` unused.
    if (warp)
        spare = std::move(buffer);
    auto decoder = hnm6::Hnm6Decoder<Pixel>::create(width, height, largest, !warp,
        warp ? std::move(warp_planes) : std::move(buffer), std::move(frame_buffer));
    if (!decoder)
        return std::unexpected(decoder.error());

    HnmVideo video(std::move(store), std::move(*decoder));
    video.m_spare = std::move(spare);
    if (track)
        video.m_track.emplace(std::move(*track));
    video.m_width = width;
    video.m_height = height;
    video.m_frame_count = frame_count;
    // The clock counts milliseconds times this divisor, so sample-based frame times add up without
    // rounding. The floor of 1 keeps `next_due_ms` from dividing by zero when the rate is 0.
    video.m_divisor = video.m_track ? std::max<std::uint64_t>(video.m_track->rate(), 1) : 1;
    video.m_warp = warp;
    return video;
}
#pragma GCC diagnostic pop

template<class Pixel>
std::expected<HnmVideo<Pixel>, DecodeError> HnmVideo<Pixel>::with_buffers(std::vector<std::uint8_t> bytes, std::vector<Pixel> buffer)
    requires(sizeof(Pixel) == 2)
{
    return open(std::make_unique<HnmOwned>(std::move(bytes)), std::move(buffer), false);
}

template<class Pixel>
std::expected<std::optional<typename HnmVideo<Pixel>::Frame>, DecodeError> HnmVideo<Pixel>::next_frame()
{
    auto r = step(true);
    if (!r)
        return std::unexpected(r.error());
    if (!*r)
        return std::optional<Frame> {};
    // A superchunk without a picture still yields a frame: the decoder's current one.
    return std::optional<Frame>(frame());
}

// Handles one superchunk: checks its size, walks its chunks, serves queued sound, then advances
// the clock. False means the end. Both the end and an error set `m_done`, so an error is reported
// once.
template<class Pixel>
std::expected<bool, DecodeError> HnmVideo<Pixel>::step(bool limit_frames)
{
    if (m_done)
        return false;
    auto fail = [this](DecodeError e) -> std::expected<bool, DecodeError> {
        m_done = true;
        return std::unexpected(e);
    };
    if (limit_frames && m_frame_count != 0 && m_frames_decoded >= m_frame_count) {
        m_done = true;
        return false;
    }
    std::uint64_t size = m_store->size();
    // Fewer than four bytes left is a normal end, not a truncation.
    if (m_position > size || size - m_position < kSuperchunkHeader) {
        m_done = true;
        return false;
    }
    auto head = m_store->bytes(m_position, m_position + kSuperchunkHeader);
    if (!head)
        return fail(DecodeErrorKind::Truncated);
    std::uint32_t sc_size = read_u24le(*head, 0);
    // Four zero bytes mark the end. A zero size with a non-zero fourth byte falls to the next
    // check and is an error.
    if (sc_size == 0 && (*head)[3] == 0) {
        m_done = true;
        return false;
    }
    if (sc_size < kSuperchunkHeader)
        return fail(DecodeErrorKind::InvalidSuperchunk);
    if (sc_size > size - m_position)
        return fail(DecodeErrorKind::Truncated);
    // This call may invalidate `head`, so the size was read out of it beforehand.
    auto data = m_store->bytes(m_position, m_position + sc_size);
    if (!data)
        return fail(DecodeErrorKind::Truncated);
    std::uint64_t base = m_position + kSuperchunkHeader;
    m_position += sc_size;
    // The mask range and the video flag describe the latest superchunk alone, so they are cleared
    // before its chunks are read.
    m_alpha.reset();
    m_last_had_video = false;

    std::span<const std::uint8_t> payload = data->subspan(kSuperchunkHeader);
    bool has_sound = false;
    std::uint64_t sound_samples = 0;
    // A superchunk of just its header is valid: it decodes nothing but still counts as a frame and
    // takes up time.
    if (!payload.empty()) {
        if (payload.size() < kChunkHeader)
            return fail(DecodeErrorKind::InvalidSuperchunk);
        std::size_t off = 0;
        std::uint64_t left = payload.size();
        std::uint32_t csize = *read_u32le(payload, 0);
        // The lower limit keeps csize - 8 from wrapping, the upper one keeps the body inside the
        // payload.
        if (csize < kChunkHeader || csize > left)
            return fail(DecodeErrorKind::InvalidChunk);
        while (true) {
            std::uint16_t tag = tag_of(char(payload[off + 4]), char(payload[off + 5]));
            auto body = payload.subspan(off + kChunkHeader, csize - kChunkHeader);
            switch (tag) {
            case kTagIX:
            case kTagIW: {
                auto r = m_decoder.decode_frame(body, tag == kTagIW);
                if (!r)
                    return fail(r.error());
                m_last_had_video = true;
                break;
            }
            case kTagAA:
            case kTagBB:
            case kTagSD:
                if (m_track) {
                    auto r = m_track->decode(tag, body);
                    if (!r)
                        return fail(r.error());
                    has_sound = true;
                    // With several sound chunks in a superchunk, the last one's count stands.
                    sound_samples = *r;
                }
                break;
            case kTagAL:
                // Stored as file offsets, not as a view, since a later store call could invalidate
                // a view; `alpha_mask` fetches the bytes on demand.
                m_alpha = std::pair { base + off + kChunkHeader, base + off + csize };
                break;
            default:
                return fail(DecodeError::unexpected_chunk(tag));
            }
            std::uint64_t step = aligned(csize);
            // The last chunk's padding may be missing: size 10 with 10 bytes left steps 12 and
            // ends the walk. Size 12 with 16 left leaves 4 bytes, too few for a chunk header, and
            // fails.
            if (step >= left)
                break;
            off += std::size_t(step);
            left -= step;
            if (left < kChunkHeader)
                return fail(DecodeErrorKind::InvalidSuperchunk);
            csize = *read_u32le(payload, off);
            if (csize < kChunkHeader || csize > left)
                return fail(DecodeErrorKind::InvalidChunk);
        }
    }
    // Runs after the chunk walk, so that sound arriving in this superchunk is already queued for
    // its frame. Its result replaces the zero counts from `decode`.
    if (m_track && m_track->is_queued()) {
        auto [served, samples] = m_track->movie_frame();
        has_sound = served;
        sound_samples = samples;
    }
    ++m_frames_decoded;
    if (m_samples_per_frame != 0) {
        m_clock += m_samples_per_frame * 1000;
    } else if (has_sound) {
        // The first frame with sound fixes the frame length for the rest of the film: 32000
        // samples / 32 = 1000. At 22050 Hz that adds 1000000 to the clock, about 45 ms. A quotient
        // of 0 leaves the length open for the next frame.
        m_samples_per_frame = sound_samples / 32;
        m_clock += m_samples_per_frame * 1000;
    } else {
        // The period is scaled to the clock's unit: 66 ms at divisor 22050 adds 1455300, which
        // divides back to 66.
        m_clock += std::uint64_t(m_period) * m_divisor;
    }
    return true;
}

template<class Pixel>
std::vector<Pixel> HnmVideo<Pixel>::into_buffers() &&
{
    if (m_warp)
        return std::move(m_spare);
    return m_decoder.take_planes();
}

template<class Pixel>
std::optional<std::span<const std::uint8_t>> HnmVideo<Pixel>::alpha_mask()
{
    if (!m_alpha)
        return std::nullopt;
    // This goes through the store, so it ends the views given out before. Call it before the next
    // step, which forgets the range.
    return m_store->bytes(m_alpha->first, m_alpha->second);
}

template<class Pixel>
std::expected<void, DecodeError> HnmVideo<Pixel>::step_to_first_picture()
{
    while (true) {
        // The header's frame count is ignored here. The loop ends because a successful step moves
        // on by at least four bytes and the end of the file gives false.
        auto r = step(false);
        if (!r)
            return std::unexpected(r.error());
        if (!*r)
            return std::unexpected(DecodeError(DecodeErrorKind::NoVideo));
        if (m_last_had_video)
            return {};
    }
}

// The member templates are defined in this file, so another pixel type needs its own line here,
// besides the extern declaration in the header.
template class HnmVideo<std::uint16_t>;
template class HnmVideo<std::uint32_t>;

// ---- One-shot helpers ----------------------------------------------------------

std::optional<std::uint16_t> first_video_chunk(std::span<const std::uint8_t> file_start)
{
    std::optional<std::uint16_t> found;
    scan_first_superchunk(file_start, [&](std::uint16_t tag, std::span<const std::uint8_t>) {
        if (tag == kTagIW || tag == kTagIX) {
            found = tag;
            return true;
        }
        return false;
    });
    return found;
}

std::optional<SoundFormat> first_sound_format(std::span<const std::uint8_t> file_start)
{
    std::optional<std::span<const std::uint8_t>> aa, bb;
    scan_first_superchunk(file_start, [&](std::uint16_t tag, std::span<const std::uint8_t> chunk) {
        if (tag == kTagAA && !aa)
            aa = chunk;
        if (tag == kTagBB && !bb)
            bb = chunk;
        // An AA chunk wins even when a BB comes first, so the scan goes on past BB and stops at
        // the first AA.
        return aa.has_value();
    });
    auto chunk = aa ? aa : bb;
    // The scan hands over chunks with their 8-byte header, so 40 bytes are needed for the reads at
    // offsets 16 and 28 below.
    if (!chunk || chunk->size() < kChunkHeader + apc::kHeaderSize)
        return std::nullopt;
    auto apc_bytes = chunk->subspan(kChunkHeader);
    if (!apc::has_apc_magic(apc_bytes))
        return std::nullopt;
    return SoundFormat { *read_u32le(apc_bytes, 16), std::uint16_t((apc_bytes[28] & 1) ? 2 : 1) };
}

std::expected<Picture, DecodeError> decode_first_frame(std::span<const std::uint8_t> bytes)
{
    auto video = HnmVideo<std::uint16_t>::open(std::make_unique<HnmRange>(bytes), {}, false);
    if (!video)
        return std::unexpected(video.error());
    if (auto r = video->step_to_first_picture(); !r)
        return std::unexpected(r.error());
    auto f = video->frame();
    // The frame is a view into the decoder's planes, which go away with `video`, so its pixels are
    // copied out.
    return Picture { std::vector<std::uint16_t>(f.begin(), f.end()), video->width(), video->height() };
}

std::expected<Picture, DecodeError> decode_panorama(std::span<const std::uint8_t> bytes)
{
    return decode_first_frame(bytes);
}

std::expected<Picture, DecodeError> decode_panorama(std::span<const std::uint8_t> bytes, PanoramaMemory& memory)
{
    // Cleared as fresh memory would be: a frame may leave pixels unwritten.
    std::vector<std::uint16_t> planes = std::move(memory.pixels);
    planes.clear();
    // A warp decodes into the kept planes; for a film they are released. Both vectors have left
    // `memory` by now, so if opening fails it stays empty and the next decode allocates anew.
    auto video = HnmVideo<std::uint16_t>::open_kept(std::make_unique<HnmRange>(bytes), {}, false, std::move(planes),
        std::move(memory.frame_buffer));
    if (!video)
        return std::unexpected(video.error());
    // Called on the refusal path and on success, so the frame buffer's allocation survives either
    // way.
    auto give_back = [&] { memory.frame_buffer = video->m_decoder.take_frame_buffer(); };
    if (auto r = video->step_to_first_picture(); !r) {
        give_back();
        return std::unexpected(r.error());
    }
    std::size_t const pixels = std::size_t(video->width()) * video->height();
    // Read while the decoder still holds its planes, because the next line moves them out.
    std::size_t const current = video->current_offset();
    std::vector<std::uint16_t> out = video->m_decoder.take_planes();
    // A film keeps two pictures in its planes; the first frame may be the
    // second of them.
    if (current != 0)
        std::copy(out.begin() + std::ptrdiff_t(current), out.begin() + std::ptrdiff_t(current + pixels), out.begin());
    // Cuts the vector to one picture after the current one has been moved to the front; shrinking
    // keeps the allocation.
    out.resize(pixels);
    give_back();
    return Picture { std::move(out), video->width(), video->height() };
}

} // namespace quelvara_codecs::hnm
