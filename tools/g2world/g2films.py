"""Films of the synthetic game-2 installation (used by g2world.py): the
second intro film with its sound track (the chain plays intro00, intro01
and ends at the missing intro02.hnm; the chain loads each film's track
before its film, so "intro02.apc" is there, a short track that is freed
when its film is not found), the cinematic "cine007.hnm" (24 frames of
640x480) with its track "cine007.apc", a 320x240 film "cine008.hnm", and a
chapter section that starts cine007 when the altar of view 3 is clicked.

Every film is written with tools/g1world's HNM6 writer (g1media); nothing
here is taken from a real game."""
import g1media

CINEMATIC_FRAMES = 24
SMALL_FRAMES = 3
SECOND_INTRO_FRAMES = 2


def chapter_lines():
    """A click on the altar plays film 7 and counts the visit once the film
    has ended."""
    return ['/70', '/con (CLICZONE=AUTEL)', '/set (CINEMA=7)', '/set (VISITE++)']


def files():
    """The films and their sound tracks, by path."""
    return {
        'datas_q2/hnm/intro01.hnm': g1media.transition_film(SECOND_INTRO_FRAMES, shift=5),
        'datas_q2/apc/intro01.apc': g1media.voice(3000),
        'datas_q2/apc/intro02.apc': g1media.voice(1000),
        'datas_q2/hnm/cine007.hnm': g1media.transition_film(CINEMATIC_FRAMES, shift=2),
        'datas_q2/apc/cine007.apc': g1media.voice(22050),
        'datas_q2/hnm/cine008.hnm': g1media.transition_film(SMALL_FRAMES, 320, 240, shift=4),
    }
