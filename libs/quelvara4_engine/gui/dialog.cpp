// The conversation panel: loading its trees and table, the line queue with
// its slide animations and voices, answers, input, drawing and the frame key.
#include "quelvara4_engine/gui/dialog.h"

#include "quelvara4_engine/gui/markup.h"

#include "quelvara4_data/xml.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara4_engine::dialog {

namespace {

// Plays a conversation: queued lines appear one at a time on a sliding panel with text, portrait,
// voice and a video or picture, and answers are offered as buttons. draw_text queues a line and
// show_next puts it up; when the voice ends the panel slides down, and update sees the slide
// finish and calls finish_line, which moves on to the next line. Scripts hear of this through
// queued callbacks. Panel and questions are each optional, so methods check m_panel or m_questions
// before touching the matching tree. layout must run before the pointer methods, which use the
// size it stored.
constexpr std::string_view kDialogLog = "quelvara4_engine::dialog";
// A video sprite's part that covers every frame.
constexpr std::uint32_t kAllFrames = 0xFFFFFFFF;

// The text of a table line as the game's windows-1252 bytes.
Bytes code_page_bytes(std::string_view text)
{
    auto bytes = quelvara4_data::xml::to_cp1252(text);
    return Bytes(bytes.begin(), bytes.end());
}

// Pressed and released flags cleared, enabled buttons back to up.
void reset_buttons(gui::Gui& tree)
{
    for (std::size_t i = 0; i < tree.nodes().size(); ++i) {
        gui::Node& node = tree.node(i);
        node.pressed = false;
        node.released = false;
        if (node.enable && gui::is_button(node.cls))
            node.button_state = 0;
    }
}

// A picture's width over its height, a height below 2 counting as 1.
float picture_ratio(std::pair<std::uint32_t, std::uint32_t> size)
{
    double const height = size.second < 2 ? 1.0 : double(size.second);
    return static_cast<float>(double(size.first) / height);
}

// The first of "{prefix}{name}.png" and "{prefix}{name}.jpg" that resolves.
std::optional<std::string> resolve_picture(quelvara4_data::files::Q4Files const& files, std::string_view prefix,
    std::string_view name)
{
    for (std::string_view extension : { ".png", ".jpg" })
        if (auto found = gui::resolve(files, fmt::format("{}{}{}", prefix, name, extension)))
            return found;
    return std::nullopt;
}

// Lays a tree out from one node in the screen, with its texts.
void lay_out_in_screen(gui::Gui& tree, std::size_t root, quelvara4_data::files::Q4Files const& files,
    gui::text::FontCache& fonts, gui::Vec2 screen)
{
    // Two passes: the texts are laid out against the boxes of the first, and the second takes up
    // whatever the texts changed.
    tree.update_node(root, screen, std::nullopt, { 0, 0 });
    tree.layout_texts(files, fonts);
    tree.update_node(root, screen, std::nullopt, { 0, 0 });
}

// The text through the tree's text format ("%s" when it has none).
std::string formatted(gui::Gui const& tree, std::string_view text)
{
    auto const& format = tree.text_format();
    return gui::text::format(format ? std::string_view(*format) : std::string_view("%s"), text);
}

// Feeds the tree from `root` into the hash; hash_into uses it for the panel and for each answer.
void feed_tree(gui::Gui const& tree, std::size_t root, quelvara_base::SipHasher& hasher)
{
    tree.hash_into(root, [&](std::span<const std::uint8_t> bytes) { hasher.write(bytes); });
}

} // namespace

// Wraps a text as the one-element argument list of a script callback.
std::vector<Value> s(std::string_view text) { return { Value::of_text(Bytes(text)) }; }

// ---------------------------------------------------------------------------
// The painter

