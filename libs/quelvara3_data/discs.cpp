// Game 3's CDs: candidates, disc numbers, the CD source and disc changes.
#include "quelvara3_data/discs.h"
#include "quelvara_base/folder.h"

#include "quelvara_data/disc_image.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara3_data {

namespace fs = std::filesystem;
namespace log = quelvara_base::log;
using quelvara_data::StdDir;

namespace {

// Finds the game's discs in folders and disc images and serves from them data files that the
// installation lacks. disc_candidates gathers the sources that pass disc_number, CdSource::open
// keeps the first one found for each number, and the constructor puts them in number order. Size
// and read queries ask the installation first, then the disc that disc_of picks for paths in_datas
// accepts, trying the current disc before the others. change_cd sets that current disc, which
// starts at 0, meaning none chosen.
constexpr char kDiscsLog[] = "quelvara3_data::discs";

std::string path_text(fs::path const& p) { return quelvara_base::utf8_lossy(p.native()); }

} // namespace

std::vector<std::uint8_t> disc_markers(FileSource const& source)
{
    std::vector<std::uint8_t> out;
    for (std::uint8_t n = 1; n <= 3; ++n) {
        if (source.size(fmt::format("Quelvara3.cd{}", n)))
            out.push_back(n);
    }
    return out;
}

std::uint8_t disc_number(FileSource const& source)
{
    auto markers = disc_markers(source);
    // A source with the markers of two discs, say 1 and 2, gives 0 rather than a guess, and so
    // does a marker without the data folder beside it.
    if (markers.size() != 1 || !source.has_dir("Datas"))
        return 0;
    return markers.front();
}

bool in_datas(std::string_view path)
{
    // The slash has to be there: "Datas" alone is five characters and gives false, so
    // CdSource::has_dir("Datas") answers for the installation alone.
    if (path.size() < 6)
        return false;
    std::string head(path.substr(0, 6));
    std::replace(head.begin(), head.end(), '\\', '/');
    return quelvara_base::ascii_iequals(head, "datas/");
}

// ---------------------------------------------------------------------------
// Candidates

namespace disc_candidates_detail {

std::vector<fs::path> entries(fs::path const& folder)
{
    auto out = quelvara_base::list_folder(folder).value_or(std::vector<fs::path> {});
    // Of two copies of a disc the first one met is kept, so sorting makes that choice repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

void one(fs::path const& path, std::vector<LabelledSource>& out, std::vector<fs::path>* remembered)
{
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        auto dir = std::make_shared<StdDir>(path);
        if (disc_number(*dir) != 0)
            out.push_back({ path_text(path), dir });
        else if (remembered)
            remembered->push_back(path);
        return;
    }
    if (!quelvara_data::is_disc_image_name(path))
        return;
    auto image = quelvara_data::DiscImage::open(path);
    if (image && disc_number(**image) != 0)
        out.push_back({ path_text(path), *image });
}

} // namespace disc_candidates_detail

