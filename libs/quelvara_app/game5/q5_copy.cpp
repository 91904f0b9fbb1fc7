// Game 5's disc copy: the plan of a disc root, the file-by-file copy with its
// room check and resumption, the copy thread, the copy folders, and the
// command line's copy.
#include "quelvara_app/game5/q5_copy.h"

#include "quelvara_app/desktop.h"
#include "quelvara_base/log.h"
#include "quelvara3_data/quelvara5/cds.h"
#include "quelvara3_data/quelvara5/languages.h"
#include "quelvara3_data/quelvara5/source.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <pthread.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace quelvara_app::q5_copy {

namespace fs = std::filesystem;
namespace q5data = quelvara3_data::quelvara5;

namespace {

// Copying starts with a disc root, from which a plan of file names and sizes is made; a job then
// runs that plan on its own thread. Each file goes through a partial file that is renamed when
// complete, so a file under its final name with the right size counts as copied, and a later run
// takes up from there. Thread and owner share atomic counters, a cancel flag and an outcome slot
// that is read after the thread is joined. The command line polls such a job and moves the
// library's entries to the copy once it opens as the game.
constexpr char kQ5CopyLog[] = "quelvara_app::q5_copy";
constexpr std::uint64_t kMiB = 1'048'576;

// ---- Small helpers ----

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    // The test is made against the room left above a, because a + b itself would wrap to a small
    // number and make a huge copy look as if it fits.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t mib_down(std::uint64_t bytes) { return bytes / kMiB; }
// The remainder is tested instead of adding kMiB - 1 first, which could overflow near the top of
// the range. One byte gives 1, exactly 1,048,576 bytes give 1, and one byte more gives 2.
std::uint64_t mib_up(std::uint64_t bytes) { return bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0); }

// "{done} of {total} MB": whole megabytes, the total rounded up and the part
// done down, but all of it once it is all done; tenths below 10 MB, so that
// a small copy never reads "0 of 1 MB" when it is finished.
std::string amount(std::uint64_t done, std::uint64_t total)
{
    // A total of 0 takes this branch too and reads "0 of 0 MB".
    if (total == 0 || total >= 10 * kMiB) {
        auto t = mib_up(total);
        return fmt::format("{} of {} MB", done >= total ? t : mib_down(done), t);
    }
    // The total is below 10 MiB here, so the multiplications by 10 cannot overflow. With a total
    // of 1,572,864 bytes and 1,048,576 done, this gives 15 tenths and 10 tenths: "1.0 of 1.5 MB".
    auto tenths_up = (total * 10 + kMiB - 1) / kMiB;
    auto tenths_done = done >= total ? tenths_up : done * 10 / kMiB;
    return fmt::format("{}.{} of {}.{} MB", tenths_done / 10, tenths_done % 10, tenths_up / 10, tenths_up % 10);
}

// done × 100 / total in whole numbers, 0 while total is 0.
std::uint64_t percent(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    // Multiplying first keeps the result exact: 1 of 3 gives 33. It is done only while done × 100
    // fits in 64 bits.
    if (done <= std::numeric_limits<std::uint64_t>::max() / 100)
        return done * 100 / total;
    // For larger counts the total is divided first: 2^60 of 2^60 still gives 100. A total below
    // 100 would make that divisor 0, so the largest value is returned instead.
    return total >= 100 ? done / (total / 100) : std::numeric_limits<std::uint64_t>::max();
}

std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Only the 26 ASCII letters change, whatever the locale; bytes of other characters pass
        // through untouched, so the length stays the same.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && lower_ascii(a) == lower_ascii(b); }

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string path_error(fs::path const& path, std::string_view why) { return fmt::format("{}: {}", path.string(), why); }

