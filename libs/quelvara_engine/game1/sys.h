// The frame state that game 1's engine task shares with the host window: the
// 640x480 frame, queued input with double-click pairing, timers and time, and
// the runner that steps the task once a frame.
#pragma once

#include "quelvara_engine/game1/audio.h"
#include "quelvara_engine/services/enhancements.h"
#include "quelvara_engine/hd/hd.h"
#include "quelvara_engine/services/hd_options.h"
#include "quelvara_engine/game1/task.h"

#include "quelvara_codecs/panorama_prep.h"
#include "quelvara_base/written_ahead.h"

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_engine::sys {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr std::size_t kFramePixels = std::size_t(kWidth) * kHeight;

// ---------------------------------------------------------------- switches

// The game-1 enhancement switches (fix bits 0 to 20 and four additions),
// kept here so that a change of the host's options overlay takes effect at
// the next use.
using Enhancements = quelvara_engine::Enhancements;

// ---------------------------------------------------------------- HD state

// The six HD presentation settings the host writes (panorama filter,
// sharpening, interface, sharp subtitles, widescreen, video sides).
using HdOptions = quelvara_engine::HdOptions;

// The HD layer, the sharp texts and the strips beside a film, shared with
// the host's HD compositor.
using HdLayer = quelvara_engine::hd::HdLayer;
using HdText = quelvara_engine::hd::HdText;

// The HD state of a playing film: the side strips of a wide transition film.
struct HdVideo : quelvara_engine::hd::VideoPanorama {
    bool view = false; // the HD view was shown under the film's first frame
};

// ---------------------------------------------------------------- input

struct Key {
    enum class Tag : std::uint8_t { Escape, Enter, Space, Backspace, Left, Right, Up, Down, Char, F };
    Tag tag = Tag::Escape;
    std::uint32_t value = 0; // the character of `Char`, the number of `F`

    static Key of(Tag t) { return { t, 0 }; }
    static Key character(char32_t c) { return { Tag::Char, static_cast<std::uint32_t>(c) }; }
    static Key function(std::uint8_t n) { return { Tag::F, n }; }

    bool operator==(Key const& o) const
    {
        return tag == o.tag && ((tag != Tag::Char && tag != Tag::F) || value == o.value);
    }
};

struct Input {
    enum class Tag : std::uint8_t { Pointer, Motion, Press, Release, StalePress, KeyDown, KeyUp, Stop };
    Tag tag = Tag::Stop;
    std::uint8_t button = 0; // 0 left, anything else right
    std::int32_t x = 0;      // position, or motion for `Motion`
    std::int32_t y = 0;
    Key key;

    static Input pointer(std::int32_t x, std::int32_t y) { return { Tag::Pointer, 0, x, y, {} }; }
    static Input motion(std::int32_t dx, std::int32_t dy) { return { Tag::Motion, 0, dx, dy, {} }; }
    static Input press(std::uint8_t b, std::int32_t x, std::int32_t y) { return { Tag::Press, b, x, y, {} }; }
    static Input release(std::uint8_t b, std::int32_t x, std::int32_t y) { return { Tag::Release, b, x, y, {} }; }
    static Input key_down(Key k) { return { Tag::KeyDown, 0, 0, 0, k }; }
    static Input key_up(Key k) { return { Tag::KeyUp, 0, 0, 0, k }; }
    static Input stop() { return { Tag::Stop, 0, 0, 0, {} }; }

    bool is_left_press() const { return (tag == Tag::Press || tag == Tag::StalePress) && button == 0; }
    bool operator==(Input const&) const = default;
};

struct DoubleClick {
    std::uint64_t first_time = 0;
    std::int32_t first_x = 0;
    std::int32_t first_y = 0;
    bool film_skip = false; // latch of the film and turn code; pairing leaves it
    bool has_first = false;
    bool pending = false;
    bool fired = false;
    bool last_double = false;
};

// ---------------------------------------------------------------- Sys

// Rows of the frame: from `first` to before `end` (none when equal).
struct FrameRows {
    std::size_t first = 0;
    std::size_t end = 0;

    bool empty() const { return first >= end; }
    // The rows of both, and those between them.
    void add(FrameRows other)
    {
        if (other.empty())
            return;
        if (empty()) {
            *this = other;
            return;
        }
        first = std::min(first, other.first);
        end = std::max(end, other.end);
    }
    friend bool operator==(FrameRows const&, FrameRows const&) = default;
};

class Runner;

// The state shared by the host and the engine task; single-threaded, except
// for the mixer it owns.
class Sys {
public:
    explicit Sys(audio::Mixer mixer);
    static std::shared_ptr<Sys> create(audio::Mixer mixer) { return std::make_shared<Sys>(std::move(mixer)); }

    // Audio.
    audio::Mixer mixer;

    // Picture: RGB565, 640 columns x 480 rows.
    std::vector<std::uint16_t> frame;
    std::vector<std::uint16_t> previous_frame;
    HdLayer hd_view;
    // What the HD view last wrote of hd_view (good while the layer's
    // revision is its `to`): the host then compares only those rows.
    std::optional<quelvara_engine::hd::LayerWrite> hd_view_write;
    HdVideo hd_video;
    HdText hd_text;
    std::size_t hd_wide = 0;
    HdOptions hd_options;
    bool hd_drawn = false;
    bool hd_valid = false;
    bool text_drawn = false;
    bool text_valid = false;
    bool video_drawn = false;
    bool video_valid = false;

    // Time.
    std::uint64_t time = 0;
    std::uint64_t frame_count = 0;

    // Input.
    std::int32_t pointer_x = 320;
    std::int32_t pointer_y = 240;
    std::int32_t motion_x = 0;
    std::int32_t motion_y = 0;
    bool left_held = false;
    bool right_held = false;
    bool left_pressed = false;
    bool right_pressed = false;
    bool left_was_down = false;
    bool right_was_down = false;
    std::vector<Key> keys;
    bool pointer_locked = false;
    std::int32_t lock_anchor_x = 320;
    std::int32_t lock_anchor_y = 240;
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor_warp;
    bool stop = false;
    std::optional<std::uint64_t> menus_polled_at;
    std::optional<std::uint64_t> player_screen_polled_at;

    // Settings.
    Enhancements enhancements;

    // Memory written once when the state is made, before any frame, that
    // the engine takes for its first place: the panorama decodes into it
    // and the drawn view is kept in it. Fresh memory costs a page fault at
    // its first writing, a cost that on a busy machine would otherwise fall
    // in the frame that enters the first place. Empty once taken (a later
    // engine on the same state takes fresh memory, as before).
    // A panorama preparation whose memory a thread of its own writes ahead.
    // Private to that thread until taken; dropped before it is done, it
    // tells the thread to stop at its next MiB, so that ending a game
    // never waits for the whole writing.
    // A preparation with room for `width` x `height` pixels at the filter
    // exponent `scale_shift`, its memory written on a thread of its own.
    using PrepWrittenAhead = quelvara_base::WrittenAhead<quelvara_codecs::PanoramaPrep>;
    static PrepWrittenAhead prep_written_ahead(std::size_t width, std::size_t height, unsigned scale_shift);

    struct FirstPlaceMemory {
        std::vector<std::uint16_t> panorama; // for 2,048 x 768 pixels
        std::vector<std::uint16_t, quelvara_codecs::LargePageAllocator<std::uint16_t>> layer; // the same
        std::vector<std::uint16_t> view; // for a frame
        // The HD view's panorama preparation (with changes tracked), its
        // memory written on a thread of its own from the moment HD is first
        // switched on before an engine took the memory above: a new place's
        // preparation otherwise writes 25 MB of fresh memory over the steps
        // after the entering one, and writing it in the frame that switches
        // HD on makes that frame long.
        PrepWrittenAhead hd_prep;
        bool taken = false;
    };
    FirstPlaceMemory first_place_memory;

    // Queues an input from the host and applies it to the state.
    void push_input(Input input);
    // The oldest queued input with its double-click flag (pairing first).
    std::optional<std::pair<Input, bool>> poll_event_paired();
    std::optional<Input> poll_event();
    DoubleClick& double_click() { return m_double_click; }
    std::size_t queued_inputs() const { return m_inputs.size(); }

    // Timers, called by the runner with the time, in registration order.
    void add_timer(std::function<void(std::uint64_t)> timer);

    // The HD view on with `size` window pixels for 16 frame pixels (off at
    // 16 or less); the first switching on before an engine starts writing
    // the memory of the first place's HD preparation (first_place_memory) on
    // a thread of its own.
    void set_hd_tile(bool on, std::size_t size);
    // Starts writing that memory now: a host whose settings have HD on calls
    // it at its start, before the window opens.
    void write_hd_memory_ahead();
    std::optional<std::size_t> hd_tile() const { return m_hd_tile ? std::optional(m_hd_tile) : std::nullopt; }
    bool hd_shown() const { return hd_valid && m_hd_tile != 0; }
    bool hd_text_shown() const { return text_valid && m_hd_tile != 0; }

    // The await point that ends a frame: the task resumes in the next step.
    class FrameFuture {
    public:
        explicit FrameFuture(Sys& sys) : m_sys(sys) { }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept;
        void await_resume() const noexcept { }

    private:
        Sys& m_sys;
    };
    FrameFuture next_frame() { return FrameFuture(*this); }

    // A key of what the host shows of the engine: it moves on at a frame's
    // end when the frame, the HD layer, the sharp texts or a film's HD
    // state changed, and stays the same over still frames, so that the host
    // need not draw and present a picture it already shows.
    std::uint64_t picture_key() const { return m_picture_key; }

    // The drawing that knows what it changed tells it before the frame
    // ends: the frame differs from the last ended one in these rows at
    // most. The frame's end then compares and keeps only them; without it,
    // the whole frame. Good for the frame being drawn only.
    void note_changed_rows(FrameRows rows) { m_noted = Noted { frame_count, rows }; }
    // The rows in which the frame differs from the one ended when the
    // frame count was `seen` (nothing when it still is), where that is
    // known: the host compares and hands over only those.
    std::optional<FrameRows> rows_changed_since(std::uint64_t seen) const
    {
        if (seen == frame_count)
            return FrameRows {};
        if (m_last_change && seen + 1 == frame_count)
            return m_last_change;
        return std::nullopt;
    }

private:
    friend class Runner;

    struct Queued {
        Input input;
        std::uint64_t time;
        bool double_click;
    };

    void pairing_pass();
    void end_frame();
    void run_timers(std::uint64_t now);

    std::deque<Queued> m_inputs;
    std::size_t m_new_inputs = 0;
    std::optional<std::uint64_t> m_paired_frame;
    DoubleClick m_double_click;
    std::vector<std::function<void(std::uint64_t)>> m_timers;
    bool m_in_timers = false;
    std::size_t m_hd_tile = 0;
    // Where the task stands: the routine that awaited the frame future.
    std::coroutine_handle<> m_resume;
    // What the last frame's end saw of the picture besides the frame itself.
    struct PictureState {
        std::uint64_t layer_revision = 0;
        std::uint32_t video_progress = 0; // float bit pattern
        std::uint32_t const* from_strips = nullptr;
        std::uint32_t const* to_strips = nullptr;
        std::size_t strip_width = 0;
        bool hd_valid = false, text_valid = false, video_valid = false, video_active = false;
        friend bool operator==(PictureState const&, PictureState const&) = default;
    };
    PictureState picture_state() const;
    PictureState m_picture_state;
    std::uint64_t m_picture_key = 0;
    // The rows told for the frame drawn at frame count `frame`.
    struct Noted {
        std::uint64_t frame = 0;
        FrameRows rows;
    };
    std::optional<Noted> m_noted;
    // The rows the last frame's end found changed, where known.
    std::optional<FrameRows> m_last_change;
    // Compares the frame with the last one in `rows` only and keeps those
    // that differ; true when none did.
    bool keep_changed_rows(FrameRows rows);
};

using SharedSys = std::shared_ptr<Sys>;
using FrameFuture = Sys::FrameFuture;

// Owns the engine task and steps it once a frame.
class Runner {
public:
    Runner(SharedSys sys, Task<void> task);
    ~Runner();
    Runner(Runner const&) = delete;
    Runner& operator=(Runner const&) = delete;

    // One frame at host time `now` (milliseconds); true while the task lives.
    bool step(std::uint64_t now);
    // A frame in which the game stands still: time and timers move, the
    // task is not resumed. True while the task lives.
    bool hold(std::uint64_t now);

    bool alive() const { return m_task.has_value(); }
    Sys& sys() { return *m_sys; }

private:
    SharedSys m_sys;
    std::optional<Task<void>> m_task;
    bool m_started = false;
};

} // namespace quelvara_engine::sys
