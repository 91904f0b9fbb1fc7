#!/usr/bin/env python3
"""Writes libs/quelvara3_data/bink/quant_tables.h from bink-quant.txt beside
this script: the intra and inter dequantisation tables of Bink video, each 16
rows (quantiser index) of 64 factors indexed by the coded index.

usage: make_quant_tables.py [OUT_HEADER]
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, '..', '..'))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        TOP, 'libs', 'quelvara3_data', 'bink', 'quant_tables.h')
    rows = {'intra': {}, 'inter': {}}
    with open(os.path.join(HERE, 'bink-quant.txt'), encoding='ascii') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            head, values = line.split(':')
            kind, index = head.split()
            numbers = [int(v) for v in values.split()]
            assert len(numbers) == 64, line
            rows[kind][int(index)] = numbers
    lines = [
        '// Dequantisation factors of Bink video: intra and inter, 16 rows of 64 by coded index.',
        '// Written by tools/bink_quant/make_quant_tables.py from tools/bink_quant/bink-quant.txt.',
        '#pragma once',
        '',
        '#include <array>',
        '#include <cstdint>',
        '',
        'namespace quelvara3_data::bink {',
        '',
        'using QuantTable = std::array<std::array<std::uint32_t, 64>, 16>;',
        '',
    ]
    for kind in ('intra', 'inter'):
        assert sorted(rows[kind]) == list(range(16)), kind
        lines.append(f'inline constexpr QuantTable k{kind.capitalize()}Quant = {{{{')
        for q in range(16):
            values = rows[kind][q]
            lines.append('    {{')
            for start in range(0, 64, 8):
                lines.append('        ' + ', '.join(str(v) for v in values[start:start + 8]) + ',')
            lines.append('    }},')
        lines.append('}};')
        lines.append('')
    lines.append('} // namespace quelvara3_data::bink')
    with open(out, 'w', encoding='ascii') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