// A name the copy may write under the target: relative, "/" separated, with
// no empty, "." or ".." piece, so that no item can leave the target folder.
bool plain_relative(std::string_view name)
{
    // A NUL is refused because the system calls take C strings and would cut the path there,
    // writing to a different file than the one named.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The loop also runs when start equals the size, so a trailing slash is caught: "a/" gives the
    // pieces "a" and "", and the empty one is refused. For "a/b" start ends at 4, past the size of
    // 3.
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        auto piece = name.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// An open file descriptor, closed when dropped.
class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    // Two owners of one descriptor would close it twice, and the second close could hit a file
    // opened elsewhere in the meantime under the same number.
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now; the system's error number, or 0.
    int close()
    {
        int fd = m_fd;
        // Cleared before the system call, so the destructor does not close the number again,
        // whether or not this close reports an error.
        m_fd = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd;
};

// Writes every byte; the system's error number, or 0.
int write_all(int fd, std::uint8_t const* data, std::size_t length)
{
    while (length > 0) {
        auto n = ::write(fd, data, length);
        if (n < 0) {
            // A signal that arrives before anything is written is no failure; the same bytes are
            // tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        // write may take fewer bytes than asked, so the loop goes on with the rest.
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

void remove_quietly(fs::path const& path)
{
    // The error is dropped on purpose: a file that stays behind costs room but does not fail the
    // copy. A path already gone is no error either, so copy_to can pass the same cabinet twice.
    std::error_code ec;
    fs::remove(path, ec);
}

// A cabinet of another DVD (or another language) found in the target.
struct OtherCabinet {
    fs::path path;
    // 0 when the size could not be read; the room check then expects no gain from removing the
    // file.
    std::uint64_t size = 0;
};

bool names_item(std::vector<PlanItem> const& items, std::string_view name)
{
    // Compared without regard to ASCII case, so a cabinet of this plan is kept even when the
    // target spells its name differently.
    return std::any_of(items.begin(), items.end(), [&](PlanItem const& item) { return iequals(item.name, name); });
}

// Removes the partial files an interrupted copy left and gathers the other
// cabinets.
std::expected<std::vector<OtherCabinet>, CopyError> sweep_target(fs::path const& target, std::vector<PlanItem> const& items)
{
    std::error_code ec;
    // The target must exist by now; copy_to creates it before the sweep.
    fs::directory_iterator it(target, ec);
    if (ec)
        return std::unexpected(CopyError::io(path_error(target, ec.message())));
    std::vector<OtherCabinet> others;
    // On an error increment turns the iterator into the end, so a listing that breaks off leaves
    // the loop normally. The test of ec after the loop tells it apart from a complete one.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        auto name = it->path().filename().string();
        auto lower = lower_ascii(name);
        // Only the top level of the target is listed. A partial file left in a subfolder is
        // emptied by copy_file when that file is copied again.
        if (lower.size() > 4 && lower.ends_with(kPartSuffix)) {
            remove_quietly(it->path());
            continue;
        }
        if (lower.starts_with("datas") && lower.ends_with(".cab") && !names_item(items, name)) {
            // A separate error code, so that a cabinet whose size cannot be read is not mistaken
            // for a failed listing.
            std::error_code size_ec;
            auto size = fs::file_size(it->path(), size_ec);
            others.push_back({ it->path(), size_ec ? 0 : size });
        }
    }
    if (ec)
        return std::unexpected(CopyError::io(path_error(target, ec.message())));
    return others;
}

// Whether the finished copy opens as game 5, worded for the copy.
std::expected<void, CopyError> check_copy(fs::path const& target)
{
    // All files of this disc are in place by now. A CD set that is still incomplete comes back as
    // NextCd, which travels as an error although this disc's copy went through; its files stay for
    // the run with the next CD.
    auto opened = q5data::Quelvara5Source::open(target);
    if (opened)
        return {};
    auto const& error = opened.error();
    if (error.kind == q5data::OpenErrorKind::MissingCds)
        return std::unexpected(CopyError::next_cd(error.names));
    if (error.kind == q5data::OpenErrorKind::NoData) {
        // CDs without the header: the first CD is still needed.
        quelvara_data::StdDir folder(target);
        if (q5data::holds_cd_volumes(folder) && !folder.size("data1.hdr"))
            return std::unexpected(CopyError::next_cd({ "data1.hdr" }));
    }
    return std::unexpected(CopyError::io(path_error(target, q5data::message(error))));
}

void set_thread_name(char const* name)
{
#if defined(__APPLE__)
    // On Apple systems a thread can name only itself, so this has to be called from within the
    // copy thread.
    pthread_setname_np(name);
#else
    // Linux allows 15 characters and refuses a longer name; "quelvara5-copy" has 14.
    pthread_setname_np(pthread_self(), name);
#endif
}

} // namespace

// ---- Errors ----

std::string message(CopyError const& error)
{
    switch (error.kind) {
    case CopyErrorKind::NotDvd:
        return "this is neither the DVD nor one of the CDs, nor an image of them";
    case CopyErrorKind::NoRoom:
        // The need is rounded up and the free room down, so the two figures cannot read the same:
        // 300.2 MB needed with 300.1 MB free gives "301 MB needed, 300 MB free".
        return fmt::format("not enough room: {} MB needed, {} MB free", mib_up(error.needed), mib_down(error.free));
    case CopyErrorKind::Cancelled:
        return "cancelled";
    case CopyErrorKind::NextCd:
        return fmt::format("this CD is copied; insert the next one (still needed: {})", fmt::join(error.names, ", "));
    case CopyErrorKind::Io:
        return error.text;
    }
    return error.text;
}

// ---- Free space ----

std::optional<std::uint64_t> free_space(fs::path const& folder)
{
    auto const& native = folder.native();
    // A path with a NUL would be cut short by c_str(), and the answer would be for another folder.
    if (native.empty() || native.find('\0') != std::string::npos)
        return std::nullopt;
    struct statvfs stats { };
    if (::statvfs(native.c_str(), &stats) != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks reserved for the superuser, which an ordinary user's copy
    // could not fill. It counts in units of f_frsize, not f_bsize.
    std::uint64_t blocks = stats.f_bavail;
    std::uint64_t fragment = stats.f_frsize;
    if (fragment != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / fragment)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * fragment;
}

// ---- The plan and the copy ----

std::expected<Plan, CopyError> Plan::from_root(quelvara_data::SharedSource root)
{
    if (!root)
        return std::unexpected(CopyError::not_dvd());
    Plan plan;
    // A root counts as a CD only when it has no DATAS.cab, so a disc that has it is planned as the
    // DVD even if CD volumes are found beside it.
    bool cds = !root->size("DATAS.cab") && q5data::holds_cd_volumes(*root);
    bool language_cabinet = false;
    for (auto const& listed : q5data::disc_files(*root)) {
        auto size = root->size(listed);
        // A listed file that has no size in the root, or whose name could lead out of the target,
        // is left out of the plan without an error.
        if (!size || !plain_relative(listed))
            continue;
        std::string name = listed;
        // Only the prefix is brought to capitals, and the rest keeps its case: "datas_x.cab"
        // becomes "DATAS_x.cab". The language cabinet test below relies on this spelling.
        if (!cds && lower_ascii(name).starts_with("datas_"))
            name = "DATAS_" + name.substr(6);
        language_cabinet = language_cabinet || name.starts_with("DATAS_");
        plan.items.push_back({ std::move(name), *size });
    }
    // A DVD root needs at least one language cabinet; a CD need not have one, since its volumes
    // were recognised already.
    if (!cds && !language_cabinet)
        return std::unexpected(CopyError::not_dvd());
    plan.root = std::move(root);
    return plan;
}

std::vector<PlanItem> Plan::still_to_copy(fs::path const& target) const
{
    std::vector<PlanItem> out;
    for (auto const& item : items) {
        std::error_code ec;
        auto path = target / fs::path(item.name);
        // Only the kind and size are compared, not the contents. This holds because copy_file
        // writes under a partial name, so an interrupted file does not appear under its final one.
        // An unreadable size counts as not copied.
        bool done = fs::is_regular_file(path, ec) && !ec && fs::file_size(path, ec) == item.size && !ec;
        if (!done)
            out.push_back(item);
    }
    return out;
}

std::expected<void, CopyError> Plan::copy_file(std::string_view name, std::uint64_t size, fs::path const& partial,
    Progress& progress) const
{
    // O_TRUNC empties a leftover of an earlier run: resuming works by whole files, not from the
    // middle of one. A file of size 0 skips the loop and is created empty.
    Fd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return std::unexpected(CopyError::io(path_error(partial, errno_text(errno))));
    for (std::uint64_t offset = 0; offset < size;) {
        // The flag is looked at before each piece of at most 8 MiB, so a cancel takes effect once
        // the current piece is written. A 20 MiB file goes in pieces of 8, 8 and 4 MiB.
        if (progress.cancel.load())
            return std::unexpected(CopyError::cancelled());
        auto length = std::min(kPieceSize, size - offset);
        auto piece = root ? root->read_at(name, offset, length) : std::nullopt;
        // A short piece is an error too; accepting it would shift all later bytes of the file.
        if (!piece || piece->size() < length)
            return std::unexpected(CopyError::io(fmt::format("{}: the disc cannot be read at byte {}", name, offset)));
        if (int error = write_all(fd.get(), piece->data(), static_cast<std::size_t>(length)))
            return std::unexpected(CopyError::io(path_error(partial, errno_text(error))));
        progress.done.fetch_add(length);
        offset += length;
    }
    // The data must reach the disk before copy_to renames the file. Otherwise a power cut could
    // leave the final name and size over missing contents, which still_to_copy would take for
    // done.
    if (::fsync(fd.get()) != 0)
        return std::unexpected(CopyError::io(path_error(partial, errno_text(errno))));
    // Closed by hand because some file systems report a failed write only at this point, and the
    // destructor would drop that error.
    if (int error = fd.close())
        return std::unexpected(CopyError::io(path_error(partial, errno_text(error))));
    return {};
}

std::expected<void, CopyError> Plan::copy_to(fs::path const& target, Progress& progress, FreeSpaceProbe const& probe) const
{
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec)
        return std::unexpected(CopyError::io(path_error(target, ec.message())));
    // The sweep comes before the free space is asked for, so room held by old partial files
    // already counts as free.
    auto others = sweep_target(target, items);
    if (!others)
        return std::unexpected(others.error());

    auto todo = still_to_copy(target);
    std::uint64_t sum = 0;
    for (auto const& item : todo)
        sum = saturating_add(sum, item.size);
    // Only the files of this run are counted, so a resumed copy starts again at 0%. In a new
    // Progress the total is 0 until this point, which install_cli takes as no figures yet.
    progress.done.store(0);
    progress.total.store(sum);

    // With nothing to copy, no probe, or a probe that knows no answer, the room check is skipped
    // and a full disk shows up as a write error.
    if (auto free = !todo.empty() && probe ? probe(target) : std::nullopt) {
        auto needed = saturating_add(sum, kRoomMargin);
        auto available = *free;
        for (auto const& other : *others)
            available = saturating_add(available, other.size);
        // With 4000 MB to copy, the margin makes the need 4256 MB. If 1000 MB are free and the
        // other cabinets hold 3000 MB, the 4000 MB available are too few, and the copy stops
        // before anything but partial files is removed.
        if (available < needed)
            return std::unexpected(CopyError::no_room(needed, *free));
        // With 2000 MB free and 3000 MB in other cabinets the copy fits only once they are gone,
        // so they go first. When there is room without that, they stay until all new files are in
        // place, and a failed or cancelled copy does not cost the user the old ones.
        if (*free < needed) {
            quelvara_base::log::info(kQ5CopyLog, "the other language's cabinets removed first for the room");
            for (auto const& other : *others)
                remove_quietly(other.path);
        }
    }

    for (auto const& item : todo) {
        // Checked again although from_root filters names, because the items of a Plan are public
        // and can be filled in another way.
        if (!plain_relative(item.name))
            return std::unexpected(CopyError::io(fmt::format("{}: not a file name a copy can take", item.name)));
        auto final_path = target / fs::path(item.name);
        auto partial = target / fs::path(item.name + std::string(kPartSuffix));
        fs::create_directories(partial.parent_path(), ec);
        if (ec)
            return std::unexpected(CopyError::io(path_error(partial.parent_path(), ec.message())));
        if (auto copied = copy_file(item.name, item.size, partial, progress); !copied) {
            remove_quietly(partial);
            return copied;
        }
        // Within one folder the rename replaces an old file of the wrong size in one step, so the
        // final name stands for either the old file or the complete new one.
        fs::rename(partial, final_path, ec);
        if (ec)
            return std::unexpected(CopyError::io(path_error(partial, ec.message())));
        quelvara_base::log::info(kQ5CopyLog, "{}: copied to {}", item.name, target.string());
    }

    // A finished copy holds only this disc's cabinets.
    for (auto const& other : *others)
        remove_quietly(other.path);
    return check_copy(target);
}

// ---- The copy thread ----

struct Job::Outcome {
    // Stored last by the thread with release order; the acquire load in result pairs with it.
    std::atomic<bool> finished { false };
    // Written by the thread and read by the owner only after the join, so it needs no lock. If it
    // is still empty then, the copy ended by an exception.
    std::optional<std::expected<void, CopyError>> value;
};

Job::Job(Job&& other) noexcept
    : m_source(std::move(other.m_source))
    , m_target(std::move(other.m_target))
    , m_progress(std::move(other.m_progress))
    , m_outcome(std::move(other.m_outcome))
    , m_thread(std::move(other.m_thread))
{
    // Moving an optional leaves it engaged, here around an empty thread. Without the reset the
    // other job's stop would go on to use its m_progress, which is null after the move.
    other.m_thread.reset();
}

Job& Job::operator=(Job&& other) noexcept
{
    if (this != &other) {
        // A copy this job still runs must end first: replacing a joinable std::thread terminates
        // the program.
        stop();
        m_source = std::move(other.m_source);
        m_target = std::move(other.m_target);
        m_progress = std::move(other.m_progress);
        m_outcome = std::move(other.m_outcome);
        m_thread = std::move(other.m_thread);
        other.m_thread.reset();
    }
    return *this;
}

Job::~Job() { stop(); }

void Job::stop()
{
    // No thread means never started, already taken by wait, or moved from; in the last case
    // m_progress is null and must not be touched.
    if (!m_thread)
        return;
    m_progress->cancel.store(true);
    if (m_thread->joinable())
        m_thread->join();
    m_thread.reset();
}

std::string status_line(std::uint64_t done, std::uint64_t total, bool cancelling)
{
    if (cancelling)
        return "Cancelling the copy\u2026";
    return fmt::format("Copying to this computer: {}% ({}) \u00b7 Esc cancels", percent(done, total), amount(done, total));
}

std::string Job::status() const
{
    // A job that was moved from has no counters and shows the line for 0 of 0.
    if (!m_progress)
        return status_line(0, 0, false);
    return status_line(m_progress->done.load(), m_progress->total.load(), m_progress->cancel.load());
}

std::optional<std::expected<void, CopyError>> Job::result()
{
    // Does not block on a running copy. Once finished is set the thread has nothing left but to
    // return, so the join in wait is short.
    if (!m_thread || !m_outcome->finished.load(std::memory_order_acquire))
        return std::nullopt;
    return wait();
}

std::optional<std::expected<void, CopyError>> Job::wait()
{
    if (!m_thread)
        return std::nullopt;
    if (m_thread->joinable())
        m_thread->join();
    // Dropping the thread marks the outcome as taken: a second call of wait or result gives none.
    m_thread.reset();
    auto value = std::move(m_outcome->value);
    m_outcome->value.reset();
    if (!value)
        return std::unexpected(CopyError::io("the copy stopped"));
    return value;
}

std::expected<Job, CopyError> Job::start(fs::path const& source, fs::path const& target, FreeSpaceProbe probe)
{
    auto root = q5data::Quelvara5Source::disc_root(source);
    if (!root || !*root)
        return std::unexpected(CopyError::not_dvd());
    auto plan = Plan::from_root(std::move(*root));
    if (!plan)
        return std::unexpected(plan.error());
    Job job;
    job.m_source = source;
    job.m_target = target;
    job.m_progress = std::make_shared<Progress>();
    job.m_outcome = std::make_shared<Outcome>();
    try {
        // The thread holds its own plan and target and shares the counters and the outcome, with
        // no reference to the Job. That is why a Job can be moved while its copy runs.
        job.m_thread.emplace([plan = std::move(*plan), target, progress = job.m_progress, outcome = job.m_outcome,
                                 probe = std::move(probe)] {
            set_thread_name(kThreadName);
            try {
                outcome->value = plan.copy_to(target, *progress, probe);
            } catch (...) {
                // Left without a value: the owner reports that the copy stopped.
            }
            // Reached after an exception as well; otherwise result would give none for ever and a
            // polling owner would not stop.
            outcome->finished.store(true, std::memory_order_release);
        });
    } catch (std::system_error const& error) {
        // The system may refuse a new thread. m_thread then stays empty, so the local job is
        // destroyed without anything to join.
        return std::unexpected(CopyError::io(error.code().message()));
    }
    return job;
}

// ---- Copy folders ----

fs::path copy_dir(fs::path const& data_dir) { return data_dir / "quelvara5" / "disc"; }
fs::path copy_dir() { return copy_dir(desktop::data_dir()); }
fs::path cd_copy_dir(fs::path const& data_dir) { return data_dir / "quelvara5" / "cds"; }
fs::path cd_copy_dir() { return cd_copy_dir(desktop::data_dir()); }

fs::path copy_dir_for(fs::path const& source, fs::path const& data_dir)
{
    auto root = q5data::Quelvara5Source::disc_root(source);
    // A source without a disc root falls through to the DVD folder; Job::start then reports it as
    // NotDvd.
    if (root && *root && q5data::holds_cd_volumes(**root))
        return cd_copy_dir(data_dir);
    return copy_dir(data_dir);
}

fs::path copy_dir_for(fs::path const& source) { return copy_dir_for(source, desktop::data_dir()); }

bool is_copy(fs::path const& folder, fs::path const& data_dir)
{
    return library::same_folder(folder, copy_dir(data_dir)) || library::same_folder(folder, cd_copy_dir(data_dir));
}

bool is_copy(fs::path const& folder) { return is_copy(folder, desktop::data_dir()); }

void register_cd_copy() { q5data::set_cd_copy_dirs({ cd_copy_dir() }); }

// ---- The game library ----

std::size_t move_entries_to_copy(library::Library& library, fs::path const& source, fs::path const& copy)
{
    // The entry's language is carried over, so an entry for one language of the source becomes the
    // entry for that language in the copy.
    auto in_copy = [&](fs::path const& place) {
        if (auto language = q5data::place_language(place))
            return q5data::language_place(copy, *language);
        return copy;
    };
    auto first_same = [&](fs::path const& folder) -> std::optional<std::size_t> {
        auto const& folders = library.folders();
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (library::same_folder(folders[i], folder))
                return i;
        }
        return std::nullopt;
    };

    // Compared by place root, so entries for different languages of the same source are all found.
    auto root = q5data::place_root(source);
    std::vector<fs::path> affected;
    // Gathered in a list of its own first, because relocate changes the library whose folders are
    // being walked.
    for (auto const& entry : library.folders()) {
        if (library::same_folder(q5data::place_root(entry), root))
            affected.push_back(entry);
    }
    std::optional<fs::path> first_added;
    if (!affected.empty()) {
        for (auto const& entry : affected) {
            // The index is looked up anew for each entry, so the loop does not rely on positions
            // staying as they were.
            if (auto index = first_same(entry))
                library.relocate(*index, in_copy(entry));
        }
    } else {
        // The library does not know the source: the copy's language places are added instead, or a
        // single place when it names none.
        auto places = q5data::language_places(copy);
        if (places.empty())
            places.push_back(in_copy(source));
        for (auto const& place : places)
            library.add(place);
        first_added = places.front();
    }
    if (auto index = first_same(in_copy(source)))
        return *index;
    // The source's own language may not be among the places added, so the first of them is
    // selected instead.
    if (first_added) {
        if (auto index = first_same(*first_added))
            return *index;
    }
    return 0;
}

// ---- The command line's copy ----

std::expected<fs::path, std::string> install_cli(fs::path const& source, fs::path const& data_dir, std::FILE* out,
    FreeSpaceProbe probe)
{
    auto target = copy_dir_for(source, data_dir);
    auto started_at = std::chrono::steady_clock::now();
    auto job = Job::start(source, target, std::move(probe));
    if (!job)
        return std::unexpected(fmt::format("{}: {}", source.string(), message(job.error())));
    fmt::print(out, "copying {} to {}\n", source.string(), target.string());
    std::fflush(out);

    std::optional<std::uint64_t> last_shown;
    std::optional<std::expected<void, CopyError>> result;
    // Asks every 200 ms. The loop ends when the outcome is there, be it success or an error, which
    // is told apart below.
    while (!(result = job->result())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto total = job->progress().total.load();
        if (total == 0)
            continue;
        auto done = job->progress().done.load();
        auto shown = percent(done, total);
        // A line is printed when the tens change: after 19% the next is at 20% or above, not at
        // 19% again. The first figure is shown whatever it is.
        if (!last_shown || *last_shown / 10 != shown / 10) {
            fmt::print(out, "{}% ({})\n", shown, amount(done, total));
            std::fflush(out);
            last_shown = shown;
        }
    }
    // NextCd returns here too, so after one CD of an incomplete set the library still points at
    // the source; its entries move once the copy opens.
    if (!*result)
        return std::unexpected(fmt::format("{}: {}", source.string(), message(result->error())));

    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_at;
    fmt::print(out, "copied in {:.1f} s\n", elapsed.count());
    std::fflush(out);
    auto games = library::Library::load(data_dir);
    move_entries_to_copy(games, source, target);
    // If saving fails the error is returned, but the finished copy stays in its folder.
    if (auto saved = games.save(data_dir); !saved)
        return std::unexpected(library::describe(saved.error()));
    return target;
}

std::expected<fs::path, std::string> install_cli(fs::path const& source)
{
    return install_cli(source, desktop::data_dir(), stdout);
}

} // namespace quelvara_app::q5_copy
