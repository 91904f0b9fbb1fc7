// A stage playing the generated game: the whole tree in memory with two
// Bink films, a mixer, the dialogues and view 0 of the village.
#pragma once

#include "g5world_fixture.h"

#include "quelvara3_engine/core/audio.h"

#include "quelvara_test_support/bink_films.h"

#include "quelvara_data/files.h"
#include "quelvara_testing.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace g5stage {

// The generated tree in memory, with the films "f2" (2 frames) and "f100"
// (100 frames) at 25 frames a second.
inline std::shared_ptr<quelvara_data::MemFiles> game_files()
{
    auto const& tree = g5world::generated();
    EXPECT_TRUE(tree.ok) << tree.output;
    auto files = std::make_shared<quelvara_data::MemFiles>();
    for (auto const& entry : std::filesystem::recursive_directory_iterator(tree.folder))
        if (entry.is_regular_file())
            files->insert(std::filesystem::relative(entry.path(), tree.folder).generic_string(),
                quelvara_testing::read_file(entry.path()));
    files->insert("datas/videos/f2.bik", bink_films::head_film(16, 16, 2, { 0 }));
    files->insert("datas/videos/f100.bik", bink_films::head_film(16, 16, 100, { 0 }));
    return files;
}

// A stage on view 0 of the village with the dialogues, and a mixer when asked.
inline std::unique_ptr<quelvara3_engine::quelvara5_play::Stage> playing_stage(bool with_audio = true)
{
    namespace texts = quelvara3_engine::quelvara5_texts;
    static auto const files = game_files();
    auto stage = std::make_unique<quelvara3_engine::quelvara5_play::Stage>(files);
    if (with_audio)
        stage->set_audio(quelvara3_engine::core::Audio {});
    auto dialogs = texts::Dialogs::parse(*files->read(texts::dialogs_path("en")));
    EXPECT_TRUE(dialogs.has_value());
    if (dialogs)
        stage->set_dialogs(std::move(*dialogs));
    EXPECT_TRUE(stage->load_view("village", 0));
    return stage;
}

// Whether the stage logged exactly this line at this level.
inline bool logged(quelvara3_engine::quelvara5_play::Stage const& stage, quelvara_base::log::Level level, std::string const& text)
{
    using quelvara3_engine::quelvara5_play::LogLine;
    return std::find(stage.logged().begin(), stage.logged().end(), LogLine { level, text }) != stage.logged().end();
}

} // namespace g5stage
