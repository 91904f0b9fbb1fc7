// Theora streams over libtheora and the Ogg demultiplexer, videos with
// alpha companions, and the conversion of their frames to RGBA with the
// program's colour table.
#include "quelvara4_data/video.h"

#include "quelvara4_data/video_kernels.h"

#include "quelvara4_data/ogg.h"

#include "quelvara_formats/md5.h"

#include <theora/theoradec.h>

#include <algorithm>
#include <cstring>

namespace quelvara4_data::video {

namespace {

using Kind = VideoError::Kind;

// Decodes Theora films packet by packet and turns their frames into RGBA through a table of 768
// colour entries. Theora::open picks the Theora stream out of the Ogg file and keeps its packets,
// so that rewind can build a new decoder from the same headers. A Frame only points into its
// decoder's buffers and must be used before that decoder runs again. Video moves a colour film and
// an optional alpha film forward in step. Where sizes allow, next_rgba converts rows inside the
// decoder's stripe callback, through a RowSink; otherwise it converts the finished frame.
std::unexpected<VideoError> failure(Kind kind, std::uint64_t position = 0, std::string text = {})
{
    return std::unexpected(VideoError { kind, position, std::move(text), {} });
}

std::string_view theora_text(int code)
{
    switch (code) {
    case TH_EFAULT: return "bad decoder state";
    case TH_EINVAL: return "invalid argument";
    case TH_EBADHEADER: return "bad header";
    case TH_ENOTFORMAT: return "not a Theora packet";
    case TH_EVERSION: return "unsupported version";
    case TH_EIMPL: return "unsupported feature";
    case TH_EBADPACKET: return "bad packet";
    default: return "decoder error";
    }
}

// The packet borrows the vector's memory, so `bytes` must stay alive and unmoved while libtheora
// reads it. `number` counts the headers too: 0 marks the beginning of the stream, and the first
// data packet is number 3. A granule position of -1 says that none is known.
ogg_packet packet_of(std::vector<std::uint8_t>& bytes, std::int64_t number)
{
    ogg_packet op {};
    op.packet = bytes.data();
    op.bytes = static_cast<long>(bytes.size());
    op.b_o_s = number == 0 ? 1 : 0;
    op.e_o_s = 0;
    op.granulepos = -1;
    op.packetno = number;
    return op;
}

constexpr std::string_view kShelfmarkBuild = "quelvara4-shelfmark-en-2363910";
constexpr std::uint64_t kTableOffset = 1'752'816; // 0x1abef0
// 768 entries of four bytes each, 3072 bytes in all.
constexpr std::uint64_t kTableBytes = 768 * 4;
constexpr std::string_view kTableHeadMd5 = "88545d9ded7302cd5e50b6f9ee253b4f"; // of the table's first 48 bytes

} // namespace

std::string message(VideoError const& error)
{
    switch (error.kind) {
    case Kind::NoOggPage: return "no Ogg page at byte " + std::to_string(error.position);
    case Kind::OggTruncated: return "Ogg page at byte " + std::to_string(error.position) + " truncated";
    case Kind::OggBadCrc: return "Ogg page at byte " + std::to_string(error.position) + ": wrong CRC";
    case Kind::NoTheora: return "no Theora stream";
    case Kind::BadHeaders: return "bad Theora headers";
    case Kind::Not420: return "Theora stream not 4:2:0";
    case Kind::BadPacket: return "Theora packet " + std::to_string(error.position) + ": " + error.text;
    case Kind::Mismatch: return "colour and alpha do not match";
    case Kind::ExeUnusable: return exe::message(error.exe);
    case Kind::TooLarge: return "frame of " + std::to_string(error.position) + " pixels, larger than any film";
    case Kind::NoColourTable: return "no video colour table found in the executable (" + error.text + ")";
    }
    return "no Theora stream";
}

// ---------------------------------------------------------------------------
// One Theora stream

namespace theora {

// Kept on the heap behind Theora's unique_ptr because the decoder holds `this` as its callback
// context: moving a Theora must not move its State.
struct Theora::State {
    std::vector<std::vector<std::uint8_t>> packets; // the three headers, then the data packets
    std::uint64_t position = 0;                     // next data packet
    th_info info {};
    th_dec_ctx* decoder = nullptr;
    bool full_range = false;
    RowSink* sink = nullptr;          // while a frame decodes for one
    std::vector<std::uint8_t> handed; // per row of 8 × 8 fragments: whether the sink has had it

