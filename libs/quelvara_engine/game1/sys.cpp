// The shared frame state: input queue and pairing, frame end, runner.
#include "quelvara_engine/game1/sys.h"

#include "quelvara_base/parallelism.h"
#include "quelvara_base/worker_pool.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quelvara_engine::sys {

namespace {

// The limit itself is excluded: presses 499 ms apart make a double click, presses 500 ms apart do
// not.
constexpr std::uint64_t kDoubleClickMs = 500;
// Measured on each axis and inclusive: 2 pixels off in both x and y still pairs, 3 in either does
// not.
constexpr std::int32_t kDoubleClickSlack = 2;
// The panoramas of the game: 2,048 columns by 768 rows.
constexpr std::size_t kPanoramaColumns = 2048;
constexpr std::size_t kFirstPanoramaPixels = kPanoramaColumns * 768;

std::int32_t saturating_add(std::int32_t a, std::int32_t b)
{
    // The sum of two 32-bit values fits in 64 bits, so it can be clamped instead of overflowing,
    // however much motion piles up.
    std::int64_t s = std::int64_t(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int64_t distance(std::int32_t a, std::int32_t b)
{
    std::int64_t d = std::int64_t(a) - b;
    return d < 0 ? -d : d;
}

[[noreturn]] void borrow_error(char const* what)
{
    std::fprintf(stderr, "quelvara_engine::sys: borrow error: %s\n", what);
    std::abort();
}

} // namespace

Sys::Sys(audio::Mixer m)
    : mixer(std::move(m))
    , frame(kFramePixels, 0)
{
    // Written now and emptied: the memory stays with the vectors, so that
    // their first filling in a frame takes no page fault.
    auto written = [](auto& v, std::size_t pixels) {
        v.assign(pixels, 0);
        v.clear();
    };
    written(previous_frame, kFramePixels);
    written(first_place_memory.panorama, kFirstPanoramaPixels);
    written(first_place_memory.layer, kFirstPanoramaPixels);
    written(first_place_memory.view, kFramePixels);
    // The worker pool's threads too: the HD view's first preparation would
    // otherwise wait for their start.
    quelvara_base::start_pool_threads(quelvara_base::available_parallelism().value_or(1));
}

void Sys::set_hd_tile(bool on, std::size_t size)
{
    // A size of 16 or less counts as off, so m_hd_tile is either 0 or at least 17.
    m_hd_tile = on && size > 16 ? size : 0;
    if (m_hd_tile != 0)
        write_hd_memory_ahead();
}

void Sys::write_hd_memory_ahead()
{
    auto& memory = first_place_memory;
    // The work is started once: not again while a preparation is held, nor after the memory has
    // been taken.
    if (memory.taken || memory.hd_prep.valid())
        return;
    // Room for the doubled preparation, which the plain one fits in too.
    memory.hd_prep = prep_written_ahead(kPanoramaColumns, kFirstPanoramaPixels / kPanoramaColumns, 1);
}

Sys::PrepWrittenAhead Sys::prep_written_ahead(std::size_t width, std::size_t height, unsigned scale_shift)
{
    // The sizes are captured by value because the work may outlive this call.
    return PrepWrittenAhead::start([width, height, scale_shift](quelvara_base::WriteStop const& stop) {
        quelvara_codecs::PanoramaPrep prep(true);
        prep.reserve(width, height, scale_shift, &stop);
        return prep;
    });
}

// ---------------------------------------------------------------- input

void Sys::push_input(Input input)
{
    switch (input.tag) {
    case Input::Tag::Pointer:
        // While the pointer is locked, reported positions are ignored here and in the button
        // cases; only Motion moves it.
        if (!pointer_locked) {
            pointer_x = input.x;
            pointer_y = input.y;
        }
        break;
    case Input::Tag::Motion:
        // Motion is summed whether or not the pointer is locked. When it is, the pointer also
        // moves and stops at the picture's edge: from x 10, a motion of -30 gives 0.
        motion_x = saturating_add(motion_x, input.x);
        motion_y = saturating_add(motion_y, input.y);
        if (pointer_locked) {
            pointer_x = std::clamp(saturating_add(pointer_x, input.x), 0, kWidth - 1);
            pointer_y = std::clamp(saturating_add(pointer_y, input.y), 0, kHeight - 1);
        }
        break;
    case Input::Tag::Press:
    case Input::Tag::StalePress:
        if (!pointer_locked) {
            pointer_x = input.x;
            pointer_y = input.y;
        }
        // The pressed flag outlasts a release until the next pairing pass, so a press and release
        // within one frame is still seen.
        if (input.button == 0)
            left_pressed = left_held = true;
        else
            right_pressed = right_held = true;
        break;
    case Input::Tag::Release:
        if (!pointer_locked) {
            pointer_x = input.x;
            pointer_y = input.y;
        }
        if (input.button == 0)
            left_held = false;
        else
            right_held = false;
        break;
    case Input::Tag::KeyDown:
        // A repeated KeyDown does not add the key twice.
        if (std::find(keys.begin(), keys.end(), input.key) == keys.end())
            keys.push_back(input.key);
        break;
    case Input::Tag::KeyUp:
        std::erase(keys, input.key);
        break;
    case Input::Tag::Stop:
        stop = true;
        break;
    }
    // The time is the one set by the runner's last step or hold, so inputs arriving between two of
    // them share a time stamp.
    m_inputs.push_back({ input, time, false });
    ++m_new_inputs;
}

// Handles only the inputs that came since the last pass; older ones still in the queue keep their
// tags. It first sorts fresh presses from stale ones, then looks for double clicks, which depends
// on the new tags.
void Sys::pairing_pass()
{
    m_paired_frame = frame_count;
    std::size_t n = std::min(m_new_inputs, m_inputs.size());
    m_new_inputs = 0;
    auto first_new = m_inputs.end() - static_cast<std::ptrdiff_t>(n);

    // A press is a click only at the frame edge where the button is first
    // seen down; later presses while it stayed down are demoted.
    bool left_down = left_held || left_pressed;
    bool right_down = right_held || right_pressed;
    bool left_fresh = left_down && !left_was_down;
    bool right_fresh = right_down && !right_was_down;
    for (auto it = first_new; it != m_inputs.end(); ++it) {
        if (it->input.tag != Input::Tag::Press)
            continue;
        // All presses of one button in the same pass share this result. If the button was already
        // down at the last pass, they all become StalePress.
        bool fresh = it->input.button == 0 ? left_fresh : right_fresh;
        if (!fresh)
            it->input.tag = Input::Tag::StalePress;
    }
    // Kept for the next pass, which needs to know whether the button was down at this one.
    left_was_down = left_down;
    right_was_down = right_down;
    left_pressed = right_pressed = false;

    auto& dc = m_double_click;
    dc.fired = false;
    bool any_press = false;
    for (auto it = first_new; it != m_inputs.end(); ++it) {
        if (!it->input.is_left_press())
            continue;
        if (it->input.tag == Input::Tag::Press)
            any_press = true;
        // With the pointer locked, the anchor stands in for the place of the press, so while it
        // stays put only the time decides.
        std::int32_t x = pointer_locked ? lock_anchor_x : it->input.x;
        std::int32_t y = pointer_locked ? lock_anchor_y : it->input.y;
        std::uint64_t t = it->time;
        // The order of the two time tests matters: the times are unsigned, and an earlier t would
        // wrap to a huge difference.
        bool is_double = dc.has_first && distance(x, dc.first_x) <= kDoubleClickSlack
            && distance(y, dc.first_y) <= kDoubleClickSlack && t >= dc.first_time && t - dc.first_time < kDoubleClickMs;
        if (is_double) {
            it->double_click = true;
            // A third press starts a new pair. Presses at 0, 100 and 200 ms give one double click
            // at 100, and the press at 200 is a new first one.
            dc.has_first = false;
            dc.pending = true;
        } else {
            dc.first_time = t;
            dc.first_x = x;
            dc.first_y = y;
            dc.has_first = true;
        }
        dc.last_double = is_double;
    }
    // A double click fires only in a later pass without a fresh left press, and for that one pass,
    // since fired is reset at the start of each.
    if (!any_press) {
        dc.fired = dc.pending;
        dc.pending = false;
    }
}

std::optional<std::pair<Input, bool>> Sys::poll_event_paired()
{
    // The pass runs once per frame even without new input. Otherwise a button released in an
    // earlier frame would still count as down, and a pending double click would not fire.
    if (!m_paired_frame || *m_paired_frame != frame_count || m_new_inputs != 0)
        pairing_pass();
    if (m_inputs.empty())
        return std::nullopt;
    Queued q = m_inputs.front();
    m_inputs.pop_front();
    return std::pair { q.input, q.double_click };
}

std::optional<Input> Sys::poll_event()
{
    auto e = poll_event_paired();
    if (!e)
        return std::nullopt;
    return e->first;
}

// ---------------------------------------------------------------- timers

void Sys::add_timer(std::function<void(std::uint64_t)> timer)
{
    // Adding to the vector while run_timers walks it could move its elements and break the loop,
    // so the program stops here instead.
    if (m_in_timers)
        borrow_error("a timer registered a timer");
    m_timers.push_back(std::move(timer));
}

void Sys::run_timers(std::uint64_t now)
{
    m_in_timers = true;
    for (auto& t : m_timers)
        t(now);
    m_in_timers = false;
}

// ---------------------------------------------------------------- frame end

void Sys::end_frame()
{
    // Taken out so that a note serves one frame end only. It counts only if made for this very
    // frame and both pictures have full size, because keep_changed_rows does not check the sizes.
    auto const noted = std::exchange(m_noted, std::nullopt);
    bool unchanged;
    if (noted && noted->frame == frame_count && frame.size() == kFramePixels && previous_frame.size() == kFramePixels) {
        unchanged = keep_changed_rows(noted->rows);
    } else {
        unchanged = frame == previous_frame;
        // An empty range means nothing changed; no value means the picture changed in rows not
        // known. Only the second case needs the full copy below, as keep_changed_rows copies its
        // own rows.
        m_last_change = unchanged ? std::optional(FrameRows {}) : std::nullopt;
    }
    ++frame_count;
    bool const redrawn = text_drawn;
    // The HD view stays valid if it was drawn in this frame, or if it was valid and the picture
    // beneath it is unchanged. The video follows the same rule.
    hd_valid = hd_drawn || (unchanged && hd_valid);
    hd_drawn = false;
    video_valid = video_drawn || (unchanged && video_valid);
    video_drawn = false;
    if (!unchanged && !m_last_change)
        previous_frame.assign(frame.begin(), frame.end());
    // Text is compared with the picture it was drawn over, not with the last frame.
    text_valid = text_drawn || (text_valid && frame == hd_text.over);
    text_drawn = false;
    auto const state = picture_state();
    // The key rises when pixels, text or the state of the HD parts change, so an equal key means
    // nothing noted here has changed.
    if (!unchanged || redrawn || state != m_picture_state)
        ++m_picture_key;
    m_picture_state = state;
}

// Narrows the noted rows to those that differ, copies them to previous_frame and returns true if
// none do. With rows 100 to 200 noted and only 120 and 150 changed, it keeps 120 up to, but not
// including, 151. Changes outside the noted rows go unseen, so a note must cover all that was
// drawn.
bool Sys::keep_changed_rows(FrameRows rows)
{
    std::size_t const width = kWidth;
    rows.end = std::min<std::size_t>(rows.end, kHeight);
    rows.first = std::min(rows.first, rows.end);
    auto differs = [&](std::size_t row) {
        return !std::equal(frame.begin() + static_cast<std::ptrdiff_t>(row * width),
            frame.begin() + static_cast<std::ptrdiff_t>((row + 1) * width), previous_frame.begin() + static_cast<std::ptrdiff_t>(row * width));
    };
    std::size_t first = rows.first;
    while (first < rows.end && !differs(first))
        ++first;
    std::size_t end = rows.end;
    while (end > first && !differs(end - 1))
        --end;
    m_last_change = first < end ? FrameRows { first, end } : FrameRows {};
    std::copy(frame.begin() + static_cast<std::ptrdiff_t>(first * width), frame.begin() + static_cast<std::ptrdiff_t>(end * width),
        previous_frame.begin() + static_cast<std::ptrdiff_t>(first * width));
    return first >= end;
}

Sys::PictureState Sys::picture_state() const
{
    PictureState s;
    s.layer_revision = hd_view.revision;
    // Taken as bits, so the states compare exactly and a NaN equals itself.
    s.video_progress = std::bit_cast<std::uint32_t>(hd_video.progress);
    s.from_strips = hd_video.from_strips.data();
    s.to_strips = hd_video.to_strips.data();
    s.strip_width = hd_video.strip_width;
    s.hd_valid = hd_valid;
    s.text_valid = text_valid;
    s.video_valid = video_valid;
    s.video_active = hd_video.active;
    return s;
}

void Sys::FrameFuture::await_suspend(std::coroutine_handle<> h) noexcept
{
    // Awaiting the next frame is what ends the current one. The stored handle is where
    // Runner::step goes on.
    m_sys.end_frame();
    m_sys.m_resume = h;
}

// ---------------------------------------------------------------- runner

Runner::Runner(SharedSys sys, Task<void> task)
    : m_sys(std::move(sys))
    , m_task(std::move(task))
{
}

Runner::~Runner()
{
    // The task's frames go with it; no await point may outlive them.
    m_task.reset();
    m_sys->m_resume = {};
}

// Returns false once the task is finished. The time is set and the timers run before the task goes
// on, so it sees their effects in the same frame.
bool Runner::step(std::uint64_t now)
{
    if (!m_task)
        return false;
    m_sys->time = now;
    m_sys->mixer.held().store(false);
    m_sys->run_timers(now);

    std::coroutine_handle<> h;
    if (!m_started) {
        m_started = true;
        h = m_task->handle();
    } else {
        // The handle is taken out, so it is resumed at most once; the task leaves a new one when
        // it next waits for a frame.
        h = std::exchange(m_sys->m_resume, {});
    }
    if (h && !h.done())
        h.resume();
    if (m_task->done()) {
        m_task.reset();
        m_sys->m_resume = {};
        return false;
    }
    return true;
}

// Keeps the clock and the timers going but does not resume the task, and sets the mixer's held
// flag until the next step clears it. No frame ends here, so frame_count stays as it is.
bool Runner::hold(std::uint64_t now)
{
    if (!m_task)
        return false;
    m_sys->time = now;
    m_sys->mixer.held().store(true);
    m_sys->run_timers(now);
    return true;
}

} // namespace quelvara_engine::sys
