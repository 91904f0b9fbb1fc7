// Game 2's dialogues: the world's dialogue script, the building of one
// dialogue with its speakers, heads, cameras and films, its drawing over the
// view, and its end.
#include "quelvara2_engine/dialog/dialog.h"

#include "quelvara2_engine/camera/precision.h"
#include "quelvara2_engine/camera/rotation.h"
#include "quelvara2_engine/engine/game_file.h"
#include "quelvara2_engine/game_random.h"
#include "quelvara2_engine/hd/texts.h"
#include "quelvara2_engine/subtitle/font.h"
#include "quelvara2_engine/subtitle/text_font.h"

#include "quelvara2_data/db.h"
#include "quelvara2_data/tga.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara2_engine::dialog {

namespace {

// Turns a world's script into one playable dialogue and draws its current line. The script load
// reads three files, and the build walks the subtitle and command lists side by side, loading
// heads into per-speaker slots that the lines refer to by index. Drawing looks up the current
// line, shapes the mouth, lays the film and then the head over the picture, and puts the subtitle
// on top. Nothing is drawn until the dialogue is running, and removing it ends that state. The
// random seed is the caller's and is advanced in place, so the order of the draws is part of the
// result.
constexpr std::string_view kDialogLog = "quelvara2_engine::dialog";
using quelvara2_data::Folder;
using quelvara2_engine::engine::read_game_file;
using quelvara2_engine::engine::tell_unusable;
namespace qd = quelvara2_data::dialog;

// 32769 / 2^30: the games' scale of a 15-bit random draw to [0, 1).
constexpr double kRandomScale = 3.0518509447574615e-05;
// 307200 pixels. The HD capture asks for exactly this size, while the plain head drawing takes it
// as a minimum for both the picture and the depth.
constexpr std::size_t kPicture640 = 640u * 480u;

// The dialogue number goes into the text. The error's own `number` stays 0, as `message` prints
// that field only for NoLines.
DialogError invalid(std::uint32_t number, std::string text)
{
    return DialogError { DialogErrorKind::Invalid, fmt::format("dial {}: {}", number, text), 0 };
}

// The subtitle and command lists pair their lines by place, so a dialogue
// is built only as far as the shorter list goes. Each list is a plain list
// of lines that reads cut between two lines as a shorter whole one: only a
// line of the dialogue asked for that the longer list still holds past the
// shorter one's end shows it. That line's file is told (once); the dialogue
// goes on as before, without the lines it lacks.
void tell_line_lacking(std::uint32_t number, bool built_some, DialogScript const& script)
{
    // With 10 subtitle lines and 12 commands, the entries at 10 and 11 are looked at. Lists of
    // equal length leave the loop nothing to do.
    std::size_t const count = std::min(script.lines.size(), script.commands.size());
    bool const dial_short = script.lines.size() < script.commands.size();
    std::size_t const longer = std::max(script.lines.size(), script.commands.size());
    for (std::size_t i = count; i < longer; ++i) {
        std::string const& key = dial_short ? script.commands[i].key : script.lines[i].key;
        // A subtitle line is made from the bare key just to use its number parsing, whichever list
        // the key came from. Keys that do not parse, or that belong to another dialogue, are
        // passed over.
        auto const numbers = qd::DialLine { key, {}, {} }.numbers();
        if (!numbers || numbers->first != number)
            continue;
        auto const names = qd::World::files(script.world.name);
        auto const lacking = dial_short ? engine::shown_path(Folder::Loc, names.dial) : engine::shown_path(Folder::Scenar, names.com);
        auto const holding = dial_short ? engine::shown_path(Folder::Scenar, names.com) : engine::shown_path(Folder::Loc, names.dial);
        quelvara_base::log::warn(kDialogLog, "{}: no line {} (in {}): dialogue {} {}", lacking, key, holding, number,
            built_some ? "stops before it" : "has no line");
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(lacking, quelvara_base::Trouble::NotValid,
            fmt::format("it has no line {}, which {} gives, and may be cut short; dialogue {} {}", key, holding, number,
                built_some ? "stops before that line" : "is not played")));
        // The first lacking line is enough, so one call posts at most one notice.
        return;
    }
}

} // namespace

