// The dialogue line player: preparing a line (camera, lip sync, video, head,
// view, voice), its frames until the voice ends or the player skips, and its
// end (voice stopped, music back, view keys applied, the line reported).
#include "quelvara_engine/game1/dialog_lines.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/inventory_bar.h"
#include "quelvara_engine/game1/music.h"
#include "quelvara_engine/hd/dialogue_compose.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_codecs/ubb.h"
#include "quelvara_data/sprite.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace quelvara_engine::dialog {

namespace {

// Plays one dialogue line from its script text to its report. Dialogs::line picks the camera, sets
// the view, loads subtitles, film, overlay, head and voice into a LinePlayer, then loops once per
// system frame over input, sound and draw_frame until something ends the line. draw_frame builds
// the low-resolution frame in layers and, at HD, hands copies of the stages to compose_hd. The
// rules, sprite banks, font and subtitle layout are kept in Dialogs from line to line, as is the
// last camera, which influences the next choice.
constexpr char kDialogLinesLog[] = "quelvara_engine::dialog";
constexpr std::uint32_t kVideoPeriod = 80; // ms a body-video frame: 12.5 frames a second
constexpr std::uint32_t kVoiceRate = 22050;
// Radians added for each view key press, about two degrees.
constexpr double kViewKeyStep = 0.034906;
constexpr std::int32_t kIconX = 310; // where the held object's icon is drawn over a line
constexpr std::int32_t kIconY = 420;
constexpr std::int32_t kSubtitleRowWidth = 630;
constexpr std::int32_t kJapaneseDvdRowWidth = 536870911; // no limit

using quelvara_engine::BugFix;

std::string upper(std::string_view s) { return quelvara_base::ascii_uppercase(s); }

// A line's own view in radians (single precision) from whole degrees.
std::optional<std::pair<float, float>> own_view(con_script::ConLine const& line)
{
    if (!line.numbers)
        return std::nullopt;
    float const p = dialog_pi();
    return std::pair { static_cast<float>(line.numbers->first) * p / 180.0f,
        static_cast<float>(line.numbers->second) * p / 180.0f };
}

// F5 to F8 work with any setting, the arrow keys only when `arrows` is true. 0 means the key does
// not move the view.
std::uint8_t view_key_bit(sys::Key const& key, bool arrows)
{
    using Tag = sys::Key::Tag;
    if (key.tag == Tag::F) {
        switch (key.value) {
        case 5: return engine::kViewKeyLeft;
        case 6: return engine::kViewKeyRight;
        case 7: return engine::kViewKeyUp;
        case 8: return engine::kViewKeyDown;
        default: return 0;
        }
    }
    if (!arrows)
        return 0;
    switch (key.tag) {
    case Tag::Left: return engine::kViewKeyLeft;
    case Tag::Right: return engine::kViewKeyRight;
    case Tag::Up: return engine::kViewKeyUp;
    case Tag::Down: return engine::kViewKeyDown;
    default: return 0;
    }
}

// The state of one line while it plays.
struct LinePlayer {
    // Dropped when a frame fails to decode; the line then goes on over the background.
    std::optional<quelvara_codecs::ubb::UbbVideo> video;
    std::optional<head::DialogHead> head;
    // What lies behind the film: a fixed copy when `still` is set, else the last panorama drawn,
    // ready to be shown if the film is lost.
    std::vector<std::uint16_t> background;
    // Empty when subtitles are off.
    std::vector<std::string> rows;
    hd::Subtitler const* subtitler = nullptr; // the edition's layout while rows are shown
    std::uint64_t start = 0;
    // Frames drawn so far. It also sets when the next film frame is due and which overlay frame is
    // shown.
    std::uint32_t frames = 0;
    // Lip-sync time counts from the first frame drawn with the head, not from the start of the
    // line.
    std::optional<std::uint64_t> head_start;
    // Set once the lip sync reports its end; from then on the head keeps its neutral pose.
    bool head_ended = false;
    bool still = false; // the background is a still copy, not the live panorama
    // The speaker's overlay sprites, drawn over the picture frame by frame.
    std::vector<std::uint8_t> overlay;
    // 0 means there is no overlay.
    std::uint32_t overlay_frames = 0;
    // The held object's icon bank.
    std::vector<quelvara_data::sprite::SprSprite> const* icons = nullptr;
    // HD: whether the film touches the frame's left and right edges (left 2:
    // decided frame by frame), and the frames kept as the line is drawn.
    std::uint8_t left_edge = 2;
    std::uint8_t right_edge = 0;
    // Copies of the frame before the film, after the film and after the head, so that
    // compose_dialog can work out what each stage added.
    std::vector<std::uint16_t> hd_background, hd_film, hd_head_frame;
    // Empty when no film frame was composed this time.
    std::vector<std::uint8_t> film_cover;
    std::vector<std::uint16_t> hd_head_pixels;
    std::vector<std::uint8_t> hd_head_cover;
};

// Only a film of exactly the frame's size is composed, carries a head or is redrawn at HD.
bool is_frame_sized(quelvara_codecs::ubb::UbbVideo const& video)
{
    return video.width() == sys::kWidth && video.height() == sys::kHeight;
}

// Composes the line's frame at window resolution: the view at HD behind the
// film and head taken from the frame, the head drawn again at HD, and what
// was drawn after the head.
void compose_hd(Engine& engine, LinePlayer& p, std::size_t t)
{
    auto& sys = engine.sys();
    std::size_t const e = sys.hd_wide;
    engine.hd_render_view(t);
    auto const view = engine.hd_view().view();
    if (view.size() != hd::HdLayer::pixels_of(t, e))
        return; // no view at HD: the compositor scales the frame itself
    // No pixels means this frame had no head; draw_frame empties them before each pose.
    std::optional<hd::HdHead> head;
    if (!p.hd_head_pixels.empty())
        head = hd::HdHead { p.hd_head_pixels, p.hd_head_cover };
    hd::DialogFrames const frames { p.hd_background, p.hd_film, p.hd_head_frame, sys.frame, p.film_cover };
    hd::DialogFlags const flags { sys.hd_options.smooth_interface, p.left_edge, p.right_edge };
    hd::compose_dialog(sys.hd_view, t, e, view, frames, head, flags);
    // The layer now holds the dialogue picture in place of a plain view, so the view has to be
    // told.
    engine.hd_view().layer_overwritten();
    // The low-resolution frame is stored beside the HD picture made from it, before the subtitles
    // are drawn into it.
    sys.hd_view.base.assign(sys.frame.begin(), sys.frame.end());
    ++sys.hd_view.revision;
    sys.hd_drawn = true;
}

// Composes one frame of the line (the background, the video frame when one
// is due, the head, the overlay sprites, the held object, the subtitles).
void draw_frame(Engine& engine, LinePlayer& p)
{
    auto& sys = engine.sys();
    std::uint64_t const now = sys.time;
    auto const tile = sys.hd_tile();
    if (p.video) {
        // Film frame n is due at start + n * 80 ms, so frame 3 waits for 240 ms. An early call
        // leaves the frame and the counter alone. After a delay no film frame is skipped: each
        // call draws one until the film has caught up.
        if (now - p.start < std::uint64_t(p.frames) * kVideoPeriod)
            return;
        if (p.still) {
            std::copy(p.background.begin(), p.background.end(), sys.frame.begin());
        } else {
            engine.render_view();
            p.background = sys.frame;
        }
        bool const hd = tile && is_frame_sized(*p.video);
        if (hd)
            p.hd_background = sys.frame;
        // Emptied before decoding so that a failed frame does not leave the previous frame's
        // coverage behind.
        p.film_cover.clear();
        auto frame = p.video->next_frame();
        if (!frame) {
            quelvara_base::log::warn(kDialogLinesLog, "dialog video: {}", frame.error().message());
            // The head goes with the film, since it is drawn only over film frames. The rest of
            // this frame is still drawn, and the next call takes the branch that shows the
            // background.
            p.video.reset();
            p.head.reset();
        } else if (is_frame_sized(*p.video)) {
            quelvara_codecs::ubb::compose_ubb_ia(sys.frame, frame->picture, frame->palette, frame->run_list);
            if (hd)
                p.film_cover = quelvara_codecs::ubb::ubb_ia_coverage(frame->run_list, sys::kFramePixels);
        }
        if (hd)
            p.hd_film = sys.frame;
        p.hd_head_pixels.clear();
        if (p.head) {
            if (!p.head_start)
                p.head_start = now;
            p.head->anim_frame = static_cast<std::int32_t>(p.frames);
            // Lip-sync time moves in steps of 5 ms: 237 becomes 235.
            std::uint64_t const t = (now - *p.head_start) / 5 * 5;
            // Once the sync has ended, the test stops at the flag and lipsync is not called again.
            if (p.head_ended || p.head->lipsync(static_cast<std::int32_t>(std::min<std::uint64_t>(t, INT32_MAX))) < 0) {
                if (!p.head_ended)
                    p.head_ended = true;
                p.head->neutral();
            }
            // The pose must be settled by lipsync or neutral before the transform, and the
            // transform done before the drawing.
            p.head->transform();
            p.head->render(sys.frame, sys::kWidth);
            if (hd) {
                // The same pose drawn again at the HD tile's size.
                head::DialogHead big = p.head->scaled(static_cast<std::int32_t>(*tile));
                big.transform();
                big.build_lists();
                // The head's picture covers 40 by 30 tiles: a tile of 32 gives 1280 by 960.
                std::size_t const w = 40 * *tile, h = 30 * *tile;
                p.hd_head_pixels.assign(w * h, 0);
                p.hd_head_cover.assign(w * h, 0);
                // Drawn into a buffer of its own with a coverage mask, because the HD view it goes
                // onto is rendered later, in compose_hd.
                big.rasterise(p.hd_head_pixels, w, p.hd_head_cover);
            }
        }
        if (hd)
            p.hd_head_frame = sys.frame;
        // The test for 0 comes first because the frame number is taken modulo the count. Five
        // overlay frames repeat as 0 to 4.
        if (p.overlay_frames != 0 && sys.enhancements.fix(BugFix::HeadOverlay))
            quelvara_data::sprite::composite_spf_frame(
                p.overlay, p.frames % p.overlay_frames, sys.frame, sys::kWidth, sys::kHeight);
        // A sprite file that could not be read gives an empty bank, and the size test then leaves
        // the icon out.
        if (p.icons)
            if (auto icon = bar::held_icon_number(engine); icon && *icon < p.icons->size())
                (*p.icons)[*icon].draw(sys.frame, sys::kWidth, sys::kHeight, kIconX, kIconY);
        // The film may have been dropped earlier in this same call.
        if (hd && p.video)
            compose_hd(engine, p, *tile);
    } else {
        // Without a film nothing is paced: each call copies the background again and counts as a
        // frame.
        std::copy(p.background.begin(), p.background.end(), sys.frame.begin());
        engine.hd_show_view_over(std::nullopt);
    }
    ++p.frames;
    // Subtitles come last, after compose_hd has copied the frame, so the HD picture's base holds
    // no low-resolution letters.
    if (!p.rows.empty() && p.subtitler)
        show_subtitles(engine, *p.subtitler, p.rows, sys.frame);
}

} // namespace

