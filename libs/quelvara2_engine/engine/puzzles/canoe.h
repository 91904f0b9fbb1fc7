// The canoe set piece's side in the game-2 engine: the slot of the running
// canoe with the mode it replaced, the Escape key waiting for its next
// frame, and the three adapters through which the canoe reaches the
// script, the music and the game files.
#pragma once

#include "quelvara2_engine/canoe/canoe.h"

#include "quelvara2_data/files.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quelvara2_engine::engine {

class Engine;
enum class LoopType : std::uint8_t;

// The engine's canoe mode.
struct CanoeState {
    // The canoe slot: filled while the engine is in the canoe mode. The
    // pass takes the canoe out for its frame and puts it back.
    std::unique_ptr<quelvara2_engine::canoe::Canoe> game;
    // The mode the canoe replaced, restored on leaving.
    LoopType mode_before {};
    // Escape pressed since the last canoe frame.
    bool escape = false;
    // The renderer's general path; the engine's start-up leaves it off.
    bool c_path = false;
    // The sprite shadow setting of the engine's own interface drawing (solid shadows).
    std::uint8_t shade = 1;
    // The music steps the last load counted, replayed after it.
    std::uint32_t music_steps = 0;
    // The picture a frame draws into when the pass has none of 640 × 480.
    std::vector<std::uint16_t> scratch;
};

namespace canoe {

using quelvara2_engine::canoe::CanoeFiles;
using quelvara2_engine::canoe::CanoeHost;

// The engine as the running canoe's host: script commands, variables and
// scans through the engine's script lending, music steps on the engine's music.
class Host final : public CanoeHost {
public:
    explicit Host(Engine& engine)
        : m_engine(engine)
    {
    }
    void run_command(std::string_view text) override;
    std::int32_t read_var(std::string_view name) override;
    void write_var(std::string_view name, std::int32_t value) override;
    void scan() override;
    void music_step() override;

private:
    Engine& m_engine;
};

// The host of the load, while the engine is busy building the canoe: it only
// counts the music steps, which the engine replays afterwards.
class LoadHost final : public CanoeHost {
public:
    void run_command(std::string_view) override {}
    std::int32_t read_var(std::string_view) override { return 0; }
    void write_var(std::string_view, std::int32_t) override {}
    void scan() override {}
    void music_step() override { ++m_steps; }
    std::uint32_t steps() const { return m_steps; }

private:
    std::uint32_t m_steps = 0;
};

// The canoe's files: the 3D folder and the sprite banks of the game files.
class Files final : public CanoeFiles {
public:
    explicit Files(quelvara2_data::Q2Files const& files)
        : m_files(files)
    {
    }
    std::optional<std::vector<std::uint8_t>> three_d(std::string_view name) override;
    std::optional<quelvara2_data::spr::SprBank> bank(std::string_view name) override;

private:
    quelvara2_data::Q2Files const& m_files;
};

} // namespace canoe

} // namespace quelvara2_engine::engine