std::string message(DialogError const& error)
{
    switch (error.kind) {
    case DialogErrorKind::Missing:
        return fmt::format("{} not found", error.text);
    case DialogErrorKind::NoLines:
        return fmt::format("dialog {} is in no line of the script", error.number);
    case DialogErrorKind::Invalid:
        return fmt::format("dialog script error: {}", error.text);
    }
    // Reached only by a kind outside the enumerators, as each case above returns.
    return error.text;
}

std::string_view hero_of(std::uint8_t world_index) { return world_index == 0 ? "H1" : "Heros"; }

double voice_seconds(std::size_t samples, std::uint32_t rate, std::uint16_t channels)
{
    // Frames, not samples, at the sound's own rate: a stereo or 44 kHz voice
    // lasts as long as it plays.
    std::size_t const frames = samples / std::max<std::uint16_t>(channels, 1);
    // 88200 samples in 2 channels at 44100 are 44100 frames, so 1 second. A channel count of 0 is
    // taken as 1 and a rate of 0 as the mixer's rate, which keeps both divisions defined.
    return static_cast<double>(frames) / static_cast<double>(rate == 0 ? sound::kMixRate : rate);
}

// ---- The script ----

std::expected<DialogScript, DialogError> DialogScript::load(Q2Files const& files, DialogWorld world, std::uint8_t precision)
{
    auto const names = qd::World::files(world.name);
    auto read = [&](Folder folder, std::string const& name) -> std::expected<std::vector<std::uint8_t>, DialogError> {
        auto bytes = read_game_file(files, folder, name);
        // A file that is there but cannot be read (told by the read) is no
        // missing one.
        if (!bytes && files.unreadable(folder, name))
            return std::unexpected(DialogError { DialogErrorKind::Invalid,
                fmt::format("{}: {}", engine::shown_path(folder, name), engine::unreadable_words(files, folder, name)), 0 });
        // The text is the bare file name here, because `message` adds "not found" to it.
        if (!bytes)
            return std::unexpected(DialogError { DialogErrorKind::Missing, name, 0 });
        return std::move(*bytes);
    };
    // The files are read one after the other, and the first failure is returned before anything is
    // parsed.
    auto dial = read(Folder::Loc, names.dial);
    if (!dial)
        return std::unexpected(dial.error());
    auto com = read(Folder::Scenar, names.com);
    if (!com)
        return std::unexpected(com.error());
    auto info = read(Folder::Scenar, names.info);
    if (!info)
        return std::unexpected(info.error());
    // A file cut short is told; the dialogue goes on with what it holds, as
    // the lines and characters it lost are simply not found.
    auto tell_cut = [&](Folder folder, std::string const& name, std::vector<std::uint8_t> const& bytes, std::optional<std::string> cut) {
        // A value in `cut` holds the words to report. Reporting does not stop the load.
        if (cut)
            engine::tell_unusable(files, folder, name, bytes.size(), quelvara_base::Trouble::Cut, std::move(*cut));
    };
    tell_cut(Folder::Loc, names.dial, *dial, qd::lines_cut(*dial));
    tell_cut(Folder::Scenar, names.com, *com, qd::lines_cut(*com));
    tell_cut(Folder::Scenar, names.info, *info, qd::info_cut(*info));
    DialogScript script;
    script.lines = qd::parse_dial(*dial);
    script.commands = qd::parse_com(*com);
    // The precision byte matters here only when it equals the round-toward-zero setting; any other
    // value gives the parser false.
    script.characters = qd::parse_info_rounding(*info, precision == camera::kFpuTowardZero);
    script.world = std::move(world);
    return script;
}

// ---- Heads ----

