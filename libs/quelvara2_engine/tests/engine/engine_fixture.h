// A made-up game-2 installation in memory for the engine tests: the
// installation's and the first disc's files, the world "chine.wam", and the
// engine booted and started over them.
#pragma once

#include "quelvara2_engine/engine/engine.h"

#include "../fixture.h"
#include "quelvara_test_support/q2_world_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quelvara2_engine::engine::testing {

namespace fx = quelvara_test_support::q2;

struct Installation {
    std::map<std::string, fx::Bytes> install;
    std::map<std::string, fx::Bytes> disc;
    fx::WamWriter world;

    quelvara2_data::Q2Files files() const
    {
        auto i = std::make_shared<quelvara_data::MemFiles>();
        i->insert("wam/chine.wam", world.bytes());
        for (auto const& [k, v] : install)
            i->insert(k, v);
        auto d = std::make_shared<quelvara_data::MemFiles>();
        for (auto const& [k, v] : disc)
            d->insert(k, v);
        return quelvara2_data::Q2Files(i, { { "disc1", d } });
    }

    std::unique_ptr<Engine> boot() const
    {
        auto e = Engine::boot(files(), 0, 640, 480);
        EXPECT_TRUE(e.has_value()) << (e ? "" : message(e.error()));
        return std::move(*e);
    }

    // Booted and started: the player stands in the chapter's first view.
    std::unique_ptr<Engine> started() const
    {
        auto e = boot();
        EXPECT_TRUE(e->start_new_game().has_value());
        return e;
    }
};

// The engine in view 1 of "chine.wam" with a store in memory that counts no
// music piece as copied.
struct StoredGame : Installation {
    std::shared_ptr<quelvara_engine::MemStore> store = std::make_shared<quelvara_engine::MemStore>();

    StoredGame()
    {
        install["scenar/defnames.con"] = quelvara2_engine::script::testing::definitions(false).bytes();
        install["scenar/chapi000.con"] = fx::chapter_script({ "/INIT", "/set (CHANGEWAM=chine.wam)", "/set (VUE=1)", "/FININIT", "/1" });
        world.views.push_back({ "v1.hnm", 1, {}, {} });
        disc[std::string(quelvara2_data::disc_marker(1))] = fx::bytes_of("marker");
        disc["datas_q2/warp/v1.hnm"] = fx::warp_film();
    }

    std::unique_ptr<Engine> engine() const
    {
        auto e = started();
        e->set_store(store);
        return e;
    }
};

template<class T>
std::vector<T> events_of(Engine const& e)
{
    std::vector<T> out;
    for (auto const& ev : e.events())
        if (auto const* x = std::get_if<T>(&ev))
            out.push_back(*x);
    return out;
}

} // namespace quelvara2_engine::engine::testing