void show_subtitles(Engine& engine, hd::Subtitler const& subtitler, hd::Rows const& rows, std::span<std::uint16_t> picture)
{
    // A picture of another size than the frame gets no subtitles.
    if (rows.empty() || picture.size() != sys::kFramePixels)
        return;
    auto& sys = engine.sys();
    bool const sharp = sys.hd_tile() && subtitler.sharp();
    std::optional<std::vector<std::uint16_t>> under;
    // The copy has to be taken before the letters are drawn; the HD text then gets the picture
    // both without and with them.
    if (sharp)
        under.emplace(picture.begin(), picture.end());
    subtitler.draw_subtitles(picture, sys::kWidth, sys::kHeight, rows, 0);
    if (under) {
        sys.hd_text.set(subtitler.items(rows, 0, 0), *under, picture);
        sys.text_drawn = true;
    }
}

Task<std::optional<audio::Pcm>> line_voice(Engine& engine, std::string path)
{
    // A file the game does not have, a failed read and undecodable data all give none, which makes
    // the line be skipped.
    if (!engine.game().contains(path))
        co_return std::nullopt;
    auto bytes = co_await engine.read(path);
    if (!bytes)
        co_return std::nullopt;
    auto voice = music::apc_pcm(*bytes);
    if (voice)
        voice->rate = kVoiceRate; // whatever the file's header says
    co_return voice;
}

