#!/usr/bin/env python3
"""Writes the hostile Ogg Vorbis fixtures of the decoder's tests: set-up
headers that would size huge tables, point past their codebooks or never end,
and files cut inside pages and packets. Each file is small; the test suite
names the error each must give.

usage: make_hostile.py OUT_DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_vorbis import BitWriter, ogg_page  # noqa: E402


def book(w, dims=1, entries=2, lengths=None, lookup=0, extra=None):
    w.put(0x564342, 24).put(dims, 16).put(entries, 24).put(0, 1).put(0, 1)
    for length in (lengths or [1] * entries):
        w.put(length - 1, 5)
    w.put(lookup, 4)
    if extra:
        extra(w)


def setup_header(books=None, floor=None, residue=None, mapping=None, mode=None, framing=True):
    s = BitWriter().put(5, 8).text("vorbis")
    books = books or [lambda w: book(w)]
    s.put(len(books) - 1, 8)
    for b in books:
        b(s)
    s.put(0, 6).put(0, 16)
    s.put(0, 6)
    if floor:
        floor(s)
    else:  # floor 1 without partitions
        s.put(1, 16).put(0, 5).put(0, 2).put(8, 4)
    s.put(0, 6)
    if residue:
        residue(s)
    else:  # residue 1 over nothing
        s.put(1, 16).put(0, 24).put(0, 24).put(0, 24).put(0, 6).put(0, 8).put(0, 3).put(0, 1)
    s.put(0, 6)
    if mapping:
        mapping(s)
    else:
        s.put(0, 16).put(0, 1).put(0, 1).put(0, 2).put(0, 8).put(0, 8).put(0, 8)
    s.put(0, 6)
    if mode:
        mode(s)
    else:
        s.put(0, 1).put(0, 16).put(0, 16).put(0, 8)
    if framing:
        s.put(1, 1)
    return bytes(s.bytes)


def identification(channels=1, rate=8000, version=0, short_exp=8, long_exp=8, framing=1, magic="vorbis"):
    w = BitWriter().put(1, 8).text(magic).put(version, 32).put(channels, 8).put(rate, 32)
    w.put(0, 96).put(short_exp, 4).put(long_exp, 4).put(framing, 1)
    return bytes(w.bytes)


COMMENT = bytes(BitWriter().put(3, 8).text("vorbis").put(0, 32).put(0, 32).put(1, 1).bytes)


def stream(setup, audio=(b"\x00\x00\x00",) * 4, ident=None, comment=COMMENT):
    pages = [ogg_page(77, 0, 2, 0, [ident or identification()]), ogg_page(77, 1, 0, 0, [comment, setup])]
    pages.append(ogg_page(77, 2, 4, 128 * (len(audio) - 1), list(audio)))
    return b"".join(pages)


def fixtures():
    out = {}
    # Entries x dimensions of 2^40 values: refused before any table is sized.
    out["codebook_huge_entries_times_dimensions.ogg"] = stream(setup_header(books=[
        lambda w: w.put(0x564342, 24).put(65535, 16).put(0xFFFFFF, 24).put(1, 1).put(0, 5).put(0xFFFFFF, 24).put(2, 4)]))
    # Lookup type 2 asking for 4000 x 2 multiplicands of 16 bits in a few bytes.
    out["codebook_multiplicands_past_packet.ogg"] = stream(setup_header(books=[
        lambda w: book(w, dims=4000, entries=2, lookup=2, extra=lambda x: x.put(0, 32).put(0, 32).put(15, 4).put(0, 1))]))
    # Lookup type 1 with no dimensions: the value-count search would never end.
    out["codebook_type1_no_dimensions.ogg"] = stream(setup_header(books=[
        lambda w: book(w, dims=0, entries=2, lookup=1, extra=lambda x: x.put(0, 32).put(0, 32).put(3, 4).put(0, 1))]))
    # Ordered lengths that climb past 32 bits with entries left.
    out["codebook_lengths_past_32.ogg"] = stream(setup_header(books=[
        lambda w: w.put(0x564342, 24).put(1, 16).put(1000, 24).put(1, 1).put(0, 5).put(0, 40 * 10)]))
    # An ordered list of 2^23 entries of length 23 in 30 bits: a complete code
    # whose tables would take hundreds of megabytes.
    out["codebook_ordered_huge.ogg"] = stream(setup_header(books=[
        lambda w: w.put(0x564342, 24).put(1, 16).put(1 << 23, 24).put(1, 1).put(22, 5).put(1 << 23, 24).put(0, 4)]))
    # 256 ordered books of 2^20 entries each: within the limit one by one,
    # gigabytes together.
    out["codebooks_many_large.ogg"] = stream(setup_header(books=[
        (lambda w: w.put(0x564342, 24).put(1, 16).put(1 << 20, 24).put(1, 1).put(19, 5).put(1 << 20, 21).put(0, 4))
    ] * 256))
    # A sparse list of 2^24 - 1 entries in a packet of a few bytes.
    out["codebook_sparse_past_packet.ogg"] = stream(setup_header(books=[
        lambda w: w.put(0x564342, 24).put(0, 16).put(0xFFFFFF, 24).put(0, 1).put(1, 1).put(0, 64)]))
    # Three entries of length 1: an over-full code.
    out["codebook_overfull.ogg"] = stream(setup_header(books=[lambda w: book(w, entries=3, lengths=[1, 1, 1])]))
    # Residue whose class book number lies past the codebooks.
    out["residue_classbook_past_books.ogg"] = stream(setup_header(residue=lambda s: (
        s.put(1, 16).put(0, 24).put(64, 24).put(7, 24).put(0, 6).put(5, 8).put(0, 3).put(0, 1))))
    # Residue with 64 classes over a class book of 5 dimensions: 64^5 rows.
    out["residue_class_table_too_big.ogg"] = stream(setup_header(
        books=[lambda w: book(w), lambda w: book(w, dims=5, entries=2)],
        residue=lambda s: (s.put(1, 16).put(0, 24).put(64, 24).put(7, 24).put(63, 6).put(1, 8),
                           [s.put(0, 3).put(0, 1) for _ in range(64)])))
    # Residue pass book past the codebooks.
    out["residue_book_past_books.ogg"] = stream(setup_header(residue=lambda s: (
        s.put(2, 16).put(0, 24).put(64, 24).put(7, 24).put(0, 6).put(0, 8).put(1, 3).put(0, 1).put(9, 8))))
    # Floor 1 with 64 partition X values (66 in all).
    out["floor1_too_many_points.ogg"] = stream(setup_header(floor=lambda s: (
        s.put(1, 16).put(8, 5), [s.put(0, 4) for _ in range(8)], s.put(7, 3).put(0, 2).put(1, 8),
        s.put(0, 2).put(8, 4), [s.put(i + 2, 8) for i in range(64)])))
    # Set-up header without its final framing bit.
    out["setup_without_framing.ogg"] = stream(setup_header(framing=False))
    # A mapping coupling a channel with itself.
    out["mapping_bad_coupling.ogg"] = stream(setup_header(mapping=lambda s: (
        s.put(0, 16).put(0, 1).put(1, 1).put(0, 8).put(0, 0).put(0, 0).put(0, 2).put(0, 8).put(0, 8).put(0, 8))))
    # Identification, comment and set-up header checks.
    out["ident_not_vorbis.ogg"] = stream(setup_header(), ident=identification(magic="vorbiz"))
    out["ident_unknown_version.ogg"] = stream(setup_header(), ident=identification(version=1))
    out["ident_no_channels.ogg"] = stream(setup_header(), ident=identification(channels=0))
    out["ident_long_block_too_big.ogg"] = stream(setup_header(), ident=identification(long_exp=14))
    out["ident_long_shorter_than_short.ogg"] = stream(setup_header(), ident=identification(short_exp=9, long_exp=8))
    out["ident_no_framing.ogg"] = stream(setup_header(), ident=identification(framing=0))
    out["comment_missing.ogg"] = stream(setup_header(), comment=bytes(BitWriter().put(4, 8).text("vorbis").bytes))
    out["setup_wrong_type.ogg"] = stream(b"\x03vorbis\x00")
    out["setup_bad_time_type.ogg"] = stream(
        bytes(BitWriter().put(5, 8).text("vorbis").put(0, 8).put(0x564342, 24).put(1, 16).put(2, 24).put(0, 1)
              .put(0, 1).put(0, 5).put(0, 5).put(0, 4).put(0, 6).put(3, 16).bytes))
    out["setup_bad_floor_type.ogg"] = stream(setup_header(floor=lambda s: s.put(2, 16)))
    out["setup_bad_residue_type.ogg"] = stream(setup_header(residue=lambda s: s.put(3, 16)))
    out["setup_bad_mapping_type.ogg"] = stream(setup_header(mapping=lambda s: s.put(1, 16)))
    out["setup_mapping_floor_past_floors.ogg"] = stream(setup_header(mapping=lambda s: (
        s.put(0, 16).put(0, 1).put(0, 1).put(0, 2).put(0, 8).put(4, 8).put(0, 8))))
    out["setup_bad_mode.ogg"] = stream(setup_header(mode=lambda s: s.put(0, 1).put(1, 16).put(0, 16).put(0, 8)))
    out["setup_mode_mapping_past_mappings.ogg"] = stream(setup_header(
        mode=lambda s: s.put(0, 1).put(0, 16).put(0, 16).put(3, 8)))
    out["floor0_book_past_books.ogg"] = stream(setup_header(floor=lambda s: (
        s.put(0, 16).put(8, 8).put(8000, 16).put(64, 16).put(6, 6).put(40, 8).put(0, 4).put(9, 8))))

    good = stream(setup_header())
    out["valid_minimal.ogg"] = good
    # The file cut inside the page of the set-up header.
    second = good.index(b"OggS", 4)
    out["cut_inside_setup_page.ogg"] = good[: second + 40]
    # The file cut inside its audio page, and audio packets of one byte or none.
    out["cut_inside_audio_page.ogg"] = good[: len(good) - 3]
    out["audio_packets_cut_short.ogg"] = stream(setup_header(), audio=(b"\x00", b"", b"\x02", b"\x00\x00"))
    return out


def main():
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    for name, data in fixtures().items():
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
