// Game 5's dialogues: starting, stepping, ending and drawing the stage's
// dialogue, the lip sync of its talkers pictured in 3D, and the subject
// menu's icon positions.
#include "quelvara3_engine/quelvara5/dialogs.h"
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara3_data/bink/file.h"
#include "quelvara4_data/audio.h"

#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace quelvara3_engine::quelvara5_play {

namespace {

namespace spr = quelvara3_data::spr;

// Runs a dialogue as a small state machine held in the stage's current run. Starting one collects
// its lines and talkers and turns the 3D talkers to the player; each step then waits for that
// turn, loads a line with its voice, bubble and head film, and moves on at a click or when the
// voice ends. Lip sync swaps a talker's sprite between two animations according to the loudness of
// the voice. Drawing only reads what the step has prepared, and ending the run undoes the ducking
// and the turned sprites.
constexpr float kWindow = 0.3f;       // seconds of a lip-sync window
constexpr std::int32_t kLoud = 300;   // a sample above this magnitude is loud
constexpr std::string_view kDialogFont = "QvlFont_Dialog";
constexpr std::int32_t kTextWidth = 760;
constexpr std::int32_t kTextHeight = 100;
constexpr std::int32_t kTextTop = 456;
constexpr std::int32_t kHeadLeft = 40;
constexpr std::int32_t kHeadTop = 432;
constexpr std::int32_t kHeadSize = 128;

std::string_view bubble_file(Picturing p)
{
    switch (p) {
    case Picturing::Pict3d:
        return "bubble_3d.spr";
    case Picturing::Pict2d:
        return "bubble_2d.spr";
    case Picturing::None:
    default:
        return "bubble.spr";
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Plain functions

std::vector<LipSync> LipSync::analyse(std::span<const std::int16_t> samples, std::uint8_t channels, std::uint32_t rate)
{
    std::vector<LipSync> out;
    // A bad format or less than one whole frame gives an empty list, which also keeps the
    // divisions by rate and channel count below valid.
    if ((channels != 1 && channels != 2) || rate == 0 || samples.size() < channels)
        return out;
    float const dt = static_cast<float>(1.0 / double(rate));
    double const window = double(kWindow);
    double t = 0;
    std::int32_t score = 0;
    // The division drops an incomplete last frame, so the index below never passes the end of the
    // samples.
    std::size_t const frames = samples.size() / channels;
    for (std::size_t f = 0; f < frames; ++f) {
        bool loud = false;
        for (std::size_t c = 0; c < channels; ++c) {
            std::int32_t const s = samples[f * channels + c];
            // One loud channel is enough to make a stereo frame loud.
            loud = loud || s > kLoud || s < -kLoud;
        }
        // The score is loud frames minus quiet ones: 100 loud and 100 quiet give 0, which still
        // counts as open.
        score += loud ? 1 : -1;
        t += double(dt);
        // Only a window that has run past its full length is stored. The remainder at the end is
        // dropped, so a voice shorter than 0.3 s yields no windows at all.
        if (t > window) {
            float const time = out.empty() ? 0.0f : out.back().time + kWindow;
            out.push_back({ time, score >= 0 });
            t = 0;
            score = 0;
        }
    }
    return out;
}

std::vector<std::pair<std::string, Picturing>> talkers(quelvara5_texts::Dialogs const& dialogs,
    quelvara5_texts::Dialog const& dialog)
{
    std::vector<std::pair<std::string, Picturing>> out;
    for (auto const& tirade : dialog.tirades) {
        // A talker is listed once, at the first line spoken, however many lines follow.
        if (std::any_of(out.begin(), out.end(), [&](auto const& t) { return t.first == tirade.talker; }))
            continue;
        auto by_name = [&](quelvara5_texts::Talker const& t) { return t.name == tirade.talker; };
        Picturing p = Picturing::None;
        // The dialogue's own talker entry wins over the file-wide one; a name in neither list
        // stays unpictured.
        if (auto it = std::find_if(dialog.talkers.begin(), dialog.talkers.end(), by_name); it != dialog.talkers.end())
            p = it->picturing;
        else if (auto jt = std::find_if(dialogs.talkers.begin(), dialogs.talkers.end(), by_name); jt != dialogs.talkers.end())
            p = jt->picturing;
        out.emplace_back(tirade.talker, p);
    }
    return out;
}

std::string voice_path(std::string_view language, std::uint32_t id, std::uint64_t index)
{
    // The index counts from 0 and the file name from 1: id 12 with index 0 gives QV001201.ogg.
    return fmt::format("datas/sounds/dialog/{}/QV{:04}{:02}.ogg", language, id, index + 1);
}

// ---------------------------------------------------------------------------
// The stage's dialogue

bool Stage::dialog_start(std::int32_t id)
{
    if (!m_dialogs) {
        warn("LUA_Dialog_Play : no dialogs.xml");
        return false;
    }
    // The lookup comes before anything is changed, so an id that is below 1 or unknown leaves a
    // running dialogue untouched.
    quelvara5_texts::Dialog const* dialog = id >= 1 ? m_dialogs->dialog(std::uint32_t(id)) : nullptr;
    if (!dialog) {
        info(fmt::format("LUA_Dialog_Play: no dialog {}", id));
        return false;
    }
    // A dialogue replaced by this one lets go of the music, its talkers and
    // their idles first (the original dropped it with all of them held).
    if (m_dialog)
        dialog_end(false);
    DialogRun run;
    run.talkers = talkers(*m_dialogs, *dialog);
    for (auto const& tirade : dialog->tirades)
        run.lines.emplace_back(tirade.talker, tirade.text);
    run.count = run.lines.size();
    run.id = std::uint32_t(id);
    // A dialogue without lines goes straight to its end phase, and the next step closes it through
    // the usual path.
    run.phase = run.count == 0 ? DialogPhase::End : DialogPhase::LineStart;
    m_camera.speed_x = 0;
    m_camera.speed_y = 0;
    m_camera.decel_time = 0;
    // With the subject menu open the talkers are not turned, and the first line can start at the
    // next step.
    if (!m_subject_menu_open) {
        run.facing_wait = true;
        for (auto const& [name, picturing] : run.talkers) {
            if (picturing != Picturing::Pict3d)
                continue;
            Sprite const* first = find_sprite(name);
            if (!first)
                continue;
            // The priority is copied out before add_sprite, which may move the sprites and leave
            // the pointer stale.
            std::int32_t const priority = first->priority;
            for (auto& r : m_randomized)
                if (r.name == name)
                    r.suspended = true;
            // The names kept here are the ones dialog_end later turns back and whose idles it
            // resumes.
            if (add_sprite(name, "facing", PlayMode::Stop, priority, false))
                run.facing.push_back(name);
        }
    }
    m_dialog = std::move(run);
    duck();
    return true;
}

void Stage::dialog_step(double dt)
{
    if (!m_dialog)
        return;
    // Clicks and the skip are taken before the facing wait is looked at, so input given while the
    // talkers are still turning is dropped and does not skip the first line.
    std::uint64_t const clicks = std::exchange(m_dialog_clicks, 0);
    bool const skip = std::exchange(m_dialog_skip, false);
    auto& d = *m_dialog;
    if (d.facing_wait) {
        bool waiting = false;
        for (auto const& name : d.facing) {
            Sprite* s = find_sprite(name);
            bool const facing = std::any_of(m_sprites.begin(), m_sprites.end(),
                [&](Sprite const& x) { return x.name == name && x.animation == "facing"; });
            if (!facing)
                continue;
            // The facing animation runs at 15 frames a second: first frame 0 and last frame 15
            // mean a wait of 1 s. A talker who is done goes over to the listening loop while the
            // others finish.
            if (s && s->animation == "facing" && s->clock < double(s->last - s->first) / 15.0) {
                waiting = true;
                continue;
            }
            if (s)
                add_sprite(name, "listen", PlayMode::Loop, s->priority, false);
        }
        // add_sprite may have moved the run's sprites, not the run itself.
        if (!waiting)
            m_dialog->facing_wait = false;
        return;
    }
    bool playing = false;
    // Without a mixer the stage clock stands in for the voice, so lines keep the same pace when
    // nothing can be heard.
    if (d.voice_playing)
        playing = m_audio ? m_audio->is_playing(kVoiceSlot) : m_clock - d.voice_start < d.voice_duration;
    // The talker is copied now because dialog_next_line advances the index before it needs the
    // name of the one who was speaking.
    std::optional<std::string> talker;
    if (d.index < d.lines.size())
        talker = d.lines[d.index].first;
    // A skip takes two steps: the first leaves the current line and sets the request, the second
    // finds it here and ends the dialogue.
    if (d.end_request) {
        d.phase = DialogPhase::End;
        d.end_request = false;
    }
    DialogPhase const phase = d.phase;
    if (skip) {
        d.end_request = true;
        // dialog_end destroys the run, so `d` must not be used after this call; dialog_head_step
        // looks at m_dialog afresh.
        if (phase == DialogPhase::End)
            dialog_end(true);
        else if (phase != DialogPhase::LineStart)
            dialog_next_line(phase, talker, dt);
    } else if (phase == DialogPhase::LineStart) {
        dialog_line_start();
    } else if (phase == DialogPhase::End) {
        dialog_end(true);
    } else if (clicks > 0 || (!playing && d.voice_found)) {
        dialog_next_line(phase, talker, dt);
    } else {
        // The lip sync gets the time from before this step, so it trails the line's timer by one
        // step.
        float const before = d.timer;
        d.timer = static_cast<float>(double(d.timer) + dt);
        if (phase == DialogPhase::Pictured3d && talker)
            lip_sync(*talker, before);
    }
    dialog_head_step();
}

void Stage::dialog_next_line(DialogPhase phase, std::optional<std::string> const& talker, double dt)
{
    // The phase is passed in because d.phase is overwritten here, while the choice to close the
    // mouth depends on how the finished line was pictured.
    auto& d = *m_dialog;
    ++d.index;
    d.phase = d.index < d.count ? DialogPhase::LineStart : DialogPhase::End;
    d.timer = static_cast<float>(double(d.timer) + dt);
    if (d.voice_playing && m_audio)
        m_audio->stop(kVoiceSlot);
    d.voice_playing = false;
    d.head.reset();
    d.bubble.reset();
    if (phase == DialogPhase::Pictured3d && talker)
        lip_swap(*talker, "listen");
    if (m_dialog)
        m_dialog->lip.reset();
}

void Stage::dialog_line_start()
{
    auto& d = *m_dialog;
    d.timer = 0;
    if (d.index >= d.lines.size()) {
        d.phase = DialogPhase::End;
        return;
    }
    // The strings are copied, so the calls below work on names and text of their own.
    auto const [talker, text] = d.lines[d.index];
    Picturing picturing = Picturing::None;
    if (auto it = std::find_if(d.talkers.begin(), d.talkers.end(), [&](auto const& t) { return t.first == talker; });
        it != d.talkers.end())
        picturing = it->second;
    bool const pict3d = picturing == Picturing::Pict3d;

    std::string const path = voice_path(m_language, d.id, d.index);
    std::optional<std::vector<std::uint8_t>> voice;
    if (stays_inside(path))
        voice = m_files->read(path);
    else
        warn(fmt::format("{}: leaves the game folder", path));
    // This records that the file could be read, whether or not it decodes; dialog_step uses it to
    // tell a voice that is over from a line without one.
    bool const found = voice.has_value();
    std::optional<std::vector<LipSync>> lip;
    bool voice_playing = false;
    double duration = 0;
    double start = 0;
    if (voice) {
        auto decoded = quelvara4_data::audio::decode_vorbis(*voice);
        if (!decoded) {
            warn(fmt::format("{}: {}", path, decoded.error().message));
        } else {
            if (pict3d)
                lip = LipSync::analyse(decoded->samples, decoded->channels, decoded->sample_rate);
            // Samples are counted over all channels: 88200 of them in stereo at 44100 Hz last 1 s.
            // This and the lip analysis must come before the samples are moved to the mixer. The
            // lower bounds of 1 avoid dividing by zero.
            duration = double(decoded->samples.size() / std::max<std::size_t>(decoded->channels, 1))
                / double(std::max<std::uint32_t>(decoded->sample_rate, 1));
            if (m_audio) {
                // The mixer plays one or two channels.
                if ((decoded->channels == 1 || decoded->channels == 2) && decoded->sample_rate != 0) {
                    float const g = m_options.voice_vol * m_options.master_vol;
                    auto samples = std::make_shared<const std::vector<std::int16_t>>(std::move(decoded->samples));
                    m_audio->play(kVoiceSlot, decoded->sample_rate, decoded->channels, std::move(samples), false, { g, g });
                } else {
                    warn(fmt::format("{}: {} channels at {} Hz cannot be played", path, decoded->channels, decoded->sample_rate));
                }
            }
            start = m_clock;
            // The flag is also set without a mixer; dialog_step then times the line by its
            // duration.
            voice_playing = true;
        }
    }
    // lip_sync does nothing without a list, but an empty one makes it choose the listening
    // animation, so a 3D talker without a usable voice keeps the mouth closed.
    if (pict3d && !lip)
        lip = std::vector<LipSync> {};

    // A bubble that is missing or fails to parse is left out, and the line plays without it.
    std::optional<spr::Bank> bubble;
    std::string const bubble_path = fmt::format("datas/sprites2d/dialog/{}", bubble_file(picturing));
    if (auto bytes = m_files->read(bubble_path))
        if (auto bank = spr::Bank::parse(*bytes, true))
            bubble = std::move(*bank);

    std::optional<film2004::Film> head;
    if (picturing == Picturing::Pict2d) {
        std::string const head_path = fmt::format("datas/videos/{}.bik", lossy(talker));
        if (!stays_inside(head_path)) {
            warn(fmt::format("{}: leaves the game folder", head_path));
        } else if (auto bytes = m_files->read(head_path)) {
            auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
            if (auto film = film2004::Film::open(lossy(talker), shared, true, m_clock))
                head = std::move(*film);
        }
    }
    std::int32_t const height = m_fonts ? m_fonts->text_height(kDialogFont, text, kTextWidth) : 0;

    d.voice_playing = voice_playing;
    d.voice_duration = duration;
    d.voice_start = start;
    d.bubble = std::move(bubble);
    d.head = std::move(head);
    d.head_next = 1;
    d.head_offset = 0;
    d.head_end = false;
    d.text_height = height;
    d.text = text;
    d.lip = std::move(lip);
    d.picturing = picturing;
    d.voice_found = found;
    switch (picturing) {
    case Picturing::Pict3d:
        d.phase = DialogPhase::Pictured3d;
        // The mouth is set at once from the first window, without waiting for the next step.
        lip_sync(talker, 0.0f);
        break;
    case Picturing::Pict2d:
        d.phase = DialogPhase::Pictured2d;
        break;
    case Picturing::None:
    default:
        d.phase = DialogPhase::Unpictured;
        break;
    }
}

void Stage::dialog_end(bool finished)
{
    if (!m_dialog)
        return;
    // The run is taken out of the stage first, so the calls below already see no dialogue and a
    // second call returns at once. Its films and banks are released when this function returns.
    DialogRun run = std::move(*m_dialog);
    m_dialog.reset();
    unduck();
    if (run.voice_playing && m_audio)
        m_audio->stop(kVoiceSlot);
    for (auto const& name : run.facing) {
        if (Sprite const* s = find_sprite(name))
            add_sprite(name, "unfacing", PlayMode::Stop, s->priority, false);
        for (auto& r : m_randomized)
            if (r.name == name)
                r.suspended = false;
    }
    // Only a dialogue that ran to its end or was skipped sets this; one replaced by dialog_start
    // does not.
    if (finished)
        m_film.ended = true;
}

void Stage::dialog_head_step()
{
    if (!m_dialog || !m_dialog->head || m_dialog->head_end)
        return;
    auto& d = *m_dialog;
    auto& film = *d.head;
    // A film without a frame rate shows its frames one a step.
    std::uint32_t const num = film.fps_num();
    std::uint64_t due = 0;
    // The due time is in milliseconds since the film's start and counts the frames of earlier
    // rounds. At 15 frames a second the first frame is due at 0 and the second at 66. After a
    // 10-frame round the offset is 10, so the next round begins at 666 without a jump.
    if (num != 0)
        due = (std::uint64_t(d.head_offset) + d.head_next - 1) * film.fps_den() * 1000u / num;
    double const since = std::max((m_clock - film.start()) * 1000.0, 0.0);
    std::uint64_t const elapsed = quelvara_base::saturate_cast<std::uint64_t>(since);
    if (elapsed < due)
        return;
    // One step decodes at most one frame, so a film that has fallen behind catches up over several
    // steps.
    film.do_frame();
    std::uint32_t const count = film.frame_count();
    if (d.head_next < count) {
        ++d.head_next;
    } else {
        d.head_offset += count;
        film.video().rewind();
        d.head_next = 1;
    }
    d.head_end = false;
}

void Stage::lip_sync(std::string_view name, float t)
{
    if (!m_dialog || !m_dialog->lip)
        return;
    bool open = false;
    // The windows are in time order, so the first one that ends at or after t holds it: 0.45 s
    // falls in the window starting at 0.3. Past the last window the mouth is closed.
    for (auto const& entry : *m_dialog->lip)
        if (double(entry.time) + double(kWindow) >= double(t)) {
            open = entry.open;
            break;
        }
    std::string_view const wanted = open ? "talk" : "listen";
    Sprite const* s = find_sprite(name);
    // Keeping a sprite that already shows the wanted animation avoids rebuilding it on every step.
    if (s && s->animation == wanted)
        return;
    lip_swap(name, wanted);
}

void Stage::lip_swap(std::string_view name, std::string_view animation)
{
    Sprite* s = find_sprite(name);
    if (!s || !m_view)
        return;
    // Priority and clock are saved because remove_sprites makes `s` invalid.
    std::int32_t const priority = s->priority;
    double const clock = s->clock;
    std::string const path = sprite_path(name, animation);
    std::optional<spr::Bank> bank;
    // Banks read earlier in this dialogue are reused, as the mouth may change every few tenths of
    // a second and would otherwise cause a file read each time.
    if (m_dialog)
        for (auto const& [p, b] : m_dialog->banks)
            if (p == path) {
                bank = b;
                break;
            }
    if (!bank && stays_inside(path))
        if (auto bytes = m_files->read(path))
            if (auto parsed = spr::Bank::parse(*bytes, true)) {
                bank = std::move(*parsed);
                if (m_dialog)
                    m_dialog->banks.emplace_back(path, *bank);
            }
    std::string const object(name);
    remove_sprites(object);
    if (!bank) {
        warn(fmt::format("{}: not found", path));
        return;
    }
    // The old clock carries over, so the new animation continues at the same moment and does not
    // restart with each change of the mouth.
    insert_sprite(object, animation, std::move(*bank), PlayMode::Loop, priority, false).clock = clock;
}

// ---------------------------------------------------------------------------
// Drawing

void Stage::draw_dialog(std::span<std::uint32_t> picture) const
{
    // The pixel writes below are not checked one by one; they rely on a picture of exactly this
    // size.
    if (!m_dialog || picture.size() != kWidth * kHeight)
        return;
    auto const& d = *m_dialog;
    if (d.facing_wait || d.phase == DialogPhase::LineStart || d.phase == DialogPhase::End)
        return;
    bool const unpictured = d.picturing == Picturing::None;
    if (d.head) {
        auto const pixels = d.head->pixels32();
        std::size_t const fw = d.head->width();
        // The height follows from the pixel count, and a width of 0 gives no rows. A film larger
        // than 128 × 128 is cropped to its upper left part.
        std::size_t const fh = fw == 0 ? 0 : pixels.size() / fw;
        for (std::size_t r = 0; r < std::min<std::size_t>(fh, kHeadSize); ++r)
            for (std::size_t c = 0; c < std::min<std::size_t>(fw, kHeadSize); ++c)
                picture[(kHeadTop + r) * kWidth + kHeadLeft + c] = pixels[r * fw + c];
        // The white frame runs from (40, 432) to (168, 560), corners included. Its top and left
        // edges cover the film's first row and column, the other two lie just outside it.
        for (std::int32_t k = 0; k <= kHeadSize; ++k) {
            picture[std::size_t(kHeadTop) * kWidth + std::size_t(kHeadLeft + k)] = 0x00FFFFFF;
            picture[std::size_t(kHeadTop + kHeadSize) * kWidth + std::size_t(kHeadLeft + k)] = 0x00FFFFFF;
            picture[std::size_t(kHeadTop + k) * kWidth + std::size_t(kHeadLeft)] = 0x00FFFFFF;
            picture[std::size_t(kHeadTop + k) * kWidth + std::size_t(kHeadLeft + kHeadSize)] = 0x00FFFFFF;
        }
    }
    if (d.bubble) {
        spr::BlitTarget<std::uint32_t> target { picture, kWidth, 0, std::int32_t(kHeight), 0, std::int32_t(kWidth) };
        d.bubble->draw_with(target, true, unpictured ? 512 : 1014, 566, 0);
    }
    if (!m_fonts)
        return;
    auto const lines = m_fonts->lines_partitioned(kDialogFont, d.text, kTextWidth - 1, text::TextBox {});
    float s = 0.0f;
    // The text rests for 4 s, then scrolls up 10 pixels a second until its last row is in the box.
    // A text 160 high has m = 60: it has moved 30 at 7 s and stops at 60 from 10 s on. A text that
    // fits has m = 0 and stays put.
    if (d.timer > 4.0f)
        s = (d.timer - 4.0f) * 0.33333334f * 30.0f;
    std::int32_t const m = std::max(d.text_height, kTextHeight) - kTextHeight;
    std::int32_t const scroll = s < float(m) ? quelvara_base::saturate_cast<std::int32_t>(std::trunc(s)) : m;
    // The text is drawn into a white box of its own, which clips the scrolled lines. White then
    // acts as the transparent colour, and only other pixels reach the picture.
    std::vector<std::uint32_t> box(std::size_t(kTextWidth * kTextHeight), 0x00FFFFFFu);
    m_fonts->draw(kDialogFont, lines, 0x000000, box, kTextWidth, kTextHeight, 0, -scroll);
    // Pictured talkers have their text further right, clear of the head frame that ends at x =
    // 168.
    std::size_t const x0 = unpictured ? 132 : 244;
    for (std::size_t r = 0; r < std::size_t(kTextHeight); ++r)
        for (std::size_t c = 0; c < std::size_t(kTextWidth); ++c) {
            std::uint32_t const p = box[r * std::size_t(kTextWidth) + c];
            if ((p & 0x00FFFFFF) != 0x00FFFFFF)
                picture[(std::size_t(kTextTop) + r) * kWidth + x0 + c] = p & 0x00FFFFFF;
        }
}

} // namespace quelvara3_engine::quelvara5_play