LineInput poll_input(sys::Sys& frame_state)
{
    LineInput in;
    // Empties the event queue, so everything pressed since the last call falls together into one
    // set of flags. View keys are not handled here; the line's loop takes them from sys.keys.
    while (auto input = frame_state.poll_event()) {
        if (input->tag == sys::Input::Tag::Press || input->tag == sys::Input::Tag::StalePress) {
            // Any button other than 0 counts as the right one.
            if (input->button == 0)
                in.left = true;
            else
                in.right = true;
        } else if (input->tag == sys::Input::Tag::KeyDown) {
            auto const tag = input->key.tag;
            if (tag == sys::Key::Tag::Escape)
                in.escape = true;
            else if (tag == sys::Key::Tag::Enter || tag == sys::Key::Tag::Space)
                in.confirm = true;
        }
    }
    return in;
}

std::optional<std::pair<bool, bool>> video_edges(std::span<const std::uint8_t> ubb)
{
    auto video = quelvara_codecs::ubb::UbbVideo::create_over(ubb);
    if (!video || !is_frame_sized(*video))
        return std::nullopt;
    // A film that gives a count of 0 is still tried for one frame.
    std::uint32_t const count = std::max<std::uint32_t>(video->frame_count(), 1);
    std::size_t left = 0, right = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto frame = video->next_frame();
        // A frame that fails, or a loop that restarts early, ends the film
        // before its frame count.
        if (!frame || frame->index != i)
            return std::nullopt;
        auto const cover = quelvara_codecs::ubb::ubb_ia_coverage(frame->run_list, sys::kFramePixels);
        std::size_t l = 0, r = 0;
        for (std::size_t y = 0; y < std::size_t(sys::kHeight); ++y) {
            // Counts the rows in which the film covers the first and the last column of the frame.
            l += cover[y * sys::kWidth] != 0;
            r += cover[y * sys::kWidth + sys::kWidth - 1] != 0;
        }
        // The frame with the most covered rows decides for each side, and the two sides may take
        // theirs from different frames.
        left = std::max(left, l);
        right = std::max(right, r);
    }
    // More than 24 rows are needed: 24 covered rows give false, 25 give true.
    return std::pair { left > 24, right > 24 };
}

