"""The discs of the synthetic game-3 CD build: folders "CD1" to "CD3" inside
the installation, each with its marker "Quelvara3.cd<n>" and a "Datas"
folder holding one made-up file, so that the CD build finds all, some or
none of its three discs."""


def discs(count):
    """The files of the first `count` discs, by path."""
    out = {}
    for n in range(1, count + 1):
        out['CD%d/Quelvara3.cd%d' % (n, n)] = b'made-up disc marker\r\n'
        out['CD%d/Datas/disc%d.txt' % (n, n)] = b'disc %d of the synthetic game 3\r\n' % n
    return out
