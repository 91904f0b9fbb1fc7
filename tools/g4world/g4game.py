"""The game object's own pictures in tools/g4world: the pointer
"2D/arrow6.png" (32 x 32), the film screen's "2D/BlackScreen.png" and its
skip button "2D/btn_back.png" / "2D/btn_backOver.png" (40 x 30), and the
marker picture "2D/Menus/InGame/Marker_0.png" (a strip of eight 16 x 16
steps). Every byte is made up.
"""
import os

import g4dialog


def write_game_pictures(out):
    pictures = {
        '2D/arrow6.png': g4dialog.png(32, 32, (250, 220, 40, 255)),
        '2D/BlackScreen.png': g4dialog.png(4, 4, (10, 10, 10, 255)),
        '2D/btn_back.png': g4dialog.png(40, 30, (200, 60, 60, 255)),
        '2D/btn_backOver.png': g4dialog.png(40, 30, (240, 120, 120, 255)),
        '2D/Menus/InGame/Marker_0.png': g4dialog.png(16, 128, (60, 200, 60, 255)),
    }
    for path, data in pictures.items():
        g4dialog.write(os.path.join(out, *path.split('/')), data)
