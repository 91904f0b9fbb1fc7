// Keeps README.md and docs/ honest about the command line: every option of
// quelvara-brisel the documents name is one that --help prints, and every
// option --help prints is named in the documents. And about their pictures:
// every image a document shows is there as a PNG file of at most 64 KB, and
// every file of docs/images is shown somewhere.
//
// The documents name the program's options in code: a code span or a line of
// a fenced code block that runs quelvara-brisel (the options after the
// program's name count), or a code span that starts with a "--" option
// (such as `--view <id>` in a table). Commands of other programs (the
// generators, cmake, ninja, the benchmarks) are not read.
#include "program_run.h"
#include "quelvara_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace docs_test {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgram = "quelvara-brisel";

// Options --help prints that the documents need not name. Only what a reader
// never types belongs here, each with its reason.
std::set<std::string> const kHidden = {
    "-h", // the short form of --help, which the documents name
};

bool option_char(char c) { return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '-'; }

// The options in a piece of command text: "-x" or "--xx-yy" words that start
// the text or follow white space or one of "[(|,".
std::set<std::string> options_in(std::string_view text)
{
    std::set<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-')
            continue;
        if (i > 0 && std::string_view(" \t\n[(|,").find(text[i - 1]) == std::string_view::npos)
            continue;
        std::size_t start = i;
        std::size_t name = text.substr(i, 2) == "--" ? i + 2 : i + 1;
        if (name >= text.size() || !std::islower(static_cast<unsigned char>(text[name])))
            continue;
        std::size_t end = name;
        while (end < text.size() && option_char(text[end]))
            ++end;
        found.emplace(text.substr(start, end - start));
        i = end;
    }
    return found;
}

// The options of the program a piece of code names: those after the
// program's name when it runs it, or all of them when the piece starts with
// "--"; none otherwise (a compiler flag such as `-ffp-contract=off` is not
// the program's).
std::set<std::string> program_options(std::string_view code)
{
    for (std::size_t at = code.find(kProgram); at != std::string_view::npos; at = code.find(kProgram, at + 1)) {
        std::size_t const after = at + kProgram.size();
        bool const word_ends = after == code.size() || std::isspace(static_cast<unsigned char>(code[after]));
        bool const word_starts = at == 0 || code[at - 1] == '/' || std::isspace(static_cast<unsigned char>(code[at - 1]));
        if (word_ends && word_starts)
            return options_in(code.substr(after));
    }
    auto const first = code.find_first_not_of(" \t\n");
    if (first != std::string_view::npos && code.substr(first).starts_with("--"))
        return options_in(code.substr(first));
    return {};
}

// The code of a Markdown text: the lines of its fenced code blocks, and the
// code spans of the rest (a span may cross a line break).
struct MarkdownCode {
    std::vector<std::string> fenced_lines;
    std::vector<std::string> spans;
};

MarkdownCode code_of_markdown(std::string_view text)
{
    MarkdownCode code;
    bool fenced = false;
    std::string prose;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(pos, end - pos);
        pos = end + 1;
        auto const trimmed = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        if (trimmed.starts_with("```")) {
            fenced = !fenced;
            prose += '\n';
        } else if (fenced) {
            code.fenced_lines.emplace_back(line);
            prose += '\n';
        } else {
            prose += line;
            prose += '\n';
        }
    }
    for (std::size_t open = prose.find('`'); open != std::string::npos;) {
        auto const close = prose.find('`', open + 1);
        if (close == std::string::npos)
            break;
        code.spans.push_back(prose.substr(open + 1, close - open - 1));
        open = prose.find('`', close + 1);
    }
    return code;
}

// The program's options a Markdown text names: in fenced code blocks, line by
// line, and in the code spans of the rest.
std::set<std::string> options_of_markdown(std::string_view text)
{
    std::set<std::string> found;
    auto const code = code_of_markdown(text);
    for (auto const* pieces : { &code.fenced_lines, &code.spans }) {
        for (auto const& piece : *pieces) {
            auto more = program_options(piece);
            found.insert(more.begin(), more.end());
        }
    }
    return found;
}

std::vector<fs::path> documents()
{
    auto const top = quelvara_testing::source_dir();
    std::vector<fs::path> files { top / "README.md" };
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(top / "docs", ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == ".md")
            files.push_back(it->path());
    }
    std::sort(files.begin() + 1, files.end());
    return files;
}