    // The picture cut from a decoded frame's planes.
    Frame frame_of(th_img_plane const* buffer) const
    {
        // With 4:2:0 one chroma sample covers two luma columns and two rows, so an odd picture
        // offset is rounded down to keep the planes aligned. An offset of 5 starts luma at 4 and
        // chroma at 2.
        std::uint32_t const x = info.pic_x & ~1u;
        std::uint32_t const y = info.pic_y & ~1u;
        Frame f;
        f.width = info.pic_width;
        f.height = info.pic_height;
        for (int p = 0; p < 3; ++p) {
            std::uint32_t const px = p == 0 ? x : x / 2;
            std::uint32_t const py = p == 0 ? y : y / 2;
            // The row offset is computed in a signed type so that a negative stride steps
            // backwards instead of wrapping. The plane is not copied; it points into the decoder's
            // buffer.
            f.planes[static_cast<std::size_t>(p)] = Plane { buffer[p].data + std::ptrdiff_t(py) * buffer[p].stride + px, buffer[p].stride };
        }
        return f;
    }

    // Hands the sink the picture rows of fragment rows [fragy0, fragy_end)
    // (counted from the frame's top) that it has not had yet.
    void hand(RowSink& to, th_img_plane const* buffer, std::size_t fragy0, std::size_t fragy_end)
    {
        // Keeps the range within the flags, which cover the frame's height and no more.
        fragy_end = std::min(fragy_end, handed.size());
        Frame const f = frame_of(buffer);
        std::int64_t const top = info.pic_y & ~1u;
        for (std::size_t r = fragy0; r < fragy_end;) {
            // Rows already handed over are skipped and neighbouring fresh ones joined into one
            // band. Flags 0, 0, 1, 0 over the range [0, 4) give the bands [0, 2) and [3, 4), and
            // each row is marked as it is taken.
            if (handed[r]) {
                ++r;
                continue;
            }
            std::size_t e = r;
            while (e < fragy_end && !handed[e])
                handed[e++] = 1;
            // Fragment rows are 8 rows high and `top` even, so a band
            // starts on an even picture row and keeps each row pair whole.
            auto const row = [&](std::size_t fragy) { return std::uint32_t(std::clamp<std::int64_t>(std::int64_t(8 * fragy) - top, 0, f.height)); };
            // Fragment rows that lie wholly outside the picture clamp to an empty band and are not
            // passed on. With `top` 16, fragment row 1 starts at 8 - 16 = -8, clamped to 0, and
            // row 3 starts at picture row 8.
            if (row(r) < row(e))
                to.rows(f, row(r), row(e));
            r = e;
        }
    }

    // Static because libtheora takes a plain function pointer; `context` brings the State back. It
    // runs within th_decode_packetin and does nothing when no sink is set, as for frames that are
    // decoded only to be passed over.
    static void stripe_decoded(void* context, th_ycbcr_buffer buffer, int fragy0, int fragy_end)
    {
        auto& s = *static_cast<State*>(context);
        if (s.sink && fragy0 >= 0 && fragy0 < fragy_end)
            s.hand(*s.sink, buffer, std::size_t(fragy0), std::size_t(fragy_end));
    }

    ~State()
    {
        if (decoder)
            th_decode_free(decoder);
        th_info_clear(&info);
    }