package::Picture const* Paint::picture(std::string_view path)
{
    // Null both for a path that was not loaded and for one whose load failed, since draw_on keeps
    // failed loads as empty entries.
    auto found = m_pictures.find(std::string(path));
    if (found == m_pictures.end() || !found->second)
        return nullptr;
    return &*found->second;
}

// Returns true when the node is dealt with here, even if nothing was drawn, and false when it is
// not the panel's video or there is no video. Node numbers belong to one tree, so m_panel keeps a
// node of an answer tree with the same number from being taken for the video.
bool Paint::video(gui::Gui const&, std::size_t node, canvas::Canvas& canvas, layout::Rect const& rect)
{
    if (!m_panel || node != m_video_node || !m_video)
        return false;
    // Before its first frame the video's place stays empty.
    auto const& picture = m_video->picture();
    if (!picture)
        return true;
    canvas::Around around = canvas::around::Clamp {};
    if (auto const& edges = m_video->edge_colours())
        around = canvas::around::Colours { edges->rows, edges->columns };
    canvas.stretched(*picture, rect, m_video->has_alpha() ? canvas::Blend::Blended : canvas::Blend::Opaque, around,
        std::nullopt);
    return true;
}

// ---------------------------------------------------------------------------
// Loading

void Dialogs::load_table(quelvara4_data::files::Q4Files const& files)
{
    // Noted before the read, so that ensure does not try a failed language again at each call.
    m_table_language = files.language();
    // Dropped first, so a failed load leaves no table instead of the lines of the previous
    // language.
    m_table.reset();
    auto const path = quelvara4_data::texts::texts_path(m_table_language);
    auto bytes = files.read(path);
    if (bytes && bytes->empty()) {
        // No bytes is a document of no lines to the reader, not a table.
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(path, quelvara_base::Trouble::Empty, "the game's lines are not shown"));
    } else if (bytes) {
        auto table = quelvara4_data::texts::DialogTable::parse(*bytes);
        if (table) {
            m_table = std::move(*table);
            return;
        }
        // The lines would show empty without a word: the player is told.
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(path, quelvara4_data::texts::trouble_of(table.error(), bytes->size()),
            fmt::format("{}; the game's lines are not shown", table.error().message())));
    } else if (auto reason = quelvara_data::unreadable_reason(*files.source(), path)) {
        quelvara_base::post_notice(
            quelvara_base::FileNotice::game_file(path, quelvara_base::trouble_of(*reason), "the game's lines are not shown"));
    }
    // Reached by each way of failing, as a good table returns above. A file with no reason for
    // being unreadable gets this warning alone, without a notice to the player.
    quelvara_base::log::warn(kDialogLog, "no text table {}", path);
}

quelvara4_data::texts::Dialog const* Dialogs::line_of(std::string_view name)
{
    // Null stands for a missing table as well as for an unknown name; the callers treat both
    // alike.
    if (!m_table)
        return nullptr;
    // A line the game asks for and the table lacks is no sign of a damaged
    // copy: the game's own scripts name lines that some of its tables do not
    // hold, which the original only noted in its log (as the caller does).
    // A table cut between two of its lines reads as such a shorter whole
    // one, so it cannot be told apart and is not told.
    return m_table->get(name);
}

