"""The figures a dialogue hides while its speaker talks, in the synthetic
game-2 world "tibet".

A character's record in "infoTI.txt" names ("IdText") the characters of the
definitions that stand for the same person in the views. The monk's names
PERSONNE first, whom no view shows, then MOINE, the monk's figure in views
1 and 2: while the monk speaks (dialogue 1, line 1_1) his figure is hidden,
and it comes back when the hero answers. Nothing here is taken from a real
game.
"""

ID_TEXTS = {'Moine': ['PERSONNE', 'MOINE']}


def with_id_texts(info):
    """The INFO file's bytes with the "IdText" lines after each "Perso" line
    of a character that ID_TEXTS lists."""
    out = []
    for line in info.split(b'\r\n'):
        out.append(line)
        if line.startswith(b'[Perso]'):
            for text in ID_TEXTS.get(line[len(b'[Perso]'):].decode('latin-1'), []):
                out.append(('[IdText]' + text).encode('latin-1'))
    return b'\r\n'.join(out)
