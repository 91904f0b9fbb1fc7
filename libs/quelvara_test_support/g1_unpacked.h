// Game 1's generated installation (tools/g1world) unpacked: its archive
// members written out as the files of an installation without its BIGCD
// archives, so that a test can damage one of them on disk on its own (a
// panorama cut, emptied, made a FIFO or a folder).
#pragma once

#include "quelvara_data/big.h"
#include "quelvara_data/files.h"
#include "quelvara_test_support/generated_folder.h"
#include "quelvara_testing.h"

#include <filesystem>
#include <memory>
#include <string>

namespace g1_unpacked {

struct Unpacked {
    generated_folder::Folder generated;
    quelvara_testing::TempDir dir;
    std::filesystem::path folder = dir / "game";
    bool ok = false;

    // `build`: the generated program's build id.
    explicit Unpacked(std::string const& build = "quelvara-cd-en-687104")
        : generated("g1world/g1world.py", "--build " + build)
    {
        namespace fs = std::filesystem;
        if (!generated.ok)
            return;
        fs::create_directories(folder);
        auto source = std::make_shared<quelvara_data::StdDir>(generated.folder);
        quelvara_data::BigArchive archives(source);
        for (auto const& entry : fs::directory_iterator(generated.folder)) {
            auto const name = entry.path().filename().string();
            if (!name.ends_with(".BIG"))
                fs::copy(entry.path(), folder / name);
            else if (!archives.mount(name))
                return;
        }
        for (auto const& member : archives.names()) {
            auto bytes = archives.read(member);
            if (!bytes)
                return;
            fs::path file = folder;
            for (auto const& piece : quelvara_data::path_pieces(member))
                file /= piece;
            fs::create_directories(file.parent_path());
            quelvara_testing::write_file(file, *bytes);
        }
        // Without archives the opener takes the folder's files when it holds SCENAR.
        ok = fs::is_directory(folder / "SCENAR");
    }
};

// One unpacked game for the whole test program.
inline Unpacked const& shared()
{
    static Unpacked const g;
    return g;
}

} // namespace g1_unpacked
