// The run's list of notices about files that could not be used.
#include "quelvara_base/file_notice.h"

#include "quelvara_base/log.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

namespace quelvara_base {

// Turns a failure to use a file into one line for the player and queues it at most once per file
// name. A factory fills in a notice; `post_notice` renders it, records its file in `seen` and
// appends it to `waiting`, from whose front `take_notice` hands it to the host. Both containers
// sit in one process-wide list behind one mutex. Taking a notice leaves its name in `seen`, so the
// same file stays silent until `clear_notices` runs.
std::string_view message(Trouble trouble)
{
    switch (trouble) {
    case Trouble::NotFound:
        return "not found";
    case Trouble::Cut:
        return "cut short (shorter than its contents say)";
    case Trouble::Empty:
        return "empty";
    case Trouble::NotRegularFile:
        return "not a regular file";
    case Trouble::TooLarge:
        return "too large";
    case Trouble::NotReadable:
        return "not readable";
    case Trouble::NotValid:
        return "not valid data";
    case Trouble::NotWritten:
        return "could not be written";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "not valid data";
}

Trouble trouble_of(OpenError error)
{
    switch (error) {
    case OpenError::NotFound:
        return Trouble::NotFound;
    case OpenError::PermissionDenied:
    case OpenError::Failed:
        return Trouble::NotReadable;
    case OpenError::NotRegularFile:
        return Trouble::NotRegularFile;
    case OpenError::TooLarge:
        return Trouble::TooLarge;
    case OpenError::OutOfRange:
        return Trouble::Cut;
    }
    return Trouble::NotReadable;
}

std::string FileNotice::text() const
{
    std::string out = file;
    out += ": ";
    std::string_view const words = message(trouble);
    if (detail.empty()) {
        out += words;
    } else if (words.ends_with(')')) {
        // Words that close with their own bracket take the detail inside
        // it, so that the line never reads with two brackets in a row.
        out += words.substr(0, words.size() - 1);
        // Only the words for `Cut` end in a bracket. With the detail "12 of 40 bytes" they become
        // "cut short (shorter than its contents say: 12 of 40 bytes)".
        out += ": ";
        out += detail;
        out += ")";
    } else {
        out += words;
        out += " (";
        out += detail;
        out += ")";
    }
    out += ".";
    switch (remedy) {
    case Remedy::CheckCopy:
        out += " Check the game's disc or folder, or install the game again.";
        break;
    case Remedy::SaveKeptAside:
        out += " The save was kept aside as \"";
        out += kept_as;
        out += "\".";
        break;
    case Remedy::FreeSpace:
        out += " Free some space or make the save folder writable.";
        break;
    case Remedy::NoAdvice:
        break;
    }
    return out;
}

FileNotice FileNotice::game_file(std::string file, Trouble trouble, std::string detail)
{
    // Aggregate initialisation goes by position: file, trouble, detail, remedy, kept_as.
    // Reordering the fields of `FileNotice` must be matched in all three factories.
    return { std::move(file), trouble, std::move(detail), Remedy::CheckCopy, {} };
}

FileNotice FileNotice::save_kept_aside(std::string file, Trouble trouble, std::string kept_as, std::string detail)
{
    return { std::move(file), trouble, std::move(detail), Remedy::SaveKeptAside, std::move(kept_as) };
}

FileNotice FileNotice::not_written(std::string file, std::string detail)
{
    return { std::move(file), Trouble::NotWritten, std::move(detail), Remedy::FreeSpace, {} };
}

namespace {

struct NoticeList {
    std::mutex mutex;
    std::deque<FileNotice> waiting;
    std::set<std::string> seen;
};

NoticeList& notices()
{
    static NoticeList list;
    return list;
}

} // namespace

bool post_notice(FileNotice notice)
{
    auto& list = notices();
    // Rendered before the lock, because `notice` is moved into the queue below.
    std::string line = notice.text();
    {
        std::lock_guard lock(list.mutex);
        // The key is the file text alone: a second notice for "a.dat" is dropped even with another
        // trouble, while another spelling of the same path counts as new.
        if (!list.seen.insert(notice.file).second)
            return false;
        list.waiting.push_back(std::move(notice));
    }
    // The list's mutex is already released, so it is never held while the log takes its own.
    log::warn("quelvara::notice", "{}", line);
    // Written whatever the log filter says; its default level drops warnings.
    std::fprintf(stderr, "%s\n", line.c_str());
    return true;
}

std::optional<FileNotice> take_notice()
{
    auto& list = notices();
    std::lock_guard lock(list.mutex);
    if (list.waiting.empty())
        return std::nullopt;
    FileNotice n = std::move(list.waiting.front());
    list.waiting.pop_front();
    return n;
}

bool notice_waiting()
{
    auto& list = notices();
    std::lock_guard lock(list.mutex);
    return !list.waiting.empty();
}

void clear_notices()
{
    auto& list = notices();
    std::lock_guard lock(list.mutex);
    list.waiting.clear();
    list.seen.clear();
}

} // namespace quelvara_base
