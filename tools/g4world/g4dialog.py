#!/usr/bin/env python3
"""The dialogue panel of the 3D edition for a made-up game folder:
"GUI/dialog.lua" (the panel: a full-screen lock button holding the
background, the sliding "dialog" button with the speaker's picture, the
line's text and the line video's place, the "quit" button (72 x 28, its
picture the word "Quit" of g4labels.py) and the two
slide animations), "GUI/questions.lua" (the answers' lock button and
list), "GUI/answer.lua" (one answer button with its text); the pictures
they name under "2D/" and "2D/Dialogs/"; dialogue lines appended to
"Texts/en.xml"; the lines' voices under "Sounds/Dialogs/" with the five
seconds of silence played for a missing voice, Ogg Vorbis from oggenc; the
line videos under "Videos/Dialogs/" ("Talk.ogv", "Wave.ogv" with its alpha
companion, and "Broken.ogv" cut inside its headers, with the pictures
"2D/Dialogs/Broken.png" and "2D/Dialogs/Talk.png" that stand in for them),
Theora through ffmpeg's libtheora from raw frames made here.
Hostile panel scripts go under "GUI/Hostile/Dialog/": a panel
without its "quit" node, one whose animations and "dialog" node are of the
wrong classes, and an answer tree without its "answer" button.

g4world.py calls write_dialog with itself (for its writers) and its folder.
Every value is made up.
"""
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import g4labels  # noqa: E402

# Lines of the panel: name, text; answers likewise.
LINES = [
    ('Dlg01', 'The ferry is late again.'),
    ('Dlg02', 'Then we walk along the pier.'),
    ('Dlg03', 'Mind the gulls.'),
]
ANSWERS = [
    ('Ans01', 'Wait'),
    ('Ans02', 'Walk'),
]
# Voices: file name and length in hundredths of a second.
VOICES = [('Dlg01.ogg', 100), ('Dlg02.ogg', 120), ('Dlg03.ogg', 60)]

FORMAT = '<font file="Fonts/Small.tef">%s</font>'

PANEL = r'''-- A made-up dialogue panel.
textFormat = '%(format)s'

local background = TeSpriteLayout({ name = "background", size = {1, 1}, sizeType = Percent, visible = false })
local back = TeSpriteLayout({ name = "panelBack", image = "2D/Dialogs/panel.png", size = {1, 1}, sizeType = Percent })
local avatar = TeSpriteLayout({ name = "avatar", size = {0.2, 0.8}, sizeType = Percent, position = {0.12, 0.5} })
local text = TeTextLayout({ name = "text", size = {0.55, 0.8}, sizeType = Percent, position = {0.5, 0.5} })
local video = TeSpriteLayout({ name = "video", size = {0.2, 0.8}, sizeType = Percent, position = {0.88, 0.5},
    visible = false })
local dialog = TeButtonLayout({
    name = "dialog", back, avatar, text, video,
    size = {1, 0.4}, sizeType = Percent, position = {0.5, 1}, anchor = {0.5, 0},
    validationSound = "Sounds/Click.wav", volumeSound = 0.5,
})
local quitUp = TeSpriteLayout({ name = "quitUp", image = "2D/Dialogs/quit.png", size = {72, 28} })
local quit = TeButtonLayout({ name = "quit", upLayout = quitUp, size = {72, 28}, position = {0.92, 0.1},
    visible = false })
TeButtonLayout({ name = "dialogLockButton", background, dialog, quit, size = {1, 1}, sizeType = Percent })

TeLayoutAnchorLinearAnimation({ name = "dialogAnimationUp", layout = "dialog", curve = {0, 1}, duration = 200,
    startValue = {0.5, 0}, endValue = {0.5, 1} })
TeLayoutAnchorLinearAnimation({ name = "dialogAnimationDown", layout = "dialog", curve = {0, 1}, duration = 200,
    startValue = {0.5, 1}, endValue = {0.5, 0} })
''' % {'format': FORMAT}