std::optional<head::Head> load_head(Q2Files const& files, std::string_view mesh, std::uint32_t stand, std::uint8_t precision)
{
    // Stands count from 0 here and from 1 in the file names, so stand 0 of mesh "X" is "Xs1.db".
    // The sum is made in 64 bits so that the largest stand cannot wrap to 0.
    std::string const file = fmt::format("{}s{}.db", mesh, std::uint64_t(stand) + 1);
    auto bytes = read_game_file(files, Folder::ThreeDDial, file);
    if (!bytes) {
        quelvara_base::log::warn(kDialogLog, "bool dlg_Perso::AddAnime(const long p_lStand) ERREUR: impossible de trouver le fichier {}.", file);
        return std::nullopt;
    }
    auto scene = quelvara2_data::db::Scene::parse(*bytes);
    if (!scene) {
        quelvara_base::log::warn(kDialogLog, "{}: {}", file, quelvara2_data::db::debug_string(scene.error()));
        tell_unusable(files, Folder::ThreeDDial, file, bytes->size());
        return std::nullopt;
    }
    auto texture_name = head::Head::texture_name(*scene);
    if (!texture_name)
        return std::nullopt;
    // Shared by the texture and the two eye maps. A file that is present but does not parse is
    // reported here; one that cannot be read just gives none.
    auto picture = [&](std::string_view name) -> std::optional<quelvara2_data::tga::Tga> {
        auto data = read_game_file(files, Folder::ThreeDDial, name);
        if (!data)
            return std::nullopt;
        auto tga = quelvara2_data::tga::Tga::parse(*data);
        if (!tga) {
            tell_unusable(files, Folder::ThreeDDial, name, data->size());
            return std::nullopt;
        }
        return std::move(*tga);
    };
    auto texture = picture(*texture_name);
    if (!texture) {
        quelvara_base::log::warn(kDialogLog, "{}: texture {} missing or unreadable", file, *texture_name);
        return std::nullopt;
    }
    auto const [first, second] = head::Head::eye_map_names(*texture_name);
    // Only the main texture is required at this point. The eye maps are handed on as they came,
    // present or not.
    auto made = head::Head::create(precision, false, *scene, std::move(*texture), picture(first), picture(second));
    if (!made) {
        quelvara_base::log::warn(kDialogLog, "{}: {}", file, head::message(made.error()));
        return std::nullopt;
    }
    return std::move(*made);
}

std::int32_t random_camera(std::uint32_t& seed, std::size_t cameras, std::uint8_t precision)
{
    camera::Fpu const f(precision);
    double const r = next_random(seed);
    double const n = static_cast<double>(cameras);
    // Scaling by the count less 0.1 keeps the value below the count: with 3 cameras it stays under
    // 2.9, which leaves the last camera a smaller share than the others.
    double const v = f.mul(f.mul(r, kRandomScale), f.sub(n, 0.1));
    std::int64_t const drawn = quelvara_base::checked_cast<std::int64_t>(v).value_or(0);
    // There must be at least one camera, or the upper bound of the clamp would lie below the lower
    // one. `initialise` checks for that before it calls.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(drawn, 0, std::int64_t(cameras) - 1));
}

// ---- Building a dialogue ----