void Dialogs::ensure(quelvara4_data::files::Q4Files const& files)
{
    if (m_loaded) {
        // Another language chosen since: its lines from now on.
        if (files.language() != m_table_language)
            load_table(files);
        return;
    }
    // Set before anything is loaded, so trees that fail to load are not tried again; the dialogue
    // then goes on without them.
    m_loaded = true;
    load_table(files);

    if (auto tree = gui::Gui::load(files, kPanelFile)) {
        auto lock = tree->find("dialogLockButton");
        auto background = tree->find("background");
        auto video = tree->find("video");
        auto dialog = tree->find("dialog");
        auto avatar = tree->find("avatar");
        auto text = tree->find("text");
        auto quit = tree->find("quit");
        auto up = tree->find("dialogAnimationUp");
        auto down = tree->find("dialogAnimationDown");
        // Slides that are no animations would never end a line: they count
        // as missing too.
        auto animated = [&](std::optional<std::size_t> node) { return node && tree->node(*node).animation; };
        // The panel is taken whole or not at all: one missing node leaves m_panel empty, and the
        // code elsewhere can use its nodes without checking each.
        if (!lock || !background || !video || !dialog || !avatar || !text || !quit || !animated(up) || !animated(down)) {
            quelvara_base::log::warn(kDialogLog, "{}: an object is missing", kPanelFile);
        } else {
            // Both slides are pointed at the dialog node, whose anchor show_next reads to tell
            // whether the panel is up.
            tree->node(*up).target = *dialog;
            tree->node(*down).target = *dialog;
            // Hidden until init_dialog or show_next shows it; the lock's visibility is what
            // panel_shown reports.
            tree->node(*lock).visible = false;
            m_panel = PanelNodes { *lock, *background, *video, *dialog, *avatar, *text, *quit, *up, *down };
            // m_panel and m_panel_tree are set together, so a check of m_panel also covers the
            // tree. Keep them paired.
            m_panel_tree = std::move(tree);
        }
    }

    if (auto tree = gui::Gui::load(files, kQuestionsFile)) {
        auto lock = tree->find("lockButton");
        auto list = tree->find("questionList");
        // The same pairing holds for m_questions and its tree. Without them answers can still be
        // queued, but questions_shown stays false.
        if (lock && list) {
            tree->node(*lock).visible = false;
            tree->node(*lock).click_pass_through = true;
            m_questions = QuestionNodes { *lock, *list };
            m_questions_tree = std::move(tree);
        }
    }
}

// ---------------------------------------------------------------------------
// State

bool Dialogs::panel_shown() const { return m_panel && m_panel_tree->node(m_panel->lock).visible; }

bool Dialogs::questions_shown() const { return m_questions && m_questions_tree->node(m_questions->lock).visible; }

// Needs a loaded panel: the tree is used unchecked.
bool Dialogs::running(std::size_t node) const
{
    auto const& animation = m_panel_tree->node(node).animation;
    return animation && animation->running;
}

bool Dialogs::animation_running(std::string_view name) const
{
    if (!m_panel)
        return false;
    if (name == "dialogAnimationUp")
        return running(m_panel->up);
    if (name == "dialogAnimationDown")
        return running(m_panel->down);
    return false;
}

bool Dialogs::voice_playing(sound::Sounds const& sounds) const
{
    auto const* voice = sounds.stream(sound::Kind::Dialog);
    return voice && voice->playing;
}

void Dialogs::start_animation(std::size_t node, double now) { m_panel_tree->start(node, now); }

void Dialogs::stop_video()
{
    if (m_video)
        m_video->stop();
}

// Needs m_video to be set. The part covers every frame, so the video plays from start to end.
void Dialogs::start_video(double now)
{
    m_video->set_part(0, kAllFrames);
    m_video->play(now);
}

// ---------------------------------------------------------------------------
// Script-driven

void Dialogs::init_dialog(Context const& ctx, std::string_view background, std::string_view video)
{
    ensure(ctx.files);
    m_init_background = Bytes(background);
    m_init_video = Bytes(video);
    // Lines left over from an earlier dialogue are dropped, so the new one starts with an empty
    // queue.
    m_queue.clear();
    m_open = true;
    if (m_panel) {
        m_panel_tree->node(m_panel->lock).visible = true;
        m_panel_tree->node(m_panel->quit).visible = true;
    }
    set_background(ctx.files, m_init_background);
    quelvara_base::log::info(kDialogLog, "[Dialog2] showDialog - video: {}", m_init_video);
    if (!m_init_video.empty())
        set_line_video(ctx, m_init_video);
    // A line is still ending. Its end leads to finish_line, which calls show_next itself, so
    // calling it here too would move on too early.
    if (voice_playing(ctx.sounds) || (m_panel && running(m_panel->down)))
        return;
    show_next(ctx);
}

