// Game 2's dialogue sequencer: when a line ends and the next starts (its
// film, head pose and voice with the voice's lip-sync analysis), the camera
// turns toward the hero and the "DS" speaker's tilt, and the lip time that
// shapes the mouth.
#include "quelvara2_engine/dialog/dialog.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"
#include "quelvara2_engine/engine/game_file.h"

#include "quelvara_base/log.h"
#include "quelvara_codecs/apc.h"

#include <algorithm>
#include <memory>

namespace quelvara2_engine::dialog {

namespace {

// Carries a dialogue forward step by step: tick takes up a pending skip, lets the sequencer keep
// the current line or start the next, then turns the camera to suit the speaker. Starting a line
// opens its film, poses its head and plays its voice. The clock noted when the voice starts serves
// twice, to tell when the voice is over and to give the lip time for the mouth. The rounding mode
// copied from the camera at the start of a sequencer step is shared by the lip-sync and the heads,
// so update_mouth works with the mode of the last step.
constexpr std::string_view kSequencerLog = "quelvara2_engine::dialog";
constexpr double kVoiceGrace = 1.0; // seconds a playing voice may run over its length
constexpr std::string_view kTiltSpeaker = "DS";
using quelvara2_data::Folder;
using quelvara2_engine::engine::read_game_file;
using quelvara2_engine::engine::tell_decode_failure;

} // namespace

// ---- One step ----

bool Dialog::sequencer(SequencerContext const& context)
{
    m_precision = context.camera.fpu;
    // A cinema line is timed by steps instead of a voice. The count rises before the test, so a
    // line whose `to` is 10 is done once the count reaches 11.
    if (Line const* line = current_line(); line && line->kind == LineKind::Cinema) {
        m_cinema_frames += 1;
        if (line->to < m_cinema_frames)
            m_line_done = true;
    }
    // A line already marked done skips this branch, so the next one starts within the same step.
    if (!m_line_done) {
        Line const* line = current_line();
        if (!line)
            return true;
        // A voice found over here still leaves the line this step's film frame and pose; the next
        // line starts on the following step. With no voice the test ends nothing, and the line
        // lasts until something else sets m_line_done.
        if (m_voice && voice_over(context))
            m_line_done = true;
        if (line->head) {
            step_film();
            pose(*line, film_time());
        }
        return true;
    }
    // All traces of the old line go before the next starts: start_voice can return early without a
    // voice, and a leftover m_voice would then time and move the lips of the wrong line.
    m_line_done = false;
    m_lipsync.reset();
    context.voices.stop(kDialogVoice);
    m_voice.reset();
    std::size_t const next = m_running ? m_line + 1 : 0;
    if (next >= m_lines.size()) {
        m_running = false;
        m_hidden.reset();
        return false;
    }
    m_running = true;
    m_line = next;
    start_line(context);
    return true;
}

bool Dialog::voice_over(SequencerContext const& context) const
{
    // For a 3-second voice started at clock 10, a detached mixer gives an end at 13 by the clock
    // alone. With a mixer attached the voice is over as soon as its slot is empty, and at 14 at
    // the latest, so a slot that never empties cannot hold up the dialogue.
    double const end = m_voice_start + voice_seconds(m_voice->size(), m_voice_rate, m_voice_channels);
    auto const [attached, playing] = context.voices.with_mixer([](sound::Mixer& mixer) {
        return std::pair { mixer.attached(), sound::kVoiceSlots >= 2 && mixer.voice(kDialogVoice) != nullptr };
    });
    if (!attached)
        return context.clock >= end;
    return !(context.clock < end + kVoiceGrace && playing);
}

void Dialog::start_line(SequencerContext const& context)
{
    Line const& line = m_lines[m_line];
    // A spoken line shows its speaker's head and body over the view: the
    // figures the speaker's "IdText" names stand for the same character
    // in the panorama and are hidden while it speaks.
    m_hidden.reset();
    if (line.kind == LineKind::Spoken && line.speaker < m_speakers.size() && !m_speakers[line.speaker].character.id_text.empty())
        m_hidden = m_speakers[line.speaker].character.id_text;
    // The film is opened first because the pose is taken at its frame. A line without a head
    // leaves m_film as it was.
    if (line.head) {
        open_film(context, line);
        if (head::Head* head = head_of(line))
            head->idle_phase = 0;
        pose(line, film_time());
    }
    start_voice(context, line);
}

void Dialog::open_film(SequencerContext const& context, Line const& line)
{
    // Consecutive lines on the same film keep the open stream and move it one frame on, so the
    // head's motion continues instead of jumping back to the start.
    if (m_film && line.film && *line.film == m_film->name()) {
        step_film();
        return;
    }
    m_film.reset();
    if (!line.film)
        return;
    auto bytes = read_game_file(context.files, Folder::Hnm, *line.film);
    if (!bytes) {
        quelvara_base::log::warn(kSequencerLog, "void HnmStream::Open(string) ERROR: {} not found", *line.film);
        return;
    }
    // The size is noted before the bytes are moved into the stream, because the failure report
    // below still needs it.
    auto const bytes_size = bytes->size();
    auto opened = film::HnmStream::open(*line.film, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
    if (!opened) {
        quelvara_base::log::warn(kSequencerLog, "void HnmStream::Open(string) ERROR: {}: {}", *line.film, opened.error().message());
        tell_decode_failure(context.files, Folder::Hnm, *line.film, bytes_size, opened.error());
        return;
    }
    m_film.emplace(std::move(*opened));
}

void Dialog::start_voice(SequencerContext const& context, Line const& line)
{
    // Each early return below leaves m_voice empty, which makes lip_time give nothing and
    // update_mouth fall back to the idle mouth.
    auto bytes = read_game_file(context.files, Folder::ApcDial, line.voice);
    if (!bytes) {
        quelvara_base::log::info(kSequencerLog, "{}: no voice", line.voice);
        return;
    }
    auto decoded = quelvara_codecs::apc::decode_apc(*bytes);
    if (!decoded) {
        quelvara_base::log::warn(kSequencerLog, "{}: {}", line.voice, decoded.error().message());
        tell_decode_failure(context.files, Folder::ApcDial, line.voice, bytes->size(), decoded.error());
        return;
    }
    // A voice cut short is told and left out rather than stopping mid-word.
    if (quelvara2_engine::engine::tell_cut_apc(context.files, Folder::ApcDial, line.voice, *bytes, bytes->size())) {
        quelvara_base::log::warn(kSequencerLog, "{}: cut short, no voice", line.voice);
        return;
    }
    auto samples = std::make_shared<std::vector<std::int16_t>>(std::move(decoded->samples));
    std::array<float, 70> params {};
    if (line.speaker < m_speakers.size()) {
        auto const& character = m_speakers[line.speaker].character;
        // A matrix of any other length than 70 is ignored and the parameters stay zero.
        if (character.matrice && character.matrice->size() == params.size())
            std::copy(character.matrice->begin(), character.matrice->end(), params.begin());
        m_lipsync.emplace(m_precision, params, *samples, static_cast<std::uint32_t>(std::min<std::size_t>(samples->size(), UINT32_MAX)),
            character.smooth);
    }
    std::int32_t const attenuation = sound::attenuation_for(sound::attenuation_table(), context.master_scale, context.voice_volume);
    sound::Pcm const pcm { samples, decoded->rate, decoded->channels };
    context.voices.play(kDialogVoice, pcm, false, attenuation, 0);
    // The samples are moved away last, after the lip-sync and the mixer's Pcm have been given
    // them.
    m_voice = std::move(samples);
    m_voice_rate = decoded->rate;
    m_voice_channels = decoded->channels;
    m_voice_start = context.clock;
}

void Dialog::step_film()
{
    if (!m_film)
        return;
    // A frame that fails to decode is logged and the line goes on.
    if (auto stepped = m_film->next_frame(); !stepped)
        quelvara_base::log::warn(kSequencerLog, "{}: {}", m_film->name(), stepped.error().message());
}

// Without a film, or with a negative frame number, the head is posed at time 0.
std::int32_t Dialog::film_time() const { return m_film ? std::max(m_film->frame(), 0) : 0; }

void Dialog::pose(Line const& line, std::int32_t t)
{
    if (head::Head* head = head_of(line)) {
        head->fpu = m_precision;
        head->pose(t);
    }
}

// ---- The dialogue mode's step and the camera ----

bool Dialog::tick(SequencerContext const& context)
{
    auto& camera = context.camera;
    std::uint8_t const fpu = camera.fpu;
    // The exchange clears the request, so one skip ends one line.
    if (std::exchange(m_skip, false))
        m_line_done = true;
    if (!sequencer(context)) {
        // The dialogue is over: a tilt still applied for the last speaker is taken back, so the
        // view is not left tilted.
        if (m_last_speaker == kTiltSpeaker)
            camera.pitch(-kSpeakerTilt);
        return false;
    }
    if (m_world.index > 4)
        return true;
    std::string_view const hero = hero_of(m_world.index);
    Line const* line = current_line();
    std::string const speaker = line ? line->speaker_name : std::string();
    // Returning before m_last_speaker is touched keeps the camera's state for the next spoken
    // line.
    if (line && line->kind == LineKind::VoiceOver)
        return true;
    if (line && line->kind == LineKind::SecondVoiceOver) {
        // Once the hero has been shown, a second voice-over by someone else undoes the turn toward
        // the hero, but sets neither tilt nor field of view.
        if (m_hero_shown && speaker != m_last_speaker && speaker != hero) {
            if (m_last_speaker == hero)
                camera.yaw(camera::kPi32);
            m_last_speaker = speaker;
        }
        return true;
    }
    if (m_last_speaker.empty())
        camera.pitch(m_open_pitch);
    float degrees = 76.0f;
    // The speaker's table is chosen by head and indexed by camera; a missing or out-of-range index
    // keeps 76 degrees.
    if (line && line->head && line->camera && *line->head < 4 && line->speaker < m_speakers.size()) {
        auto const& table = m_speakers[line->speaker].character.focale[*line->head];
        if (*line->camera >= 0 && static_cast<std::size_t>(*line->camera) < table.size())
            degrees = table[static_cast<std::size_t>(*line->camera)];
    }
    camera::Fpu const f(fpu);
    // Degrees become radians, 76 giving about 1.326. The products go through the camera's rounding
    // mode and are narrowed to float once, at the end.
    float const fov = f.narrow(f.mul(f.mul(degrees, 3.1415927410125732), 0.0055555556900799274));
    camera.set_fov(context.width, context.height, fov);
    // The field of view is set before this return, so a new camera index takes effect even when
    // the speaker stays the same.
    if (speaker == m_last_speaker)
        return true;
    // Tilts come in pairs: one on entering the tilted speaker, its opposite on leaving. Applying
    // either on every tick would make the pitch drift.
    if (speaker == kTiltSpeaker)
        camera.pitch(kSpeakerTilt);
    else if (m_last_speaker == kTiltSpeaker)
        camera.pitch(-kSpeakerTilt);
    if (speaker == hero) {
        m_hero_shown = true;
        m_last_speaker = speaker;
        camera.yaw(camera::kPi32);
        return true;
    }
    // The turn back is the same yaw as the turn toward the hero, so m_last_speaker must still hold
    // the previous name here.
    if (m_last_speaker == hero)
        camera.yaw(camera::kPi32);
    m_last_speaker = speaker;
    return true;
}

// ---- Lips ----

std::optional<float> Dialog::lip_time(double clock) const
{
    Line const* line = current_line();
    if (!m_voice || !line || line->speaker >= m_speakers.size())
        return std::nullopt;
    float const offset = m_speakers[line->speaker].character.offset;
    // With rounding toward zero, the difference and the sum are each narrowed in that mode; the
    // other path uses ordinary float arithmetic. An offset of 0.25 and a voice started at 10 give
    // 2.25 at clock 12.
    if (m_precision == camera::kFpuTowardZero) {
        camera::Fpu const f(m_precision);
        float const d = f.narrow(f.sub(clock, m_voice_start));
        return f.narrow(f.add(offset, d));
    }
    float const d = static_cast<float>(clock - m_voice_start);
    return offset + d;
}

void Dialog::update_mouth(std::uint32_t& seed, double clock)
{
    Line const* line = current_line();
    if (!line || !line->head)
        return;
    std::optional<std::array<float, 7>> weights;
    if (auto t = lip_time(clock); t && m_lipsync) {
        // The mode is set again before evaluating, since m_precision may have changed after the
        // lip-sync was built.
        m_lipsync->set_fpu(m_precision);
        weights = m_lipsync->eval(*t);
    }
    head::Head* head = head_of(*line);
    if (!head)
        return;
    head->fpu = m_precision;
    auto const mood = static_cast<std::uint32_t>(line->mood);
    if (weights)
        head->mouth(mood, *weights);
    else
        head->idle_mouth(mood, seed);
}

} // namespace quelvara2_engine::dialog
