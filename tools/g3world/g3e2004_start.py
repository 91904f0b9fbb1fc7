"""How the synthetic 2004 edition of game 4 starts and moves (called from
g3e2004.py and g3e2004_boot.py):

- "cd0/datas/loc/text/english/logos.txt": the opening logos, "logo1.bik" and
  "logo2.bik", with a comment line, an empty line and a comment after the
  first name, which the reader drops;
- the trajectory films of the moves between the two views of the world
  ("traj12.bik" from view 1 to view 2, "traj21.bik" back), named by the
  moves' destinations in "hoggar.wam".

The films themselves are Bink files that the tests write where the game
looks for them ("cd1/datas/loc/bink/english/" for the logos,
"cd1/datas/binktraj/" for the moves); without them the logos are skipped
and the moves show no film.

Every byte here is made up.
"""

LOGOS = ['logo1.bik', 'logo2.bik']
# The films of the moves from view 1 to view 2 and back.
TRAJECTORY_1_2 = 'traj12.bik'
TRAJECTORY_2_1 = 'traj21.bik'


def crlf(lines):
    return ''.join(line + '\r\n' for line in lines).encode('latin-1')


def files(language):
    return {
        'cd0/datas/loc/text/%s/logos.txt' % language: crlf(['// the opening logos', '', LOGOS[0] + ' (the publisher)', LOGOS[1]]),
    }