void Dialogs::draw_text(Context const& ctx, std::string_view name, std::string_view voice, std::int32_t character,
    std::string_view video, std::string_view background)
{
    ensure(ctx.files);
    auto const* found = line_of(name);
    // An unknown name is not queued, so no OnDialogFinished will come for it.
    if (!found) {
        quelvara_base::log::info(kDialogLog, "\tDrawText({}): no such line", name);
        return;
    }
    quelvara_base::log::info(kDialogLog, "[Dialog2] pushDialog - id: {}", name);
    m_queue.push_back(Line { Bytes(name), code_page_bytes(found->text), Bytes(voice), Bytes(video), Bytes(background),
        character });
    // While a voice plays the line waits in the queue; with no voice it is put up now, or the
    // panel first starts to slide down.
    if (!voice_playing(ctx.sounds))
        show_next(ctx);
}

// Adds one answer with a tree of its own. A name missing from the table still gives a button, with
// an empty text, while a file that does not load or has no "answer" node adds nothing.
void Dialogs::push_answer(Context const& ctx, std::string_view name, std::string_view gui_file)
{
    ensure(ctx.files);
    Bytes text;
    if (auto const* found = line_of(name))
        text = code_page_bytes(found->text);
    auto tree = gui::Gui::load(ctx.files, gui_file);
    if (!tree)
        return;
    auto button = tree->find("answer");
    if (!button) {
        quelvara_base::log::warn(kDialogLog, "{}: no answer button", gui_file);
        return;
    }
    if (auto text_node = tree->find("text"))
        tree->set_text(*text_node, formatted(*tree, text), ctx.now);
    // The button is kept as a node number, so it stays valid when the tree is moved.
    m_answers.push_back(Answer { Bytes(name), std::move(*tree), *button });
    if (m_questions)
        m_questions_tree->node(m_questions->lock).visible = true;
}

// Destroys the answers along with their trees, so it must not be called while one of them is being
// used; release returns HideAnswers as an action instead.
void Dialogs::hide_answers()
{
    if (m_questions) {
        m_questions_tree->node(m_questions->lock).visible = false;
        reset_buttons(*m_questions_tree);
    }
    m_answers.clear();
}

void Dialogs::hide_dialog()
{
    if (m_panel) {
        gui::Gui& tree = *m_panel_tree;
        // Both slides are stopped, so that a down slide still under way does not finish after the
        // close and call finish_line.
        for (std::size_t node : { m_panel->up, m_panel->down })
            if (auto& animation = tree.node(node).animation)
                animation->running = false;
        for (std::size_t node : { m_panel->video, m_panel->background, m_panel->lock })
            tree.node(node).visible = false;
        reset_buttons(tree);
    }
    // A stopped line video starts again at the next frame: kept behind the
    // closed panel it would decode, and change the frame key, for as long as
    // the player explores. Closing drops it instead; the next line opens its
    // own.
    stop_video();
    m_video.reset();
    // Queued even when no panel was loaded, so scripts are told of the close in that case too.
    m_callbacks.push_back(Callback { std::string(kOnDialogClosed), {} });
    m_open = false;
    m_init_background.clear();
    m_init_video.clear();
}

// ---------------------------------------------------------------------------
// Lines

