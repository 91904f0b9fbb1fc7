// Fuzz target: the checkpoint index file of a cabinet folder. The input is
// a cabinet, the separator, then index records as kind (1 byte), payload
// length (2 bytes, little-endian) and payload; the target writes them as an index file with
// the header and check values the reader expects, then reads the folder so
// that the reader trusts, repairs or drops the records.
#include "fuzz_input.h"

#include "quelvara_data/cab.h"
#include "quelvara_data/cab_index.h"

#include <memory>

namespace {

void put_le(quelvara_data::ByteVec& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace cab = quelvara_data::cab;
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    if (pieces.size() < 2)
        return 0;
    auto files = std::make_shared<quelvara_data::MemFiles>();
    files->insert("data.cab", pieces[0]);
    auto cabinet = cab::Cabinet::open(files, "data.cab");
    if (!cabinet || cabinet->folders().empty())
        return 0;
    static quelvara_fuzz::ScratchFile scratch("unused");
    cabinet->use_index_dir(scratch.dir());

    auto const& folder = cabinet->folders()[0];
    quelvara_data::ByteVec index(cab::kIndexMagic, cab::kIndexMagic + 8);
    put_le(index, cabinet->size(), 8);
    put_le(index, cabinet->fingerprint(), 8);
    put_le(index, 0, 4);
    put_le(index, folder.data_offset, 8);
    put_le(index, folder.block_count, 2);
    put_le(index, static_cast<std::uint16_t>(folder.compression), 2);
    auto const& records = pieces[1];
    std::size_t pos = 0;
    while (records.size() - pos >= 3) {
        std::uint8_t kind = records[pos];
        std::size_t length = std::min<std::size_t>(records[pos + 1] | records[pos + 2] << 8, records.size() - pos - 3);
        cab::push_record(index, kind, std::span(records).subspan(pos + 3, length));
        pos += 3 + length;
    }
    if (pos < records.size())
        index.insert(index.end(), records.begin() + static_cast<std::ptrdiff_t>(pos), records.end()); // a torn tail
    quelvara_fuzz::ScratchFile::write_at(*cabinet->index_path(0), index);

    std::uint64_t total = 0;
    for (auto const& file : cabinet->files())
        if (file.folder == 0)
            total = std::max<std::uint64_t>(total, std::uint64_t(file.folder_offset) + file.size);
    total = std::min<std::uint64_t>(total, 1u << 20);
    if (total > 0) {
        (void)cabinet->read_folder(0, total - 1, 1);
        (void)cabinet->read_folder(0, 0, total);
    }
    return 0;
}
