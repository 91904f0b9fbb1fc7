// The sound channels: streams fed in quarter-second buffers, the scripts'
// sounds, free sounds, channel volumes, the clocked run without an output,
// and the events of sounds that stopped.
#include "quelvara4_engine/sound/sound.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_formats/c_number.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace quelvara4_engine::sound {

namespace {

constexpr std::string_view kSoundLog = "quelvara4_engine::sound";
constexpr std::string_view kSilentVoice = "Sounds/Dialogs/silence5s.ogg";

// The line of a sound the system refused memory for.
void told_left_out(std::string_view sound)
{
    quelvara_base::log::warn(kSoundLog, "not enough memory for the sound \"{}\": it is left out", sound);
}

Stream fixed_stream(std::string channel, bool loop)
{
    Stream stream;
    stream.channel = std::move(channel);
    stream.loop = loop;
    return stream;
}

} // namespace

// ---------------------------------------------------------------------------
// Paths and numbers

std::pair<std::string, bool> resolve(Q4Files const& files, std::string_view language, std::string_view path)
{
    if (files.exists(path))
        return { std::string(path), true };
    auto const slash = path.rfind('/');
    // The slash stays in the folder, so the parts join directly: "Sounds/Dialogs/a.ogg" in "fr"
    // becomes "Sounds/Dialogs/fr/a.ogg", and a bare "a.ogg" becomes "fr/a.ogg".
    std::string_view const folder = slash == std::string_view::npos ? std::string_view {} : path.substr(0, slash + 1);
    std::string_view const file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string localised = std::string(folder) + std::string(language) + "/" + std::string(file);
    if (files.exists(localised))
        return { std::move(localised), true };
    // The English path is returned without being looked up. False therefore means "not checked",
    // and a caller that must know asks exists itself, as play_voice does.
    return { std::string(folder) + "en/" + std::string(file), false };
}

float atof(std::string_view text) { return static_cast<float>(quelvara_formats::c_number::strtod(text)); }

// ---------------------------------------------------------------------------
// The sound system

Sounds::Sounds(std::string language)
    : m_language(std::move(language))
    , m_music(fixed_stream("music", true))
    , m_dialog(fixed_stream("dialog", false))
    , m_video(fixed_stream("video", false))
    , m_core(std::make_shared<SharedCore>())
{
}

Stream* Sounds::find(Kind kind, std::uint64_t id)
{
    // The id matters for played sounds alone; the three fixed streams ignore it.
    switch (kind) {
    case Kind::Music:
        return &m_music;
    case Kind::Dialog:
        return &m_dialog;
    case Kind::Video:
        return &m_video;
    case Kind::Played:
        break;
    }
    // The pointer goes into the m_played vector, so adding or erasing a played sound invalidates
    // it. Callers keep the id and look the stream up again.
    auto found = std::find_if(m_played.begin(), m_played.end(), [id](Played const& p) { return p.id == id; });
    return found == m_played.end() ? nullptr : &found->stream;
}

// The cast is sound because find changes nothing, and the result is const again.
Stream const* Sounds::stream(Kind kind, std::uint64_t id) const { return const_cast<Sounds*>(this)->find(kind, id); }

float Sounds::channel_volume(std::string_view channel) const
{
    auto found = m_channel_volumes.find(channel);
    // A channel whose volume was never set plays at full volume.
    return found == m_channel_volumes.end() ? 1.0f : found->second;
}

float Sounds::stream_gain(Stream const& stream) const { return stream.volume * m_master * channel_volume(stream.channel); }

// Only the mixer's side is given up here. The old ids stay in the stream, but has_source is false
// from now on and start_stream draws new ones before the next use.
void Sounds::release(Stream& stream, AudioCore& core)
{
    auto& mixer = core.mixer();
    mixer.delete_source(stream.source);
    for (auto id : stream.buffers)
        mixer.delete_buffer(id);
    stream.has_source = false;
    stream.queued = 0;
}

void Sounds::remove_active(Kind kind, std::uint64_t id)
{
    // For a fixed stream the kind alone decides; for played sounds the id must match too, or
    // stopping one would drop them all.
    std::erase_if(m_active, [&](Active const& a) { return a.kind == kind && (kind != Kind::Played || a.id == id); });
}