Dialogs::Dialogs() : Dialogs(std::make_unique<scripts::SilentPresenter>()) { }

// `others` takes over the subject menu; lines and the game-over screen are handled here.
Dialogs::Dialogs(std::unique_ptr<scripts::DialogPresenter> others) : m_others(std::move(others)) { }

Task<LineResult> Dialogs::play_line(Engine& engine, LineRequest request) { return line(engine, std::move(request)); }

Task<std::optional<std::int32_t>> Dialogs::subject_menu(Engine& engine, std::int32_t perso, std::vector<std::uint8_t> subjects)
{
    return m_others->subject_menu(engine, perso, std::move(subjects));
}

Task<void> Dialogs::game_over(Engine& engine, GameOverRequest request)
{
    // The narrator's text takes the dialogues' own subtitle layout.
    return engine.game_over_screen(std::move(request), [this, &engine] { return subtitler(engine); });
}

Task<DialInit const*> Dialogs::dial_init(Engine& engine)
{
    // Read once. A missing file is kept as an empty rule set, so it is not asked for again and
    // every row lookup works on that set.
    if (!m_rules) {
        auto bytes = co_await engine.read("DIALOG\\INITDIAL.TXT");
        m_rules = bytes ? DialInit::parse(*bytes) : DialInit {};
        quelvara_base::log::info(kDialogLinesLog, "INITDIAL.TXT: {} rows, hero {}", m_rules->rows.size(), m_rules->hero);
    }
    co_return &*m_rules;
}

Task<std::vector<quelvara_data::sprite::SprSprite> const*> Dialogs::sprites(Engine& engine, std::string name)
{
    // Banks are kept by file name. A bank that could not be read is kept empty, so its warning
    // comes once and callers need no null test.
    auto it = m_banks.find(name);
    if (it == m_banks.end()) {
        std::vector<quelvara_data::sprite::SprSprite> bank;
        if (auto bytes = co_await engine.read("SPRITE\\2D\\" + name)) {
            auto read = quelvara_data::sprite::read_spr_file(*bytes, sys::kWidth, sys::kHeight);
            if (read)
                bank = std::move(*read);
            else
                quelvara_base::log::warn(kDialogLinesLog, "{}: {}", name, quelvara_data::sprite::message(read.error()));
        }
        it = m_banks.emplace(name, std::move(bank)).first;
    }
    co_return &it->second;
}