QUESTIONS = r'''-- The answers' place.
local list = TeListLayout({ name = "questionList", size = {0.6, 0.4}, sizeType = Percent, position = {0.5, 0.3},
    direction = {0, 1, 0}, minimumMargin = {0, 0}, maximumMargin = {0, 0.1} })
TeButtonLayout({ name = "lockButton", list, size = {1, 1}, sizeType = Percent })
'''

ANSWER = r'''-- One answer button.
textFormat = '%(format)s'
local up = TeSpriteLayout({ name = "answerUp", image = "2D/Dialogs/answer.png", size = {1, 1}, sizeType = Percent })
local down = TeSpriteLayout({ name = "answerDown", image = "2D/Dialogs/answerDown.png", size = {1, 1}, sizeType = Percent })
local text = TeTextLayout({ name = "text", size = {0.9, 0.9}, sizeType = Percent })
TeButtonLayout({ name = "answer", text, upLayout = up, downLayout = down, size = {40, 12},
    validationSound = "Sounds/Click.wav", volumeSound = 0.25 })
''' % {'format': FORMAT}

HOSTILE = {
    # Every node but "quit".
    'NoQuit.lua': PANEL.replace('local quit = TeButtonLayout({ name = "quit"', 'local quit = TeButtonLayout({ name = "leave"'),
    # The animations are sprites and "dialog" a plain layout: found by name,
    # they neither run nor take clicks.
    'WrongClasses.lua': (PANEL.replace('TeLayoutAnchorLinearAnimation({ name = "dialogAnimationUp"',
                                       'TeSpriteLayout({ name = "dialogAnimationUp"')
                         .replace('TeLayoutAnchorLinearAnimation({ name = "dialogAnimationDown"',
                                  'TeSpriteLayout({ name = "dialogAnimationDown"')
                         .replace('local dialog = TeButtonLayout({', 'local dialog = TeLayout({')),
    'NoAnswerButton.lua': ANSWER.replace('name = "answer"', 'name = "reply"'),
}


def png(width, height, rgba):
    """A solid RGBA PNG."""
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    rows = b''.join(b'\0' + bytes(rgba) * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data.encode('cp1252') if isinstance(data, str) else data)


def voice(path, hundredths, silent=False):
    """A mono 22,050 Hz tone (or silence) of the given length through oggenc."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    raw = path + '.raw'
    count = 22050 * hundredths // 100
    with open(raw, 'wb') as f:
        f.write(b''.join(struct.pack('<h', 0 if silent else (i * 311) % 6000 - 3000) for i in range(count)))
    subprocess.run(['oggenc', '-Q', '-r', '-B', '16', '-C', '1', '-R', '22050', '-q', '2', '-o', path, raw],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(raw)


def line_video(g4world, path, frame):
    """A Theora video of g4world's size and length at 12 frames a second,
    from raw YUV 4:2:0 frames (frame(index, width, height) gives the three
    planes), so that its pictures owe nothing to ffmpeg's test sources."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    w, h = g4world.VIDEO_SIZE
    raw = path + '.yuv'
    with open(raw, 'wb') as f:
        for i in range(g4world.VIDEO_FRAMES):
            f.write(frame(i, w, h))
    g4world.run(['ffmpeg', '-nostdin', '-y', '-loglevel', 'error', '-f', 'rawvideo', '-pix_fmt', 'yuv420p',
                 '-s', '%dx%d' % (w, h), '-r', '12', '-i', raw, '-frames:v', str(g4world.VIDEO_FRAMES),
                 '-c:v', 'libtheora', '-q:v', '7', '-g', '4', path])
    os.remove(raw)