bool Sounds::load(Kind kind, std::uint64_t id, Q4Files const& files, std::string_view name)
{
    if (name.empty())
        return false;
    Stream* stream = find(kind, id);
    if (!stream)
        return false;
    // A repeated request leaves a running stream untouched. A stopped one keeps its name and path,
    // so the play that follows starts the same file from its beginning.
    if (stream->name == name)
        return true;
    stop(kind, id);
    stream = find(kind, id);
    // The name last: a load refused memory part way leaves the stream
    // under its old name, so that loading the new one again starts over.
    stream->path = resolve(files, m_language, name).first;
    stream->name = std::string(name);
    return true;
}

void Sounds::left_out(Kind kind, std::uint64_t id)
{
    Stream* stream = find(kind, id);
    if (!stream)
        return;
    told_left_out(stream->path);
    // The active entry goes first, because stop can add an event, and that needs memory as well.
    remove_active(kind, id);
    stop(kind, id);
}

void Sounds::play(Kind kind, std::uint64_t id, Q4Files const& files)
{
    try {
        start_stream(kind, id, files);
    } catch (std::bad_alloc const&) {
        left_out(kind, id);
    }
}

void Sounds::start_stream(Kind kind, std::uint64_t id, Q4Files const& files)
{
    Stream* stream = find(kind, id);
    // A stream already playing is not restarted, so asking for the current music again lets it run
    // on.
    if (!stream || stream->playing || stream->path.empty())
        return;
    {
        // The lock covers just the mixer's bookkeeping and is dropped before the file is opened,
        // so that a slow open does not hold up whoever pulls from the same core.
        auto core = m_core->lock();
        // A source left from a run that never played (a file that did not
        // open) is released rather than left in the mixer.
        if (stream->has_source)
            release(*stream, *core);
        for (auto& buffer : stream->buffers)
            buffer = core->next_id();
        stream->next_buffer = 0;
        stream->queued = 0;
        stream->source = core->next_id();
        core->mixer().add_source(stream->source);
        stream->has_source = true;
    }
    auto decoder = Decoder::open(files, stream->path);
    if (!decoder) {
        quelvara_base::log::warn(kSoundLog, "TeMusic:play: can't open file \"{}\"", stream->path);
        return;
    }
    stream->decoder = std::move(*decoder);
    {
        auto core = m_core->lock();
        // The gain is set before feed_stream starts the source, so the first block is already
        // mixed at the right volume.
        if (auto* source = core->mixer().source(stream->source))
            source->target_gain = stream_gain(*stream);
    }
    stream->active = true;
    stream->playing = true;
    // The clock starts at the time of the last update, so the first regular tick falls due 50 ms
    // after it.
    stream->clock = m_now;
    // Any old entry is dropped before the new one is added, so a stream is listed once and update
    // does not service it twice.
    remove_active(kind, id);
    m_active.push_back({ kind, kind == Kind::Played ? id : 0 });
    // The first buffers are filled and the source started at once, without waiting for the first
    // tick.
    feed_stream(kind, id, files);
}

void Sounds::tick(Kind kind, std::uint64_t id, Q4Files const& files)
{
    try {
        feed_stream(kind, id, files);
    } catch (std::bad_alloc const&) {
        left_out(kind, id);
    }
}

