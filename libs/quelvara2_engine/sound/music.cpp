// Game 2's music streams: the ring writer, marks and the music-list choice.
#include "quelvara2_engine/sound/music.h"

#include "quelvara2_engine/engine/game_file.h"

#include "quelvara2_data/files.h"
#include "quelvara2_engine/game_random.h"
#include "quelvara_base/byte_reader.h"
#include "quelvara_base/log.h"
#include "quelvara_formats/c_number.h"

#include <algorithm>
#include <cstdlib>

namespace quelvara2_engine::music {

namespace {

// Feeds a ring of PCM sound from APC tracks held in memory and decides what plays when a track
// ends. A track from load_music goes to open, and decode_start then fills the stream's own ring
// buffer. After that refill is the driver: it follows the play cursor, decodes the next chunk and,
// at the track's end, repeats the track or takes the next one that select draws from the music
// list. The read position counts file bytes, the write position ring bytes, and the produced and
// total counts PCM bytes of the track, so a jump has to set them together. Openings, jumps and
// refusals are queued as events until take_events collects them.
constexpr std::string_view kSoundMusicLog = "quelvara2_engine::music";
// A byte holds two 4-bit samples of 16 bits each once decoded, so it gives four PCM bytes and this
// chunk 16384. goto_mark feeds this much for each kChunkBytes it counts, so the two sizes must
// keep that ratio.
constexpr std::size_t kAdpcmChunk = 4096; // ADPCM bytes of one chunk
constexpr int kStartPieces = 32;

// The game's 32-bit registers: sums and products wrap.
std::int32_t wrap(std::int64_t value)
{
    // Keeps the low 32 bits: 2147483648 becomes -2147483648. Going through unsigned types keeps
    // the narrowing free of signed overflow.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<quelvara_codecs::apc::ApcHeader> header_at(std::span<const std::uint8_t> data, std::size_t offset)
{
    // subspan must not start past the end of the data; an offset equal to the size is allowed and
    // gives parse an empty span.
    if (offset > data.size())
        return std::nullopt;
    auto header = quelvara_codecs::apc::ApcHeader::parse(data.subspan(offset));
    if (!header)
        return std::nullopt;
    return *header;
}

} // namespace

// ---- Marks and tracks ----

std::vector<Mark> parse_marks(std::span<const std::uint8_t> bytes)
{
    using namespace quelvara_base;
    std::vector<Mark> marks;
    // A size that is no whole number of records gives no marks at all, not the whole ones before
    // the rest. The unchecked reads below depend on it: the last one ends at byte 43 of a record,
    // so kMarkRecord must be at least 44.
    if (bytes.size() % kMarkRecord != 0)
        return marks;
    marks.reserve(bytes.size() / kMarkRecord);
    for (std::size_t at = 0; at < bytes.size(); at += kMarkRecord) {
        Mark mark;
        mark.offset = *read_u32le(bytes, at);
        mark.stereo = (*read_u8(bytes, at + 4) & 1) != 0;
        mark.left_predictor = *read_i32le(bytes, at + 28);
        mark.right_predictor = *read_i32le(bytes, at + 32);
        mark.left_step = *read_i32le(bytes, at + 36);
        mark.right_step = *read_i32le(bytes, at + 40);
        marks.push_back(mark);
    }
    return marks;
}

std::optional<OpenFile> load_music(quelvara2_data::Q2Files const& files, std::int32_t track)
{
    using quelvara2_data::Folder;
    // Two digits at least: track 7 is muzik07.apc and track 12 is muzik12.apc.
    std::string const name = fmt::format("muzik{:02}.apc", track);
    auto data = files.read(Folder::ApcMusic, name);
    if (!data) {
        // A track that is there but cannot be read is told, never "not found".
        auto const why = engine::unreadable_words(files, Folder::ApcMusic, name);
        quelvara_base::log::warn(kSoundMusicLog, "{}: {}, no music", name, why.empty() ? std::string("not found") : why);
        engine::tell_if_there(files, Folder::ApcMusic, name, std::nullopt);
        return std::nullopt;
    }
    if (data->empty()) {
        quelvara_base::log::warn(kSoundMusicLog, "{}: empty, no music", name);
        engine::tell_unusable(files, Folder::ApcMusic, name, 0);
        return std::nullopt;
    }
    if (engine::tell_cut_apc(files, Folder::ApcMusic, name, *data, data->size())) {
        quelvara_base::log::warn(kSoundMusicLog, "{}: cut short, no music", name);
        return std::nullopt;
    }
    // The marks' contents are not checked: a file of no whole number of
    // records is a track without marks, which a game may ship. One that is
    // there but cannot be read (a folder, a FIFO, far too long) is told.
    std::string const marks_name = fmt::format("muzik{:02}.spp", track);
    auto marks_folder = Folder::ApcMusic;
    // The marks are looked for beside the track first and then in the Music folder. marks_folder
    // follows the search, so a message about an empty file names the folder it was found in.
    auto marks = files.read(marks_folder, marks_name);
    if (!marks) {
        engine::tell_if_there(files, Folder::ApcMusic, marks_name, std::nullopt);
        marks_folder = Folder::Music;
        marks = files.read(marks_folder, marks_name);
    }
    // An emptied marks file leaves the track without the places its list
    // points to: it plays, and the file is named.
    if (marks && marks->empty()) {
        quelvara_base::log::warn(kSoundMusicLog, "{}: empty, the track plays without its marks", marks_name);
        engine::tell_unusable(files, marks_folder, marks_name, 0);
    }
    OpenFile file;
    if (marks)
        file.marks = parse_marks(*marks);
    // The bytes are moved into shared, constant storage, so copies of the OpenFile use one buffer.
    file.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(*data));
    file.number = track;
    return file;
}

// ---- The music list ----

std::vector<Entry> parse_list(std::string_view text)
{
    // An entry is a track, then optionally "-mark" and "*count". "3-2*4 5" gives track 3 with mark
    // 2 and count 4, then track 5 with the default mark and count.
    std::vector<Entry> entries;
    std::size_t at = 0;
    // Stops at a carriage return as well, so the search for a number does not run on into the next
    // line.
    auto skip_to_number = [&] {
        while (at < text.size() && !is_digit(text[at]) && text[at] != '\r')
            ++at;
    };
    auto skip_digits_and_blanks = [&] {
        while (at < text.size() && is_digit(text[at]))
            ++at;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
    };
    auto number_here = [&] {
        // atoi does not tell how far it read, so the position is moved past the digits and the
        // blanks after them separately.
        std::int32_t const value = quelvara_formats::c_number::atoi(text.substr(at));
        skip_digits_and_blanks();
        return value;
    };
    while (at < text.size()) {
        // The blanks after a number are already skipped, so in "3 5 )" the bracket is met here and
        // ends the list with two entries.
        if (text[at] == ')')
            break;
        skip_to_number();
        // Text that runs out while a track number is sought still adds an entry: "3 x" gives two,
        // the second with track 0 and mark -1. An empty text never gets here and gives none.
        if (at == text.size()) {
            entries.push_back({ 0, -1, 0 });
            break;
        }
        if (text[at] == '\r') {
            // The game stopped here without taking the carriage return and
            // read the same entry for ever; the return is passed over.
            ++at;
            continue;
        }
        Entry entry;
        entry.track = number_here();
        if (at < text.size() && text[at] == '-') {
            skip_to_number();
            // A hyphen with no number after it means mark 0; a star with none, further down,
            // leaves the count at its default.
            if (at == text.size()) {
                entry.mark = 0;
                entries.push_back(entry);
                break;
            }
            entry.mark = number_here();
        }
        if (at < text.size() && text[at] == '*') {
            skip_to_number();
            if (at == text.size()) {
                entries.push_back(entry);
                break;
            }
            entry.count = number_here();
        }
        entries.push_back(entry);
    }
    return entries;
}

Selection select(std::uint32_t& state, std::string_view list, std::int32_t current_track, std::int32_t current_mark)
{
    std::vector<Entry> const entries = parse_list(list);
    // Drawn before the list's size is looked at, so an empty or single-entry list also uses up one
    // number. Moving it would shift every later draw from the same state.
    std::uint32_t const r = next_random(state);
    Selection chosen;
    chosen.count = entries.size();
    if (entries.empty())
        return chosen;
    if (entries.size() == 1) {
        chosen.entry = entries[0];
        return chosen;
    }
    std::size_t index = 0;
    if (entries.size() == 2) {
        // For draws from 0 to 32767 this holds about 85 times in 100. If one entry is the current
        // track, it picks the other one; if both are, it picks the entry with the other mark. A
        // repeat is thus possible but rare.
        bool const s = r < 27852;
        bool const first = entries[0].track == current_track;
        bool const second = entries[1].track == current_track;
        if (first && second)
            index = (s != (current_mark != entries[0].mark)) ? 1 : 0;
        else if (first)
            index = s ? 1 : 0;
        else if (second)
            index = s ? 0 : 1;
        else
            index = static_cast<std::size_t>((2 * 100 * static_cast<std::int64_t>(r)) / 3276700);
    } else {
        auto const n = static_cast<std::int64_t>(entries.size());
        // Ten draws at most, so the loop ends whatever the generator gives; the tenth stands even
        // if the test below still asks for another.
        for (int draw = 0; draw < 10; ++draw) {
            std::uint32_t const again = next_random(state);
            index = static_cast<std::size_t>((n * 100 * static_cast<std::int64_t>(again)) / 3276700);
            if (static_cast<std::int64_t>(index) != current_track)
                break;
        }
    }
    // The highest draw lands one past the end: with 5 entries, 5 * 100 * 32767 / 3276700 is 5. The
    // min brings it back to the last entry, 4.
    chosen.entry = entries[std::min(index, entries.size() - 1)];
    return chosen;
}

// ---- The stream ----

Stream::Stream()
    : m_ring(static_cast<std::size_t>(kRingBytes / 2), 0)
{
}

std::vector<StreamEvent> Stream::take_events()
{
    std::vector<StreamEvent> events;
    // The swap leaves the queue empty, so each event is handed out once.
    events.swap(m_events);
    return events;
}

bool Stream::init_read(bool check_file_length)
{
    if (!m_file)
        return false;
    std::span<const std::uint8_t> const data = *m_file->data;
    std::size_t const remaining = data.size() - std::min(m_read_pos, data.size());
    auto header = remaining >= quelvara_codecs::apc::kHeaderSize ? header_at(data, m_read_pos) : std::nullopt;
    if (!header) {
        // The read position moves on even when the header is refused, but not past the data. The
        // file stays set here; callers drop it.
        m_read_pos += std::min(remaining, quelvara_codecs::apc::kHeaderSize);
        quelvara_base::log::error(kSoundMusicLog, "init_read_music_data: not an APC file");
        return false;
    }
    m_read_pos += quelvara_codecs::apc::kHeaderSize;
    m_decoder = quelvara_codecs::apc::ApcDecoder::start(*header);
    m_rate = header->rate;
    m_channels = static_cast<std::uint16_t>(header->stereo ? 2 : 1);
    m_produced = 0;
    // Without the check the length is m_total, which open has just set to the file's size. On a
    // restart m_total already holds PCM bytes, so a track of 4000 would be expected to have 4000 *
    // 4 - 128 = 15872 and the rewind is refused.
    std::int32_t const length = check_file_length ? wrap(static_cast<std::int64_t>(data.size())) : m_total;
    // Four PCM bytes for each file byte, less 128 for a 32-byte header. A file of 1032 bytes gives
    // 4000, which matches 2000 mono samples or 1000 stereo ones.
    std::int32_t const expected = wrap(static_cast<std::int64_t>(length) * 4 - 128);
    std::int32_t const pcm = wrap(static_cast<std::int64_t>(header->samples) << (header->stereo ? 1 : 0) << 1);
    // From here m_total counts PCM bytes instead of file bytes, so the length above must be taken
    // first.
    m_total = pcm;
    std::int64_t const difference = std::llabs(static_cast<std::int64_t>(expected) - pcm);
    if (difference <= 2 || difference == 4)
        return true;
    quelvara_base::log::info(kSoundMusicLog, "init_read_music_data: file {} / PCM {}", expected, pcm);
    // The number is kept before the file is dropped, because the event still needs it.
    std::int32_t const track = m_file->number;
    m_file.reset();
    m_events.push_back(RewindRefused { track });
    return false;
}

void Stream::feed(std::size_t bytes, std::vector<std::int16_t>& out)
{
    if (!m_file || !m_decoder)
        return;
    // Both ends are held inside the data, so a request past the end decodes what is left, or
    // nothing, and is logged. Callers count the PCM they asked for, not what came out.
    std::span<const std::uint8_t> const data = *m_file->data;
    std::size_t const begin = std::min(m_read_pos, data.size());
    std::size_t const end = begin + std::min(bytes, data.size() - begin);
    if (end - begin < bytes)
        quelvara_base::log::error(kSoundMusicLog, "read_music_data: {} of {} bytes", end - begin, bytes);
    m_decoder->decode(data.subspan(begin, end - begin), out);
    m_read_pos = end;
}

bool Stream::open(OpenFile file)
{
    // Set to the file's size in bytes because init_read(false) takes its length from here.
    m_total = wrap(static_cast<std::int64_t>(file.data ? file.data->size() : 0));
    // Empty data stands in for none, so the file's data pointer can be followed everywhere else;
    // init_read then refuses it for lack of a header.
    if (!file.data)
        file.data = std::make_shared<const std::vector<std::uint8_t>>();
    m_file = std::move(file);
    m_read_pos = 0;
    if (!init_read(false)) {
        m_file.reset();
        return false;
    }
    m_produced = 0;
    m_write_pos = 0;
    m_events.push_back(Opened { m_file->number });
    return true;
}

void Stream::decode_start()
{
    // Needs a successful open first, since feed does nothing without a file and a decoder. The
    // pieces gather in one vector, which relies on the decoder appending to it.
    std::vector<std::int16_t> samples;
    for (int piece = 0; piece < kStartPieces; ++piece)
        feed(kAdpcmChunk, samples);
    std::size_t const n = std::min(samples.size(), m_ring.size());
    std::copy_n(samples.begin(), n, m_ring.begin());
    // Counts a full ring even if the track gave fewer samples; refill copes with a count beyond
    // the total by clamping what is left to zero.
    m_produced = kRingBytes;
    m_write_pos = 0;
}

std::optional<std::uint32_t> Stream::seek_mark(std::int32_t mark, std::uint32_t& state)
{
    if (!m_file)
        return std::nullopt;
    // The limit leaves room for the marks + 1 below to fit in 32 bits.
    auto const marks = static_cast<std::int32_t>(std::min<std::size_t>(m_file->marks.size(), 0x7FFFFFFE));
    if (mark == -1) {
        std::int32_t index = 0;
        for (int draw = 0; draw < 10; ++draw) {
            std::uint32_t const r = next_random(state);
            // Index 0 is the track's start and the rest are marks. With 3 marks a draw of 10000
            // gives 40000 / 32767 = 1, but 32767 gives 4, one past the last.
            index = wrap((static_cast<std::int64_t>(marks) + 1) * r) / 32767;
            if (index != m_mark)
                break;
        }
        // Brings that top draw back to the last mark. With the switch off it goes on to the range
        // check and ends as a BadMark event.
        if (m_fixes.music_mark)
            index = std::min(index, marks);
        mark = index;
    }
    if (mark == 0) {
        // Callers set the read position again from the returned offset, which counts from the end
        // of the header; that is why 0 serves for the track's start.
        m_read_pos = 0;
        if (auto header = header_at(*m_file->data, 0))
            m_decoder = quelvara_codecs::apc::ApcDecoder::start(*header);
        m_mark = 0;
        return 0u;
    }
    if (mark < 1 || mark > marks) {
        std::string text = fmt::format("QvlMuzik_GotoMark({}) invalide ({} marks)", mark, marks);
        quelvara_base::log::error(kSoundMusicLog, "{}", text);
        m_events.push_back(BadMark { std::move(text) });
        return std::nullopt;
    }
    // Marks are numbered from 1. ADPCM codes each sample against the ones before it, so decoding
    // from the middle needs the predictors and steps stored in the mark.
    Mark const& at = m_file->marks[static_cast<std::size_t>(mark - 1)];
    m_decoder = quelvara_codecs::apc::ApcDecoder::resume(at.stereo ? 1 : 0, at.left_predictor, at.right_predictor, at.left_step, at.right_step);
    m_mark = mark;
    return at.offset;
}

void Stream::advance(std::int32_t bytes)
{
    std::int32_t const next = wrap(static_cast<std::int64_t>(m_write_pos) + bytes);
    // Only an exact hit on the ring's end wraps. A position past it is logged and kept, and the
    // next refill puts the writer back at the start.
    if (next == kRingBytes) {
        m_write_pos = 0;
        return;
    }
    if (next > kRingBytes)
        quelvara_base::log::error(kSoundMusicLog, "check_buffer_music: music offset {:#x} past the ring", next);
    m_write_pos = next;
}

bool Stream::goto_mark(std::int32_t mark, std::uint32_t& state, Ring& ring)
{
    // Done before the ring is touched, so a bad mark leaves the sound and the write position as
    // they were.
    auto const offset = seek_mark(mark, state);
    if (!offset)
        return false;
    std::int32_t start = m_write_pos - kJumpBack;
    if (start < 0)
        start += kRingBytes;
    m_write_pos = start;
    if (m_file) {
        // The two counts must name the same place: an offset of 1000 is read after the header and
        // stands for 4000 PCM bytes already produced.
        m_read_pos = static_cast<std::size_t>(*offset) + quelvara_codecs::apc::kHeaderSize;
        m_produced = wrap(static_cast<std::int64_t>(*offset) * 4);
    }
    std::vector<std::int16_t> samples;
    // Four chunks are in the ring before the cursor is moved to their start, so playback meets the
    // new sound at once.
    for (int chunk = 0; chunk < 4; ++chunk) {
        samples.clear();
        feed(kAdpcmChunk, samples);
        ring.write(m_write_pos, samples);
        m_produced = wrap(static_cast<std::int64_t>(m_produced) + kChunkBytes);
        if (m_produced > m_total)
            quelvara_base::log::error(kSoundMusicLog, "QvlMuzik_GotoMark: too close to the end");
        advance(kChunkBytes);
    }
    // Read before the cursor is set, since the event reports where playback was; 0 stands in when
    // there was no cursor.
    std::optional<std::int32_t> const previous = ring.cursor();
    ring.set_cursor(start);
    m_events.push_back(Jumped { start, previous.value_or(0) });
    return true;
}

void Stream::write_rest(std::int32_t done, std::int32_t want, Ring& ring)
{
    // done is the part of the chunk the old track's tail has filled, want the part still open.
    // With 4000 and 12384, 3096 ADPCM bytes are fed, written 4000 past the write position, and the
    // writer advances 16384.
    std::int32_t const n = std::min(want, wrap(static_cast<std::int64_t>(m_total) - m_produced));
    // Even with nothing to add, the writer must pass the tail already written, or the next refill
    // would overwrite it.
    if (n <= 0) {
        advance(done);
        return;
    }
    std::vector<std::int16_t> samples;
    std::size_t left = static_cast<std::size_t>(n) / 4;
    while (left > 0) {
        std::size_t const piece = static_cast<std::size_t>(n) > static_cast<std::size_t>(kChunkBytes) ? std::min(left, kAdpcmChunk) : left;
        feed(piece, samples);
        left -= piece;
    }
    ring.write(wrap(static_cast<std::int64_t>(m_write_pos) + done), samples);
    m_produced = wrap(static_cast<std::int64_t>(m_produced) + n);
    advance(wrap(static_cast<std::int64_t>(done) + n));
}

bool Stream::continue_with(OpenFile file, std::int32_t mark, std::int32_t done, std::int32_t want, std::uint32_t& state, Ring& ring)
{
    if (!file.data)
        file.data = std::make_shared<const std::vector<std::uint8_t>>();
    // Unlike open, this leaves the write position alone, so the new track starts in the same chunk
    // right behind the old one's last sample.
    m_total = wrap(static_cast<std::int64_t>(file.data->size()));
    m_file = std::move(file);
    m_read_pos = 0;
    if (!init_read(true)) {
        m_file.reset();
        return false;
    }
    m_events.push_back(Opened { m_file->number });
    auto const offset = seek_mark(mark, state);
    if (!offset) {
        m_file.reset();
        return false;
    }
    m_read_pos = static_cast<std::size_t>(*offset) + quelvara_codecs::apc::kHeaderSize;
    m_produced = wrap(static_cast<std::int64_t>(*offset) * 4);
    write_rest(done, want, ring);
    return true;
}

bool Stream::restart(std::int32_t done, std::int32_t rest, Ring& ring)
{
    m_read_pos = 0;
    // The music_restart switch decides which length the header is checked against; if the check
    // fails, the file is dropped and the music stops.
    if (!init_read(m_fixes.music_restart)) {
        m_file.reset();
        return false;
    }
    write_rest(done, rest, ring);
    return true;
}

bool Stream::open_at(std::int32_t track, std::int32_t mark, std::int32_t plays, std::int32_t done, std::int32_t rest, std::uint32_t& state,
    LoadTrack const& load, Ring& ring)
{
    // Needs an open file: its number is read before the file is let go. Reopening the same track
    // starts it from the beginning, unless a random mark (-1) is asked for.
    std::int32_t const was = m_file->number;
    m_file.reset();
    if (was == track && mark != -1)
        mark = 0;
    std::optional<OpenFile> file = load ? load(track) : std::nullopt;
    if (!file) {
        quelvara_base::log::warn(kSoundMusicLog, "{}: not found, no music", fmt::format("muzik{:02}.apc", track));
        return false;
    }
    // With music_end the new track joins the tail in the ring. Without it, open sends the writer
    // to the ring's start and goto_mark moves the cursor, so the old tail is not played out.
    // goto_mark runs only if open succeeded.
    bool const opened = m_fixes.music_end ? continue_with(std::move(*file), mark, done, rest, state, ring)
                                          : open(std::move(*file)) && goto_mark(mark, state, ring);
    if (!opened)
        return false;
    m_plays = plays;
    return true;
}

bool Stream::refill(Ring& ring, std::string_view list, std::int32_t current_track, bool hold, std::uint32_t& state, LoadTrack const& load,
    MusicFixes fixes)
{
    // Stored first because seek_mark, restart and open_at read the switches from the stream.
    m_fixes = fixes;
    if (!m_file)
        return false;
    std::optional<std::int32_t> const cursor = ring.cursor();
    if (!cursor)
        return false;
    // While the cursor is inside the chunk to be written next, writing would overwrite sound that
    // is being played, so nothing is done until it has moved on.
    if (m_write_pos <= *cursor && static_cast<std::int64_t>(*cursor) <= static_cast<std::int64_t>(m_write_pos) + kChunkBytes)
        return false;
    if (m_write_pos >= kRingBytes) {
        // A jump that ran past the ring's end leaves the writer there; the
        // next chunk goes to the ring's start instead of nowhere.
        m_write_pos = 0;
        return true;
    }
    // Shortened near the ring's end so that a single write never crosses it.
    std::int32_t const want = m_write_pos + kChunkBytes > kRingBytes ? kRingBytes - m_write_pos : kChunkBytes;
    if (static_cast<std::int64_t>(m_produced) + want <= m_total) {
        std::vector<std::int16_t> samples;
        feed(static_cast<std::size_t>(want) / 4, samples);
        ring.write(m_write_pos, samples);
        m_produced += want;
        advance(want);
        return true;
    }
    // The track ends inside this chunk. A jump too close to the end may have
    // counted past it: then nothing of it is left to write.
    std::int32_t const done = static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(m_total) - m_produced, 0, want));
    if (done > 0) {
        std::vector<std::int16_t> samples;
        feed(static_cast<std::size_t>(done) / 4, samples);
        ring.write(m_write_pos, samples);
    }
    std::int32_t const rest = want - done;
    // The count includes the play just finished: 3 restarts the track twice and then goes on to
    // the list, while 0 and 1 both mean a single play.
    if (m_plays >= 2) {
        --m_plays;
        return restart(done, rest, ring);
    }
    // Drawn even when hold ignores the result, so the random state moves on the same way in both
    // cases.
    Selection const chosen = select(state, list, current_track, m_mark);
    // Hold sets the list aside: the current track is opened from its start, or, when its number is
    // 0, the file already open is restarted.
    if (hold) {
        if (current_track == 0)
            return restart(done, rest, ring);
        return open_at(current_track, 0, 0, done, rest, state, load, ring);
    }
    if (!chosen.entry)
        return restart(done, rest, ring);
    // A list of one entry starts at the beginning whatever mark it names.
    std::int32_t const mark = chosen.count == 1 ? 0 : chosen.entry->mark;
    return open_at(chosen.entry->track, mark, chosen.entry->count, done, rest, state, load, ring);
}

} // namespace quelvara2_engine::music
