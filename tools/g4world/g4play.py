"""The playable part of tools/g4world: the boot files, the game scripts
that a new game runs, and two warps joined by a door.

Boot files (each read alone by the runtime):
  Texts/ApplicationTitle.lua    applicationTitle = "Quelvara Tidefall"
  Texts/BackupPathTemplate.lua  backupPathTemplate, "$(CSIDL_PERSONAL)\\$(APPNAME)\\Backup"
                                (the layout of "DIR.home": Documents/Quelvara Tidefall/Backup)
  Texts/Version.lua             versionString = "g4world 1.0"
  Texts/FirstWarpPath.lua       firstWarpPath = "3D\\Test\\Hall.wp"
Game scripts:
  3D/OnGameEnter.lua            (g4world.py) gameEntered, visits
  Diary/Diary.lua               diaryReady = true
  Inventory/InventoryScripts.lua inventoryReady = true
Warps (scene XML with FileFormatVersion 2.0, script, packages under
"<warp>/PC-MacOSX/"):
  3D/Test/Hall   a whole cube: beige walls, a door on the front face (face 2,
                 u 0.23-0.52, v 0-0.53) that is the exit to the yard
                 (linkedWarp "Test\\Yard.wp", nbWarpBlock 4, blocks (1, 0) and
                 (1, 1): u 0.25-0.5, v 0-0.5), a window beside it, a
                 picture on the left wall, a window on the right wall.
                 Its object "chest" (a still JPEG tile and a pick mesh)
                 and its animation "torch" (a video tile with its alpha
                 companion, 12 frames, a pick mesh and a marker) stand behind the player's back (z > 0), so that the view
                 at yaw 0 shows only the background, whatever the object
                 bindings do.
                 Hall.lua: OnWarpEnter counts visits (visits, hallVisits),
                 puts the chest, starts the torch and sets its marker;
                 OnWarpObjectHit changes the warp for "3D\\Test\\Yard.wp",
                 opens a dialogue line for "chest" (with the line video
                 "Talk" of g4dialog.py) and plays the film
                 "Videos/Intro.ogv" for "torch"; OnDialogFinished closes
                 the conversation when the chest's line is over (the panel
                 would otherwise stay up, taking every press, until its
                 "quit" button is clicked); OnWarpLeave sets leftHall.
  3D/Test/Yard   a whole cube: sky above, a hedge below, and a gate on the
                 front face (face 2, u 0.5-0.75, v 0-0.5), the exit back
                 to the hall (linkedWarp "Test\\Hall.wp", nbWarpBlock 4,
                 blocks (2, 0) and (2, 1)). Yard.lua counts yardVisits and
                 changes the warp for "3D\\Test\\Hall.wp".
Dialogue lines "Hall01" and "Hall02" are appended to "Texts/en.xml".

The hall's and the yard's face tiles are written by `dc_jpeg` here (flat
8 x 8 blocks, each block's mean only), not by ffmpeg, so that the pictures
drawn from them stay the same whatever the encoder's version; the chest's
JPEG and the torch's videos come from ffmpeg.

With the camera at yaw 0 and pitch 0 in a 1365 x 768 frame (60-degree
field of view) the hall's door covers about x 350-683, y 384-767: a click
at (520, 560) is on the exit.

Every byte is made up.
"""
import os
import struct
import tempfile

import g4scene

GRID = g4scene.GRID
SLOT = g4scene.SLOT
FACE = g4scene.FACE