void Sounds::feed_stream(Kind kind, std::uint64_t id, Q4Files const& files)
{
    Stream* stream = find(kind, id);
    if (!stream || !stream->active || !stream->has_source)
        return;
    {
        auto core = m_core->lock();
        if (auto* source = core->mixer().source(stream->source)) {
            // While the source plays, the buffers before queue_index are done; once it is not
            // playing, the whole queue counts as done. With four queued and the index at 2, two
            // are removed, the index returns to 0, queued drops to 2 and the loop below decodes
            // two more.
            std::size_t const processed = source->state == oalmix::SourceState::Playing ? source->queue_index : source->queue.size();
            std::size_t const removed = std::min(processed, source->queue.size());
            source->queue.erase(source->queue.begin(), source->queue.begin() + static_cast<std::ptrdiff_t>(removed));
            source->queue_index = source->queue_index > removed ? source->queue_index - removed : 0;
            // Both subtractions stop at zero, since these counts are unsigned and would wrap to
            // huge values.
            stream->queued = stream->queued > processed ? stream->queued - processed : 0;
        }
    }
    // Decoding runs without the lock, which is taken afresh for every finished buffer. A stream
    // without a decoder adds nothing more, but what it has queued still plays out.
    while (stream->queued < kStreamBuffers && stream->decoder) {
        auto samples = stream->decoder->chunk();
        // An empty chunk is the end of the file. A looping stream opens its file again and goes on
        // filling the same buffer slot, so no gap is queued between the rounds.
        if (samples.empty()) {
            stream->decoder.reset();
            if (!stream->loop)
                break;
            auto again = Decoder::open(files, stream->path);
            if (!again)
                break;
            stream->decoder = std::move(*again);
            samples = stream->decoder->chunk();
            // A looping file that gives nothing from its start would be
            // opened again on every pass: it counts as finished instead.
            if (samples.empty()) {
                stream->decoder.reset();
                break;
            }
        }
        auto const buffer = stream->buffers[stream->next_buffer];
        // The mask wraps 3 + 1 = 4 back to 0, which works only while kStreamBuffers is a power of
        // two. Buffers are filled and played in the same order, so with fewer than four queued the
        // next slot is out of use.
        stream->next_buffer = (stream->next_buffer + 1) & (kStreamBuffers - 1);
        // Read after a possible reopening, so that the format belongs to the decoder that gave
        // these samples.
        auto const channels = stream->decoder->channels();
        auto const rate = stream->decoder->rate();
        auto shared = std::make_shared<const std::vector<std::int16_t>>(std::move(samples));
        auto core = m_core->lock();
        // The decoder gives one or two channels only, which the mixer takes.
        (void)core->mixer().buffer_data(buffer, std::move(shared), channels, rate);
        if (auto* source = core->mixer().source(stream->source))
            source->queue.push_back(buffer);
        ++stream->queued;
    }
    auto core = m_core->lock();
    auto* source = core->mixer().source(stream->source);
    if (!source || source->state == oalmix::SourceState::Playing)
        return;
    // A source that is not playing has either finished, with nothing left to queue, or has yet to
    // start or ran dry, and is started below. A finished stream is just marked here; update later
    // takes it off the list and calls stop, which raises the event.
    if (stream->queued == 0) {
        stream->active = false;
        stream->playing = false;
    } else {
        source->start();
    }
}

void Sounds::stop(Kind kind, std::uint64_t id)
{
    Stream* stream = find(kind, id);
    if (!stream)
        return;
    // Remembered now, because release clears has_source before the events are decided.
    bool const started = stream->has_source;
    stream->active = false;
    stream->decoder.reset();
    stream->playing = false;
    if (stream->has_source) {
        auto core = m_core->lock();
        release(*stream, *core);
    }
    // Only a stream that had begun ends: loading a first voice or sound
    // stops an empty stream, which reports nothing.
    if (!started)
        return;
    if (kind == Kind::Played) {
        // The event takes its name from the entry in m_played, so callers must stop a sound before
        // they erase it. Music and film streams end without an event.
        auto found = std::find_if(m_played.begin(), m_played.end(), [id](Played const& p) { return p.id == id; });
        if (found != m_played.end() && found->report)
            m_events.push_back(SoundEvent::sound_stopped(found->name));
    } else if (kind == Kind::Dialog) {
        m_events.push_back(SoundEvent::voice_stopped());
    }
}

void Sounds::play_music(Q4Files const& files, std::string_view name)
{
    try {
        if (load(Kind::Music, 0, files, name))
            play(Kind::Music, 0, files);
        set_volume(Kind::Music);
    } catch (std::bad_alloc const&) {
        told_left_out(name);
    }
}

void Sounds::play_voice(Q4Files const& files, std::string_view voice)
{
    try {
        std::string path = "Sounds/Dialogs/" + std::string(voice);
        auto [found_path, found] = resolve(files, m_language, path);
        // A voice without any file is replaced by the silent one, so the dialogue stream still
        // plays something and its end still raises VoiceStopped.
        if (!found && !files.exists(found_path))
            path = std::string(kSilentVoice);
        // The path without the language is passed on, and load resolves it again itself.
        if (load(Kind::Dialog, 0, files, path))
            play(Kind::Dialog, 0, files);
    } catch (std::bad_alloc const&) {
        told_left_out(voice);
    }
}

void Sounds::play_sound(Q4Files const& files, std::string_view name, std::string_view path, std::int32_t loops)
{
    if (loops != 1 && loops != -1)
        return;
    try {
        Played played;
        played.name = std::string(name);
        // Ids count up from 1 and are not reused, so an id kept from an erased sound finds
        // nothing.
        played.id = ++m_last_sound_id;
        played.stream.channel = "sfx";
        played.stream.volume = 1.0f;
        played.stream.loop = loops == -1;
        played.report = loops == 1;
        auto const id = played.id;
        // The entry must be in the list before load and play, which find their stream by id.
        m_played.push_back(std::move(played));
        if (load(Kind::Played, id, files, path))
            play(Kind::Played, id, files);
    } catch (std::bad_alloc const&) {
        told_left_out(path);
    }
}

