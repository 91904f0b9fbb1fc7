// Explanations for folders that are not a game, game-1 CD copies, and web pages.
#include "quelvara_app/library/disc_help.h"

#include "quelvara2_data/files.h"
#include "quelvara3_data/tidefall2004.h"
#include "quelvara_app/game1/game_open.h"
#include "quelvara_app/game1/guide.h"
#include "quelvara_app/game5/q5_copy.h"
#include "quelvara_app/setup.h"
#include "quelvara_base/log.h"
#include "quelvara_base/regular_file.h"
#include "quelvara_data/disc_image.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <thread>

// POSIX leaves this declaration to the program; open_url hands it to the process it starts, which
// so inherits the environment.
extern char** environ;

namespace quelvara_app::setup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDiscHelpLog = "quelvara_app::setup";

// A number outside 1 to 4 counts as no disc of this set.
bool is_2004_disc(quelvara_data::FileSource const& source)
{
    auto n = quelvara3_data::tidefall2004::disc_number(source);
    return n >= 1 && n <= 4;
}

// Copies the file to `to`, giving the bytes written or the error.
std::expected<std::uint64_t, std::error_code> copy_bytes(fs::path const& from, fs::path const& to)
{
    // Only a regular file is copied, and opened without waiting: a FIFO or
    // a device under a disc file's name is refused.
    auto in = quelvara_base::open_regular_file(from);
    // The opener's own errors become standard codes, so that a caller handles one error type for
    // opening, reading and writing; every kind other than the two named becomes invalid_argument.
    if (!in)
        return std::unexpected(in.error() == quelvara_base::OpenError::NotFound ? std::make_error_code(std::errc::no_such_file_or_directory)
                : in.error() == quelvara_base::OpenError::PermissionDenied      ? std::make_error_code(std::errc::permission_denied)
                                                                                : std::make_error_code(std::errc::invalid_argument));
    // Truncating lets a new attempt overwrite what a broken-off one left under the same name.
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    // A stream need not set errno, and a code of 0 would read as success in the message, so EIO
    // stands in for it.
    if (!out)
        return std::unexpected(std::error_code(errno ? errno : EIO, std::generic_category()));
    std::vector<char> buffer(1 << 20);
    std::uint64_t total = 0;
    for (;;) {
        auto n = ::read(in->fd(), buffer.data(), buffer.size());
        // A signal can interrupt the read before any byte arrives; nothing is lost, and the read
        // is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(std::error_code(errno, std::generic_category()));
        if (n == 0)
            break;
        out.write(buffer.data(), n);
        if (!out)
            return std::unexpected(std::error_code(errno ? errno : EIO, std::generic_category()));
        total += static_cast<std::uint64_t>(n);
    }
    // Closing here writes out what the stream still buffers, so that a disk filling up at the very
    // end is reported. Left to the destructor, that failure would go unseen and the total would be
    // returned as if all were written.
    out.close();
    if (!out)
        return std::unexpected(std::error_code(errno ? errno : EIO, std::generic_category()));
    return total;
}

} // namespace

// The folder is first tried as a disc itself, then each disc image directly inside it; folders
// below are not searched.
bool tidefall_2004_discs(fs::path const& folder)
{
    if (is_2004_disc(quelvara_data::StdDir(folder)))
        return true;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        if (!quelvara_data::is_disc_image_name(it->path()))
            continue;
        // An image that cannot be opened is passed over, so one damaged file does not hide a
        // recognisable disc beside it.
        if (auto image = quelvara_data::DiscImage::open(it->path()); image && is_2004_disc(**image))
            return true;
    }
    return false;
}

