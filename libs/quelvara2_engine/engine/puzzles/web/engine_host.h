// The game-2 engine as the spider web's host: each web operation reaches
// the script, the world map, the save record and the 3D files through it.
#pragma once

#include "quelvara2_engine/engine/puzzles/web/web.h"

namespace quelvara2_engine::engine {
class Engine;
}

namespace quelvara2_engine::engine::web {

class EngineHost final : public WebHost {
public:
    explicit EngineHost(Engine& engine)
        : m_engine(engine)
    {
    }

    std::int32_t var(std::string_view name) override;
    void run(std::string_view command) override;
    void run_after(std::string_view command) override;
    bool in_bag(std::string_view object) override;
    std::int32_t object_id(std::string_view object) override;
    std::int32_t hand() override;
    void hold(std::string_view object) override;
    std::int32_t view() override;
    bool view_is_yu() override;
    std::optional<std::vector<std::int32_t>> destinations(std::int32_t view) override;
    void set_view_now(std::int32_t view) override;
    void move_pending() override;
    std::int32_t mode() override;
    void set_mode(std::int32_t mode) override;
    std::optional<std::vector<std::uint8_t>> read_3d(std::string_view name) override;
    // web/models.cpp.
    std::optional<ModelRef> load_model(Slot slot) override;
    void fatal(std::string const& message) override;
    void warn(std::string const& message) override;
    std::uint8_t fpu() override;

private:
    Engine& m_engine;
};

} // namespace quelvara2_engine::engine::web