std::expected<Dialog, DialogError> Dialog::initialise(std::uint32_t number, DialogScript const& script, Q2Files const& files,
    std::uint32_t& seed, std::uint8_t precision)
{
    Dialog d;
    std::size_t const count = std::min(script.lines.size(), script.commands.size());
    // Whether the dialogue's lines ended at a later dialogue's, before the
    // shorter list did.
    bool ended = false;
    // Lines of other dialogues are skipped until the first match, and the first different number
    // after it ends the walk. A dialogue's lines must therefore stand together in the script.
    for (std::size_t i = 0; i < count; ++i) {
        auto const& dial = script.lines[i];
        auto const& com = script.commands[i];
        auto const numbers = dial.numbers();
        if (!numbers)
            continue;
        // Tested before the number is compared, so a mismatched pair belonging to an earlier
        // dialogue also fails this one. Pairs past the dialogue's end are not reached.
        if (dial.key != com.key)
            return std::unexpected(invalid(number, fmt::format("{} and {} differ", dial.key, com.key)));
        if (numbers->first != number) {
            if (!d.m_lines.empty()) {
                ended = true;
                break;
            }
            continue;
        }
        // Line numbers run 1, 2, 3 without gaps: with two lines built, the next one must be number
        // 3. A repeated number fails as well.
        if (numbers->second != d.m_lines.size() + 1)
            return std::unexpected(invalid(number, fmt::format("line {} out of order", dial.key)));
        if (com.perso.empty())
            return std::unexpected(invalid(number, fmt::format("{}: no speaker", dial.key)));
        auto character = std::find_if(script.characters.begin(), script.characters.end(), [&](auto const& c) { return c.name == com.perso; });
        if (character == script.characters.end())
            return std::unexpected(invalid(number, fmt::format("{}: unknown speaker {}", dial.key, com.perso)));
        if (com.humeur < 1 || com.humeur > 5)
            return std::unexpected(invalid(number, fmt::format("{}: humeur{}", dial.key, com.humeur)));
        // The range matches the eight head slots of a speaker, which are indexed with stand - 1
        // below.
        if (com.stand < 1 || com.stand > 8)
            return std::unexpected(invalid(number, fmt::format("{}: stand{}", dial.key, com.stand)));
        // Script cameras count from 1 and are stored less 1, so 0 has no stored form.
        if (com.camera && *com.camera == 0)
            return std::unexpected(invalid(number, fmt::format("{}: camera0", dial.key)));

        // Each speaker name gets one entry, in order of first appearance, so its heads are shared
        // by all its lines.
        auto speaker = std::find_if(d.m_speakers.begin(), d.m_speakers.end(), [&](auto const& s) { return s.character.name == com.perso; });
        if (speaker == d.m_speakers.end()) {
            d.m_speakers.push_back(Speaker { *character, {} });
            // The push may have moved the vector's storage, so the iterator is taken again. Lines
            // keep an index for the same reason.
            speaker = d.m_speakers.end() - 1;
        }
        std::size_t const speaker_index = static_cast<std::size_t>(speaker - d.m_speakers.begin());
        auto const kind = static_cast<LineKind>(com.mode);
        std::uint32_t const slot = com.stand - 1;
        // A head is loaded once per speaker and stand. If loading fails the slot stays empty, and
        // the next spoken line with that stand tries again.
        auto& head_slot = speaker->heads[slot];
        if (kind == LineKind::Spoken && !head_slot)
            head_slot = load_head(files, character->mesh, slot, precision);

        std::optional<std::int32_t> camera;
        if (com.camera)
            camera = static_cast<std::int32_t>(*com.camera - 1);
        if (!d.m_lines.empty()) {
            Line const& previous = d.m_lines.back();
            if (previous.kind == LineKind::Spoken && previous.speaker == speaker_index && !camera && previous.camera)
                camera = previous.camera;
        }
        // The seed advances only when neither the script nor the previous line gave a camera and
        // the head has some. Otherwise camera 0 is used, so a spoken line has a camera from here
        // on.
        if (kind == LineKind::Spoken && !camera) {
            if (head_slot && !head_slot->cameras.empty())
                camera = random_camera(seed, head_slot->cameras.size(), precision);
            else
                camera = 0;
        }

        Line line;
        // Set even when the head failed to load; `head_of` then finds the slot empty and returns
        // null.
        if (kind == LineKind::Spoken)
            line.head = slot;
        line.camera = camera;
        line.key = dial.key;
        line.speaker_name = com.perso;
        line.voice = dial.key + ".apc";
        line.text = dial.text;
        // Film names use the script's counting again: mesh "X", stand 2 and stored camera 0 give
        // "dial/Xs2c1.hnm".
        if (kind == LineKind::Spoken && camera)
            line.film = fmt::format("dial/{}s{}c{}.hnm", character->mesh, com.stand, std::int64_t(*camera) + 1);
        line.speaker = speaker_index;
        line.mood = static_cast<std::int32_t>(com.humeur);
        line.from = static_cast<std::int32_t>(com.from);
        line.to = static_cast<std::int32_t>(com.to);
        line.kind = kind;
        d.m_lines.push_back(std::move(line));
    }
    // If a later dialogue's line ended the walk, this one was complete before the shorter list ran
    // out, and there is nothing to report.
    if (!ended)
        tell_line_lacking(number, !d.m_lines.empty(), script);
    if (d.m_lines.empty())
        return std::unexpected(DialogError { DialogErrorKind::NoLines, {}, number });
    quelvara_base::log::info(kDialogLog, "DIALOG: Initialisation (dial:{}), {} lines", number, d.m_lines.size());
    // The dialogue is returned not yet running, so `current_line` gives null and `draw` does
    // nothing for now.
    d.m_world = script.world;
    d.m_number = number;
    d.m_precision = precision;
    return d;
}