// The checks run from the most particular cause to the general one, and the first match gives the
// text: the 2004 CDs, the discs of the second game, a damaged image, and last the guide's
// explanation built from the folder's names.
std::string explain(fs::path const& folder, quelvara_data::GameError const& error)
{
    auto shown = folder.string();
    if (tidefall_2004_discs(folder))
        return fmt::format(
            "{} holds the CDs of Quelvara Tidefall (2004), not the installed game.\n\nThe CDs hold the installer's compressed archives, "
            "which Quelvara Brisel does not unpack. Install the game from its CDs (on Windows, or with Wine), then choose the folder where "
            "it was installed (by default C:\\Program Files\\Wayfarer House\\Quelvara Tidefall, the one with Quelvara Tidefall.exe and cd0 "
            "to cd4). The installation holds all four discs: the CDs are not needed to play.",
            shown);
    // A folder that does hold the installed game may have its disc images beside it, so discs are
    // looked for only when the installation is absent.
    if (!quelvara2_data::holds_quelvara2(folder)) {
        quelvara2_data::Q2Files discs(std::make_shared<quelvara_data::MemFiles>(), quelvara2_data::disc_candidates(folder));
        if (!discs.disc_numbers().empty())
            return fmt::format("{} holds the discs of Quelvara II, not the installed game.\n\nChoose the folder where Quelvara II is "
                               "installed (the one with quelvara2.exe), after putting the images of its four CDs (or copies of the CDs) in "
                               "that folder or in a folder inside it.",
                shown);
    }
    if (error.kind == quelvara_data::GameError::Kind::ExeNotFound || error.kind == quelvara_data::GameError::Kind::NoArchives) {
        // A damaged image, not a missing program, is why such a folder fails.
        if (auto damaged = desktop::damaged_image_in(folder))
            return fmt::format("{}: {}\n\nMake the image again from the game's disc, then play again.", damaged->first.string(),
                quelvara_data::message(damaged->second));
    }
    return guide::explain(names_in(folder), shown, error);
}

// The list of names is set only when CDs are missing; explain_quelvara5 picks its text by whether
// the list is there.
Quelvara5Refusal refusal_of(quelvara3_data::quelvara5::OpenError const& error)
{
    Quelvara5Refusal refusal { std::nullopt, quelvara3_data::quelvara5::message(error) };
    if (error.kind == quelvara3_data::quelvara5::OpenErrorKind::MissingCds)
        refusal.still_needed = error.names;
    return refusal;
}

std::string explain_quelvara5(fs::path const& path, Quelvara5Refusal const& refusal)
{
    if (refusal.still_needed)
        return fmt::format("{} holds one of the three CDs of Hollowmere (2007), whose files are spread over the three discs ({} still "
                           "needed).\n\nChoose a folder holding a copy of each CD (one folder per disc, side by side, or the three discs' "
                           "files copied together), or the folder holding the three CD images; or add this drive to the game library and "
                           "choose Copy to this computer, then insert each disc when asked.",
            path.string(), fmt::join(*refusal.still_needed, ", "));
    return fmt::format("{} does not hold Hollowmere in a form Quelvara Brisel reads ({}).\n\nChoose the DVD's drive or a copy of its "
                       "files (the folder with DATAS.cab and DATAS_french.cab), the folder holding the DVD's image (.iso), a folder "
                       "holding copies of the three North-American CDs (data1.hdr and data1.cab to data4.cab), or the folder where the "
                       "game was installed (the one with Datas; the Italian Quelvara Collection DVD's game is read from its install only).",
        path.string(), refusal.text);
}

// No value means that the place is not a disc of this game or gives no plan, which
// next_quelvara5_cd treats as a place to skip.
std::optional<std::vector<std::string>> quelvara5_plan_files(fs::path const& place)
{
    auto root = quelvara3_data::quelvara5::Quelvara5Source::disc_root(place);
    if (!root)
        return std::nullopt;
    auto plan = q5_copy::Plan::from_root(*root);
    if (!plan)
        return std::nullopt;
    std::vector<std::string> names;
    for (auto const& item : plan->items)
        names.push_back(item.name);
    return names;
}