void Dialogs::show_next(Context const& ctx)
{
    // With nothing queued, an open dialogue stays up and offers its quit button, and one no longer
    // open is closed.
    if (m_queue.empty()) {
        if (!m_open) {
            hide_dialog();
        } else if (m_panel) {
            m_panel_tree->node(m_panel->quit).visible = true;
        }
        // hide_dialog clears m_init_video, so this brings the opening video back only while the
        // dialogue is still open.
        if (!m_init_video.empty())
            set_line_video(ctx, m_init_video);
        return;
    }
    if (m_panel) {
        gui::Gui& tree = *m_panel_tree;
        // The line stays at the front of the queue. When the slide ends, finish_line calls this
        // method again, and with the anchor below 1 the line is then taken out.
        if (tree.node(m_panel->dialog).anchor[1] >= 1.0f) {
            // The panel is up: it slides down first; the line comes after.
            start_animation(m_panel->down, ctx.now);
            return;
        }
        tree.node(m_panel->lock).visible = true;
    }
    Line line = std::move(m_queue.front());
    m_queue.pop_front();
    if (m_panel)
        m_panel_tree->set_text(m_panel->text, formatted(*m_panel_tree, line.text), ctx.now);
    if (!line.video.empty())
        set_line_video(ctx, line.video);
    else
        stop_video();
    ctx.sounds.play_voice(ctx.files, line.voice);
    // The dialogue's opening background stands in when the line's own is not found. If neither
    // resolves, the node keeps the picture it had.
    if (!set_background(ctx.files, line.background))
        set_background(ctx.files, m_init_background);
    if (m_panel) {
        gui::Node& avatar = m_panel_tree->node(m_panel->avatar);
        // Character 3 gives "2D/Dialogs/Character_3.png".
        auto const path = fmt::format("2D/Dialogs/Character_{}.png", line.character);
        if (auto resolved = gui::resolve(ctx.files, path)) {
            avatar.image = *resolved;
            if (auto size = gui::image_size(ctx.files, *resolved))
                avatar.ratio = picture_ratio(*size);
        } else {
            // Cleared, so that the portrait of the previous speaker does not stay beside this
            // line.
            avatar.image.reset();
        }
    }
    // Moved only after its last use above. finish_line reads the name from here to report which
    // line ended.
    m_current = std::move(line);
    if (m_panel) {
        start_animation(m_panel->up, ctx.now);
        // No quitting while a line is up; the button comes back once the queue is empty.
        m_panel_tree->node(m_panel->quit).visible = false;
    }
}

// Returns whether a picture was found, which show_next uses to choose its fallback. On failure the
// node is left untouched.
bool Dialogs::set_background(quelvara4_data::files::Q4Files const& files, std::string_view name)
{
    if (!m_panel)
        return false;
    if (auto found = resolve_picture(files, "2D/", name)) {
        gui::Node& node = m_panel_tree->node(m_panel->background);
        node.image = *found;
        node.visible = true;
        return true;
    }
    if (!name.empty())
        quelvara_base::log::info(kDialogLog, "[Dialog2] can't find bg: {} (.png or .jpg)", name);
    return false;
}

// Tries the name as a video and then as a picture; when neither is found, it warns and leaves the
// node and any current video as they were. Without a panel it does nothing.
void Dialogs::set_line_video(Context const& ctx, std::string_view name)
{
    if (!m_panel)
        return;
    gui::Node& node = m_panel_tree->node(m_panel->video);
    auto const path = fmt::format("Videos/Dialogs/{}.ogv", name);
    // Without the game's colour table no frame can be shown, and the sprite
    // would warn at each of its frames for as long as it loops: the line's
    // picture stands in, as for a video that does not open.
    std::optional<movie::VideoSprite> opened;
    if (ctx.colours) {
        auto video = movie::VideoSprite::open(ctx.files, path);
        if (video)
            opened = std::move(*video);
        else if (video.error().kind == movie::SpriteError::Kind::BadVideo)
            // A missing video is the usual case (the line has a picture);
            // one that is there but does not decode is worth a word.
            quelvara_base::log::warn(kDialogLog, "line video: {}", movie::message(video.error()));
    }
    if (opened) {
        m_video = std::move(opened);
        if (!m_video->playing())
            start_video(ctx.now);
        auto const width = m_video->width();
        auto const height = m_video->height();
        // A height of 0 would divide by zero, so the ratio is then 1; a 640 by 480 video gives
        // about 1.33.
        node.ratio = height == 0 ? 1.0f : static_cast<float>(double(width) / double(height));
        node.image.reset();
        node.visible = true;
        return;
    }
    if (auto found = resolve_picture(ctx.files, "2D/Dialogs/", name)) {
        stop_video();
        // The video must go, not just stop: update would start it again, and Paint::video draws it
        // at this node for as long as m_video is set.
        m_video.reset();
        node.image = *found;
        if (auto size = gui::image_size(ctx.files, *found))
            node.ratio = picture_ratio(*size);
        node.visible = true;
        return;
    }
    quelvara_base::log::warn(kDialogLog, "[Dialog2] no video or picture {}", name);
}