Task<std::shared_ptr<hd::SubtitleFont>> Dialogs::font(Engine& engine)
{
    auto const& build = engine.game().build();
    hd::TextCodePage const page = build.dos_letters && engine.sys().enhancements.fix(BugFix::DosLetters)
        ? hd::TextCodePage::Cp850
        : build.code_page;
    // The font is built anew only when the code page changes, for example when the DosLetters fix
    // is switched.
    if (m_font && m_font->code_page() == page)
        co_return m_font;
    bool const double_byte = quelvara_data::text::is_double_byte(page);
    std::optional<hd::FontBytes> file;
    if (double_byte) {
        static constexpr std::string_view kFiles[] = { "mingliu.ttc", "simsun.ttc", "msgothic.ttc" };
        // The index is the page's distance from Big5, so the names must stand in the order of the
        // enum's double-byte pages, with Big5 first.
        std::string const name(kFiles[static_cast<std::size_t>(page) - static_cast<std::size_t>(hd::TextCodePage::Big5)]);
        file = co_await engine.read_beside(name);
        // The font file beside the game comes first, the system's own font second.
        if (!file)
            file = hd::system_font(page);
    }
    auto font = std::make_shared<hd::SubtitleFont>(
        hd::SubtitleFont::build(hd::FontFace::for_release(page, std::move(file)), page, double_byte ? 16.0f : 13.0f));
    font->row_pitch = build.subtitle_row_pitch;
    font->max_width = build.japanese_dvd ? kJapaneseDvdRowWidth : kSubtitleRowWidth;
    // The warning is given once, though later code-page changes may build further fonts.
    if (!font->usable() && !m_font_warned) {
        m_font_warned = true;
        quelvara_base::log::warn(kDialogLinesLog, "no usable subtitle face for code page {}: the subtitles in the built-in face",
            static_cast<int>(page));
    }
    m_font = std::move(font);
    co_return m_font;
}

Task<hd::Subtitler const*> Dialogs::subtitler(Engine& engine)
{
    auto const& build = engine.game().build();
    // The flag is set before the read, so a missing or bad FONTS.BIN is tried and reported once.
    if (!m_bitmap_checked && build.bitmap_subtitles) {
        m_bitmap_checked = true;
        std::optional<std::shared_ptr<const hd::BitmapFont>> font;
        if (auto bytes = co_await engine.read("DIALOG\\FONTS.BIN"))
            if (auto read = hd::BitmapFont::from_bytes(*bytes))
                font = std::make_shared<const hd::BitmapFont>(std::move(*read));
        if (font)
            m_subtitler = hd::Subtitler::bitmap(build.swedish_split, std::move(*font));
        else
            quelvara_base::log::warn(kDialogLinesLog, "DIALOG\\FONTS.BIN missing: the subtitles in Arial");
    }
    // A bitmap layout, once found, stays. The vector layout is made again at each call because the
    // settings and fixes that choose its mode can change between lines.
    if (m_subtitler && m_subtitler->is_bitmap())
        co_return &*m_subtitler;
    // The vector layout: word rows without a Chinese or Japanese rule, and
    // for the Japanese DVD once its subtitle state is past 0; else the
    // Chinese rows as the original cut them or with their fix.
    std::uint8_t mode = 2;
    if (build.cjk_language != 0 && !(build.japanese_dvd && engine.settings().subtitle_state != 0))
        mode = engine.sys().enhancements.fix(BugFix::ChineseRows) ? 1 : 0;
    auto font = co_await this->font(engine);
    // This replaces the object that earlier results point to, so a caller should not keep the
    // pointer past the next call.
    m_subtitler = hd::Subtitler::vector(mode, build.cjk_language, build.code_page, std::move(font));
    co_return &*m_subtitler;
}

hd::Rows Dialogs::subtitle_rows(Engine& engine, hd::Subtitler const& subtitler, std::string_view text)
{
    // Bitmap rows come from the story's subtitle buffer and not from `text`, so the buffer must be
    // filled first, as line() does.
    if (subtitler.is_bitmap())
        return hd::split_bitmap_buffer(engine.story().subtitle_buffer, subtitler.swedish_split());
    return subtitler.split(text);
}

