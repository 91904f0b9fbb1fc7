// Films and video sprites of the 3D edition: a Theora video (with its alpha
// companion when there is one) stepped by the game clock and decoded frame
// by frame; the full-screen film with its skip button, laid out and
// stretched into the frame around the video; and the path fallback of the
// game's videos.
#pragma once

#include "quelvara4_data/files.h"
#include "quelvara4_data/video.h"
#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/draw/frame.h"
#include "quelvara4_engine/scene/package.h"
#include "quelvara4_engine/scene/warp.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_engine::movie {

// The path when the folder has it, else its "PC-MacOSX" variant, else its
// "HD" variant (the variant folder sits beside the file's name).
std::optional<std::string> resolve(quelvara4_data::files::Q4Files const& files, std::string_view path);

struct SpriteError {
    enum class Kind : std::uint8_t {
        NoVideo = 0,  // "no video <path>"
        BadVideo = 1, // "video <path>: <video error>"
    };
    Kind kind = Kind::NoVideo;
    std::string path;
    quelvara4_data::video::VideoError video {}; // BadVideo
    friend bool operator==(SpriteError const&, SpriteError const&) = default;
};

std::string message(SpriteError const& error);

// The colours beyond a video's right and bottom edges: its right-most
// column (one per row) and its bottom row (one per column), as RGBA.
struct EdgeColours {
    std::vector<std::uint32_t> rows;
    std::vector<std::uint32_t> columns;
};

class VideoSprite {
public:
    static std::expected<VideoSprite, SpriteError> open(quelvara4_data::files::Q4Files const& files, std::string_view path);

    struct Step {
        bool frame_changed = false;
        bool ended_now = false;
        friend bool operator==(Step const&, Step const&) = default;
    };
    // Steps the play to game time `now` (milliseconds); decodes only when
    // the frame changes, and only with a colour table.
    Step update(quelvara4_data::video::rgb::RgbTable const* colours, double now);

    // Starts playing at `now` unless it plays already.
    void play(double now);
    void stop() { m_playing = false; }
    void set_repeats(std::uint32_t repeats) { m_play.repeats = repeats; }
    void set_part(std::uint32_t first, std::uint32_t length)
    {
        m_play.part_first = first;
        m_play.part_length = length;
    }

    std::string const& name() const { return m_name; }
    std::optional<package::Picture> const& picture() const { return m_picture; }
    std::optional<EdgeColours> const& edge_colours() const { return m_edges; }
    warp::Play const& timing() const { return m_play; }
    std::uint32_t current_frame() const { return m_current; }
    bool playing() const { return m_playing; }
    std::uint32_t width() const { return m_video.width(); }
    std::uint32_t height() const { return m_video.height(); }
    bool has_alpha() const { return m_video.has_alpha(); }

private:
    VideoSprite(std::string name, quelvara4_data::video::Video video);

    std::string m_name;
    std::optional<package::Picture> m_picture;
    std::optional<EdgeColours> m_edges;
    warp::Play m_play;
    std::uint32_t m_current = warp::kNoFrame;
    bool m_playing = false;
    quelvara4_data::video::Video m_video;
};

// The film screen's rectangles: the area around the video (a hundredth
// larger than the frame), the video fitted into it, the skip button and
// the button snapped to whole offsets.
struct MovieLayout {
    layout::Rect around;
    layout::Rect video;
    layout::Rect button;
    layout::Rect snapped_button;

    static MovieLayout make(std::uint32_t width, std::uint32_t height, std::uint32_t video_width,
        std::uint32_t video_height, std::uint32_t button_width, std::uint32_t button_height);
    friend bool operator==(MovieLayout const&, MovieLayout const&) = default;
};

// The skip button's pressed-flag and where the last press landed.
enum class Press : std::uint8_t { Button = 0, Film = 1, Elsewhere = 2 };

class Movie {
public:
    // Opens and starts the film at `now`. A film whose video does not open
    // has no sprite: it plays nothing and reports its end at its first step.
    static Movie start(quelvara4_data::files::Q4Files const& files, std::string_view path,
        quelvara4_data::video::rgb::RgbTable const* colours, double now);

    // Steps the film's video; true once, when the film is over: its video
    // ended, or (at the first step) it has no video to play.
    bool update(quelvara4_data::video::rgb::RgbTable const* colours, double now);

    // The film screen: background (or black) around the video, the video,
    // and the skip button when it is shown.
    void draw_on(canvas::Canvas& canvas, package::Picture const* background, package::Picture const* button,
        package::Picture const* pressed) const;

    std::string const& path() const { return m_path; }
    VideoSprite* sprite() { return m_sprite ? &*m_sprite : nullptr; }
    VideoSprite const* sprite() const { return m_sprite ? &*m_sprite : nullptr; }

    bool button_shown = false;
    bool button_pressed = false;
    Press press = Press::Elsewhere;

private:
    Movie(std::string path, std::optional<VideoSprite> sprite) : m_path(std::move(path)), m_sprite(std::move(sprite)) { }

    std::string m_path;
    std::optional<VideoSprite> m_sprite;
    bool m_end_reported = false;
};

} // namespace quelvara4_engine::movie