void Sounds::stop_sound(std::string_view name)
{
    // When several sounds share the name, the one started first is stopped.
    auto found = std::find_if(m_played.begin(), m_played.end(), [name](Played const& p) { return p.name == name; });
    if (found != m_played.end()) {
        auto const id = found->id;
        stop(Kind::Played, id);
        remove_active(Kind::Played, id);
        std::erase_if(m_played, [id](Played const& p) { return p.id == id; });
    }
    // Taken after stop, which locks the core itself. Free sounds have no name, so here the
    // argument is compared with their path, and every match goes.
    auto core = m_core->lock();
    std::erase_if(m_free, [&](Sfx const& sfx) {
        if (sfx.path != name)
            return false;
        core->mixer().delete_source(sfx.source);
        core->mixer().delete_buffer(sfx.buffer);
        return true;
    });
}

void Sounds::play_free_sound(Q4Files const& files, std::string_view path, float volume)
{
    // The lock lasts for this statement alone, so add_free_sound can take it again.
    std::uint32_t const last_id = m_core->lock()->last_id();
    try {
        add_free_sound(files, path, volume);
    } catch (std::bad_alloc const&) {
        // What the mixer was given is taken back: the ids after the last
        // one before the sound are this sound's alone, and the sound's own
        // entry is the last step, so it was not made.
        {
            auto core = m_core->lock();
            // Sources and buffers draw their ids from one counter, so each id is tried as both. If
            // the last id was 10, the buffer is 11 and the source 12.
            for (std::uint32_t id = last_id + 1; id <= core->last_id(); ++id) {
                core->mixer().delete_source(id);
                core->mixer().delete_buffer(id);
            }
        }
        told_left_out(path);
    }
}

void Sounds::add_free_sound(Q4Files const& files, std::string_view path, float volume)
{
    auto const resolved = resolve(files, m_language, path).first;
    auto decoder = Decoder::open(files, resolved);
    if (!decoder) {
        quelvara_base::log::info(kSoundLog, "no sound {}", path);
        return;
    }
    // The whole file, decoded before the lock is taken; a file longer than
    // the limit keeps its first part.
    auto samples = std::make_shared<std::vector<std::int16_t>>();
    // The limit is tested before each chunk, so the last one may run past it.
    while (samples->size() < kMaxFreeSamples) {
        auto chunk = decoder->chunk();
        if (chunk.empty())
            break;
        samples->insert(samples->end(), chunk.begin(), chunk.end());
    }
    auto core = m_core->lock();
    Sfx sfx { std::string(path), 0, 0 };
    sfx.buffer = core->next_id();
    sfx.source = core->next_id();
    auto& mixer = core->mixer();
    (void)mixer.buffer_data(sfx.buffer, std::move(samples), decoder->channels(), decoder->rate());
    auto& source = mixer.add_source(sfx.source);
    source.queue.push_back(sfx.buffer);
    source.target_gain = volume * m_master * channel_volume("sfx");
    source.start();
    m_free.push_back(std::move(sfx));
}

void Sounds::set_volume(Kind kind)
{
    if (kind == Kind::Played)
        return;
    Stream* stream = find(kind, 0);
    // Stored even without a source, so that the next start_stream uses it.
    stream->volume = 1.0f;
    if (!stream->has_source)
        return;
    auto core = m_core->lock();
    if (auto* source = core->mixer().source(stream->source))
        source->target_gain = m_master * channel_volume(stream->channel);
}

void Sounds::set_channel_volume(std::string_view channel, float volume)
{
    m_channel_volumes.insert_or_assign(std::string(channel), volume);
    // One lock spans all the changes, so no block is mixed with some sounds at the old volume and
    // others at the new.
    auto core = m_core->lock();
    auto& mixer = core->mixer();
    auto apply = [&](Stream const& stream) {
        // A stream without a source is passed over; it picks up the new volume when it starts.
        if (!stream.has_source)
            return;
        if (auto* source = mixer.source(stream.source))
            source->target_gain = stream_gain(stream);
    };
    apply(m_music);
    apply(m_dialog);
    apply(m_video);
    for (auto const& played : m_played)
        apply(played.stream);
    float const sfx_gain = m_master * channel_volume("sfx");
    for (auto const& sfx : m_free) {
        if (auto* source = mixer.source(sfx.source))
            source->target_gain = sfx_gain;
    }
}