def planes(w, h, y, u, v):
    """Y from y(x, y); U and V from u(x, y) and v(x, y) at half size."""
    return (bytes(y(px, py) for py in range(h) for px in range(w))
            + bytes(u(px, py) for py in range(h // 2) for px in range(w // 2))
            + bytes(v(px, py) for py in range(h // 2) for px in range(w // 2)))


def talk_frame(i, w, h):
    """Four upright bars of four colours and a light square that moves 4
    pixels right each frame (so that no two frames are alike)."""
    bar_y, bar_u, bar_v = (60, 110, 160, 210), (90, 160, 110, 140), (170, 100, 150, 120)
    left = 4 * i

    def y(px, py):
        if left <= px < left + 16 and 16 <= py < 32:
            return 235
        return bar_y[px * 4 // w]
    return planes(w, h, y, lambda px, py: bar_u[px * 8 // w], lambda px, py: bar_v[px * 8 // w])


def wave_frame(i, w, h):
    """Three level bands whose brightness steps with the frame."""
    return planes(w, h, lambda px, py: (50 + 60 * (py * 3 // h) + 8 * i) % 230 + 16,
                  lambda px, py: 100 + 20 * (py * 6 // h), lambda px, py: 150)


def wave_alpha_frame(i, w, h):
    """Opacity rising from left to right, its ramp sliding with the frame."""
    return planes(w, h, lambda px, py: (px * 4 + 16 * i) % 220 + 16, lambda px, py: 128, lambda px, py: 128)


def write_dialog(g4world, out):
    write(os.path.join(out, 'GUI', 'dialog.lua'), PANEL)
    write(os.path.join(out, 'GUI', 'questions.lua'), QUESTIONS)
    write(os.path.join(out, 'GUI', 'answer.lua'), ANSWER)
    for name, script in HOSTILE.items():
        write(os.path.join(out, 'GUI', 'Hostile', 'Dialog', name), script)

    pictures = {
        '2D/Harbour.png': png(8, 6, (40, 90, 140, 255)),
        '2D/Dialogs/panel.png': png(4, 4, (20, 20, 60, 200)),
        '2D/Dialogs/answer.png': png(4, 4, (60, 120, 60, 255)),
        '2D/Dialogs/answerDown.png': png(4, 4, (120, 200, 120, 255)),
        '2D/Dialogs/Character_1.png': png(6, 8, (230, 180, 120, 255)),
        '2D/Dialogs/Character_2.png': png(8, 8, (120, 180, 230, 255)),
        '2D/Dialogs/Gull.png': png(8, 6, (250, 250, 250, 255)),
    }
    for path, data in pictures.items():
        write(os.path.join(out, *path.split('/')), data)
    # The way out of a conversation that a script leaves open: a button the
    # player can see and read.
    write(os.path.join(out, '2D', 'Dialogs', 'quit.png'), g4labels.label_png(72, 28, 'Quit', (200, 40, 40), (255, 250, 240)))
    # A background found only as JPEG.
    g4world.run(['ffmpeg', '-nostdin', '-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'color=c=0x806040:size=8x6',
                 '-frames:v', '1', os.path.join(out, '2D', 'Deck.jpg')])

    texts = os.path.join(out, 'Texts', 'en.xml')
    with open(texts, 'ab') as f:
        for name, text in LINES + ANSWERS:
            f.write(('<dialog name="%s" avatar="Kael" text="%s"/>\n' % (name, text)).encode('cp1252'))

    # Line videos: one opaque, one with its alpha companion, and one whose
    # headers are cut short (its picture is shown instead).
    videos = os.path.join(out, 'Videos', 'Dialogs')
    line_video(g4world, os.path.join(videos, 'Talk.ogv'), talk_frame)
    line_video(g4world, os.path.join(videos, 'Wave.ogv'), wave_frame)
    line_video(g4world, os.path.join(videos, 'Wave.alpha.ogv'), wave_alpha_frame)
    with open(os.path.join(videos, 'Talk.ogv'), 'rb') as f:
        write(os.path.join(videos, 'Broken.ogv'), f.read()[:120])
    write(os.path.join(out, '2D', 'Dialogs', 'Broken.png'), png(6, 6, (250, 200, 0, 255)))
    # Shown for "Talk" only when the game has no video colour table.
    write(os.path.join(out, '2D', 'Dialogs', 'Talk.png'), png(8, 4, (0, 160, 80, 255)))

    for name, hundredths in VOICES:
        voice(os.path.join(out, 'Sounds', 'Dialogs', name), hundredths)
    # What the sounds play for a line whose voice is missing.
    voice(os.path.join(out, 'Sounds', 'Dialogs', 'silence5s.ogg'), 500, silent=True)