// ---- Drawing ----

Line const* Dialog::current_line() const { return m_running && m_line < m_lines.size() ? &m_lines[m_line] : nullptr; }

head::Head* Dialog::head_of(Line const& line)
{
    // The `head` field is empty on lines that are not spoken. The pointer returned goes into
    // `m_speakers` and holds only while that vector is unchanged.
    if (!line.head || line.speaker >= m_speakers.size() || *line.head >= 8)
        return nullptr;
    auto& slot = m_speakers[line.speaker].heads[*line.head];
    return slot ? &*slot : nullptr;
}

std::uint8_t compose_with(std::span<std::uint16_t> picture, std::span<std::uint32_t> depth, std::uint32_t width, film::HnmStream* film,
    head::Head* head, std::uint32_t camera, std::uint32_t& seed, DialogHd* hd)
{
    // The layers are captured for a 640x480 picture only; at other sizes `hd` is left untouched.
    bool const capture = hd && width == 640 && picture.size() == kPicture640;
    if (capture) {
        hd->head_drawn = false;
        hd->valid = false;
        // Must be copied before the film is drawn, since the film and the head write into this
        // same picture.
        hd->background.assign(picture.begin(), picture.end());
    }
    std::fill(depth.begin(), depth.end(), 0u);
    if (film) {
        // A width of 0 or 1 divides by 1, which avoids a division by zero. 307200 pixels at width
        // 640 give 480 rows.
        std::size_t const rows = picture.size() / (width < 2 ? 1 : width);
        film->draw(picture, width, rows);
        if (capture) {
            hd->film_mask.resize(picture.size());
            film::hnm_stream::coverage(film->video(), hd->film_mask, width);
            auto const edges = film->edges();
            hd->edges = { std::uint8_t(edges && edges->first), std::uint8_t(edges && edges->second) };
        }
    } else if (capture) {
        hd->film_mask.assign(picture.size(), 0);
        // With a film the first byte is 0 or 1, so 2 can only mean that none was drawn.
        hd->edges = { 2, 0 };
    }
    if (capture) {
        hd->with_film.assign(picture.begin(), picture.end());
        // Overwritten once the head is drawn. Without a head this layer equals `with_film`, and
        // the capture is valid all the same.
        hd->after_head.assign(picture.begin(), picture.end());
        hd->valid = true;
    }
    if (!head)
        return 255;
    // Kept because `display` may change the head's precision byte, and the scaled drawing below
    // has to start from the same one.
    std::uint8_t const before = head->fpu;
    // The head's drawing is laid out for the 640x480 picture.
    if (picture.size() >= kPicture640 && depth.size() >= kPicture640)
        head->display(camera, seed, picture, depth);
    if (capture) {
        hd->after_head.assign(picture.begin(), picture.end());
        if (hd->scale != 0) {
            // A scale of 16 gives 640 by 480. Scale 0 skips the scaled head and leaves
            // `head_drawn` false.
            std::uint32_t const w = 40 * hd->scale, h = 30 * hd->scale;
            std::size_t const area = std::size_t(w) * h;
            hd->head_pixels.assign(area, 0);
            hd->head_depth.assign(area, 0);
            hd->head_drawn = head->draw_scaled(camera, before, hd->scale, hd->head_pixels, hd->head_depth, w, h);
            hd->head_mask.resize(area);
            // The depth was zeroed above, so a nonzero value marks a pixel the head covered.
            for (std::size_t i = 0; i < area; ++i)
                hd->head_mask[i] = hd->head_depth[i] != 0;
        }
    }
    return head->fpu;
}