void Sounds::start_movie(Q4Files const& files, std::optional<std::string_view> path)
{
    remove_active(Kind::Music, 0);
    stop(Kind::Music, 0);
    // Without a path the call just silences the music.
    if (!path)
        return;
    try {
        if (load(Kind::Video, 0, files, *path))
            play(Kind::Video, 0, files);
        set_volume(Kind::Video);
    } catch (std::bad_alloc const&) {
        told_left_out(*path);
    }
}

void Sounds::leave_node()
{
    std::vector<std::uint64_t> ids;
    for (auto const& played : m_played)
        ids.push_back(played.id);
    for (auto id : ids) {
        stop(Kind::Played, id);
        remove_active(Kind::Played, id);
    }
    // Cleared after the stops, which still need the entries to report their names. Those events
    // stay queued for take_events.
    m_played.clear();
}

void Sounds::leave_game()
{
    leave_node();
    for (Kind kind : { Kind::Music, Kind::Dialog, Kind::Video }) {
        remove_active(kind, 0);
        stop(kind, 0);
    }
    // Last, so that the events raised by the stops above are dropped too.
    m_events.clear();
}

void Sounds::advance_to(double ms)
{
    double const frames = std::max(ms, 0.0) * 44100.0 / 1000.0;
    auto const target = static_cast<std::uint64_t>(std::max<std::int64_t>(quelvara_base::to_i64(frames), 0));
    constexpr auto kMaxCatchUpFrames = static_cast<std::uint64_t>(kMaxCatchUpMs * 44100.0 / 1000.0);
    auto core = m_core->lock();
    // The limit is added on the left because target may lie behind frames_mixed, where a
    // subtraction would wrap. From 0 to 120000 ms the target is 5292000 frames: the first 2646000
    // are skipped unmixed and the last 2646000 are mixed.
    if (target > core->frames_mixed() + kMaxCatchUpFrames)
        core->skip_unmixed(target - core->frames_mixed() - kMaxCatchUpFrames);
    // Whole blocks are mixed, so the core can end a little past the target; a later call with a
    // target already reached does nothing.
    while (core->frames_mixed() < target)
        core->skip_block();
}

void Sounds::update(Q4Files const& files, double now_ms)
{
    // A clock that is no number moves nothing.
    if (!std::isfinite(now_ms))
        return;
    m_now = now_ms;
    // A copy, because a tick that runs out of memory removes its entry from m_active.
    auto const active = m_active;
    for (auto const& entry : active) {
        // Pulling the clock forward bounds the loop below to 1200 ticks of 50 ms per stream.
        if (Stream* stream = find(entry.kind, entry.id); stream && now_ms - stream->clock > kMaxCatchUpMs)
            stream->clock = now_ms - kMaxCatchUpMs;
        while (true) {
            // Looked up again on every pass, since the last tick may have ended the stream. With
            // the clock at 100 and now at 210, ticks run at 150 and 200, and the remaining 10 ms
            // wait for a later update.
            Stream* stream = find(entry.kind, entry.id);
            if (!stream || !stream->active || !(now_ms >= stream->clock + kTickMs))
                break;
            stream->clock += kTickMs;
            if (m_clocked)
                advance_to(stream->clock);
            tick(entry.kind, entry.id, files);
        }
    }
    if (m_clocked)
        advance_to(now_ms);
    {
        auto core = m_core->lock();
        auto& mixer = core->mixer();
        // A free sound has its one buffer and is never refilled, so a source that no longer plays
        // has ended and both ids can go.
        std::erase_if(m_free, [&](Sfx const& sfx) {
            auto const* source = mixer.source(sfx.source);
            if (source && source->state == oalmix::SourceState::Playing)
                return false;
            mixer.delete_source(sfx.source);
            mixer.delete_buffer(sfx.buffer);
            return true;
        });
    }
    // Copied afresh, because the ticks may have changed the list and this loop removes from it.
    auto const finished = m_active;
    for (auto const& entry : finished) {
        Stream* stream = find(entry.kind, entry.id);
        if (!stream || stream->playing || stream->loop)
            continue;
        // An earlier entry of the same stream may have stopped it already.
        if (std::find(m_active.begin(), m_active.end(), entry) == m_active.end())
            continue;
        remove_active(entry.kind, entry.id);
        stop(entry.kind, entry.id);
    }
}

// The exchange leaves an empty list behind, so each event is handed out once.
std::vector<SoundEvent> Sounds::take_events() { return std::exchange(m_events, {}); }

} // namespace quelvara4_engine::sound
