// `Texts::print` of a two-line subtitle into an 800 × 600 XRGB frame: its
// shadow and its text, as a frame's end prints them, once in a single-byte
// font (Liberation Sans when the test fonts are installed, else the made-up
// face of tools/g3world/g3texts.py) and once in Big5 with the made-up
// "PMingLiU" face. The goal is 0.2 ms a subtitle (`goal_ratio` is the time
// over it).
#include "quelvara3_engine/text/texts.h"

#include "quelvara_testing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string_view>

namespace {

using namespace quelvara3_engine::text;

constexpr std::int32_t kW = 800, kH = 600;

struct Faces {
    quelvara_testing::TempDir dir;
    std::vector<std::uint8_t> latin;
    std::vector<std::uint8_t> big5;

    Faces()
    {
        auto script = quelvara_testing::source_dir() / "tools" / "g3world" / "g3texts.py";
        (void)quelvara_testing::run("/usr/bin/python3 " + quelvara_testing::shell_quote(script.string()) + " --faces "
            + quelvara_testing::shell_quote(dir.path().string()));
        std::filesystem::path const liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
        latin = quelvara_testing::read_file(std::filesystem::exists(liberation) ? liberation : dir / "latin.ttf");
        big5 = quelvara_testing::read_file(dir / "mingliu.ttc");
    }
};

Bytes bytes_of(std::string_view s) { return { reinterpret_cast<std::uint8_t const*>(s.data()), s.size() }; }

void print_subtitle(benchmark::State& state, std::string_view fonts, std::string_view language, std::string_view text)
{
    static Faces const faces;
    auto big5 = FontFace { FontFace::Source::Loaded, std::make_shared<const std::vector<std::uint8_t>>(faces.big5), 0 };
    Texts const texts = Texts::from_parts(Glyphs::make(faces.latin), quelvara3_data::font_txt::FontTxt::parse(bytes_of(fonts)),
        std::string(language), big5);
    std::vector<std::uint32_t> frame(kW * kH, 0x00204060);
    TextBox const shadow { 9, 11, 36, 4, 0, 1 }, box { 10, 10, 35, 5, 0, 1 };
    texts.print(frame, kW, kH, 0, bytes_of(text), box, 0xFFFFFF);
    if (std::count(frame.begin(), frame.end(), 0x00FFFFFFu) == 0) {
        state.SkipWithError("the subtitle drew nothing");
        return;
    }
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        texts.print(frame, kW, kH, 0, bytes_of(text), shadow, 0x000000);
        texts.print(frame, kW, kH, 0, bytes_of(text), box, 0xFFFFFF);
        benchmark::ClobberMemory();
    }
    double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["goal_ratio"] = ms / static_cast<double>(state.iterations()) / 0.2;
}

void texts_print_single_byte(benchmark::State& state)
{
    print_subtitle(state, "QvlFont_Default Arial 20 0 FW_NORMAL false DEFAULT_CHARSET\r\n", "fra",
        "Le guide regarde vers le temple ensablé : la porte est à votre droite, derrière les colonnes.\n"
        "Prenez la lampe avant la nuit !");
}
BENCHMARK(texts_print_single_byte);

void texts_print_big5(benchmark::State& state)
{
    // Ideographs and full-width marks, broken over two lines.
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "\xA4\xA4\xA4\xE5\xA6\x72\xA1\x41\xA1\x75\xA4\xE5\xA6\x72\xA1\x76\xA1\x43";
    print_subtitle(state, "QvlFont_Default Arial 20 0 FW_NORMAL false CHINESEBIG5_CHARSET\r\n", "chi", text);
}
BENCHMARK(texts_print_big5);

} // namespace