// Each document's options, by its path below the source folder.
std::map<std::string, std::set<std::string>> documents_options()
{
    std::map<std::string, std::set<std::string>> out;
    auto const top = quelvara_testing::source_dir();
    for (auto const& file : documents())
        out[fs::relative(file, top).string()] = options_of_markdown(quelvara_testing::read_text(file));
    return out;
}

std::set<std::string> help_options()
{
    auto const help = program_run::run_program({ "--help" });
    EXPECT_EQ(help.code, 0) << help.err;
    std::set<std::string> found;
    std::string_view text = help.out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        auto more = options_in(text.substr(pos, end - pos));
        found.insert(more.begin(), more.end());
        pos = end + 1;
    }
    return found;
}

// ---- Pictures ----

// The largest picture file a document may show.
constexpr std::uintmax_t kMostImageBytes = 64 * 1024;

// The targets of a Markdown text's images, "![text](target)" or
// "![text](target "title")", outside fenced code blocks, as written.
std::vector<std::string> images_of_markdown(std::string_view text)
{
    std::vector<std::string> found;
    bool fenced = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        auto const line = text.substr(pos, end - pos);
        pos = end + 1;
        auto const trimmed = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        if (trimmed.starts_with("```")) {
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        for (std::size_t open = line.find("!["); open != std::string_view::npos; open = line.find("![", open + 2)) {
            auto const close = line.find("](", open + 2);
            if (close == std::string_view::npos)
                break;
            auto const start = close + 2;
            auto const stop = line.find_first_of(" )", start);
            if (stop == std::string_view::npos)
                break;
            found.emplace_back(line.substr(start, stop - start));
        }
    }
    return found;
}

// Each image a document shows (its path below the source folder) and the
// document showing it; targets that leave the tree or name a web address are
// kept as written.
std::multimap<std::string, std::string> documents_images()
{
    std::multimap<std::string, std::string> out;
    auto const top = quelvara_testing::source_dir();
    for (auto const& file : documents()) {
        auto const document = fs::relative(file, top).string();
        for (auto const& target : images_of_markdown(quelvara_testing::read_text(file))) {
            if (target.find("://") != std::string::npos) {
                out.emplace(target, document);
                continue;
            }
            auto const path = fs::weakly_canonical(file.parent_path() / target);
            out.emplace(fs::relative(path, fs::weakly_canonical(top)).generic_string(), document);
        }
    }
    return out;
}

struct ImageCase {
    std::string_view text;
    std::vector<std::string> targets;
};

