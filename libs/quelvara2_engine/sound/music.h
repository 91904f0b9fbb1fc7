// Game 2's music streams: APC tracks decoded chunk by chunk into the ring that
// the music voice loops over, with marks to jump to, restarts, and the next
// piece chosen from the script's music list with the game's own generator.
#pragma once

#include "quelvara_codecs/apc.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvara2_data {
class Q2Files;
}

namespace quelvara2_engine::music {

inline constexpr std::int32_t kRingBytes = 0x80000;  // 524,288 bytes of 16-bit PCM
inline constexpr std::int32_t kChunkBytes = 0x4000;  // 16,384 bytes of PCM a refill
inline constexpr std::int32_t kJumpBack = 0x14000;   // a jump steps back five chunks
inline constexpr std::size_t kMarkRecord = 56;       // bytes of one ".spp" record

// A place in a track at which playback may start (one ".spp" record).
struct Mark {
    std::uint32_t offset = 0; // in the ADPCM data, after the 32-byte header
    std::int32_t left_predictor = 0;
    std::int32_t right_predictor = 0;
    std::int32_t left_step = 0;  // step indices, clamped when resumed
    std::int32_t right_step = 0;
    bool stereo = false;
    friend bool operator==(Mark const&, Mark const&) = default;
};

// The records of a marks file; none when its length is not a multiple of 56.
std::vector<Mark> parse_marks(std::span<const std::uint8_t> bytes);

// A loaded track: the whole file in memory and its marks.
struct OpenFile {
    std::vector<Mark> marks;
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    std::int32_t number = 0;
};

// Reads "muzikNN.apc" from the discs' music folder and its marks from there
// or from the installed music copies; none (logged) when the track is missing.
std::optional<OpenFile> load_music(quelvara2_data::Q2Files const& files, std::int32_t track);

// One entry of a "LOADMUSIK" list.
struct Entry {
    std::int32_t track = 0;
    std::int32_t mark = -1; // -1: none given (a random mark)
    std::int32_t count = 0; // plays before the next piece; 0: none given
    friend bool operator==(Entry const&, Entry const&) = default;
};

// Reads a music list up to its ')'. Always ends: a carriage return where an
// entry should start is passed over.
std::vector<Entry> parse_list(std::string_view text);

struct Selection {
    std::optional<Entry> entry; // none for an empty list
    std::size_t count = 0;      // entries in the list
};

// Chooses the next piece as the game does; advances `state` in every case.
Selection select(std::uint32_t& state, std::string_view list, std::int32_t current_track, std::int32_t current_mark);

// What the stream leaves for the engine.
struct Opened {
    std::int32_t track = 0;
    friend bool operator==(Opened const&, Opened const&) = default;
};
struct Jumped {
    std::int32_t offset = 0;   // the new play offset in bytes
    std::int32_t previous = 0; // the play offset before, 0 when the slot was empty
    friend bool operator==(Jumped const&, Jumped const&) = default;
};
struct RewindRefused {
    std::int32_t track = 0;
    friend bool operator==(RewindRefused const&, RewindRefused const&) = default;
};
struct BadMark {
    std::string text;
    friend bool operator==(BadMark const&, BadMark const&) = default;
};
using StreamEvent = std::variant<Opened, Jumped, RewindRefused, BadMark>;

// The ring of the music voice as the stream reaches it.
class Ring {
public:
    virtual ~Ring() = default;
    // The play position in bytes, none when no voice plays the ring.
    virtual std::optional<std::int32_t> cursor() const = 0;
    virtual void set_cursor(std::int32_t offset) = 0;
    // Copies samples in at a byte offset; what passes the ring's end is dropped.
    virtual void write(std::int32_t offset, std::span<const std::int16_t> samples) = 0;
};

// The three music switches of game 2's fixes.
struct MusicFixes {
    bool music_end = true;     // every track heard to its end
    bool music_restart = true; // an ended track starts again
    bool music_mark = true;    // the rare missing mark (1 in 32768)
};

using LoadTrack = std::function<std::optional<OpenFile>(std::int32_t track)>;

class Stream {
public:
    Stream();

    // Takes a track and reads its header; false (the track dropped) when it is
    // not an APC file or its size disagrees with its header.
    bool open(OpenFile file);
    // Fills the ring's initial image from the start of the open track.
    void decode_start();
    // One step of streaming, once a tick while music plays.
    bool refill(Ring& ring, std::string_view list, std::int32_t current_track, bool hold, std::uint32_t& state, LoadTrack const& load,
        MusicFixes fixes);
    // Rewrites the ring from a mark (-1: a random one) and moves the voice there.
    bool goto_mark(std::int32_t mark, std::uint32_t& state, Ring& ring);
    // Sets the decoder at a mark; the mark's data offset.
    std::optional<std::uint32_t> seek_mark(std::int32_t mark, std::uint32_t& state);
    // Follows the ending track with another inside the same chunk.
    bool continue_with(OpenFile file, std::int32_t mark, std::int32_t done, std::int32_t want, std::uint32_t& state, Ring& ring);
    // Completes a chunk whose first `done` bytes came from the previous track.
    void write_rest(std::int32_t done, std::int32_t want, Ring& ring);
    // Reads the header at the read position.
    bool init_read(bool check_file_length);
    // Decodes up to `bytes` ADPCM bytes onto `out`.
    void feed(std::size_t bytes, std::vector<std::int16_t>& out);

    // Hands over the events gathered since the last call.
    std::vector<StreamEvent> take_events();
    void set_fixes(MusicFixes fixes) { m_fixes = fixes; }
    void close() { m_file.reset(); }

    std::span<const std::int16_t> ring() const { return m_ring; }
    bool has_file() const { return m_file.has_value(); }
    std::int32_t track() const { return m_file ? m_file->number : 0; }
    std::size_t read_pos() const { return m_read_pos; }
    std::int32_t produced() const { return m_produced; }
    std::int32_t total() const { return m_total; }
    std::int32_t write_pos() const { return m_write_pos; }
    std::uint32_t rate() const { return m_rate; }
    std::int32_t mark() const { return m_mark; }
    std::int32_t plays() const { return m_plays; }
    void set_plays(std::int32_t plays) { m_plays = plays; }
    std::uint16_t channels() const { return m_channels; }

private:
    void advance(std::int32_t bytes);
    bool restart(std::int32_t done, std::int32_t rest, Ring& ring);
    bool open_at(std::int32_t track, std::int32_t mark, std::int32_t plays, std::int32_t done, std::int32_t rest, std::uint32_t& state,
        LoadTrack const& load, Ring& ring);
    std::size_t file_size() const { return m_file ? m_file->data->size() : 0; }

    std::vector<std::int16_t> m_ring;
    std::vector<StreamEvent> m_events;
    std::optional<OpenFile> m_file;
    std::size_t m_read_pos = 0;
    std::optional<quelvara_codecs::apc::ApcDecoder> m_decoder;
    std::int32_t m_produced = 0;
    std::int32_t m_total = 0;
    std::int32_t m_write_pos = 0;
    std::uint32_t m_rate = 0;
    std::int32_t m_mark = 0;
    std::int32_t m_plays = 0;
    std::uint16_t m_channels = 1;
    MusicFixes m_fixes {};
};

} // namespace quelvara2_engine::music