std::vector<LabelledSource> disc_candidates(fs::path const& folder)
{
    std::vector<LabelledSource> out;
    std::vector<fs::path> remembered;
    for (auto const& entry : disc_candidates_detail::entries(folder)) {
        // The installation's own data folder is passed over, so it is neither tested as a disc nor
        // searched in the second pass.
        if (!quelvara_base::ascii_iequals(quelvara_base::utf8_lossy(entry.filename().native()), "datas"))
            disc_candidates_detail::one(entry, out, &remembered);
    }
    // These folders wait until the whole top level is done, so a disc lying directly in the folder
    // comes before a copy one level down. Passing nullptr stops the descent there.
    for (auto const& sub : remembered) {
        for (auto const& entry : disc_candidates_detail::entries(sub))
            disc_candidates_detail::one(entry, out, nullptr);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The CD source

CdSource::CdSource(SharedSource install, std::vector<CdDisc> discs)
    : m_discs(std::move(discs))
    , m_install(std::move(install))
{
    // change_cd and the fallback in disc_of walk this order, so the lowest matching number wins.
    std::stable_sort(m_discs.begin(), m_discs.end(), [](CdDisc const& a, CdDisc const& b) { return a.number < b.number; });
}

std::shared_ptr<CdSource> CdSource::open(SharedSource install, fs::path const& folder, std::vector<fs::path> const& extra)
{
    auto candidates = disc_candidates(folder);
    for (auto const& e : extra) {
        auto dir = std::make_shared<StdDir>(e);
        if (disc_number(*dir) != 0) {
            candidates.push_back({ path_text(e), dir });
        } else {
            auto more = disc_candidates(e);
            candidates.insert(candidates.end(), more.begin(), more.end());
        }
    }
    std::vector<CdDisc> discs;
    for (auto const& c : candidates) {
        auto n = disc_number(*c.source);
        if (n == 0) {
            log::debug(kDiscsLog, "{}: no Quelvara III disc", c.label);
            continue;
        }
        // Finds from the folder stand ahead of the extra ones, so an extra copy of disc 2 is
        // dropped when the folder already gave one.
        if (std::any_of(discs.begin(), discs.end(), [n](CdDisc const& d) { return d.number == n; })) {
            log::debug(kDiscsLog, "{}: disc {} again, not used", c.label, n);
            continue;
        }
        log::info(kDiscsLog, "disc {}: {}", n, c.label);
        discs.push_back({ c.label, c.source, n });
    }
    return std::make_shared<CdSource>(std::move(install), std::move(discs));
}

std::vector<std::uint8_t> CdSource::disc_numbers() const
{
    std::vector<std::uint8_t> out;
    for (auto const& d : m_discs)
        out.push_back(d.number);
    return out;
}

CdDisc const* CdSource::disc_of(std::string_view path) const
{
    // A current disc of 0 matches no entry, and the search is then left to the second loop.
    auto current = m_current.load();
    for (auto const& d : m_discs) {
        if (d.number == current) {
            if (d.source->size(path))
                return &d;
            break;
        }
    }
    for (auto const& d : m_discs) {
        if (d.number == current)
            continue;
        // Reading from another disc leaves m_current as it is; change_cd is what moves it.
        if (d.source->size(path)) {
            log::debug(kDiscsLog, "{}: not on disc {}, read from disc {}", path, current, d.number);
            return &d;
        }
    }
    return nullptr;
}

std::uint8_t CdSource::change_cd(std::int32_t mask)
{
    auto bits = static_cast<std::uint32_t>(mask);
    auto accepts = [bits](std::uint8_t n) { return n != 0 && ((bits >> ((n - 1) % 32)) & 1); };
    auto current = m_current.load();
    // Mask 6 is binary 110 and accepts discs 2 and 3: with disc 3 current nothing changes, with
    // disc 1 current the loop below picks disc 2 if present, else 3. A mask of 0 asks for nothing
    // and keeps the current disc.
    if (bits == 0 || (current != 0 && accepts(current))) {
        log::info(kDiscsLog, "Menu_TestChangeCD({}): disc {} stays", mask, current);
        return current;
    }
    for (auto const& d : m_discs) {
        if (accepts(d.number)) {
            log::info(kDiscsLog, "Menu_TestChangeCD({}): disc {}", mask, d.number);
            m_current.store(d.number);
            return d.number;
        }
    }
    log::warn(kDiscsLog, "Menu_TestChangeCD({}): no such disc found; disc {} stays", mask, current);
    return current;
}

std::optional<std::uint64_t> CdSource::size(std::string_view path) const
{
    if (auto n = m_install->size(path))
        return n;
    if (!in_datas(path))
        return std::nullopt;
    auto* disc = disc_of(path);
    return disc ? disc->source->size(path) : std::nullopt;
}

std::optional<ByteVec> CdSource::read_at(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    // The choice rests on the size, not on the read: when the installation has the file but cannot
    // read it, the failure is returned and no disc is tried.
    if (m_install->size(path))
        return m_install->read_at(path, offset, length);
    if (!in_datas(path))
        return std::nullopt;
    auto* disc = disc_of(path);
    return disc ? disc->source->read_at(path, offset, length) : std::nullopt;
}

void CdSource::read_ahead(std::string_view path, std::uint64_t offset, std::uint64_t length) const
{
    if (m_install->size(path)) {
        m_install->read_ahead(path, offset, length);
        return;
    }
    if (!in_datas(path))
        return;
    if (auto* disc = disc_of(path))
        disc->source->read_ahead(path, offset, length);
}

bool CdSource::has_dir(std::string_view path) const
{
    if (m_install->has_dir(path))
        return true;
    if (!in_datas(path))
        return false;
    return std::any_of(m_discs.begin(), m_discs.end(), [&](CdDisc const& d) { return d.source->has_dir(path); });
}

std::optional<ByteVec> CdSource::read_beside(std::string_view path) const { return m_install->read_beside(path); }

std::vector<std::string> CdSource::list(std::string_view dir) const
{
    auto names = m_install->list(dir);
    // The slash is added so that the top folder "Datas" passes the test as well, which it would
    // not by itself.
    if (in_datas(std::string(dir) + "/")) {
        for (auto const& d : m_discs) {
            auto more = d.source->list(dir);
            names.insert(names.end(), more.begin(), more.end());
        }
    }
    // std::unique drops neighbours alone, so names equal but for case must be brought together
    // first. The stable sort keeps the installation's spelling in front: its "View.jp6" stays and
    // a disc's "VIEW.JP6" goes.
    std::stable_sort(names.begin(), names.end(),
        [](std::string const& a, std::string const& b) { return quelvara_base::ascii_lowercase(a) < quelvara_base::ascii_lowercase(b); });
    names.erase(std::unique(names.begin(), names.end(), [](std::string const& a, std::string const& b) { return quelvara_base::ascii_iequals(a, b); }),
        names.end());
    return names;
}

} // namespace quelvara3_data