Task<std::optional<head::DialogHead>> Dialogs::load_head(Engine& engine, std::int32_t row, std::int32_t camera,
    std::string sync)
{
    DialInit const* rules = co_await dial_init(engine);
    DialInitEntry const* entry = rules->row(row);
    // One empty name among the row's head files is enough to go without a head.
    if (!entry || std::any_of(entry->heads.begin(), entry->heads.end(), [](auto const& s) { return s.empty(); }))
        co_return std::nullopt;
    auto const& h = entry->heads;
    auto const paths = head::head_paths(h[3], h[0], h[1], h[2], sync);
    // Every file is read in advance, because the `get` function passed to DialogHead::load is an
    // ordinary function and cannot wait for a read.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (auto const& path : paths) {
        auto bytes = co_await engine.read(path);
        if (!bytes)
            co_return std::nullopt;
        files[path] = std::move(*bytes);
    }
    // The first path is the model; its textures are known only after parsing, hence the second
    // round of reads.
    auto model = quelvara_data::head::F3dc::parse(files[paths[0]]);
    if (!model)
        co_return std::nullopt;
    for (auto const& path : head::texture_paths(*model)) {
        // Skips a texture that the first round or an earlier turn has already read.
        if (files.count(path))
            continue;
        auto bytes = co_await engine.read(path);
        if (!bytes)
            co_return std::nullopt;
        files[path] = std::move(*bytes);
    }
    auto get = [&](std::string const& path) -> std::optional<std::vector<std::uint8_t>> {
        auto it = files.find(path);
        if (it == files.end())
            return std::nullopt;
        return it->second;
    };
    co_return head::DialogHead::load(get, entry->heads, sync, camera);
}

