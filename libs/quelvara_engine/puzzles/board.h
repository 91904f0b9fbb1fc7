// What the meta and hexagon boards share: a piece's footprint on the class
// map, the class counts of a footprint, the drop offsets, the refusal
// cursor, the host interface, and the pieces, pointer and drawing of a board.
#pragma once

#include "quelvara_engine/puzzles/host.h"
#include "quelvara_engine/puzzles/memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvara_engine::puzzle {

// What a board asks of its host.
class MetaIo {
public:
    virtual ~MetaIo() = default;
    virtual void play_sound(std::int32_t n) = 0;
    // Bank 'C': the engine's pointer sprites; any other: the pieces.
    virtual void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t n) = 0;
    virtual void draw_background() = 0;
    virtual void load_picture(std::int32_t n) = 0;
};

// The host of a running board: its sounds by number, sprites from the
// puzzle host's banks, and pictures 1 to 4 from its picture slots 0 to 3.
class BoardIo final : public MetaIo {
public:
    BoardIo(PuzzleHost& host, std::vector<std::string> sound_names);
    void play_sound(std::int32_t n) override;
    void draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t n) override;
    void draw_background() override;
    // An empty slot is a missing picture and leaves the background as it was.
    void load_picture(std::int32_t n) override;

private:
    PuzzleHost& m_host;
    std::vector<std::string> m_sound_names;
};

struct BoardPiece {
    std::int16_t base = 0;
    std::int16_t zone = 0;
    std::int16_t variant = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// The class value that marks the outside of a board.
inline constexpr std::uint8_t kOutside = 31;

// The map positions that sprite n of the coverages covers drawn at (x, y).
std::vector<std::size_t> cells(std::vector<Coverage> const& coverages, std::int32_t n, std::int32_t x, std::int32_t y);

// Counts of each class value (the low five bits) under a footprint, in
// sixteen-bit counters.
std::array<std::uint16_t, 32> class_counts(ByteVec const& map, std::vector<std::size_t> const& footprint);
// The class with the highest count, the lowest on a tie.
std::int16_t most_frequent(std::array<std::uint16_t, 32> const& counts);

// Where a dropped piece is tried, in order.
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 17> kDropOffsets { {
    { 0, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 }, { 1, 0 }, { -1, 1 }, { -1, -1 }, { 1, 1 }, { 1, -1 }, { -2, 0 },
    { 2, 0 }, { 0, 2 }, { 0, -2 }, { -2, 2 }, { 2, -2 }, { 2, 2 }, { -2, -2 },
} };

// The class map byte at the pointer, (x + 640 y) mod 307,200.
std::uint8_t class_at(ByteVec const& map, std::int32_t x, std::int32_t y);

// Starts the refusal cursor unless its frame counter is 2; true when it started.
bool start_refusal(Refusal& refusal);
// One frame of the refusal cursor while its phase is above 1: the pointer
// sprite to draw, none when it shows nothing this frame.
std::optional<std::int16_t> refusal_frame(Refusal& refusal);

// Where a board's rule lets a piece lie, from the class counts under it.
enum class Fit { Refused, OnBoard, OnGround };
using FitRule = Fit (*)(std::array<std::uint16_t, 32> const& counts);

// Marks the footprint's board cells (classes 1 to 4) or, for a piece on the
// ground, its ground cells (class 0) with `mark`.
void mark_footprint(ByteVec& map, std::vector<std::size_t> const& footprint, Fit fit, std::uint8_t mark);

// The state and play of a board of N pieces: the class map as loaded and as
// worked on, the pieces, the pointer, the held piece and the refusal cursor.
// Piece i lies on the working map as class 10 + i.
template<std::size_t N>
class PieceBoard {
public:
    // The outcomes of a board's play.
    static constexpr std::int32_t kSolved = 1;
    static constexpr std::int32_t kLeft = 2;

    // The working map comes back as loaded.
    void reset_map() { work = loaded; }
    void draw(MetaIo& io);
    void draw_cursor(MetaIo& io);