HALL = {
    # face: base colour
    'base': {0: (92, 80, 70), 1: (112, 72, 40), 2: (200, 170, 120), 3: (196, 166, 118), 4: (204, 174, 124),
             5: (198, 168, 122)},
    # (face, u0, u1, v0, v1, colour), later ones over earlier ones
    'shapes': [
        (2, 0.0, 1.0, 0.0, 0.06, (120, 90, 60)),
        (3, 0.0, 1.0, 0.0, 0.06, (120, 90, 60)),
        (4, 0.0, 1.0, 0.0, 0.06, (120, 90, 60)),
        (5, 0.0, 1.0, 0.0, 0.06, (120, 90, 60)),
        (2, 0.23, 0.52, 0.0, 0.53, (60, 30, 10)),
        (2, 0.25, 0.50, 0.0, 0.50, (140, 80, 30)),
        (2, 0.44, 0.47, 0.22, 0.28, (230, 200, 60)),
        (2, 0.62, 0.85, 0.55, 0.80, (240, 240, 240)),
        (2, 0.64, 0.83, 0.57, 0.78, (120, 170, 230)),
        (2, 0.735, 0.745, 0.57, 0.78, (240, 240, 240)),
        (4, 0.38, 0.62, 0.40, 0.62, (70, 50, 30)),
        (4, 0.40, 0.60, 0.42, 0.60, (50, 120, 60)),
        (5, 0.33, 0.67, 0.43, 0.77, (240, 240, 240)),
        (5, 0.35, 0.65, 0.45, 0.75, (120, 170, 230)),
        (1, 0.30, 0.70, 0.30, 0.70, (150, 40, 40)),
    ],
}

YARD = {
    'base': {0: (130, 180, 240), 1: (70, 120, 50), 2: (130, 180, 240), 3: (130, 180, 240), 4: (130, 180, 240),
             5: (130, 180, 240)},
    'shapes': [
        (2, 0.0, 1.0, 0.0, 0.40, (40, 100, 40)),
        (3, 0.0, 1.0, 0.0, 0.40, (40, 100, 40)),
        (4, 0.0, 1.0, 0.0, 0.40, (40, 100, 40)),
        (5, 0.0, 1.0, 0.0, 0.40, (40, 100, 40)),
        (2, 0.50, 0.75, 0.0, 0.50, (140, 140, 150)),
        (2, 0.52, 0.73, 0.0, 0.46, (100, 100, 110)),
        (0, 0.60, 0.80, 0.20, 0.40, (250, 240, 180)),
    ],
}

HALL_XML = (
    '<?xml version="1.0" encoding="windows-1252"?>\n'
    '<FileFormatVersion major="2" minor="0"/>\n'
    '<object name="chest"><marker x="0" y="-150" z="300"/></object>\n'
    '<animation name="torch" fps="12"><marker x="150" y="100" z="400"/></animation>\n'
    '<exit linkedWarp="Test\\Yard.wp" nbWarpBlock="4">\n'
    '  <camera angleX="0" angleY="0"/>\n'
    '  <block face="2" offsetX="1" offsetY="0"/>\n'
    '  <block face="2" offsetX="1" offsetY="1"/>\n'
    '</exit>\n')

HALL_LUA = r'''-- The hall: the chest and the torch come in with the player; the door
-- leads to the yard, the chest to a line of dialogue, the torch to a film.
function OnWarpEnter()
  visits = visits + 1
  hallVisits = (hallVisits or 0) + 1
  PutObject("chest", true)
  StartAnimation("torch", -1, true)
  SetMarker("torch", 0, 0)
end

function OnWarpObjectHit(name)
  if name == "3D\\Test\\Yard.wp" then
    ChangeWarp(name)
  elseif name == "chest" then
    InitDialog("Harbour", "")
    DrawText("Hall01", "Hall01.ogg", 1, "Talk", "")
  elseif name == "torch" then
    PlayMovie("Videos/Intro.ogv", "")
  end
end

function OnDialogFinished(name)
  if name == "Hall01" then
    HideDialog()
  end
end

function OnWarpLeave()
  leftHall = true
end
'''

YARD_XML = (
    '<?xml version="1.0" encoding="windows-1252"?>\n'
    '<FileFormatVersion major="2" minor="0"/>\n'
    '<exit linkedWarp="Test\\Hall.wp" nbWarpBlock="4">\n'
    '  <block face="2" offsetX="2" offsetY="0"/>\n'
    '  <block face="2" offsetX="2" offsetY="1"/>\n'
    '</exit>\n')

YARD_LUA = r'''-- The yard: the gate leads back to the hall.
function OnWarpEnter()
  yardVisits = (yardVisits or 0) + 1
end

function OnWarpObjectHit(name)
  if name == "3D\\Test\\Hall.wp" then
    ChangeWarp(name)
  end
end
'''