Task<LineResult> Dialogs::line(Engine& engine, LineRequest request)
{
    auto& sys = engine.sys();
    DialInit const* rules = co_await dial_init(engine);
    LineHeader const header = LineHeader::parse(request.line);
    std::uint64_t seed = sys.time;
    // The last camera goes into the choice and is replaced by the result, so the order in which
    // lines are played matters.
    std::uint8_t const camera = pick_dial_cam(*rules, request.speaker_row, header, m_previous_camera, false, seed);
    m_previous_camera = camera;
    bool const turn = header.seth && !header.off;
    // Keeps the low byte and moves it into 512..767: row 88 and row 600 both give 600. A line that
    // turns to the other person uses the alternate row.
    std::int32_t const key = ((turn ? request.alternate_row : request.speaker_row) & 0xFF) + 512;
    std::string const letter(1, static_cast<char>(request.letter));
    // Section 12 with letter B gives "QVA0012B", the common stem of the sync and voice files.
    std::string const stem = fmt::format("QVA{:04}{}", request.section, letter);
    std::string const sync_name = stem + ".SYC";
    bool const lip_sync = !header.off && engine.game().contains("WAV\\" + sync_name);
    // 0 marks a line without lip sync. Below, it decides about the head, the lowered music and
    // what Escape does.
    std::uint8_t const line_camera = lip_sync ? camera : 0;

    // The speaker's body video for the camera.
    std::optional<std::string> video_name;
    std::optional<std::string> video_path;
    std::optional<std::string> overlay_path;
    if (lip_sync) {
        if (DialInitEntry const* entry = rules->row(key)) {
            // Cameras count from 2, so camera 2 takes the row's first film and first overlay.
            std::string const& name = entry->videos[std::size_t(camera - 2)];
            video_name = name + ".ubb";
            // An empty name or "none" leaves the path unset, but the film name stays set for the
            // report and the messages.
            if (!name.empty() && !quelvara_base::ascii_iequals(name, "none")) {
                video_path = "DIALOG\\PERSO\\" + upper(name) + ".UBB";
                std::string const& overlay = entry->overlays[std::size_t(camera - 2)];
                if (!overlay.empty())
                    overlay_path = "DIALOG\\PERSO\\" + upper(overlay) + ".SPF";
            }
        }
    }

    // The view.
    LineResult result { false, engine.view().warp.yaw, engine.view().warp.pitch, false };
    // `result` was filled with the yaw and pitch before this point, so the caller gets the view
    // from before the line changed it.
    LineView view = line_view(turn, request.speaker_row, own_view(request.line), engine.view().warp.yaw, engine.view().warp.pitch,
        double(engine.view().warp.pitch_limit * 0.9f));
    result.turned = view.turn;
    if (engine.has_world()) {
        if (lip_sync)
            engine.set_view(static_cast<float>(view.lip_x), static_cast<float>(view.lip_y));
        else
            engine.set_view(static_cast<float>(view.plain_x), static_cast<float>(view.plain_y));
    }

    // Each way out below this point reports the line first, including those that play nothing.
    auto report = [&](std::uint32_t frames, bool voice, std::size_t rows) {
        engine.emit(engine::event::LinePlayed { request.section, static_cast<char32_t>(request.letter), video_name, frames,
            voice, rows });
    };

    // A lip-synced line without a film is not played at all, not even its voice.
    if (lip_sync && !video_path) {
        quelvara_base::log::warn(kDialogLinesLog, "section {} line {}: row {} cam {}, no UBB '{}'", request.section, letter, key,
            camera, video_name.value_or(""));
        if (!sys.enhancements.ui_ux) {
            // The rules name no film for the line's camera: the fixed game
            // tells the rules file for what it lacks, where the original
            // boxed the film's name as missing.
            std::string const lack
                = video_name ? fmt::format("row {} names no film for camera {}", key, camera) : fmt::format("no row {}", key);
            // The error box is shown only when the notice was not taken.
            if (!engine.file_notice("dialog\\initdial.txt", quelvara_base::Trouble::NotValid, lack))
                co_await engine.error_box("Fichier introuvable : dialog\\perso\\" + video_name.value_or(""));
        }
        report(0, false, 0);
        co_return result;
    }

    LinePlayer player;
    // Puts back the blanks that were cut from the end, so the subtitle code gets the line as the
    // script has it.
    std::string const text = request.line.line_text + request.line.trailing;
    // On builds with forced subtitles, the rows appear with the setting off as long as the
    // subtitle state is 0 or 1.
    if (engine.settings().subtitles || (engine.game().build().forced_subtitles && engine.settings().subtitle_state < 2)) {
        player.subtitler = co_await subtitler(engine);
        // Must come before subtitle_rows, which reads this buffer when the layout is a bitmap one.
        if (player.subtitler->is_bitmap())
            engine.story().set_subtitle_text(text);
        player.rows = subtitle_rows(engine, *player.subtitler, text);
    }

    if (video_path) {
        // The line goes on without its film, as in the original; the fixed
        // game tells what is wrong with the film's file.
        if (auto bytes = co_await engine.read(*video_path)) {
            // Done before `create`, which takes the bytes away. Without a result the player keeps
            // its defaults of 2 and 0.
            if (auto edges = video_edges(*bytes)) {
                player.left_edge = edges->first ? 1 : 0;
                player.right_edge = edges->second ? 1 : 0;
            }
            // Noted now, because the bytes are moved out on the next step and the failure message
            // depends on it.
            bool const empty = bytes->empty();
            auto opened = quelvara_codecs::ubb::UbbVideo::create(std::move(*bytes));
            if (opened) {
                player.video = std::move(*opened);
            } else {
                quelvara_base::log::warn(kDialogLinesLog, "{}: {}", *video_path, opened.error().message());
                using quelvara_base::Trouble;
                bool const cut = opened.error().kind == quelvara_codecs::DecodeErrorKind::Truncated;
                Trouble const trouble = empty ? Trouble::Empty : cut ? Trouble::Cut : Trouble::NotValid;
                (void)engine.file_notice(*video_path, trouble, empty ? std::string() : opened.error().message());
            }
        } else {
            (void)engine.file_notice(*video_path, engine.unread_trouble(*video_path));
        }
    }
    if (overlay_path && engine.game().contains(*overlay_path))
        if (auto bytes = co_await engine.read(*overlay_path)) {
            player.overlay_frames = quelvara_data::sprite::spw_frame_count(*bytes) & 0xFF;
            player.overlay = std::move(*bytes);
        }
    player.icons = co_await sprites(engine, "OBJETS1.SPR");
    // A head needs lip sync, a camera from 2 to 5 and a line without the off0 mark. The same rule
    // delays the voice further down.
    bool const head_rule = line_camera >= 2 && line_camera <= 5 && !header.off0;
    if (player.video && player.video->width() == sys::kWidth && player.video->height() == sys::kHeight && head_rule) {
        player.head = co_await load_head(engine, key, camera, sync_name);
        if (!player.head)
            quelvara_base::log::info(kDialogLinesLog, "no head for INITDIAL row {} ({})", key, sync_name);
    }
    player.still = header.off0 || !engine.has_world();
    // The view set above is drawn now, so the background shows the line's own view.
    engine.render_view();
    player.background = sys.frame;

    // The voice.
    std::string const voice_path = "WAV\\" + stem + ".APC";
    std::optional<audio::Pcm> voice = co_await line_voice(engine, voice_path);
    // Without a voice the line ends here, before the music is lowered and the loop begins, so
    // there is nothing to undo.
    if (!voice) {
        quelvara_base::log::info(kDialogLinesLog, "no {}: line skipped", voice_path);
        report(0, false, player.rows.size());
        co_return result;
    }
    // The music is left alone while a fade is running.
    if (line_camera == 0 && engine.music().fade().music_state == music::MusicFade::kIdle)
        engine.music().duck(true, std::nullopt);

    std::optional<std::uint64_t> voice_id;
    bool voice_played = false;
    auto start_voice = [&] {
        voice_id = engine.mixer().play(*voice, false, engine.settings().voices_volume, 0);
        voice_played = true;
        engine.emit(engine::event::Voice { voice_path });
    };
    // With a film and a head the voice waits for the loop, so that picture and lips are already
    // running when it begins.
    if (!player.video || !head_rule)
        start_voice();
    // Set after all loading, so film frame 0 is due at once.
    player.start = sys.time;

    std::vector<std::uint8_t> steps;
    bool const arrows = sys.enhancements.arrow_keys;
    for (;;) {
        co_await sys.next_frame();
        engine.ambient_frame();
        co_await engine.poll_new_sound();
        // Key presses are collected here and turned into movement after the loop; the view stays
        // put while the line plays.
        for (auto const& k : sys.keys)
            if (std::uint8_t bit = view_key_bit(k, arrows))
                steps.push_back(bit);
        LineInput const in = dialog::poll_input(sys);
        // A left press in the same frame wins over the right one. The bar does not switch while a
        // script runs or a menu request is still unseen.
        if (in.right && !in.left) {
            engine.ui().right_press_latch = true;
            if (!engine.story().script_running && !(engine.ui().menu_request && !engine.ui().menu_request_seen))
                engine.bar().bar_open = !engine.bar().bar_open;
        }
        bool end = false;
        if (in.escape && !in.left) {
            // With lip sync, Escape asks to skip the whole dialogue. Without it, Escape ends this
            // line only, and only with the bar closed and no object in hand.
            if (line_camera != 0) {
                result.skip_dialogue = true;
                end = true;
            } else if (!engine.bar().bar_open && engine.story().vars.get("objetenmain") == 0) {
                end = true;
            }
        }
        // A left press ends this line and lets the dialogue go on.
        if (in.left) {
            result.skip_dialogue = false;
            end = true;
        }
        if (engine.stop_or_exit())
            end = true;
        if (voice_id && !engine.mixer().is_playing(*voice_id))
            end = true;
        if (end)
            break;
        draw_frame(engine, player);
        if (player.head_ended && !voice_id)
            break;
        // The delayed voice starts after the second film frame, due at 80 ms. If the film has been
        // dropped, it starts right away, so the line still gets an end.
        if (!voice_id && (player.frames > 1 || !player.video))
            start_voice();
    }

    if (voice_id)
        engine.mixer().stop(*voice_id);
    // Undoes the lowering of the music and closes a bar the player opened during the line.
    if (line_camera == 0) {
        engine.music().unduck(std::nullopt);
        engine.bar().bar_open = false;
    }
    if (head_rule && player.video)
        engine.recomposite_sprite_layer();
    if (!steps.empty()) {
        // Steps count from the line's plain view, even after a lip-synced line. Three presses with
        // bit 1 add 3 * 0.034906 = 0.104718 to x, and opposite presses cancel out.
        double x = view.plain_x, y = view.plain_y;
        for (std::uint8_t s : steps) {
            if (s & 1)
                x += kViewKeyStep;
            if (s & 4)
                y += kViewKeyStep;
            if (s & 2)
                x -= kViewKeyStep;
            if (s & 8)
                y -= kViewKeyStep;
        }
        if (engine.has_world())
            engine.set_view(static_cast<float>(x), static_cast<float>(y));
    }
    report(player.frames, voice_played, player.rows.size());
    co_return result;
}

} // namespace quelvara_engine::dialog