    ByteVec loaded;
    ByteVec work;
    std::vector<Coverage> coverages;
    std::array<BoardPiece, N> pieces;
    std::int32_t held = 0;
    std::int32_t grab_x = 0;
    std::int32_t grab_y = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool left = false;
    bool right = false;
    std::int32_t repeat = 0;
    std::int32_t object = 0;
    std::int32_t outcome = 0;
    Refusal refusal;

protected:
    PieceBoard(ByteVec map, std::vector<Coverage> c, std::array<BoardPiece, N> const& start)
        : loaded(std::move(map)), work(loaded), coverages(std::move(c)), pieces(start)
    {
    }

    // Lays piece i at (px, py) where `rule` lets it lie; false when refused.
    bool lay_piece(std::size_t i, std::int32_t px, std::int32_t py, FitRule rule);
    // Tries the drop offsets around (px, py) in order.
    bool drop_piece_by(std::size_t i, std::int32_t px, std::int32_t py, FitRule rule);
    // A left click with no piece held: picks up the piece under the pointer,
    // leaves on the outside, else refuses with `refusal_sound`.
    void pick_up(MetaIo& io, std::int32_t refusal_sound);
    void refuse(MetaIo& io, std::int32_t sound)
    {
        if (start_refusal(refusal))
            io.play_sound(sound);
    }
};

template<std::size_t N>
bool PieceBoard<N>::lay_piece(std::size_t i, std::int32_t px, std::int32_t py, FitRule rule)
{
    auto& piece = pieces[i];
    auto const footprint = cells(coverages, piece.base + piece.variant, px, py);
    auto const counts = class_counts(work, footprint);
    Fit const fit = rule(counts);
    if (fit == Fit::Refused)
        return false;
    mark_footprint(work, footprint, fit, static_cast<std::uint8_t>(10 + i));
    piece.zone = most_frequent(counts);
    piece.x = static_cast<std::int16_t>(px);
    piece.y = static_cast<std::int16_t>(py);
    return true;
}

template<std::size_t N>
bool PieceBoard<N>::drop_piece_by(std::size_t i, std::int32_t px, std::int32_t py, FitRule rule)
{
    for (auto [dx, dy] : kDropOffsets)
        if (lay_piece(i, px + dx, py + dy, rule))
            return true;
    return false;
}

template<std::size_t N>
void PieceBoard<N>::pick_up(MetaIo& io, std::int32_t refusal_sound)
{
    std::uint8_t const v = class_at(work, x, y);
    if (v >= 10 && std::size_t(v) < 10 + N) {
        std::size_t const i = std::size_t(v - 10);
        held = static_cast<std::int32_t>(i + 1);
        grab_x = pieces[i].x - x;
        grab_y = pieces[i].y - y;
        std::replace(work.begin(), work.end(), v, static_cast<std::uint8_t>(pieces[i].zone));
        io.play_sound(1);
    } else if (v == kOutside) {
        outcome = kLeft;
    } else {
        refuse(io, refusal_sound);
    }
}

template<std::size_t N>
void PieceBoard<N>::draw(MetaIo& io)
{
    io.draw_background();
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].zone != -1 && held != std::int32_t(i + 1))
            io.draw_sprite('P', pieces[i].x, pieces[i].y, pieces[i].base + pieces[i].variant);
}

template<std::size_t N>
void PieceBoard<N>::draw_cursor(MetaIo& io)
{
    if (held != 0) {
        auto const& p = pieces[std::size_t(held - 1)];
        io.draw_sprite('P', x + grab_x, y + grab_y, p.base + p.variant);
    }
    if (refusal.phase > 1) {
        if (auto f = refusal_frame(refusal))
            io.draw_sprite('C', x, y, *f);
        return;
    }
    if (held != 0)
        io.draw_sprite('C', x, y, 6);
    else if (class_at(work, x, y) == kOutside)
        io.draw_sprite('C', x, y, 10);
    else
        io.draw_sprite('C', x, y, 5);
}

} // namespace quelvara_engine::puzzle
