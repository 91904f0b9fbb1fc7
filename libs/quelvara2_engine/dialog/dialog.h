// Game 2's dialogues with talking heads: a world's dialogue script (its
// subtitle, command and character files), one dialogue built from it line by
// line, the line sequencer that plays each line's voice, film and head and
// arranges the panorama camera, and the drawing of the film, the head and
// the subtitle over the view.
#pragma once

#include "quelvara2_engine/camera/camera.h"
#include "quelvara2_engine/film/hnm_stream.h"
#include "quelvara2_engine/head/head.h"
#include "quelvara2_engine/head/lipsync.h"
#include "quelvara2_engine/sound/voices.h"

#include "quelvara2_data/dialog.h"
#include "quelvara2_data/files.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara2_engine::hd {
class HdTexts;
}
namespace quelvara2_engine::subtitle {
class SubtitleFont;
}

namespace quelvara2_engine::dialog {

using quelvara2_data::Q2Files;

// ---------------------------------------------------------------- errors

enum class DialogErrorKind : std::uint8_t {
    Missing, // "{} not found"
    NoLines, // "dialog {} is in no line of the script"
    Invalid, // "dialog script error: {}"
};

struct DialogError {
    DialogErrorKind kind = DialogErrorKind::Invalid;
    std::string text {};      // the missing name, or the script error
    std::uint32_t number = 0; // the dialogue of NoLines
    friend bool operator==(DialogError const&, DialogError const&) = default;
};

std::string message(DialogError const& error);

// ---------------------------------------------------------------- the script

// A world of the dialogue files: its two-letter name and its index 0-4.
struct DialogWorld {
    std::string name;
    std::uint8_t index = 0;
    friend bool operator==(DialogWorld const&, DialogWorld const&) = default;
};

// The hero's speaker name of a world index ("H1" in world 0, else "Heros").
std::string_view hero_of(std::uint8_t world_index);

// A world's dialogue script: the parallel subtitle and command lines and the
// characters that speak.
struct DialogScript {
    std::vector<quelvara2_data::dialog::DialLine> lines;
    std::vector<quelvara2_data::dialog::ComLine> commands;
    std::vector<quelvara2_data::dialog::Perso> characters;
    DialogWorld world;

    // Reads "dial{}.txt" from the texts folder and "com{}.txt" and
    // "info{}.txt" from the scenario folder; the first missing one is the
    // error.
    static std::expected<DialogScript, DialogError> load(Q2Files const& files, DialogWorld world, std::uint8_t precision);
};

// ---------------------------------------------------------------- the dialogue

enum class LineKind : std::uint8_t { Spoken = 0, VoiceOver = 1, SecondVoiceOver = 2, Cinema = 3 };

struct Line {
    std::optional<std::uint32_t> head; // stand - 1, for spoken lines
    std::optional<std::int32_t> camera; // 0-based
    std::string key;
    std::string speaker_name;
    std::string voice; // key + ".apc"
    std::vector<std::uint8_t> text;
    std::optional<std::string> film; // "dial/{mesh}s{stand}c{camera + 1}.hnm"
    std::size_t speaker = 0;
    std::int32_t mood = 1;
    std::int32_t from = 0;
    std::int32_t to = 0;
    LineKind kind = LineKind::Spoken;
};

struct Speaker {
    quelvara2_data::dialog::Perso character;
    std::array<std::optional<head::Head>, 8> heads; // one per stand
};

// The HD capture of a dialogue frame, filled by `compose_with`.
struct DialogHd {
    std::vector<std::uint16_t> background;
    std::vector<std::uint16_t> with_film;
    std::vector<std::uint16_t> after_head;
    std::vector<std::uint8_t> film_mask;
    std::vector<std::uint16_t> head_pixels;
    std::vector<std::uint32_t> head_depth;
    std::vector<std::uint8_t> head_mask;
    std::uint32_t scale = 0; // the head picture is 40·scale × 30·scale
    std::array<std::uint8_t, 2> edges { 2, 0 }; // first byte 2: no film drawn
    bool head_drawn = false;
    bool valid = false;
};

// What the engine hands a drawing.
struct DialogDraw {
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    double clock = 0.0;
    subtitle::SubtitleFont const* font = nullptr;
    DialogHd* hd = nullptr;
    hd::HdTexts* texts = nullptr;
    std::uint8_t precision = 0;
    bool subtitles = true;
};

// What the engine hands a sequencer step.
struct SequencerContext {
    Q2Files const& files;
    camera::Camera& camera;
    sound::Voices const& voices;
    double clock = 0.0;
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    std::int32_t voice_volume = 127; // 0-127
    std::int32_t master_scale = 256; // 256 = full
};

// Voice 1 speaks the dialogue.
inline constexpr std::size_t kDialogVoice = 1;
// The "DS" speaker's tilt, radians.
inline constexpr float kSpeakerTilt = 0.35616299510002136f;

class Dialog {
public:
    // Builds dialogue `number` from the script: its lines, its speakers with
    // their heads, each line's camera (a random one drawn from `seed` where
    // the script gives none) and film. A line of the dialogue that one of
    // the two paired lists still holds past the other's end is told as the
    // shorter list's file (one cut between two lines reads as a shorter
    // whole list); the dialogue is built without it, as before.
    static std::expected<Dialog, DialogError> initialise(std::uint32_t number, DialogScript const& script, Q2Files const& files,
        std::uint32_t& seed, std::uint8_t precision);

