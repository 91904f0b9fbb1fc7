// The film player shared by the start-up, transition and script films: frame
// timing, film sprites, captions, skipping, and the sound kept going meanwhile.
#include "quelvara_engine/game1/films.h"

#include "quelvara_engine/game1/engine.h"

#include "quelvara_codecs/hnm.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace quelvara_engine::place {

std::pair<bool, std::uint8_t> CinemaCaptionState::present(std::uint32_t tick)
{
    bool const shown = first < tick && tick < last;
    std::uint8_t const before = line;
    if (shown) {
        for (std::size_t j = 0; j < ends.size(); ++j) {
            if (j == line && ends[j] < tick && line < std::numeric_limits<std::uint8_t>::max())
                ++line;
        }
    }
    return { shown, before };
}

} // namespace quelvara_engine::place

namespace quelvara_engine::video_skip {

void VideoSkipRun::poll(bool left, bool right, bool escape)
{
    if (done || decided)
        return;
    if (left) {
        skipped = true;
        decided = true;
        return;
    }
    if (right && !script_running && !escaped)
        bar_open = !bar_open;
    if (escape && !bow_mode && !bar_open && !object_held) {
        playing = false;
        escaped = true;
    }
    decided = skipped || !playing;
}

} // namespace quelvara_engine::video_skip

namespace quelvara_engine::engine {

namespace {

constexpr char kFilmsLog[] = "quelvara_engine::place";
// A frame due this long after the previous one is shown at once: a film
// whose sound track claims hours per frame would otherwise hold the game
// (no input is read while a frame is awaited).
constexpr std::uint64_t kMaxFrameWait = 5000;

bool ends_with_ubb(std::string_view name)
{
    return name.size() >= 4 && quelvara_base::ascii_iequals(name.substr(name.size() - 4), ".UBB");
}

std::string film_name_with_ext(std::string_view name, std::string_view ext)
{
    auto dot = name.rfind('.');
    return std::string(name.substr(0, dot)) + "." + std::string(ext);
}

std::uint32_t u32_at(ByteVec const& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
}

// Copies the top-left of a film picture into (or out of) the 640x480 frame.
void copy_region(std::span<const std::uint16_t> from, std::size_t from_stride, std::span<std::uint16_t> to,
    std::size_t to_stride, std::size_t rows, std::size_t cols)
{
    for (std::size_t y = 0; y < rows; ++y) {
        if (y * from_stride + cols > from.size() || y * to_stride + cols > to.size())
            break;
        std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(y * from_stride), cols,
            to.begin() + static_cast<std::ptrdiff_t>(y * to_stride));
    }
}

} // namespace

bool Engine::escape_gate_open() const
{
    if (m_media.bow_mode || m_bar.bar_open)
        return false;
    return !(m_story.vars.contains("objetenmain") && m_story.vars.get("objetenmain") != 0);
}

Task<void> Engine::play_transition_video(std::string name, std::uint16_t from_place, std::uint16_t to_place)
{
    co_await play_film(std::move(name), 30, FilmTransition { from_place, to_place });
}

Task<void> Engine::play_startup_film(std::string name, std::optional<std::int32_t> new_sound)
{
    if (new_sound)
        m_story.vars.set("newsound", *new_sound);
    std::string const shown = "ubb_vue\\" + name;
    co_await play_film(std::move(name), 65, std::nullopt);
    // The original plays nothing of a start-up film it cannot read, and
    // stops one it cannot decode further, without a word.
    if (auto const& failure = m_media.film_failure)
        (void)file_notice(shown, failure->first, failure->second);
}