std::optional<fs::path> next_quelvara5_cd(fs::path const& folder, std::vector<std::string> const& wanted, std::vector<fs::path> const& volumes,
    Quelvara5PlanFiles const& plan_files)
{
    // Only A to Z are changed, whatever the locale, and other bytes stay as they are; DATA2.CAB on
    // a disc thus matches data2.cab in the wanted list.
    auto lower = [](std::string text) {
        for (auto& c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return text;
    };
    std::vector<std::string> names;
    for (auto const& w : wanted)
        names.push_back(lower(w));
    // The folder comes before the volumes, so it wins when both hold a wanted file. It may appear
    // among the volumes again, which only repeats a check.
    std::vector<fs::path> candidates { folder };
    candidates.insert(candidates.end(), volumes.begin(), volumes.end());
    for (auto const& candidate : candidates) {
        auto files = plan_files(candidate);
        if (!files)
            continue;
        // One wanted file is enough to choose a place, even if the rest of its plan has been
        // copied before.
        for (auto const& file : *files)
            if (std::find(names.begin(), names.end(), lower(file)) != names.end())
                return candidate;
    }
    return std::nullopt;
}

std::string message(CopyError const& error)
{
    // A short copy also carries an io_error code, so this flag is tested first to give the more
    // exact text.
    if (error.incomplete)
        return fmt::format("{}: copy incomplete", error.file);
    // The file name is empty when creating the destination failed, before any file was chosen.
    return fmt::format("{}: {}", error.file.empty() ? std::string("the destination folder") : error.file, error.code.message());
}

// Copies only what the destination lacks and this disc can give, and returns those names; a disc
// with nothing to add succeeds with an empty list. The first failure stops the work, but files
// already renamed into place stay and are not planned again.
std::expected<std::vector<std::string>, CopyError> copy_disc(fs::path const& source, fs::path const& destination)
{
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec)
        return std::unexpected(CopyError { ec, {} });
    auto [missing, exe_missing] = still_needed(destination);
    std::vector<std::string> plan;
    // The archive's name follows the disc's number: disc 2, if still missing, plans BIGCD2.BIG. A
    // source without a disc number can still supply the program below.
    if (auto disc = disc_number(source); disc && std::find(missing.begin(), missing.end(), *disc) != missing.end())
        plan.push_back(fmt::format("BIGCD{}.BIG", *disc));
    // The program is planned only where the source has it, so a disc without it is not an error.
    if (exe_missing && file_in(source, "quelvara.exe"))
        plan.push_back("quelvara.exe");
    for (auto const& name : plan) {
        auto from = file_in(source, name);
        if (!from)
            return std::unexpected(CopyError { std::make_error_code(std::errc::no_such_file_or_directory), name });
        // The bytes go to a name such as BIGCD2.BIG.part, and the final name appears only after
        // the size check, so a broken-off copy is never taken for a finished file. Both names lie
        // in one folder, so the rename need not move any data.
        auto part = destination / (name + ".part");
        auto copied = copy_bytes(*from, part);
        if (!copied)
            return std::unexpected(CopyError { copied.error(), name });
        auto size = fs::file_size(*from, ec);
        if (ec)
            return std::unexpected(CopyError { ec, name });
        // The read loop stops at the first end of file it meets; comparing with the size the
        // source reports shows a file that ended early.
        if (*copied != size)
            return std::unexpected(CopyError { std::make_error_code(std::errc::io_error), name, true });
        fs::rename(part, destination / name, ec);
        if (ec)
            return std::unexpected(CopyError { ec, name });
    }
    return plan;
}

std::optional<std::pair<fs::path, int>> find_disc()
{
    // The first volume with a disc number is the answer, in the order disc_roots gives them; later
    // drives are not looked at.
    for (auto const& volume : disc_roots()) {
        if (auto n = disc_number(volume))
            return std::pair { volume, *n };
    }
    return std::nullopt;
}

void open_url(std::string_view address)
{
#ifdef __APPLE__
    char const* opener = "open";
#else
    char const* opener = "xdg-open";
#endif
    // A string_view need not end in a null character and argv wants writable text, so the address
    // is copied. It travels as a single argument with no shell between, so characters such as &
    // keep their plain meaning.
    std::string arg(address);
    char* argv[] = { const_cast<char*>(opener), arg.data(), nullptr };
    pid_t pid = 0;
    // The opener is looked up on the PATH. The error comes back as the return value, not in errno,
    // which is why rc makes the message below.
    int rc = ::posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        quelvara_base::log::warn(kDiscHelpLog, "{}: {}", address, std::error_code(rc, std::generic_category()).message());
        return;
    }
    // The opener is not waited for; a thread of its own collects it when it ends.
    std::thread([pid] {
        int status = 0;
        // The wait is repeated when a signal interrupts it; without a completed wait the ended
        // opener would remain as a zombie process. The thread holds its own copy of pid, since
        // open_url returns long before.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
}

} // namespace quelvara_app::setup
