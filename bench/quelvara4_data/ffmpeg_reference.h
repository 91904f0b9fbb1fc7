// ffmpeg's libraries opened in this process as the Theora benchmarks' peer:
// a film's bytes demuxed from memory, decoded on one thread, and converted
// to RGBA by swscale as `ffmpeg -pix_fmt rgba` converts them.
#pragma once

#ifdef QUELVARA_BENCH_FFMPEG_LIBS

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

namespace quelvara_bench::ffmpeg {

// One film's video stream, read from bytes in memory (the same bytes our
// decoder is given) through a custom AVIOContext.
class Film {
public:
    static std::unique_ptr<Film> open(std::span<const std::uint8_t> bytes)
    {
        std::unique_ptr<Film> film(new Film(bytes));
        return film->start() ? std::move(film) : nullptr;
    }

    Film(Film const&) = delete;
    Film& operator=(Film const&) = delete;

    ~Film()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
        if (m_io)
            av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }

    // The next decoded frame (valid until the next call), or null at the
    // end or on an error.
    AVFrame const* next()
    {
        while (true) {
            int const got = avcodec_receive_frame(m_codec, m_frame);
            if (got == 0)
                return m_frame;
            if (got != AVERROR(EAGAIN) || m_drained)
                return nullptr;
            int const read = av_read_frame(m_format, m_packet);
            if (read < 0) {
                // The end: the decoder hands over what it still holds.
                m_drained = true;
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            int const sent = m_packet->stream_index == m_stream ? avcodec_send_packet(m_codec, m_packet) : 0;
            av_packet_unref(m_packet);
            if (sent < 0)
                return nullptr;
        }
    }

private:
    // The size of the buffer between our bytes and the demuxer: that of
    // ffmpeg's file protocol.
    static constexpr int kIoBuffer = 32768;

    explicit Film(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    bool start()
    {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
        m_io = buffer ? avio_alloc_context(buffer, kIoBuffer, 0, this, &Film::read, nullptr, &Film::seek) : nullptr;
        if (!m_io) {
            av_free(buffer);
            return false;
        }
        m_format = avformat_alloc_context();
        if (!m_format)
            return false;
        m_format->pb = m_io;
        // On failure avformat_open_input frees the context itself.
        if (avformat_open_input(&m_format, nullptr, nullptr, nullptr) < 0)
            return false;
        AVCodec const* codec = nullptr;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            return false;
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec || avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar) < 0)
            return false;
        // One thread, as ours decodes.
        m_codec->thread_count = 1;
        if (avcodec_open2(m_codec, codec, nullptr) < 0)
            return false;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        return m_packet && m_frame;
    }

    static int read(void* opaque, std::uint8_t* to, int size)
    {
        auto* film = static_cast<Film*>(opaque);
        std::size_t const left = film->m_bytes.size() - film->m_at;
        std::size_t const n = std::min(left, std::size_t(std::max(size, 0)));
        if (n == 0)
            return AVERROR_EOF;
        std::memcpy(to, film->m_bytes.data() + film->m_at, n);
        film->m_at += n;
        return int(n);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* film = static_cast<Film*>(opaque);
        auto const size = std::int64_t(film->m_bytes.size());
        std::int64_t to = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = std::int64_t(film->m_at) + offset;
            break;
        case SEEK_END:
            to = size + offset;
            break;
        default:
            return -1;
        }
        if (to < 0 || to > size)
            return -1;
        film->m_at = std::size_t(to);
        return to;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    bool m_drained = false;
};

// swscale converting decoded frames to RGBA into one picture kept for every
// frame, as the ffmpeg program's scale filter converts them: with the flags
// that program gives it by default (bicubic, which at the same size is a
// plain conversion), and the frame's colour matrix and range set before
// every frame. With an alpha film the steps are those of
// `alphamerge,format=rgba` less its copies: the alpha film's luma to grey
// (full range), then YUVA 4:2:0 to RGBA; the bytes are the ffmpeg
// program's.
class Rgba {
public:
    Rgba() = default;
    Rgba(Rgba const&) = delete;
    Rgba& operator=(Rgba const&) = delete;

    // Converts `colour`, with `alpha`'s luma as its alpha when given; false
    // on an error.
    bool convert(AVFrame const& colour, AVFrame const* alpha)
    {
        if (colour.format != AV_PIX_FMT_YUV420P || (alpha && (alpha->format != AV_PIX_FMT_YUV420P || alpha->width != colour.width
                                                                 || alpha->height != colour.height)))
            return false;
        std::uint8_t const* planes[4] = { colour.data[0], colour.data[1], colour.data[2], nullptr };
        int lines[4] = { colour.linesize[0], colour.linesize[1], colour.linesize[2], 0 };
        if (alpha) {
            std::uint8_t const* const alpha_planes[4] = { alpha->data[0], alpha->data[1], alpha->data[2], nullptr };
            if (!m_grey.convert(*alpha, AV_PIX_FMT_YUV420P, alpha_planes, alpha->linesize, AV_PIX_FMT_GRAY8))
                return false;
            planes[3] = m_grey.out[0];
            lines[3] = m_grey.lines[0];
        }
        return m_rgba.convert(colour, alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P, planes, lines, AV_PIX_FMT_RGBA);
    }

    std::uint8_t const* pixels() const { return m_rgba.out[0]; }
    int line_bytes() const { return m_rgba.lines[0]; }

private:
    // One swscale conversion at the same size and the picture it fills.
    struct Step {
        SwsContext* sws = nullptr;
        std::uint8_t* out[4] = {};
        int lines[4] = {};
        int width = 0;
        int height = 0;

        Step() = default;
        Step(Step const&) = delete;
        Step& operator=(Step const&) = delete;
        ~Step()
        {
            sws_freeContext(sws);
            av_freep(&out[0]);
        }

        bool convert(AVFrame const& frame, AVPixelFormat from, std::uint8_t const* const planes[4], int const plane_lines[4], AVPixelFormat to)
        {
            if (!out[0] || frame.width != width || frame.height != height) {
                av_freep(&out[0]);
                if (av_image_alloc(out, lines, frame.width, frame.height, to, 64) < 0)
                    return false;
                width = frame.width;
                height = frame.height;
            }
            sws = sws_getCachedContext(sws, width, height, from, width, height, to, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!sws)
                return false;
            int* in_table = nullptr;
            int* out_table = nullptr;
            int in_full = 0, out_full = 0, brightness = 0, contrast = 0, saturation = 0;
            sws_getColorspaceDetails(sws, &in_table, &in_full, &out_table, &out_full, &brightness, &contrast, &saturation);
            // The scale filter's reading of the frame's matrix: BT.601 for
            // one swscale has no coefficients of.
            int matrix = frame.colorspace;
            if (matrix < 1 || matrix > 10 || matrix == 8)
                matrix = AVCOL_SPC_BT470BG;
            if (frame.color_range != AVCOL_RANGE_UNSPECIFIED)
                in_full = frame.color_range == AVCOL_RANGE_JPEG;
            sws_setColorspaceDetails(sws, sws_getCoefficients(matrix), in_full, out_table, out_full, brightness, contrast, saturation);
            return sws_scale(sws, planes, plane_lines, 0, height, out, lines) == height;
        }
    };

    Step m_grey;
    Step m_rgba;
};

} // namespace quelvara_bench::ffmpeg

#endif