// ---------------------------------------------------------------------------
// Frames

void Dialogs::voice_stopped(Context const& ctx)
{
    // Only starts the slide; the line ends when update sees it finish.
    if (m_panel) {
        start_animation(m_panel->down, ctx.now);
        return;
    }
    // Without a panel nothing slides down to end the line, and the queued
    // lines would wait for ever (and the scripts for OnDialogFinished): the
    // voice's end is the line's end.
    finish_line(ctx);
}

void Dialogs::finish_line(Context const& ctx)
{
    // Copied before show_next, which replaces m_current with the next line.
    auto const was = m_current ? std::optional<Bytes>(m_current->name) : std::nullopt;
    quelvara_base::log::info(kDialogLog, "[Dialog2] onAnimationDownFinished - id: {}", was.value_or(Bytes()));
    stop_video();
    show_next(ctx);
    // Queued after the next line has been put up. If show_next closed the dialogue, OnDialogClosed
    // is therefore ahead of this in the queue.
    if (was)
        m_callbacks.push_back(Callback { std::string(kOnDialogFinished), s(*was) });
}

void Dialogs::update(Context const& ctx)
{
    // When a video reaches its end, a playing voice keeps the line up without the quit button.
    // With no voice and no down slide the next line is called for. During a down slide the button
    // is shown only if no line is waiting, since finish_line will move on by itself.
    if (m_video && m_video->update(ctx.colours, ctx.now).ended_now) {
        if (m_panel) {
            gui::Node& quit = m_panel_tree->node(m_panel->quit);
            quit.visible = true;
            if (voice_playing(ctx.sounds))
                quit.visible = false;
            else if (!running(m_panel->down))
                show_next(ctx);
            else if (!m_queue.empty())
                quit.visible = false;
        } else if (!voice_playing(ctx.sounds)) {
            show_next(ctx);
        }
    }
    // Starts any stopped video again, which is how line videos loop. It comes after the check for
    // the end, so that the end is handled first.
    if (m_video && !m_video->playing())
        start_video(ctx.now);

    if (m_panel) {
        // The finished list is complete before finish_line runs, so that call may start a new
        // slide in the same tree.
        auto const finished = m_panel_tree->tick(ctx.now);
        if (std::find(finished.begin(), finished.end(), m_panel->up) != finished.end())
            quelvara_base::log::debug(kDialogLog, "[Dialog2] onAnimationUpFinished");
        if (std::find(finished.begin(), finished.end(), m_panel->down) != finished.end())
            finish_line(ctx);
    }
    // Each answer is a separate tree and is not reached by the panel's tick.
    for (Answer& answer : m_answers)
        answer.tree.tick(ctx.now);
}