TEST(DocsImages, AreReadFromTheMarkdownsImageLinks)
{
    ImageCase const cases[] = {
        { "![The game library](images/library.png)", { "images/library.png" } },
        { "text ![a](a.png) and ![b](../b.png \"B\")", { "a.png", "../b.png" } },
        { "[a link](images/not-shown.png), not an image", {} },
        { "```md\n![in code](images/code.png)\n```\n", {} },
        { "![cut short](images/cut.png", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(images_of_markdown(c.text), c.targets) << c.text;
}

TEST(DocsImages, EveryPictureShownIsASmallPngInTheTree)
{
    auto const top = quelvara_testing::source_dir();
    auto const images = documents_images();
    ASSERT_FALSE(images.empty()) << "no document shows a picture";
    static constexpr std::uint8_t kSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    for (auto const& [image, document] : images) {
        SCOPED_TRACE(document + " shows " + image);
        ASSERT_FALSE(image.starts_with("..") || image.find("://") != std::string::npos) << "a picture from outside the tree";
        auto const path = top / image;
        ASSERT_TRUE(fs::is_regular_file(path)) << "no such file";
        EXPECT_LE(fs::file_size(path), kMostImageBytes) << "over 64 KB: make it again with tools/docs_screenshots.py";
        auto const bytes = quelvara_testing::read_file(path);
        ASSERT_GE(bytes.size(), sizeof kSignature);
        EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) << "not a PNG file";
    }
}

TEST(DocsImages, EveryFileOfDocsImagesIsShown)
{
    auto const top = quelvara_testing::source_dir();
    auto const images = documents_images();
    std::error_code ec;
    std::size_t files = 0;
    for (auto it = fs::recursive_directory_iterator(top / "docs" / "images", ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        ++files;
        auto const name = fs::relative(it->path(), top).generic_string();
        EXPECT_TRUE(images.contains(name)) << name << " is shown by no document";
    }
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_GT(files, 0u) << "docs/images holds no picture";
}

// ---- Options ----

struct Case {
    std::string_view text;
    std::set<std::string> options;
};

TEST(DocsOptions, AreReadFromTheProgramsCodeOnly)
{
    Case const cases[] = {
        { "`quelvara-brisel --headless /tmp/g1 120`", { "--headless" } },
        { "`build/libs/quelvara_app/quelvara-brisel --data-dir /tmp/d --new-game /tmp/g1`", { "--data-dir", "--new-game" } },
        { "| `--view <id>[,<yaw>,<pitch>]` | a view |", { "--view" } },
        { "`--quelvara4-view <folder> [--node <node> | --save <file>]`", { "--quelvara4-view", "--node", "--save" } },
        { "`--data-dir=<folder>`", { "--data-dir" } },
        { "`python3 tools/g1world/g1world.py --build quelvara-cd-en-687104 --out /tmp/g1`", {} },
        { "`ninja -C build -j4 quelvara-brisel`", {} },
        { "`bench_quelvara2_engine --benchmark_filter=hd_line`", {} },
        { "`quelvara-brisel.log` in the data folder", {} },
        { "prose naming --hd outside code", {} },
        { "```sh\nquelvara-brisel --list-games\n```\n", { "--list-games" } },
        { "```sh\nninja -C build --verbose\n```\n", {} },
        { "`quelvara-brisel -h`", { "-h" } },
        { "`-ffp-contract=off` and `-t` seconds", {} },
        { "`quelvara-brisel --fullscreen` and `--original`", { "--fullscreen", "--original" } },
        { "`--quelvara5 <place>\n[--headless]` across a line break", { "--quelvara5", "--headless" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(options_of_markdown(c.text), c.options) << c.text;
}

TEST(Docs, EveryOptionTheDocumentsNameIsOneTheHelpPrints)
{
    auto const help = help_options();
    ASSERT_GT(help.size(), 30u) << "--help printed too few options";
    auto const docs = documents_options();
    ASSERT_TRUE(docs.contains("README.md"));
    EXPECT_FALSE(docs.at("README.md").empty()) << "README.md names no option of the program";
    for (auto const& [file, options] : docs) {
        for (auto const& option : options)
            EXPECT_TRUE(help.contains(option)) << file << " names " << option << ", which --help does not print";
    }
}

TEST(Docs, EveryOptionTheHelpPrintsIsNamedInTheDocuments)
{
    auto const help = help_options();
    std::set<std::string> named;
    for (auto const& [file, options] : documents_options())
        named.insert(options.begin(), options.end());
    for (auto const& option : kHidden)
        EXPECT_TRUE(help.contains(option)) << option << " is hidden but --help does not print it";
    for (auto const& option : help) {
        if (!kHidden.contains(option)) {
            EXPECT_TRUE(named.contains(option)) << "--help prints " << option << ", which no document names";
        }
    }
}

// The one-shot starts' forms, "--tidefall2004 <install folder> [...]": each
// code span of the documents that names one (the flag, then its folder)
// begins as --help's form, line breaks read as spaces, and README.md and
// docs/playing.md give it whole.
TEST(Docs, TheOneShotStartsFormsAreTheHelps)
{
    auto const help = program_run::run_program({ "--help" }).out;
    for (std::string const flag : { "--tidefall2004", "--quelvara5" }) {
        SCOPED_TRACE(flag);
        auto const at = help.find("\n  " + flag + " <");
        ASSERT_NE(at, std::string::npos) << help;
        auto form = help.substr(at + 3, help.find('\n', at + 1) - at - 3);
        if (auto const gap = form.find("  "); gap != std::string::npos)
            form.resize(gap);
        std::size_t forms = 0;
        for (auto const& file : documents()) {
            for (auto span : code_of_markdown(quelvara_testing::read_text(file)).spans) {
                std::ranges::replace(span, '\n', ' ');
                if (!span.starts_with(flag + " <"))
                    continue;
                EXPECT_TRUE(form.starts_with(span)) << file << ": " << span << "\n--help: " << form;
                forms += span == form;
            }
        }
        EXPECT_GE(forms, 2u) << "README.md and docs/playing.md give the form";
    }
}

} // namespace

} // namespace docs_test
