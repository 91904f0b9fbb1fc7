// The puzzles' loaders, input reader, sound bank and shared host.
#include "quelvara_engine/puzzles/host.h"

#include "quelvara_engine/game1/engine.h"
#include "quelvara_engine/game1/music.h"

#include "quelvara_base/log.h"

#include <algorithm>
#include <cctype>

namespace quelvara_engine::puzzle {

namespace {

// Carries the frame cycle that the puzzles share. A puzzle loads its files with the coroutines
// here and builds a PuzzleHost, then repeats: a read function turns waiting events into one
// Reading, draw calls compose sprites on m_pixels, and present copies them to the system frame and
// waits for the next one. PuzzleInput decides which pointer position counts, while PuzzleHost
// applies the engine effects of right presses and Escape. Failed loads come back as empty
// optionals, and a sound that failed to load is not played.
constexpr char kHostLog[] = "quelvara_engine::puzzle";
// The slots' volume and pan for puzzle sounds.
constexpr std::uint8_t kSoundPan = 64;
constexpr std::uint8_t kSoundVolume = 110;
constexpr std::size_t kSoundSlots = 6;
// The fix switch that keeps Escape without effect inside a puzzle.
constexpr unsigned kFixPuzzleEscape = 8;

// Little-endian and without a range check: the caller must know that at + 3 lies inside b.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
        | std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::string upper(std::string_view s)
{
    std::string out(s);
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// ---------------------------------------------------------------- loaders

Task<std::optional<ByteVec>> read_puzzle_file(engine::Engine& engine, std::string name)
{
    // name is held by value, so it outlives the caller's temporary while the coroutine is
    // suspended.
    co_return co_await engine.read("PUZZLES\\" + name);
}

Task<std::optional<Picture>> load_tga(engine::Engine& engine, std::string name)
{
    auto bytes = co_await read_puzzle_file(engine, std::move(name));
    if (!bytes)
        co_return std::nullopt;
    auto picture = quelvara_data::sprite::read_tga15(*bytes);
    // Full-screen size is required because draw_background copies the pixels one to one onto the
    // canvas.
    if (!picture || picture->width != kScreenWidth || picture->height != kScreenHeight)
        co_return std::nullopt;
    co_return std::move(picture->pixels);
}

Task<std::optional<Bank>> load_spr(engine::Engine& engine, std::string name)
{
    auto bytes = co_await read_puzzle_file(engine, std::move(name));
    if (!bytes)
        co_return std::nullopt;
    auto bank = quelvara_data::sprite::read_spr_file(*bytes, kScreenWidth, kScreenHeight);
    if (!bank)
        co_return std::nullopt;
    co_return std::move(*bank);
}

Task<std::optional<ByteVec>> load_class_map(engine::Engine& engine, std::string name)
{
    auto bytes = co_await read_puzzle_file(engine, std::move(name));
    if (!bytes || bytes->size() < kBmpHeaderSize + kScreenPixels)
        co_return std::nullopt;
    // One byte a pixel, with the rows kept in file order; the header is skipped without being
    // examined.
    co_return ByteVec(bytes->begin() + kBmpHeaderSize, bytes->begin() + kBmpHeaderSize + kScreenPixels);
}

std::optional<std::vector<Coverage>> read_coverage(std::span<const std::uint8_t> b)
{
    std::size_t const size = b.size();
    if (size < 4)
        return std::nullopt;
    std::uint8_t const flags = b[0];
    bool const has_palette = (flags & 4) != 0;
    if (has_palette && size < 514)
        return std::nullopt;
    // The layout is two bytes, 512 bytes of palette if bit 2 is set, 512 more if bit 3 is set,
    // then the count. With both blocks the count sits at 1026.
    std::size_t const p = 2 + (has_palette ? 512 : 0) + ((flags & 8) ? 512 : 0);
    if (size < p + 2)
        return std::nullopt;
    std::size_t const count = u16_at(b, p);
    std::size_t const table = p + 2;
    if (size < table + 4 * count)
        return std::nullopt;
    // One entry per sprite, so indexes match the file; a sprite of zero width or height keeps an
    // empty entry.
    std::vector<Coverage> out(count);
    if (!has_palette)
        return out;
    auto palette = [&](std::uint8_t index) { return u16_at(b, 2 + 2 * std::size_t(index)); };
    for (std::size_t i = 0; i < count; ++i) {
        // Sprite offsets are relative to the table. The 64-bit sum keeps a large offset from
        // wrapping round before it is tested against size.
        std::uint64_t const s = std::uint64_t(table) + u32_at(b, table + 4 * i);
        if (s + 8 > size)
            return std::nullopt;
        std::uint16_t const width = u16_at(b, s);
        std::uint16_t const height = u16_at(b, s + 2);
        auto const hot_x = static_cast<std::int16_t>(u16_at(b, s + 4));
        auto const hot_y = static_cast<std::int16_t>(u16_at(b, s + 6));
        std::uint64_t const rows = s + 8;
        std::uint64_t const data = rows + 4 * std::uint64_t(height);
        if (data > size)
            return std::nullopt;
        if (width == 0 || height == 0)
            continue;
        Coverage& c = out[i];
        for (std::uint32_t r = 0; r < height; ++r) {
            // Row offsets count from the end of the row table. The test of data above covers
            // reading that table, and the loop condition covers the row itself.
            std::uint64_t at = data + u32_at(b, static_cast<std::size_t>(rows + 4 * r));
            std::uint32_t col = 0;
            // Positions are stored relative to the hot spot: column 3 with hot_x 10 gives -7.
            auto cover = [&] {
                c.xs.push_back(static_cast<std::int16_t>(std::int32_t(col) - hot_x));
                c.ys.push_back(static_cast<std::int16_t>(std::int32_t(r) - hot_y));
            };
            while (col < width && at < size) {
                std::uint8_t const control = b[static_cast<std::size_t>(at++)];
                // The low six bits are the run length and the top two its kind: 67 is kind 1 with
                // 3 pixels. Kind 0 skips columns and has no data, kind 1 has one palette index a
                // pixel, and the other two have two bytes a pixel with the index second.
                std::uint32_t const n = control & 63u;
                std::uint32_t const kind = control >> 6;
                for (std::uint32_t k = 0; k < n; ++k) {
                    if (kind == 1) {
                        if (at >= size)
                            break;
                        if (palette(b[static_cast<std::size_t>(at)]) != 0)
                            cover();
                        at += 1;
                    } else if (kind >= 2) {
                        if (at + 1 >= size) {
                            // Less than a whole pixel is left, so at moves to the end, which stops
                            // the row loop as well.
                            at = size;
                            break;
                        }
                        // Covered takes both: non-zero low five bits in the first byte and a
                        // palette colour other than 0.
                        if ((b[static_cast<std::size_t>(at)] & 31u) != 0 && palette(b[static_cast<std::size_t>(at + 1)]) != 0)
                            cover();
                        at += 2;
                    }
                    ++col;
                }
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- sounds

Task<PuzzleSounds> PuzzleSounds::load(engine::Engine& engine, std::vector<std::string> names)
{
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (auto const& name : names)
        paths.push_back("WAV\\" + name + ".APC");
    co_await engine.prefetch(paths);
    PuzzleSounds bank;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto bytes = co_await engine.read(paths[i]);
        // A file that is missing, short or undecodable is skipped: find then gives null and
        // play_sound starts nothing. The 32 bytes cover the fields at 12 and 28 read below.
        if (!bytes || bytes->size() < 32)
            continue;
        auto pcm = music::apc_pcm(*bytes);
        if (!pcm)
            continue;
        std::uint32_t const samples = u32_at(*bytes, 12);
        bool const stereo = ((*bytes)[28] & 1) != 0;
        // Bytes, at two per sample and channel: 6000 samples make 12000 in mono and 24000 in
        // stereo. In mode 0 of play_sound the first goes to slot 0 or 1, the second to slot 2.
        auto const length = static_cast<std::int32_t>(samples << (stereo ? 2 : 1));
        bank.insert(upper(names[i]), PuzzleSound { length, std::move(*pcm) });
    }
    co_return bank;
}

PuzzleSound const* PuzzleSounds::find(std::string_view name) const
{
    // An exact match on names that load stored in upper case, so callers must ask in upper case.
    auto it = m_sounds.find(std::string(name));
    return it == m_sounds.end() ? nullptr : &it->second;
}

void PuzzleSounds::insert(std::string name, PuzzleSound sound) { m_sounds[std::move(name)] = std::move(sound); }

void stop_samples(engine::Engine& engine)
{
    // play_sound starts sounds in slots 0 to 2, so these four include them; slots 4 and 5 are left
    // alone.
    for (std::size_t slot = 0; slot < 4; ++slot)
        engine.ambient_output().stop(slot);
}

// ---------------------------------------------------------------- input

PuzzleInput::PuzzleInput(Position shown, Position real) : m_report(shown), m_start(real), m_hover(real) { }

Reading PuzzleInput::read(sys::Sys& sys, bool first_rule, std::vector<LeftMessage>* queue)
{
    // The waiting events shrink to one Reading, so several presses between two reads count as one.
    // A queue, when given, also receives left presses and releases one by one in order.
    bool const first = m_reads == 0;
    ++m_reads;
    Reading r;
    bool left = false, right = false, escape = false;
    while (auto e = sys.poll_event_paired()) {
        auto const& in = e->first;
        switch (in.tag) {
        case sys::Input::Tag::Press:
            if (in.button == 0) {
                left = true;
                if (queue)
                    queue->push_back(e->second ? LeftMessage::DoublePress : LeftMessage::Press);
            } else {
                right = true;
            }
            break;
        // A stale press reaches the queue but does not set left.
        case sys::Input::Tag::StalePress:
            if (in.button == 0 && queue)
                queue->push_back(e->second ? LeftMessage::DoublePress : LeftMessage::Press);
            break;
        case sys::Input::Tag::Release:
            if (in.button == 0 && queue)
                queue->push_back(LeftMessage::Release);
            break;
        case sys::Input::Tag::KeyDown:
            if (in.key == sys::Key::of(sys::Key::Tag::Escape))
                escape = true;
            break;
        default:
            break;
        }
    }
    Position const pointer { sys.pointer_x, sys.pointer_y };
    Position at = pointer;
    // While m_substitute holds and the real pointer has not moved from its start, the position
    // shown before the puzzle is reported. The first read under first_rule neither ends this nor
    // updates m_hover; in later reads a move clears it.
    if (first_rule && first) {
        if (m_substitute)
            at = m_report;
    } else {
        if (m_substitute && pointer == m_start)
            at = m_report;
        else
            m_substitute = false;
        // m_hover keeps the last pointer read without a press, which read_input publishes as
        // pointer_after.
        if (!left)
            m_hover = pointer;
    }
    r.x = at.x;
    r.y = at.y;
    r.left = left;
    // Left wins over right and Escape within one reading.
    r.right = right && !left;
    r.escape = escape && !left;
    return r;
}

// Applies the same substitution without polling events, so presses stay waiting for the next read.
Position PuzzleInput::refresh_pointer(sys::Sys const& sys)
{
    Position const pointer { sys.pointer_x, sys.pointer_y };
    Position at = pointer;
    if (m_substitute && pointer == m_start)
        at = m_report;
    else
        m_substitute = false;
    m_hover = pointer;
    return at;
}

Reading PuzzleInput::read_unpumped(sys::Sys& sys) { return read(sys, true, nullptr); }

Reading PuzzleInput::read_with(sys::Sys& sys, std::vector<LeftMessage>& queue) { return read(sys, true, &queue); }

Reading PuzzleInput::read_pumped(sys::Sys& sys) { return read(sys, false, nullptr); }

// ---------------------------------------------------------------- host

namespace {

PuzzleInput make_input(engine::Engine& engine)
{
    auto const& sys = engine.sys();
    return PuzzleInput({ engine.view().pointer.current.x, engine.view().pointer.current.y }, { sys.pointer_x, sys.pointer_y });
}

} // namespace

PuzzleHost::PuzzleHost(engine::Engine& engine, hooks::ScriptHooks& hooks)
    : m_engine(&engine), m_hooks(&hooks), m_pixels(kScreenPixels, 0), m_input(make_input(engine))
{
    auto& sys = engine.sys();
    sys.pointer_locked = false;
    // A click that opened the puzzle does not count inside it.
    while (sys.poll_event_paired()) { }
    engine.flow().puzzles.pointer_after = std::pair { sys.pointer_x, sys.pointer_y };
}

Task<void> PuzzleHost::present()
{
    // Lets draw_background paint again for the next frame.
    m_background_drawn = false;
    auto& sys = m_engine->sys();
    // A copy, so the canvas keeps its pixels, and a frame drawn without a background builds on the
    // last one.
    sys.frame.assign(m_pixels.begin(), m_pixels.end());
    co_await sys.next_frame();
}

Task<void> PuzzleHost::wait_ticks(std::uint32_t n)
{
    auto& sys = m_engine->sys();
    // A tick is five units of sys.time, so 20 ticks wait 100. A stop ends the wait early.
    std::uint64_t const target = sys.time + 5 * std::uint64_t(n);
    while (sys.time < target && !sys.stop)
        co_await sys.next_frame();
}

void PuzzleHost::apply_effects(Reading const& r, bool view_keys)
{
    auto& e = *m_engine;
    if (view_keys)
        e.poll_view_keys_with(false, false);
    // A right press is dropped while a menu request waits to be seen. Otherwise it toggles the
    // bar, which play_hexa takes as its turn button.
    if (r.right && !(e.ui().menu_request && !e.ui().menu_request_seen)) {
        e.ui().right_press_latch = true;
        e.bar().bar_open = !e.bar().bar_open;
    }
    if (r.escape && e.escape_gate_open() && !e.fix(kFixPuzzleEscape)) {
        e.ui().menu_request = true;
        e.ui().menu_request_seen = false;
    }
}

Reading PuzzleHost::read_input()
{
    Reading r = m_input.read_pumped(m_engine->sys());
    auto hover = m_input.hover();
    m_engine->flow().puzzles.pointer_after = std::pair { hover.x, hover.y };
    // A left press holds back the bar, menu and view-key effects for this reading.
    if (!r.left)
        apply_effects(r, true);
    return r;
}

Reading PuzzleHost::read_input_held_pointer()
{
    Reading r;
    // While m_entry is set, the read follows the first-read rule and leaves pointer_after alone.
    // After read_entry_held_pointer the read count is already 1, so the ordinary pointer rule
    // applies here even with m_entry set.
    if (m_entry) {
        m_entry = false;
        r = m_input.read_unpumped(m_engine->sys());
        if (!r.left)
            apply_effects(r, true);
    } else {
        r = read_input();
    }
    // A press is reported at the position of the last reading without one, where the caller's
    // previous frame had its cursor, even if the pointer has moved since.
    if (r.left) {
        r.x = m_held.x;
        r.y = m_held.y;
    } else {
        m_held = { r.x, r.y };
    }
    return r;
}

Reading PuzzleHost::read_entry_held_pointer()
{
    Reading r = m_input.read_unpumped(m_engine->sys());
    if (r.left) {
        r.x = m_held.x;
        r.y = m_held.y;
    } else {
        apply_effects(r, false);
        m_held = { r.x, r.y };
    }
    return r;
}

void PuzzleHost::draw(Bank const& bank, std::int32_t index, std::int32_t x, std::int32_t y)
{
    // An index outside the bank draws nothing, so callers may pass computed indexes unchecked.
    if (index < 0 || std::size_t(index) >= bank.size())
        return;
    bank[std::size_t(index)].draw(m_pixels, kScreenWidth, kScreenHeight, x, y);
}

void PuzzleHost::draw_cursor(std::int32_t index, std::int32_t x, std::int32_t y)
{
    draw(m_engine->ui().cursor_sprites, index, x, y);
}

void PuzzleHost::draw_standard_cursor(std::int32_t x, std::int32_t y)
{
    if (m_engine->ui().cursor_sprites.size() >= 7)
        draw_cursor(6, x, y);
}

void PuzzleHost::draw_background()
{
    // Later calls in the same frame return at once, since another copy would wipe the sprites
    // drawn so far. A picture of the wrong size is ignored too.
    if (m_background_drawn || current_picture >= pictures.size() || pictures[current_picture].size() != m_pixels.size())
        return;
    std::copy(pictures[current_picture].begin(), pictures[current_picture].end(), m_pixels.begin());
    m_background_drawn = true;
}

std::optional<std::size_t> PuzzleHost::play_sound(std::string_view name, std::uint8_t mode)
{
    PuzzleSound const* sound = sounds.find(name);
    if (!sound)
        return std::nullopt;
    auto& output = m_engine->ambient_output();
    std::array<std::uint8_t, kSoundSlots> states {};
    for (std::size_t i = 0; i < kSoundSlots; ++i)
        states[i] = output.status(i);
    auto free = [&](std::size_t i) { return states[i] == ambient::kFinished; };
    std::int32_t const length = sound->length;
    std::optional<std::size_t> slot;
    switch (mode) {
    case 0:
        if (length >= 1) {
            // Short sounds share slots 0 and 1; from 20000 bytes on, slot 2 is the single choice.
            if (length < 20000)
                slot = free(0) ? std::optional<std::size_t>(0) : free(1) ? std::optional<std::size_t>(1) : std::nullopt;
            else if (free(2))
                slot = 2;
        }
        break;
    case 1:
        // Takes the first free of three slots, but refuses sounds above 120000 bytes.
        if (length >= 1 && length <= 120000) {
            for (std::size_t i = 0; i < 3 && !slot; ++i)
                if (free(i))
                    slot = i;
        }
        break;
    case 2:
        if (length >= 1 && (states[0] == ambient::kFinished || states[0] == ambient::kStoppedPlaying))
            slot = 0;
        break;
    default:
        // Other modes take slot 1 by force, cutting off what plays there, and test no length.
        output.stop(1);
        slot = 1;
        break;
    }
    // With no slot free the sound is lost, not queued for later.
    if (!slot) {
        quelvara_base::log::debug(kHostLog, "puzzle sound {} ({} bytes) dropped, statuses [{}, {}, {}, {}, {}, {}]", name,
            length, states[0], states[1], states[2], states[3], states[4], states[5]);
        return std::nullopt;
    }
    output.start_pcm(*slot, sound->pcm, kSoundPan, kSoundVolume);
    return slot;
}

bool PuzzleHost::stop_condition() const { return m_engine->stop_or_exit(); }

} // namespace quelvara_engine::puzzle