void Dialogs::layout(quelvara4_data::files::Q4Files const& files, double width, double height)
{
    // Kept for hover, press and release, which take only a point.
    m_width = width;
    m_height = height;
    gui::Vec2 const screen { static_cast<float>(width), static_cast<float>(height) };
    if (m_panel)
        lay_out_in_screen(*m_panel_tree, m_panel->lock, files, m_fonts, screen);
    if (!m_questions)
        return;
    gui::Gui& questions = *m_questions_tree;
    questions.update_node(m_questions->lock, screen, std::nullopt, { 0, 0 });
    gui::Node const& list = questions.node(m_questions->list);
    // The answers are measured against the list's box, which depends on the size the lock was just
    // given.
    gui::Vec2 const box = questions.size_of(m_questions->list, questions.node(m_questions->lock).laid_out_size);
    std::vector<gui::Vec2> sizes;
    sizes.reserve(m_answers.size());
    for (Answer const& answer : m_answers)
        sizes.push_back(answer.tree.size_of(answer.node, box));
    // Yields one size shared by all answers and an offset for each, in the order of m_answers; the
    // offsets are applied from the list's centre.
    auto const placed = gui::list_layout(sizes, list.direction, list.minimum_margin, list.maximum_margin, box[0], box[1]);
    for (std::size_t i = 0; i < m_answers.size(); ++i) {
        Answer& answer = m_answers[i];
        // Placed twice for the same reason as the panel: the texts are laid out in between.
        answer.tree.update_node(answer.node, placed.size, placed.offsets[i], list.laid_out_centre);
        answer.tree.layout_texts(files, m_fonts);
        answer.tree.update_node(answer.node, placed.size, placed.offsets[i], list.laid_out_centre);
    }
}

// ---------------------------------------------------------------------------
// Input

void Dialogs::hover(double x, double y)
{
    // Shared by the calls below, so that a tree asked later knows an earlier one has taken the
    // pointer. The order is the reverse of drawing: last answer first, panel last.
    bool taken = false;
    if (questions_shown())
        for (std::size_t i = m_answers.size(); i-- > 0;)
            m_answers[i].tree.hover(m_answers[i].node, m_width, m_height, taken, x, y);
    if (panel_shown())
        m_panel_tree->hover(m_panel->lock, m_width, m_height, taken, x, y);
}

// Returns whether the press was taken. Answers come first, then the layer behind them, then the
// panel, so a panel under the questions gets only what they let through.
bool Dialogs::press(double x, double y)
{
    if (questions_shown()) {
        for (std::size_t i = m_answers.size(); i-- > 0;)
            if (m_answers[i].tree.press(m_answers[i].node, m_width, m_height, x, y))
                return true;
        if (m_questions_tree->press(m_questions->lock, m_width, m_height, x, y))
            return true;
    }
    return panel_shown() && m_panel_tree->press(m_panel->lock, m_width, m_height, x, y);
}

// No value means nothing took the release. An empty list means it was taken with nothing to run,
// for example when an answer took it without being activated.
std::optional<std::vector<Action>> Dialogs::release(Context const& ctx, double x, double y)
{
    if (questions_shown()) {
        for (std::size_t i = m_answers.size(); i-- > 0;) {
            Answer& answer = m_answers[i];
            auto const result = answer.tree.release(answer.node, m_width, m_height, x, y);
            if (!result.taken)
                continue;
            std::vector<Action> actions;
            if (result.activated) {
                gui::Node const& button = answer.tree.node(answer.node);
                if (button.activation_sound)
                    ctx.sounds.play_free_sound(ctx.files, *button.activation_sound, button.volume_sound);
                quelvara_base::log::info(kDialogLog, "answer {}", answer.name);
                // The answer is reported before the answers are hidden. Hiding is left to the
                // caller because `answer` and the loop below still refer to m_answers.
                actions.emplace_back(Callback { std::string(kOnAnswered), s(answer.name) });
                actions.emplace_back(HideAnswers {});
            }
            // Resets every answer, not just this one, since the press may have marked another
            // button.
            for (Answer& each : m_answers)
                reset_buttons(each.tree);
            return actions;
        }
        // A release taken by the questions' own layer stops here and does not reach the panel.
        if (m_questions_tree->release(m_questions->lock, m_width, m_height, x, y).taken)
            return std::vector<Action> {};
    }
    if (!panel_shown())
        return std::nullopt;
    auto const result = m_panel_tree->release(m_panel->lock, m_width, m_height, x, y);
    if (result.activated) {
        std::size_t const index = *result.activated;
        gui::Node const& node = m_panel_tree->node(index);
        if (node.activation_sound)
            ctx.sounds.play_free_sound(ctx.files, *node.activation_sound, node.volume_sound);
        if (index == m_panel->dialog) {
            // A click on the box cuts the line short, but not while the panel is sliding. It only
            // stops voice and video; sliding down and finishing the line are left to voice_stopped
            // and finish_line.
            if (!running(m_panel->up) && !running(m_panel->down)) {
                ctx.sounds.stop(sound::Kind::Dialog, 0);
                stop_video();
            }
        } else if (index == m_panel->quit) {
            // The OnDialogClosed this queues goes out with the list built below when the release
            // is taken.
            hide_dialog();
        }
    }
    // Checked before the callbacks are moved out, so a release not taken leaves them queued.
    if (!result.taken)
        return std::nullopt;
    std::vector<Action> actions;
    for (Callback& callback : std::exchange(m_callbacks, {}))
        actions.emplace_back(std::move(callback));
    return actions;
}

