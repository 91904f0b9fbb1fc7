// Fuzz target: game 3's token readers: words, content lines, the text
// cursor's tokens, lines and raw lines, and the number readers.
#include "fuzz_input.h"

#include "quelvara3_data/tokens.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    using namespace quelvara3_data;
    tokens::ContentLines lines(bytes);
    while (auto line = lines.next()) {
        tokens::Reader reader(*line);
        // An empty word is the end signal, so the conversions below get at least one byte; empty
        // input reaches atof_f64 only through the whole-input call at the end.
        for (auto word = reader.word(); !word.empty(); word = reader.word()) {
            (void)tokens::atoi_word(word);
            (void)tokens::atof_f64(word);
            (void)tokens::lower(word);
            (void)tokens::strip_digits(word);
            (void)tokens::strip_letters(word);
            (void)con::text(word);
        }
        (void)reader.rest();
    }
    qvl::TextCursor cursor(bytes);
    // The end is tested once per pass, so any of the five reads may start with the cursor already
    // at the end. Each read starts where the one before it stopped, which mixes raw lines, tokens
    // and keys at varying positions in the text.
    while (!cursor.at_end()) {
        (void)cursor.raw_line();
        (void)cursor.token();
        cursor.skip_token();
        (void)qvl::read_key::on(cursor);
        (void)cursor.line();
    }
    (void)qvl::atoi(bytes);
    (void)tokens::atof_f64(bytes);
    return 0;
}