void Dialog::draw(std::span<std::uint16_t> picture, std::span<std::uint32_t> depth, DialogDraw const& context, std::uint32_t& seed)
{
    m_precision = context.precision;
    Line const* line = current_line();
    if (!line)
        return;
    if (line->kind == LineKind::Spoken) {
        // Done before the composition so that the head is drawn with this frame's mouth. Both take
        // the same seed, so swapping them could change the random draws.
        update_mouth(seed, context.clock);
        head::Head* head = head_of(*line);
        if (head)
            head->fpu = m_precision;
        // A missing or negative camera becomes 0 before the cast, which would turn -1 into
        // 4294967295.
        std::uint32_t const camera = static_cast<std::uint32_t>(std::max(line->camera.value_or(0), 0));
        std::uint8_t const after = compose_with(picture, depth, context.width, film(), head, camera, seed, context.hd);
        // 255 means that no head was drawn, and the precision given by the context then stands.
        if (after != 255)
            m_precision = after;
    }
    if (!context.subtitles || !context.font)
        return;
    // Both ends are excluded: from 10 to 20 shows the text on frames 11 to 19. The counter starts
    // at -1.
    if (line->kind == LineKind::Cinema && !(line->from < m_cinema_frames && m_cinema_frames < line->to))
        return;
    auto const w = static_cast<std::int32_t>(context.width);
    auto const h = static_cast<std::int32_t>(context.height);
    // The text is laid out for the full width and height, so a smaller picture gets no subtitle.
    if (picture.size() < std::size_t(context.width) * context.height)
        return;
    auto const lines = context.font->layout(line->text, w, h);
    // With HD texts present they do the drawing. A failure there is logged, and the plain font is
    // not tried in its place.
    if (context.texts) {
        if (auto drawn = context.texts->draw(hd::kFontSubtitle, subtitle::TextFontView(*context.font), picture, context.width,
                context.height, lines);
            !drawn)
            quelvara_base::log::warn(kDialogLog, "{}", hd::message(drawn.error()));
    } else {
        context.font->draw(picture, w, h, lines);
    }
}

// ---- Ending ----

void Dialog::end(camera::Camera& camera, sound::Voices const& voices, std::uint32_t width, std::uint32_t height)
{
    if (m_world.index <= 4) {
        // Needs the dialogue still running, as `current_line` gives null after `remove`; the
        // camera is therefore handled first. It is left alone when someone other than the hero has
        // the current line.
        if (Line const* line = current_line(); line && line->speaker_name == hero_of(m_world.index)) {
            camera.yaw(camera::kPi32);
            camera.set_fov(width, height, camera::kDefaultFov);
        }
    }
    remove(voices);
}

void Dialog::remove(sound::Voices const& voices)
{
    voices.stop(kDialogVoice);
    // The lines and speakers stay in place, but from here on `current_line` returns null and
    // `draw` leaves the picture as it is.
    m_running = false;
    m_film.reset();
    m_voice.reset();
    m_lipsync.reset();
}

} // namespace quelvara2_engine::dialog