    // Reads the three headers into `info` and makes a decoder.
    std::expected<void, VideoError> make_decoder(bool read_comments)
    {
        // A rewind comes through here with a decoder still in place. Frames build on earlier ones,
        // so going back to the start means a new decoder fed from the first packet.
        if (decoder) {
            th_decode_free(decoder);
            decoder = nullptr;
        }
        th_info_clear(&info);
        th_info_init(&info);
        th_comment comment;
        th_comment_init(&comment);
        th_setup_info* setup = nullptr;
        // A stream with fewer than three packets is refused here, which also keeps the subtraction
        // in frame_count from wrapping below zero.
        bool ok = packets.size() >= 3;
        for (std::int64_t i = 0; ok && i < 3; ++i) {
            ogg_packet op = packet_of(packets[static_cast<std::size_t>(i)], i);
            // The call returns a positive value for a header and 0 once it meets a data packet, so
            // a stream whose data begins before the third header fails as well.
            ok = th_decode_headerin(&info, &comment, &setup, &op) > 0;
        }
        if (ok && read_comments) {
            for (int i = 0; i < comment.comments; ++i) {
                // Comments carry their own lengths and need not end in a NUL, so the view is built
                // from the length, with a negative one taken as 0, and then cut at the first NUL
                // inside it.
                std::string_view c(comment.user_comments[i], static_cast<std::size_t>(std::max(comment.comment_lengths[i], 0)));
                c = c.substr(0, c.find('\0'));
                // A comment such as "ColorRange=FullRange" sets the flag; case counts. The flag is
                // not reset here, so a rewind, which skips the comments, keeps what open found.
                if (c.size() > 9 && c.starts_with("ColorRange") && c.find("FullRange", 1) != std::string_view::npos)
                    full_range = true;
            }
        }
        th_comment_clear(&comment);
        // libtheora allocates the setup data, and a failed header can leave some behind, so each
        // way out from here on frees it.
        if (!ok) {
            th_setup_free(setup);
            return failure(Kind::BadHeaders);
        }
        if (info.pixel_fmt != TH_PF_420) {
            th_setup_free(setup);
            return failure(Kind::Not420);
        }
        // The decoder's planes are sized from the header: a frame beyond
        // any film of the game is refused before they are allocated.
        if (info.frame_width > kMaxFrameSide || info.frame_height > kMaxFrameSide
            || std::uint64_t(info.frame_width) * info.frame_height > kMaxFramePixels) {
            th_setup_free(setup);
            // The position field carries the pixel count for this kind, and message prints it as
            // such. The product is taken in 64 bits so that two large sides cannot wrap into a
            // small number.
            return failure(Kind::TooLarge, std::uint64_t(info.frame_width) * info.frame_height);
        }
        decoder = th_decode_alloc(&info, setup);
        // The setup data is needed only to create the decoder, so it goes whether or not the
        // allocation worked.
        th_setup_free(setup);
        if (!decoder)
            return failure(Kind::BadHeaders);
        // Registered once per decoder, before its first data packet. Whether bands reach anyone is
        // decided later by `sink`, so the same decoder serves both forms of next_frame.
        th_stripe_callback callback { this, &State::stripe_decoded };
        th_decode_ctl(decoder, TH_DECCTL_SET_STRIPE_CB, &callback, sizeof callback);
        // One flag per fragment row, rounded up: a frame height of 720 gives 90 flags.
        handed.assign((info.frame_height + 7) / 8, 0);
        position = 0;
        return {};
    }
};

Theora::Theora(std::unique_ptr<State> state) : m_state(std::move(state)) { }
Theora::Theora(Theora&&) noexcept = default;
Theora& Theora::operator=(Theora&&) noexcept = default;
Theora::~Theora() = default;

std::expected<Theora, VideoError> Theora::open(std::span<const std::uint8_t> file)
{
    auto streams = ogg::read(file);
    if (!streams) {
        // Any error of the demuxer other than a missing page or a truncated one is reported as a
        // wrong CRC, with the demuxer's offset.
        Kind k = streams.error().kind == ogg::ErrorKind::NoPage ? Kind::NoOggPage
            : streams.error().kind == ogg::ErrorKind::Truncated ? Kind::OggTruncated
                                                                 : Kind::OggBadCrc;
        return failure(k, streams.error().offset);
    }
    auto state = std::make_unique<State>();
    th_info_init(&state->info);
    bool found = false;
    for (auto& [serial, packets] : streams->streams) {
        // A Theora stream opens with the byte 0x80 followed by "theora"; the length is tested
        // first so that seven bytes can be read. The first match is taken, and other streams in
        // the file, such as sound, are ignored.
        if (!packets.empty() && packets[0].size() >= 7 && packets[0][0] == 0x80 && std::memcmp(packets[0].data() + 1, "theora", 6) == 0) {
            // The packets move into State, which must own them for as long as the film can be
            // rewound; they do not refer back to `file` through this class.
            state->packets = std::move(packets);
            found = true;
            break;
        }
    }
    if (!found)
        return failure(Kind::NoTheora);
    if (auto made = state->make_decoder(true); !made)
        return std::unexpected(made.error());
    return Theora(std::move(state));
}

std::expected<std::optional<Frame>, VideoError> Theora::next_frame()
{
    State& s = *m_state;
    // The end of the film is an empty optional, not an error, and asking again gives the same
    // answer.
    if (s.position >= frame_count())
        return std::nullopt;
    auto& bytes = s.packets[3 + s.position];
    ogg_packet op = packet_of(bytes, static_cast<std::int64_t>(3 + s.position));
    ogg_int64_t granule = 0;
    int r = th_decode_packetin(s.decoder, &op, &granule);
    // Only negative codes are failures; a positive one reports a repeated frame, whose picture can
    // still be fetched. On failure `position` stays at the bad packet, so the next call meets it
    // again.
    if (r < 0)
        return failure(Kind::BadPacket, s.position, std::string(theora_text(r)));
    ++s.position;
    th_ycbcr_buffer buffer;
    // The position has already moved on here, hence the - 1 that names the packet just decoded.
    if (th_decode_ycbcr_out(s.decoder, buffer) != 0)
        return failure(Kind::BadPacket, s.position - 1, "no frame");
    return s.frame_of(buffer);
}

std::expected<std::optional<Frame>, VideoError> Theora::next_frame(RowSink& sink)
{
    State& s = *m_state;
    if (s.position >= frame_count())
        return std::nullopt;
    // The flags belong to a single frame; left over from the last one, they would keep its
    // successor's rows from being handed out.
    std::fill(s.handed.begin(), s.handed.end(), std::uint8_t(0));
    s.sink = &sink;
    auto frame = next_frame();
    // The sink is borrowed for this one decode and must be dropped even on failure, or a later
    // plain next_frame would call into an object that may be gone.
    s.sink = nullptr;
    if (!frame || !*frame)
        return frame;
    // A dropped frame is decoded without bands, and any rows the decoder
    // did not hand over come now.
    th_ycbcr_buffer buffer;
    // Fetches the planes of the frame that next_frame has just obtained, without decoding again;
    // `handed` then limits the call below to rows the sink has not seen.
    th_decode_ycbcr_out(s.decoder, buffer);
    s.hand(sink, buffer, 0, s.handed.size());
    return frame;
}

std::expected<void, VideoError> Theora::rewind() { return m_state->make_decoder(false); }
std::uint64_t Theora::position() const { return m_state->position; }
// The three headers sit in front of the data packets; open hands out no Theora with fewer than
// three packets, so this cannot wrap.
std::uint64_t Theora::frame_count() const { return m_state->packets.size() - 3; }
std::uint32_t Theora::width() const { return m_state->info.pic_width; }
std::uint32_t Theora::height() const { return m_state->info.pic_height; }
std::uint32_t Theora::fps_numerator() const { return m_state->info.fps_numerator; }
std::uint32_t Theora::fps_denominator() const { return m_state->info.fps_denominator; }
bool Theora::full_range() const { return m_state->full_range; }

} // namespace theora

// ---------------------------------------------------------------------------
// Colour conversion

namespace rgb {

namespace {

using RgbaRow = void (*)(std::uint32_t const*, std::uint8_t const*, std::uint8_t const*, std::uint8_t const*, std::uint8_t*, std::size_t);
using RgbaRowPair = void (*)(std::uint32_t const*, std::uint8_t const*, std::uint8_t const*, std::uint8_t const*, std::uint8_t const*,
    std::uint8_t*, std::uint8_t*, std::size_t);
using AlphaRow = void (*)(std::uint8_t const*, std::uint8_t const*, bool, std::uint8_t*, std::size_t);
using RgbaAlphaRowPair = void (*)(std::uint32_t const*, std::uint8_t const*, std::uint8_t const*, std::uint8_t const*, std::uint8_t const*,
    std::uint8_t const*, std::uint8_t const*, std::uint8_t const*, bool, std::uint8_t*, std::uint8_t*, std::size_t);

// The row forms of this processor.
RgbaRow rgba_row()
{
#ifdef QUELVARA_VIDEO_AVX2
    // The AVX2 forms exist only in builds that define the macro, and even then the processor is
    // asked at run time, since running them without support would stop the program. The three
    // selectors below follow the same pattern.
    if (kernels::has_avx2())
        return kernels::rgba_row_avx2;
#endif
    return kernels::rgba_row_plain;
}

RgbaRowPair rgba_row_pair()
{
#ifdef QUELVARA_VIDEO_AVX2
    if (kernels::has_avx2())
        return kernels::rgba_row_pair_avx2;
#endif
    return kernels::rgba_row_pair_plain;
}

RgbaAlphaRowPair rgba_alpha_row_pair()
{
#ifdef QUELVARA_VIDEO_AVX2
    if (kernels::has_avx2())
        return kernels::rgba_alpha_row_pair_avx2;
#endif
    return kernels::rgba_alpha_row_pair_plain;
}

AlphaRow alpha_row()
{
#ifdef QUELVARA_VIDEO_AVX2
    if (kernels::has_avx2())
        return kernels::alpha_row_avx2;
#endif
    return kernels::alpha_row_plain;
}

// The colour of `frame` through the table into `out`, and when `alpha` is
// given its byte 3 from that frame: the rows in pairs that share a chroma
// row (the last one alone when the height is odd), a pair's alpha bytes
// stored with its colour. A table with a linear form has its pairs
// computed on processors with AVX2.
void convert(std::uint32_t const* t, kernels::LinearTable const* linear, Frame const& frame, Frame const* alpha, bool full_range,
    std::uint8_t* out, std::uint32_t first, std::uint32_t end)
{
    std::uint32_t const w = frame.width;
    // `end` may lie beyond the picture; rows stop at its height.
    std::uint32_t const h = std::min(end, frame.height);
    auto at = [](Plane const& p, std::uint32_t y) { return p.first + std::ptrdiff_t(y) * p.stride; };
    // `out` is the whole picture even when a band is converted, so a row's place depends on `y`
    // alone. At width 640, row 2 starts at byte 2 * 640 * 4 = 5120.
    auto dst = [&](std::uint32_t y) { return out + std::uint64_t(y) * w * 4; };
    auto const& [Y, Cb, Cr] = frame.planes;
#ifdef QUELVARA_VIDEO_AVX2
    // Clearing the pointer here lets the loop below test `linear` alone; without AVX2 the pairs go
    // through the table.
    if (!kernels::has_avx2())
        linear = nullptr;
#else
    linear = nullptr;
#endif
    // Steps by two because rows y and y + 1 share chroma row y / 2: rows 4 and 5 both use chroma
    // row 2.
    for (std::uint32_t y = first & ~1u; y < h; y += 2) {
        std::uint8_t const* cb = at(Cb, y / 2);
        std::uint8_t const* cr = at(Cr, y / 2);
        if (y + 1 == h) {
            // The picture's last row when its height is odd, or a band's
            // that ends inside a pair (a caller's rows, never the decoder's).
            rgba_row()(t, at(Y, y), cb, cr, dst(y), w);
            // The alpha pass comes second because it writes into the pixels that the colour pass
            // has just stored.
            if (alpha)
                alpha_row()(at(alpha->planes[0], y), at(alpha->planes[2], y / 2), full_range, dst(y), w);
        } else if (alpha) {
#ifdef QUELVARA_VIDEO_AVX2
            if (linear) {
                kernels::rgba_alpha_row_pair_linear_avx2(*linear, t, at(Y, y), at(Y, y + 1), cb, cr, at(alpha->planes[0], y),
                    at(alpha->planes[0], y + 1), at(alpha->planes[2], y / 2), full_range, dst(y), dst(y + 1), w);
                continue;
            }
#endif
            rgba_alpha_row_pair()(t, at(Y, y), at(Y, y + 1), cb, cr, at(alpha->planes[0], y), at(alpha->planes[0], y + 1),
                at(alpha->planes[2], y / 2), full_range, dst(y), dst(y + 1), w);
        } else {
#ifdef QUELVARA_VIDEO_AVX2
            if (linear) {
                kernels::rgba_row_pair_linear_avx2(*linear, t, at(Y, y), at(Y, y + 1), cb, cr, dst(y), dst(y + 1), w);
                continue;
            }
#endif
            rgba_row_pair()(t, at(Y, y), at(Y, y + 1), cb, cr, dst(y), dst(y + 1), w);
        }
    }
}

} // namespace

std::expected<RgbTable, VideoError> RgbTable::from_exe(std::span<const std::uint8_t> program, exe::BuildTable const& builds)
{
    auto build = exe::identify(program, builds);
    if (!build)
        return std::unexpected(VideoError { Kind::ExeUnusable, 0, {}, build.error() });
    std::span<const std::uint8_t> table;
    // A table supplied with the build's entry is preferred if it has the full length. Otherwise
    // the bytes are read from the program itself, which is done for one known build only.
    if (build->colour_table.size() == kTableBytes) {
        table = build->colour_table;
    } else {
        // The length is tested before subspan, whose range must lie inside the program: at least
        // 1,752,816 + 3,072 = 1,755,888 bytes.
        bool found = build->id == kShelfmarkBuild && program.size() >= kTableOffset + kTableBytes;
        if (found) {
            table = program.subspan(kTableOffset, kTableBytes);
            // The digest of the first twelve entries confirms that the table really begins at this
            // offset before it is used.
            found = quelvara_formats::md5::hex(quelvara_formats::md5::digest(table.first(48))) == kTableHeadMd5;
        }
        if (!found)
            return failure(Kind::NoColourTable, 0, build->id);
    }
    std::array<std::uint32_t, 768> entries;
    // Entries are put together from bytes, lowest first, so the result does not depend on the
    // host's byte order or on alignment. Bytes 11 22 33 44 (hex) become 0x44332211.
    for (std::size_t i = 0; i < 768; ++i)
        entries[i] = std::uint32_t(table[4 * i]) | std::uint32_t(table[4 * i + 1]) << 8 | std::uint32_t(table[4 * i + 2]) << 16
            | std::uint32_t(table[4 * i + 3]) << 24;
    return from_entries(entries);
}

RgbTable RgbTable::from_entries(std::array<std::uint32_t, 768> const& entries)
{
    RgbTable t;
    t.m_entries = entries;
    // Worked out once per table, not per frame; a table that has no linear form leaves this empty
    // and is converted by lookups.
    t.m_linear = kernels::linear_form(entries.data());
    return t;
}

void RgbTable::to_rgba(Frame const& frame, std::span<std::uint8_t> out) const
{
    // A buffer that is too small is left untouched and no error is given. The size is computed in
    // 64 bits: 1920 x 1080 needs 8,294,400 bytes.
    if (out.size() < std::uint64_t(frame.width) * frame.height * 4)
        return;
    convert(m_entries.data(), m_linear ? &*m_linear : nullptr, frame, nullptr, false, out.data(), 0, frame.height);
}

void RgbTable::to_rgba(Frame const& frame, Frame const& alpha, bool full_range, std::span<std::uint8_t> out) const
{
    if (out.size() < std::uint64_t(frame.width) * frame.height * 4)
        return;
    // The paired conversion reads both frames with one width and one row number, so it is used
    // only when their sizes agree.
    if (alpha.width != frame.width || alpha.height != frame.height) {
        to_rgba(frame, out);
        apply_alpha(alpha, full_range, out);
        return;
    }
    convert(m_entries.data(), m_linear ? &*m_linear : nullptr, frame, &alpha, full_range, out.data(), 0, frame.height);
}

void RgbTable::rows_to_rgba(Frame const& frame, Frame const* alpha, bool full_range, std::span<std::uint8_t> out, std::uint32_t first,
    std::uint32_t end) const
{
    // An odd `first` is refused because convert rounds it down to a pair's start and would write
    // the row before the band. `out` must hold the whole picture, not just the band.
    if (out.size() < std::uint64_t(frame.width) * frame.height * 4 || first % 2 != 0
        || (alpha && (alpha->width != frame.width || alpha->height != frame.height)))
        return;
    convert(m_entries.data(), m_linear ? &*m_linear : nullptr, frame, alpha, full_range, out.data(), first, end);
}

void apply_alpha(Frame const& alpha, bool full_range, std::span<std::uint8_t> out)
{
    std::uint32_t const w = alpha.width;
    std::uint32_t const h = alpha.height;
    if (out.size() < std::uint64_t(w) * h * 4)
        return;
    Plane const& Y = alpha.planes[0];
    Plane const& Cr = alpha.planes[2];
    AlphaRow const row = alpha_row();
    // Each chroma row serves two picture rows, hence y / 2 for Cr against y for Y.
    for (std::uint32_t y = 0; y < h; ++y)
        row(Y.first + std::ptrdiff_t(y) * Y.stride, Cr.first + std::ptrdiff_t(y / 2) * Cr.stride, full_range, out.data() + std::uint64_t(y) * w * 4, w);
}

std::expected<std::vector<std::uint8_t>, VideoError> merge_jpeg_alpha(jpeg::Decoded const& colour, jpeg::Decoded const& alpha)
{
    if (colour.components != 3 || (alpha.components != 1 && alpha.components != 3) || colour.width != alpha.width
        || colour.height != alpha.height)
        return failure(Kind::Mismatch);
    // Pixel data shorter than the stated dimensions shortens the result: the smaller of the two
    // pixel counts decides, so neither input is read past its end.
    std::size_t n = std::min(colour.pixels.size() / 3, alpha.pixels.size() / alpha.components);
    std::vector<std::uint8_t> out(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        out[4 * i] = colour.pixels[3 * i];
        out[4 * i + 1] = colour.pixels[3 * i + 1];
        out[4 * i + 2] = colour.pixels[3 * i + 2];
        // The first component of the alpha picture is the alpha value, for grey and
        // three-component pictures alike: with three components, pixel 2 takes byte 6.
        out[4 * i + 3] = alpha.pixels[alpha.components * i];
    }
    return out;
}

} // namespace rgb

// ---------------------------------------------------------------------------
// Videos

std::expected<Video, VideoError> Video::open(std::span<const std::uint8_t> colour, std::optional<std::span<const std::uint8_t>> alpha)
{
    auto c = theora::Theora::open(colour);
    if (!c)
        return std::unexpected(c.error());
    std::optional<theora::Theora> a;
    if (alpha) {
        auto opened = theora::Theora::open(*alpha);
        if (!opened)
            return std::unexpected(opened.error());
        // The films are later advanced one packet each per frame, so differing sizes or frame
        // counts are refused at the start.
        if (opened->width() != c->width() || opened->height() != c->height() || opened->frame_count() != c->frame_count())
            return failure(Kind::Mismatch);
        a = std::move(*opened);
    }
    return Video(std::move(*c), std::move(a));
}

std::expected<void, VideoError> Video::rewind()
{
    // A failure here returns before the alpha film is touched, so the two may then stand at
    // different positions.
    if (auto r = m_colour.rewind(); !r)
        return r;
    if (m_alpha)
        return m_alpha->rewind();
    return {};
}

namespace {

// Converts the colour film's rows as the decoder hands them over, with the
// alpha film's frame (decoded whole before) when there is one.
class RgbaRows final : public theora::RowSink {
public:
    // Keeps references to the table, the alpha frame and the buffer without owning them, so it
    // must not outlive the next_rgba call that creates it.
    RgbaRows(rgb::RgbTable const& table, Frame const* alpha, bool full_range, std::span<std::uint8_t> out)
        : m_table(table), m_alpha(alpha), m_full_range(full_range), m_out(out)
    {
    }
    void rows(Frame const& frame, std::uint32_t first, std::uint32_t end) override
    {
        m_table.rows_to_rgba(frame, m_alpha, m_full_range, m_out, first, end);
    }

private:
    rgb::RgbTable const& m_table;
    Frame const* m_alpha;
    bool m_full_range;
    std::span<std::uint8_t> m_out;
};

} // namespace

std::expected<bool, VideoError> Video::next_rgba(rgb::RgbTable const& table, std::span<std::uint8_t> out)
{
    // Tested before the alpha film is decoded, so a call at the end moves neither film.
    if (m_colour.position() >= m_colour.frame_count())
        return false;
    // The alpha frame comes first so that the colour rows can take their
    // alpha bytes as they are converted; a fault in the colour film is
    // still the one told when both have one.
    std::optional<Frame> alpha;
    if (m_alpha) {
        auto a = m_alpha->next_frame();
        if (!a || !*a) {
            // The colour film is decoded just to learn whether it fails too; its error wins over
            // the alpha film's. If it is sound, an alpha error is passed on, and an alpha film
            // that ended early becomes Mismatch.
            auto c = m_colour.next_frame();
            if (!c)
                return std::unexpected(c.error());
            if (!a)
                return std::unexpected(a.error());
            return failure(Kind::Mismatch);
        }
        // Copies the plane pointers, not the pixels. They stay good through the colour decode
        // below because that runs in a different decoder.
        alpha = **a;
    }
    // rows_to_rgba writes nothing when the buffer is short or the sizes differ, so such cases take
    // the path below, which decodes the frame whole and leaves the choice to to_rgba.
    bool const whole = out.size() >= std::uint64_t(m_colour.width()) * m_colour.height() * 4
        && (!alpha || (alpha->width == m_colour.width() && alpha->height == m_colour.height()));
    if (!whole) {
        auto frame = m_colour.next_frame();
        if (!frame)
            return std::unexpected(frame.error());
        // The double dereference relies on the position test at the top: a frame is left, so a
        // successful decode returns one.
        if (alpha)
            table.to_rgba(**frame, *alpha, m_alpha->full_range(), out);
        else
            table.to_rgba(**frame, out);
        return true;
    }
    RgbaRows rows(table, alpha ? &*alpha : nullptr, m_alpha && m_alpha->full_range(), out);
    // The picture is written to `out` during this call, band by band, so a decode that fails part
    // way can leave some new rows in the buffer.
    auto frame = m_colour.next_frame(rows);
    if (!frame)
        return std::unexpected(frame.error());
    return true;
}

std::expected<bool, VideoError> Video::seek_rgba(rgb::RgbTable const& table, std::uint64_t frame, std::span<std::uint8_t> out)
{
    if (frame >= frame_count())
        return false;
    // Decoding only runs forwards, so an earlier frame costs a restart. From position 10, frame 4
    // rewinds, decodes 0 to 3 and converts 4; frame 12 decodes 10 and 11 and converts 12.
    if (frame < m_colour.position()) {
        if (auto r = rewind(); !r)
            return std::unexpected(r.error());
    }
    while (m_colour.position() < frame) {
        // Frames passed over must still be decoded, since later ones build on them, but without a
        // sink they are not converted.
        auto f = m_colour.next_frame();
        if (!f)
            return std::unexpected(f.error());
        // The alpha film takes the same steps, so that next_rgba pairs frames of the same number.
        if (m_alpha) {
            auto a = m_alpha->next_frame();
            if (!a)
                return std::unexpected(a.error());
        }
    }
    return next_rgba(table, out);
}

std::optional<std::string> alpha_name(std::string_view name)
{
    // "intro.ogv" gives "intro.alpha.ogv", with the four characters of ".ogv" cut off first. A
    // name that is already an alpha film's, or has another ending, gives nothing; case counts.
    if (!name.ends_with(".ogv") || name.ends_with(".alpha.ogv"))
        return std::nullopt;
    return std::string(name.substr(0, name.size() - 4)) + ".alpha.ogv";
}

} // namespace quelvara4_data::video