Task<void> Engine::play_film(std::string name, std::uint32_t period, std::optional<FilmTransition> transition)
{
    sys::Sys& sys = *m_sys;
    // A transition film's strips were prepared by the game step, which
    // knows the exit; other films have none.
    if (!transition) {
        sys.hd_video.view = false;
        sys.hd_video.active = false;
    }
    std::string const film = ends_with_ubb(name) ? film_name_with_ext(name, "HNM") : name;
    using quelvara_base::Trouble;
    auto& failure = m_media.film_failure;
    failure.reset();
    std::optional<ByteVec> bytes = co_await read("UBB_VUE\\" + film);
    if (!bytes)
        failure = std::pair { unread_trouble("UBB_VUE\\" + film), std::string() };
    else if (bytes->empty())
        failure = std::pair { Trouble::Empty, std::string() };
    if (!bytes) {
        if (transition && name.find('.') != std::string::npos)
            ambient_prepare_glide(transition->second, m_media.last_film_frames);
        co_return;
    }
    if (bytes->size() > 19)
        m_media.last_film_frames = u32_at(*bytes, 16);

    // The sprites drawn over a transition film.
    std::vector<ByteVec> sprites;
    if (transition) {
        std::vector<std::string> names;
        for (auto const& row : m_world.film_sprites) {
            bool hidden = std::find(m_bar.hidden_characters.begin(), m_bar.hidden_characters.end(), row.id) != m_bar.hidden_characters.end();
            if (row.from == static_cast<std::int16_t>(transition->first) && row.to == static_cast<std::int16_t>(transition->second)
                && !hidden)
                names.push_back("SPRITE\\UBB\\" + row.name);
        }
        co_await prefetch(names);
        for (auto const& n : names) {
            if (!stays_in_game_folder(n))
                continue;
            if (auto b = m_game->read(n))
                sprites.push_back(std::move(*b));
        }
    }

    auto opened = quelvara_codecs::hnm::HnmVideo<std::uint16_t>::with_buffers(std::move(*bytes), std::move(m_media.film_buffers));
    m_media.film_buffers = {};
    auto decode_failure = [](quelvara_codecs::DecodeError const& error) {
        Trouble const trouble = error.kind == quelvara_codecs::DecodeErrorKind::Truncated ? Trouble::Cut : Trouble::NotValid;
        return std::pair { trouble, std::string(error.message()) };
    };
    if (!opened) {
        quelvara_base::log::warn(kFilmsLog, "{}: {}", film, opened.error().message());
        if (!failure)
            failure = decode_failure(opened.error());
        co_return;
    }
    auto video = std::move(*opened);
    video.set_frame_period(period);
    if (transition)
        ambient_prepare_glide(transition->second, video.frame_count());

    std::uint64_t const start = sys.time;
    video_skip::VideoSkipRun skip;
    skip.bow_mode = m_media.bow_mode;
    skip.bar_open = m_bar.bar_open;
    skip.object_held = m_story.vars.get("objetenmain") != 0;
    skip.script_running = m_story.script_running;
    if (m_ui.menu_request) {
        skip.escaped = !m_ui.menu_request_seen;
        skip.playing = false;
        skip.decided = true;
    }

    std::size_t const width = video.width();
    std::size_t const height = video.height();
    std::size_t const rows = std::min<std::size_t>(height, sys::kHeight);
    std::size_t const cols = std::min<std::size_t>(width, sys::kWidth);
    std::uint32_t const count = video.frame_count();
    std::uint32_t index = 0;
    std::uint64_t shown_due = 0;
    std::vector<std::uint16_t> composed;
    bool has_composed = false;

    while (true) {
        if (sys.stop || (count != 0 && video.frames_decoded() >= count))
            break;
        std::uint64_t due = video.next_due_ms();
        if (skip.frames > 0)
            due = std::min(due, shown_due + kMaxFrameWait);
        if (sys.time - start < due) {
            if (skip.frames > 0)
                sys.video_drawn = true;
            co_await sys.next_frame();
            continue;
        }
        shown_due = due;
        auto decoded = video.next_frame();
        if (!decoded) {
            quelvara_base::log::warn(kFilmsLog, "{}: {}", film, decoded.error().message());
            failure = decode_failure(decoded.error());
            break;
        }
        if (!*decoded)
            break;
        // Game 1 plays a film's sound from its own file (the new sound), so
        // the samples of the film's sound chunks are not kept.
        if (video.sound_track())
            video.sound_track()->samples.clear();
        if (has_composed && video.keeps_previous()) {
            auto previous = video.previous_frame_mut();
            if (previous.size() == composed.size())
                std::copy(composed.begin(), composed.end(), previous.begin());
        }
        has_composed = false;

        copy_region(video.frame(), width, sys.frame, sys::kWidth, rows, cols);
        for (auto const& s : sprites)
            quelvara_data::sprite::composite_spf_frame(s, index, sys.frame, sys::kWidth, sys::kHeight);
        bool const guests = bar::guests_present_and_shown(*this) && !skip.escaped;
        if (guests)
            bar::draw_guests(*this, sys.frame, std::nullopt);
        // The decoder's next picture starts from this one with what was
        // drawn over it.
        if (guests || !sprites.empty()) {
            composed.assign(video.frame().begin(), video.frame().end());
            copy_region(sys.frame, sys::kWidth, composed, width, rows, cols);
            has_composed = true;
        }
        if (m_media.film_caption) {
            std::uint64_t ticks = (sys.time - start) / 5;
            auto tick = static_cast<std::uint32_t>(std::min<std::uint64_t>(ticks, std::numeric_limits<std::uint32_t>::max()));
            auto [shown, line] = m_media.film_caption->present(tick);
            if (shown && line < m_media.film_caption->sprites.size())
                m_media.film_caption->sprites[line].draw(sys.frame, sys::kWidth, sys::kHeight, m_media.film_caption->x, m_media.film_caption->y);
        }
        bool const last = count != 0 && video.frames_decoded() >= count;
        if (!last && !skip.decided) {
            ambient_video_frame();
            co_await poll_new_sound();
        }
        ++index;
        if (count >= 2)
            sys.hd_video.progress = static_cast<float>(skip.frames) / static_cast<float>(count - 1);
        sys.video_drawn = true;
        ++skip.frames;

        if (last || skip.decided) {
            skip.done = true;
            co_await sys.next_frame();
            break;
        }
        if (!skip.done) {
            auto const in = poll_presses();
            poll_view_keys(in.left);
            if (!in.left) {
                bool const fired = std::exchange(sys.double_click().fired, false);
                bool const on_exit = m_navigation.cursor.kind == cursor::Kind::Zone;
                if (fired && (on_exit || (m_ui.menu_request && !m_ui.menu_request_seen)))
                    sys.double_click().film_skip = true;
            }
            skip.poll(in.left, in.right, in.escape);
        }
        co_await sys.next_frame();
    }

    if (has_composed) {
        auto current = video.frame_mut();
        if (current.size() == composed.size())
            std::copy(composed.begin(), composed.end(), current.begin());
    }
    if (period == 65 && (skip.skipped || skip.escaped))
        m_music.fade_out_new_sound(m_settings.effects_volume);
    m_bar.bar_open = false;
    m_ui.right_press_latch = false;
    m_ui.menu_request = false;
    sys.double_click().fired = false;
    sys.double_click().film_skip = false;
    m_media.film_buffers = std::move(video).into_buffers();
    emit(event::Video { film, skip.frames, sprites.size() });
}

} // namespace quelvara_engine::engine