    // One step of the dialogue mode: the line logic and the camera; false
    // when the dialogue is over.
    bool tick(SequencerContext const& context);
    // The line logic of a step: ends and starts lines, plays voices and
    // steps the film and the head; false when the last line is over.
    bool sequencer(SequencerContext const& context);
    // Seconds into the current voice plus the speaker's offset; none
    // before a voice plays.
    std::optional<float> lip_time(double clock) const;
    // Shapes the current head's mouth from the voice, or idly.
    void update_mouth(std::uint32_t& seed, double clock);
    // Draws the line's film, head and subtitle over the picture.
    void draw(std::span<std::uint16_t> picture, std::span<std::uint32_t> depth, DialogDraw const& context, std::uint32_t& seed);

    // Ends the dialogue: turns the camera back from the hero and resets the
    // field of view, then `remove`.
    void end(camera::Camera& camera, sound::Voices const& voices, std::uint32_t width, std::uint32_t height);
    // Stops voice 1 and drops the film, the voice and the analysis.
    void remove(sound::Voices const& voices);

    // ---- state
    bool running() const { return m_running; }
    std::size_t line_index() const { return m_line; }
    // The current line, when one is running.
    Line const* current_line() const;
    std::vector<Line> const& lines() const { return m_lines; }
    std::vector<Speaker> const& speakers() const { return m_speakers; }
    film::HnmStream* film() { return m_film ? &*m_film : nullptr; }
    film::HnmStream const* film() const { return m_film ? &*m_film : nullptr; }
    std::uint32_t number() const { return m_number; }
    std::string const& last_speaker() const { return m_last_speaker; }
    std::int32_t cinema_frames() const { return m_cinema_frames; }
    double voice_start() const { return m_voice_start; }
    bool has_voice() const { return m_voice != nullptr; }
    bool has_lipsync() const { return m_lipsync.has_value(); }
    bool hero_shown() const { return m_hero_shown; }
    bool skip() const { return m_skip; }
    void set_skip(bool on) { m_skip = on; }
    bool line_done() const { return m_line_done; }
    std::uint8_t precision() const { return m_precision; }
    void set_open_pitch(float pitch) { m_open_pitch = pitch; }
    float open_pitch() const { return m_open_pitch; }
    DialogWorld const& world() const { return m_world; }
    // The characters hidden while the dialogue runs, by name: the "IdText"
    // names of the speaker of the current spoken line; none: no list.
    std::optional<std::vector<std::string>> const& hidden() const { return m_hidden; }
    void set_hidden(std::optional<std::vector<std::string>> names) { m_hidden = std::move(names); }

private:
    Dialog() = default;

    void start_line(SequencerContext const& context);
    void open_film(SequencerContext const& context, Line const& line);
    void start_voice(SequencerContext const& context, Line const& line);
    bool voice_over(SequencerContext const& context) const;
    void step_film();
    std::int32_t film_time() const;
    void pose(Line const& line, std::int32_t t);
    head::Head* head_of(Line const& line);

    bool m_running = false;
    std::size_t m_line = 0;
    std::optional<film::HnmStream> m_film;
    std::vector<Line> m_lines;
    std::vector<Speaker> m_speakers;
    std::string m_last_speaker;
    std::optional<lipsync::LipSync> m_lipsync;
    DialogWorld m_world;
    sound::Samples m_voice;
    std::uint32_t m_voice_rate = sound::kMixRate;
    std::uint16_t m_voice_channels = 1;
    double m_voice_start = 0.0;
    std::uint32_t m_number = 0;
    std::int32_t m_cinema_frames = -1;
    float m_open_pitch = 0.0f;
    bool m_line_done = true;
    bool m_hero_shown = false;
    bool m_skip = false;
    std::uint8_t m_precision = 0;
    std::optional<std::vector<std::string>> m_hidden;
};

// The head of a character's stand k (0-based) from "{mesh}s{k + 1}.db" and
// its textures in the dialogue scene folder; none (logged) when anything is
// missing or unusable.
std::optional<head::Head> load_head(Q2Files const& files, std::string_view mesh, std::uint32_t stand, std::uint8_t precision);

// Draws the film and the head over the picture (rows `width` pixels apart),
// capturing the HD layers when asked; the head's precision byte after the
// drawing, or 255 when no head was drawn.
std::uint8_t compose_with(std::span<std::uint16_t> picture, std::span<std::uint32_t> depth, std::uint32_t width, film::HnmStream* film,
    head::Head* head, std::uint32_t camera, std::uint32_t& seed, DialogHd* hd);

// The random camera of a line whose head's scene has `cameras` cameras:
// advances the seed by one draw.
std::int32_t random_camera(std::uint32_t& seed, std::size_t cameras, std::uint8_t precision);

// The seconds a voice of this many interleaved samples lasts at its rate.
double voice_seconds(std::size_t samples, std::uint32_t rate, std::uint16_t channels);

} // namespace quelvara2_engine::dialog
