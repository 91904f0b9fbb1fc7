// The search of --list-games over a folder named for the game that holds
// 20,000 files and 200 subfolders of 50 files each: every folder is read
// once, so the search takes well under a second.
#include "quelvara_app/library/installations.h"

#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct CrowdedFolder {
    quelvara_testing::TempDir dir;
    fs::path folder = dir / "Quelvara downloads";

    CrowdedFolder()
    {
        fs::create_directories(folder);
        for (int i = 0; i < 20'000; ++i)
            std::ofstream(folder / ("file" + std::to_string(i) + ".dat"));
        for (int d = 0; d < 200; ++d) {
            auto sub = folder / ("Folder " + std::to_string(d));
            fs::create_directories(sub);
            for (int i = 0; i < 50; ++i)
                std::ofstream(sub / ("part" + std::to_string(i) + ".txt"));
        }
    }
};

void BM_ListGamesOverACrowdedFolder(benchmark::State& state)
{
    static CrowdedFolder crowded;
    for (auto _ : state) {
        auto found = quelvara_app::desktop::find_installations_in({ crowded.folder }, {}, {});
        benchmark::DoNotOptimize(found);
        if (!found.empty())
            state.SkipWithError("a game was found in a folder of plain files");
    }
}
BENCHMARK(BM_ListGamesOverACrowdedFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