// ---------------------------------------------------------------------------
// Drawing and the frame key

void Dialogs::draw_on(quelvara4_data::files::Q4Files const& files, canvas::Canvas& canvas)
{
    auto const [width, height] = canvas.size();
    bool const panel = panel_shown();
    bool const questions = questions_shown();
    if (!panel && !questions)
        return;
    // Laid out at the canvas size, which also replaces the size the pointer methods use; a caller
    // with a different size must call layout again first.
    layout(files, width, height);

    std::vector<std::string> paths;
    if (panel)
        m_panel_tree->pictures(m_panel->lock, paths);
    if (questions)
        for (Answer const& answer : m_answers)
            answer.tree.pictures(answer.node, paths);
    for (auto const& path : paths) {
        // A failed load is stored as well, so a missing picture is not read again at each frame.
        if (m_pictures.contains(path))
            continue;
        m_pictures.emplace(path, gui::load_picture(files, path));
    }

    if (m_panel) {
        Paint paint(true, m_panel->video, m_pictures, line_video());
        m_panel_tree->draw_on(m_panel->lock, canvas, paint);
    }
    if (questions) {
        // Answers are painted without a video. The node number 0 has no effect here, as the first
        // argument turns the video off.
        Paint pictures_only(false, 0, m_pictures, nullptr);
        for (Answer const& answer : m_answers)
            answer.tree.draw_on(answer.node, canvas, pictures_only);
    }
}

// Feeds in the state that decides how the dialogue looks, so that a changed look gives a changed
// key. New state that affects drawing has to be added here, or a frame could pass for unchanged.
void Dialogs::hash_into(quelvara_base::SipHasher& hasher) const
{
    bool const panel = panel_shown();
    bool const questions = questions_shown();
    // Written even when false, so that a hidden panel and a hidden question list give different
    // keys.
    hasher.write_bool(panel);
    hasher.write_bool(questions);
    if (panel) {
        feed_tree(*m_panel_tree, m_panel->lock, hasher);
        // The slides move this anchor, so it is fed in by itself to change the key during a slide.
        for (float v : m_panel_tree->node(m_panel->dialog).anchor)
            hasher.write_f32(v);
    }
    if (m_video) {
        hasher.write_str(m_video->name());
        hasher.write_u32(m_video->current_frame());
        // Nothing is drawn until the first picture arrives, so its presence is part of the key
        // along with the frame number.
        hasher.write_bool(m_video->picture().has_value());
    }
    if (questions)
        for (Answer const& answer : m_answers)
            feed_tree(answer.tree, answer.node, hasher);
}

} // namespace quelvara4_engine::dialog