BOOT = {
    'Texts/ApplicationTitle.lua': 'applicationTitle = "Quelvara Tidefall"\n',
    'Texts/BackupPathTemplate.lua': 'backupPathTemplate = "$(CSIDL_PERSONAL)\\\\$(APPNAME)\\\\Backup"\n',
    'Texts/Version.lua': 'versionString = "g4world 1.0"\n',
    'Texts/FirstWarpPath.lua': 'firstWarpPath = "3D\\\\Test\\\\Hall.wp"\n',
}

SCRIPTS = {
    'Diary/Diary.lua': '-- The diary has no pages yet.\ndiaryReady = true\n',
    'Inventory/InventoryScripts.lua': '-- Nothing to combine yet.\ninventoryReady = true\n',
}

LINES = [
    ('Hall01', 'Kael', 'The chest is locked.'),
    ('Hall02', 'Mira', 'Try the yard.'),
]


def slot_position(x):
    """Where texel column (or row from the bottom) x of a tile lands on its
    face, from 0 to 1: each cell's 64 texels hold 60 of the face."""
    c = min(x // SLOT, GRID - 1)
    a = min(max((x + 0.5 - SLOT * c - 2) / 60.0, 0.0), 1.0)
    return (c + a) / GRID


def face_tile_rgb(design, face):
    """The tile of `face` laid out as the cube's cells expect it (rows from
    the top, cell row 0 at the bottom), flat colours from `design`, each
    8 x 8 block of one colour (the one at its centre)."""
    across = [slot_position(x // 8 * 8 + 4) for x in range(FACE)]
    base = design['base'][face]
    shapes = [s for s in design['shapes'] if s[0] == face]
    rows = {}
    out = []
    for y in range(FACE):
        v = slot_position((FACE - 1 - y) // 8 * 8 + 4)
        key = tuple(i for i, s in enumerate(shapes) if s[3] <= v < s[4])
        if key not in rows:
            row = bytearray()
            for u in across:
                colour = base
                for i in key:
                    if shapes[i][1] <= u < shapes[i][2]:
                        colour = shapes[i][5]
                row += bytes(colour)
            rows[key] = bytes(row)
        out.append(rows[key])
    return b''.join(out)


def segment(code, payload):
    return bytes([0xFF, code]) + struct.pack('>H', len(payload) + 2) + payload


def dc_jpeg(rgb, width, height):
    """A baseline JPEG (4:4:4, quantiser 1) that keeps only each 8 x 8
    block's mean: every block is flat once decoded. Written here rather
    than by an encoder so that the bytes (and the pictures drawn from them)
    do not change with the encoder's version."""
    assert width % 8 == 0 and height % 8 == 0
    blocks_across = width // 8
    # Sums of Y, Cb, Cr minus 128 over each block's eight columns, by row.
    row_sums = {}
    stride = width * 3
    sums = []
    for y in range(height):
        row = rgb[y * stride:(y + 1) * stride]
        if row not in row_sums:
            out = []
            for b in range(blocks_across):
                ys = cbs = crs = 0.0
                for x in range(b * 8, b * 8 + 8):
                    r, g, bl = row[x * 3], row[x * 3 + 1], row[x * 3 + 2]
                    ys += 0.299 * r + 0.587 * g + 0.114 * bl - 128
                    cbs += -0.168736 * r - 0.331264 * g + 0.5 * bl
                    crs += 0.5 * r - 0.418688 * g - 0.081312 * bl
                out.append((ys, cbs, crs))
            row_sums[row] = out
        sums.append(row_sums[row])
    # DC categories 0-11 take the 4-bit codes 0000-1011; the AC table
    # holds only the end of block, the 1-bit code 0.
    dc_table = bytes([0x00]) + bytes([0, 0, 0, 12]) + bytes(12) + bytes(range(12))
    ac_table = bytes([0x10]) + bytes([1]) + bytes(15) + bytes([0])
    bits = []

    def put(value, count):
        for i in range(count - 1, -1, -1):
            bits.append((value >> i) & 1)

    previous = [0, 0, 0]
    for by in range(height // 8):
        rows = sums[by * 8:by * 8 + 8]
        for bx in range(blocks_across):
            for c in range(3):
                dc = int(round(sum(r[bx][c] for r in rows) / 8.0))
                diff = dc - previous[c]
                previous[c] = dc
                size = abs(diff).bit_length()
                put(size, 4)
                if size:
                    put(diff if diff > 0 else diff + (1 << size) - 1, size)
                put(0, 1)
    while len(bits) % 8:
        bits.append(1)
    data = bytearray()
    for i in range(0, len(bits), 8):
        byte = 0
        for bit in bits[i:i + 8]:
            byte = byte << 1 | bit
        data.append(byte)
        if byte == 0xFF:
            data.append(0)
    components = b''.join(bytes([c, 0x11, 0]) for c in (1, 2, 3))
    return (b'\xFF\xD8'
            + segment(0xDB, bytes([0]) + bytes([1] * 64))
            + segment(0xC4, dc_table + ac_table)
            + segment(0xC0, bytes([8]) + struct.pack('>HH', height, width) + bytes([3]) + components)
            + segment(0xDA, bytes([3]) + b''.join(bytes([c, 0x00]) for c in (1, 2, 3)) + bytes([0, 63, 0]))
            + bytes(data) + b'\xFF\xD9')


def background(g4world, design):
    entries = [('anim.anim', g4world.anim_file(g4scene.cube_tiles(), []))]
    for face in range(6):
        entries.append(('face%d.jpg' % face, dc_jpeg(face_tile_rgb(design, face), FACE, FACE)))
    return g4world.package(entries)


def back_square(cx, cy, z, half):
    """A square on the far side of the player (z > 0), seen from the centre."""
    points = [(cx + half, cy - half, z), (cx - half, cy - half, z), (cx + half, cy + half, z), (cx - half, cy + half, z)]
    return points, [(0, 0), (1, 0), (0, 1), (1, 1)], [0, 1, 2, 1, 3, 2]


def write_play(g4world, out):
    for path, text in list(BOOT.items()) + list(SCRIPTS.items()):
        g4world.write(os.path.join(out, *path.split('/')), text)
    test = os.path.join(out, '3D', 'Test')
    g4world.write(os.path.join(test, 'Hall.xml'), HALL_XML.encode('cp1252'))
    g4world.write(os.path.join(test, 'Hall.lua'), HALL_LUA)
    g4world.write(os.path.join(test, 'Yard.xml'), YARD_XML.encode('cp1252'))
    g4world.write(os.path.join(test, 'Yard.lua'), YARD_LUA)
    hall = os.path.join(test, 'Hall', 'PC-MacOSX')
    yard = os.path.join(test, 'Yard', 'PC-MacOSX')
    with tempfile.TemporaryDirectory() as tmp:
        g4world.write(os.path.join(hall, 'background.wpa'), background(g4world, HALL))
        g4world.write(os.path.join(yard, 'background.wpa'), background(g4world, YARD))

        chest_jpg = os.path.join(tmp, 'chest.jpg')
        g4world.run(['ffmpeg', '-nostdin', '-y', '-loglevel', 'error', '-f', 'lavfi', '-i',
                     'color=c=0x8a5a2a:size=32x32', '-frames:v', '1', chest_jpg])
        chest = back_square(0, -150, 300, 60)
        g4world.write(os.path.join(hall, 'chest.wpa'), g4world.package([
            ('anim.anim', g4world.anim_file([('chest.jpg', [(0,) + chest])], [(0, chest[0], chest[2])])),
            ('chest.jpg', g4scene.read(chest_jpg))]))

        clip = os.path.join(tmp, 'torch.ogv')
        g4world.theora(clip, 'testsrc')
        clip_alpha = os.path.join(tmp, 'torch.alpha.ogv')
        # A still source would lose its repeated frames in the encoder and the
        # package would be refused (colour and alpha of unequal lengths);
        # testsrc2 changes every frame and is the same on every run.
        g4world.theora(clip_alpha, 'testsrc2')
        torch = back_square(150, 100, 400, 30)
        g4world.write(os.path.join(hall, 'torch.wpa'), g4world.package([
            ('anim.anim', g4world.anim_file([('torch.ogv', [(0,) + torch])], [(0, torch[0], torch[2])])),
            ('torch.ogv', g4scene.read(clip)), ('torch.alpha.ogv', g4scene.read(clip_alpha))]))

    with open(os.path.join(out, 'Texts', 'en.xml'), 'ab') as f:
        for name, avatar, text in LINES:
            f.write(('<dialog name="%s" avatar="%s" text="%s"/>\n' % (name, avatar, text)).encode('cp1252'))
