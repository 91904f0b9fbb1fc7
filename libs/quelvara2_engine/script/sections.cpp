// Chapter scripts as the interpreter walks them: loading, the line scan,
// the section loop, the group search, the start section, single command
// texts, and suspension with its waits.
#include "quelvara2_engine/script/script.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>

namespace quelvara2_engine::script {

namespace {
// Walks chapter text by byte position and runs the commands it meets. run_line finds and runs one
// command, section_loop repeats that until a label, a condition or a stop, and init_walk drives
// both condition groups and single /set lines from /INIT to /FININIT. Single command texts go
// through the same set_variables by way of the command buffer. The flags suspended, stop and error
// are shared by all of this: a wait raises suspended and leaves resume_pos, and check_waits later
// passes through close_interrupt to carry on from there.
constexpr char kSectionsLog[] = "quelvara2_engine::script";

// A section that jumps backwards this many times is taken to loop forever
// ("/go" cycles); it ends with an error instead of hanging the game.
constexpr std::size_t kMaxBackJumps = 10000;
// Chapter changes inside one start section before it is taken to loop.
constexpr std::size_t kMaxInitRestarts = 1000;

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
} // namespace

// ---- Loading ----

bool Script::load_chapter(Host& host, std::uint8_t number)
{
    auto bytes = host.read_chapter(number);
    // No error is recorded when the host has no chapter to give; the caller decides, as boot does
    // with its own message.
    if (!bytes)
        return false;
    // The limit is one byte under the buffer size, so the copy below fits and the last byte of the
    // buffer is not overwritten.
    if (bytes->size() > kMaxChapter) {
        fail(fmt::format("LoadCurrentChap: chapter of {} bytes (64000 at most)", bytes->size()));
        return false;
    }
    std::copy(bytes->begin(), bytes->end(), chapter.begin());
    chapter_len = bytes->size();
    return true;
}

bool Script::boot(Host& host)
{
    // Flags are cleared as a whole, but of the variables only the ones set below change; the
    // others keep their values.
    std::fill(flags.begin(), flags.end(), 0);
    set_key(key::LimiteAngleWarpY, 70);
    set_key(key::LimiteAngleWarpX, -1);
    set_key(key::NearW77, 6);
    click_pending = false;
    click_state = 0;
    set_key(key::Chapter, saved_chapter);
    bool loaded = load_chapter(host, static_cast<std::uint8_t>(saved_chapter & 0xff));
    // After an oversized chapter this is the second report, so the message kept in error is the
    // one from load_chapter.
    if (!loaded)
        fail(fmt::format("chapitre {} introuvable", saved_chapter));
    return loaded;
}

// ---- Line scan and section loop ----

Step Script::run_line(Host& host, std::size_t p)
{
    std::size_t k = p;
    while (true) {
        // Game 3 ends the scan at a zero byte; without q3 it runs on through zeros to a '\r' or
        // the end of the buffer.
        if (q3 && (k >= kChapterBuffer || at(k) == 0))
            return { false, 0 };
        if (chapter_has(k, "/set")) {
            auto r = set_variables(host, false, k);
            // A /set that suspended the script answers false although it ran. section_loop then
            // leaves on the suspended flag, and the place to go on is in resume_pos.
            return { r.ok && !suspended, r.pos };
        }
        if (chapter_has(k, "/go")) {
            auto n = c_int(false, k + 3);
            label = n;
            // The search starts at the top of the chapter, so a jump may go backwards, and of two
            // equal labels the first wins. The returned position is that of the label's slash.
            for (std::size_t j = 0; j < chapter_len; ++j)
                if (label_at(j) && c_int(false, j + 1) == n)
                    return { true, j };
            missing_label = n;
            return { false, chapter_len };
        }
        // A '#' line is passed over together with its "\r\n" and the scan goes on in the next
        // line: in "#note\r\n/set" the '\r' is at 5 and k becomes 7, the slash. An ordinary line
        // without a command ends the scan instead.
        if (at(k) == '#') {
            while (k < kChapterBuffer && at(k) != '\r')
                ++k;
            k += 2;
        } else {
            ++k;
        }
        // The line end is tested only after a step, so a '\r' at p itself is passed over. A scan
        // started on the end of one line therefore reads the next.
        if (k >= kChapterBuffer || at(k) == '\r')
            return { false, 0 };
    }
}

// Runs lines from n = i + 1 onward by the stop rules of the section loop.
// `ok` carries the last line's answer in and out.
void Script::section_loop(Host& host, std::size_t i, bool& ok, bool& stopped_early)
{
    // A false scan from n that met no '#' stays false from every later start
    // up to where it stopped: the loop skips those starts without rescanning,
    // which keeps long lines and the empty tail of the buffer linear.
    std::size_t known_false_end = 0;
    std::size_t back_jumps = 0;
    stopped_early = false;
    while (!suspended) {
        if (error || stop) {
            stopped_early = true;
            return;
        }
        auto n = i + 1;
        if (q3 && (n >= kChapterBuffer || at(n) == 0)) {
            stopped_early = true;
            return;
        }
        // A new condition ends the section early, which makes run_section answer false even if its
        // commands ran.
        if (n >= kChapterBuffer || chapter_has(n, "/con")) {
            stopped_early = true;
            return;
        }
        // A label is the regular end: stopped_early stays false and the answer of the last line
        // stands.
        if (at(n) == '/' && is_digit(at(i + 2)))
            return;
        if (n < known_false_end && at(n) != '#') {
            ok = false;
            i = n;
            continue;
        }
        auto r = run_line(host, n);
        ok = r.ok;
        if (!r.ok) {
            // Where a false scan from n ended, when it ran over plain bytes.
            std::size_t k = n;
            bool plain = true;
            while (k < kChapterBuffer) {
                auto c = at(k);
                if (c == '#' || chapter_has(k, "/set") || chapter_has(k, "/go")) {
                    plain = false;
                    break;
                }
                if (q3 && c == 0)
                    break;
                if (k > n && c == '\r')
                    break;
                ++k;
            }
            if (plain)
                known_false_end = k;
            // A false answer moves the start by one byte, not one line, so the tests for /con and
            // labels above see each position in turn.
            i = n;
        } else {
            // Only a move to n or before it counts; forward progress cannot loop by itself.
            if (r.pos <= n && ++back_jumps > kMaxBackJumps) {
                fail("script: endless jump loop in a section");
                stopped_early = true;
                return;
            }
            // The next start is one past this position. After a jump that is the label's first
            // digit, so the label just reached does not end the section at once.
            i = r.pos;
            // The remembered range belongs to the old place and could hide commands after a jump.
            known_false_end = 0;
        }
    }
}

bool Script::run_section(Host& host, std::size_t p)
{
    // The first line runs without the loop's stop tests, so p may itself stand on a label or a
    // condition. If it finds no command, the loop goes on from p + 1.
    auto r = run_line(host, p);
    bool ok = r.ok;
    bool early = false;
    section_loop(host, r.ok ? r.pos : p, ok, early);
    return early ? false : ok;
}

// ---- Group search ----

Step Script::find_true_con(Host& host, std::size_t p)
{
    // True while no condition of the current block has held yet. The first condition guards the
    // block; once it holds, the later ones are alternatives and the first true one gives the
    // group. With A true, B false and C true, the text after C is chosen.
    bool first = true;
    std::size_t k = p;
    while (k < chapter_len && !error) {
        if (label_at(k)) {
            label = c_int(false, k + 1);
            first = true;
        }
        if (chapter_has(k, "/con")) {
            auto c = eval_condition(host, k + 4);
            if (c.ok && !first)
                return { true, c.pos + 2 };
            if (c.ok) {
                // A /set directly after the guard condition means the guard has a group of its
                // own, so no second condition is needed.
                if (chapter_has(c.pos + 2, "/set"))
                    return { true, c.pos + 2 };
                first = false;
                k = c.pos + 1;
                continue;
            }
            if (first) {
                // The guard failed, so the rest of its block is skipped up to the next label. With
                // no label left there is no group to find.
                auto j = k + 5;
                while (j < kChapterBuffer && !label_at(j))
                    ++j;
                if (j >= kChapterBuffer)
                    break;
                k = j;
                first = true;
                continue;
            }
            k += 6;
            continue;
        }
        ++k;
    }
    // The same answer comes back when an error ended the search, so a caller must look at error to
    // tell the two apart.
    return { false, chapter_len };
}

std::size_t Script::after_fininit(std::span<const std::uint8_t> bytes, std::size_t length)
{
    length = std::min(length, bytes.size());
    auto get = [&](std::size_t k) -> std::uint8_t { return k < bytes.size() ? bytes[k] : 0; };
    std::size_t k = 0;
    while (k < 64000 && k < bytes.size()) {
        // A zero byte ends the text, and 0 is the answer for "not found".
        if (get(k) == 0)
            return 0;
        if (bytes.size() - k >= 8) {
            std::string_view text(reinterpret_cast<char const*>(bytes.data()) + k, 8);
            // The marker counts only at the start of a line, but in either case of letters. For
            // "/FININIT\r\n" at the start the answer is 9, the '\n' after the '\r'.
            if (quelvara_base::ascii_iequals(text, "/FININIT")) {
                for (std::size_t j = k; j < length; ++j)
                    if (bytes[j] == '\r')
                        return std::min(j + 1, length);
                return length;
            }
        }
        // To the next line start.
        while (k < bytes.size() && get(k) != 0 && get(k) != '\n' && get(k) != '\r')
            ++k;
        if (k >= bytes.size() || get(k) == 0)
            return 0;
        // "\r\n", a lone '\r' and a lone '\n' each count as one line end.
        if (get(k) == '\r') {
            ++k;
            if (get(k) == '\n')
                ++k;
        } else {
            ++k;
        }
    }
    return 0;
}

std::size_t Script::search_set_cool(Host& host, std::size_t p)
{
    // Without a /set at p the position comes back unchanged, so init_walk can call this at each
    // place it reaches.
    if (!chapter_has(p, "/set"))
        return p;
    auto r = set_variables(host, false, p);
    if (r.ok)
        return r.pos;
    // A stop raised while the command ran explains the false answer and is not reported as an
    // error.
    if (stop)
        return p;
    fail("SearchSetCool : /set impossible : " + line_text(false, p));
    return p;
}

// ---- The start section ----

namespace {
std::optional<std::size_t> find_init(std::span<const std::uint8_t> chapter)
{
    // Adding 5 on the left avoids a subtraction that would wrap for a short chapter. The marker is
    // found anywhere, not only at a line start; "/FININIT" does not match, as its slash is
    // followed by F.
    for (std::size_t k = 0; k + 5 <= chapter.size(); ++k)
        if (std::equal(chapter.begin() + static_cast<std::ptrdiff_t>(k), chapter.begin() + static_cast<std::ptrdiff_t>(k + 5), "/INIT"))
            return k;
    return std::nullopt;
}
} // namespace

bool Script::init_walk(Host& host)
{
    auto init = find_init(chapter);
    if (!init) {
        fail("RunInit: no /INIT");
        return false;
    }
    if (q3)
        restart_init = false;
    // Seven bytes are the five of "/INIT" and two for the line end after it.
    auto w = search_set_cool(host, *init + 7);
    // A true answer here does not mean that /FININIT was reached: a suspended or stopped walk also
    // counts as a success.
    if (suspended || stop)
        return true;
    std::size_t restarts = 0;
    while (true) {
        if (error)
            return false;
        // A command asked for a new start, so the old positions are void and /INIT is looked up
        // again in the chapter buffer. The count keeps chapters that send the walk to each other
        // from looping forever.
        if (restart_init) {
            restart_init = false;
            if (++restarts > kMaxInitRestarts) {
                fail("RunInit: endless chapter changes");
                return false;
            }
            init = find_init(chapter);
            if (!init) {
                fail("RunInit: no /INIT");
                return false;
            }
            w = search_set_cool(host, *init + 7);
        }
        if (label_at(w))
            label = c_int(false, w + 1);
        std::size_t v = w + 1;
        if (chapter_has(w, "/con")) {
            // The true group of this block, searched up to its end.
            bool first = true;
            std::size_t k = w;
            std::optional<std::size_t> group;
            std::optional<std::size_t> skip_to;
            std::size_t stopped = k;
            while (true) {
                if (k >= kChapterBuffer || error) {
                    stopped = k;
                    break;
                }
                // The same choice as in find_true_con, but kept to one block: the next label ends
                // it. The label at w is exempt, being where the block begins.
                if (k != w && label_at(k)) {
                    stopped = k;
                    break;
                }
                if (chapter_has(k, "/con")) {
                    auto c = eval_condition(host, k + 4);
                    if (c.ok && (!first || chapter_has(c.pos + 2, "/set"))) {
                        group = c.pos + 2;
                        break;
                    }
                    if (c.ok) {
                        first = false;
                        k = c.pos + 1;
                        continue;
                    }
                    if (first) {
                        auto j = k + 5;
                        while (j < kChapterBuffer && !label_at(j))
                            ++j;
                        if (j >= kChapterBuffer) {
                            stopped = kChapterBuffer;
                            break;
                        }
                        skip_to = j;
                        break;
                    }
                    k += 6;
                    continue;
                }
                ++k;
            }
            if (group) {
                // The answer is ignored because a section that ends at the next /con reports
                // false; errors are caught at the head of the outer loop.
                run_section(host, *group);
                if (suspended)
                    return true;
                v = *group + 1;
            } else if (skip_to) {
                // Stepping back two bytes lets the walk arrive at the label itself: for a label at
                // 200 it goes on from 198 and reaches 200 one byte at a time, where the label is
                // noted.
                v = *skip_to - 2;
            } else {
                v = stopped + 1;
            }
        }
        if (at(v) == '#') {
            while (v < kChapterBuffer && at(v) != '\r')
                ++v;
            v += 1;
        }
        // v is usually one past w, so the byte before is tried too; otherwise a marker standing
        // exactly at w would be missed.
        if (chapter_has(v, "/FININIT") || (v > 0 && chapter_has(v - 1, "/FININIT")))
            return true;
        if (v >= kChapterBuffer) {
            fail("RunInit: no /FININIT");
            return false;
        }
        w = search_set_cool(host, v);
        if (suspended || stop)
            return true;
    }
}

// ---- Command texts ----

bool Script::run_command(Host& host, std::string_view text)
{
    // While game 3 waits, a command from outside is put off until close_interrupt, and the false
    // answer then means queued, not failed. Commands started by a running command pass straight
    // through.
    if (q3 && suspended && !in_command) {
        q3_state.queue.emplace_back(text.substr(0, kMaxCommand));
        return false;
    }
    if (text.size() > kMaxCommand) {
        warn("RunOneCommand(%s) : commande overflow", quelvara_base::utf8_lossy(text));
        text = text.substr(0, kMaxCommand);
    }
    // The buffer is overwritten, so the text must not point into it, and an outer command that
    // still needs its own text has to save it as run_commands_saved does.
    command.assign(text.begin(), text.end());
    // Two line ends are added so that scans which step past the first "\r\n" still meet a '\r'
    // inside the buffer.
    for (char c : std::string_view("\r\n\r\n"))
        command.push_back(static_cast<std::uint8_t>(c));
    bool saved = in_command;
    in_command = true;
    auto r = set_variables(host, true, 0);
    in_command = saved;
    return r.ok;
}

bool Script::run_command_now(Host& host, std::string_view text)
{
    bool saved = in_command;
    // Raising in_command beforehand gets the text past the queue test in run_command, so it runs
    // even during a wait.
    in_command = true;
    bool r = run_command(host, text);
    in_command = saved;
    return r;
}

void Script::queue_command(std::string_view text)
{
    if (text.size() > kMaxCommand) {
        warn("RunOneCommand_AfterDisplay(%s) : commande overflow", quelvara_base::utf8_lossy(text));
        text = text.substr(0, kMaxCommand);
    }
    // There is a single place for such a command: a second one queued before it is taken replaces
    // the first.
    after_display = std::string(text);
}

void Script::run_commands_saved(Host& host, std::vector<std::string> const& texts)
{
    auto saved_command = std::move(command);
    // A moved-from vector has no defined content, hence the explicit clear.
    command.clear();
    bool saved_in = in_command;
    for (auto const& t : texts)
        run_command(host, t);
    command = std::move(saved_command);
    in_command = saved_in;
}

// ---- Suspension ----

std::size_t Script::copy_wait(bool in_cmd, std::size_t p, bool wait)
{
    auto pos = after_cr(in_cmd, p);
    // Only chapter text can wait here. The command buffer may be refilled before the wait ends, so
    // a position in it would be worthless.
    if (wait && !in_cmd) {
        suspended = true;
        suspended_companion = true;
        resume_pos = pos;
    }
    return pos;
}

void Script::suspend_unless(bool in_cmd, std::size_t resume)
{
    if (!in_cmd) {
        suspended = true;
        suspended_companion = true;
    }
    resume_pos = resume;
}

void Script::resume_if_pending(Host& host)
{
    if (!suspended)
        return;
    // The flags must drop before the section runs, as section_loop does nothing while suspended.
    // Clearing them afterwards would also wipe out a new wait set by the resumed lines.
    suspended = false;
    suspended_companion = false;
    // This value marks a wait with nothing to continue: the suspension ends and no text runs.
    if (resume_pos == kNoPosition)
        return;
    run_section(host, resume_pos);
}

void Script::close_interrupt(Host& host)
{
    quelvara_base::log::debug(kSectionsLog, "Interp_CloseInterrupt");
    if (!suspended)
        return;
    if (q3_state.queue.empty()) {
        resume_if_pending(host);
        return;
    }
    // With commands queued, these run in place of the section at resume_pos. The flag is cleared
    // first, or run_command would queue them again.
    suspended = false;
    suspended_companion = false;
    // The list is moved out because a command may suspend anew: of A, B and C, if A waits, B and C
    // go back into the empty queue in their order.
    auto queued = std::move(q3_state.queue);
    q3_state.queue.clear();
    for (auto const& text : queued)
        run_command(host, text);
}

bool Script::check_waits(Host& host)
{
    auto& s = q3_state;
    // One wait at most ends per call, tried in the order realignment, animation, flag. Its mark is
    // cleared before close_interrupt, since the script that goes on may set the same wait again.
    if (s.wait_recalage && !host.recalage_running()) {
        s.wait_recalage = false;
    } else if (s.wait_anim
        && host.anim_ended(static_cast<std::int32_t>(s.wait_anim_values[0]), static_cast<std::int32_t>(s.wait_anim_values[1]),
            static_cast<std::int32_t>(s.wait_anim_values[2]))) {
        s.wait_anim = false;
    } else if (s.wait_flag && s.wait_flag_number < flags.size() && flags[s.wait_flag_number] != 0) {
        s.wait_flag = false;
    } else {
        return false;
    }
    close_interrupt(host);
    return true;
}

} // namespace quelvara2_engine::script
