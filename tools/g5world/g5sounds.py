"""Sound effects of the made-up game-5 tree ("datas/sounds/fx"), as the
scripts' Qvl_Sound_Play names them ("fx/<name>.ogg"):
- "bell.ogg": 0.25 s of 880 Hz, mono, 22,050 Hz;
- "chime.ogg": 0.2 s of 660 Hz, stereo, 11,025 Hz;
- "three.ogg": 0.1 s of 440 Hz in three channels (the mixer plays one or two);
- "broken.ogg": text, no Ogg Vorbis;
- "datas/sounds/escape.ogg" lies outside "datas/sounds/fx", where a sound
  named "../escape" would reach it.
The encoders are g5world's sox and oggenc helpers."""


def sound_files(ogg):
    fx = 'datas/sounds/fx/'
    bell = ogg(['-r', '22050', '-c', '1', '-b', '16'], ['synth', '0.25', 'sine', '880', 'vol', '0.5'])
    return {
        fx + 'bell.ogg': bell,
        fx + 'chime.ogg': ogg(['-r', '11025', '-c', '2', '-b', '16'], ['synth', '0.2', 'sine', '660', 'vol', '0.5']),
        fx + 'three.ogg': ogg(['-r', '22050', '-c', '3', '-b', '16'], ['synth', '0.1', 'sine', '440', 'vol', '0.5']),
        fx + 'broken.ogg': b'no Ogg Vorbis here, only text',
        'datas/sounds/escape.ogg': bell,
    }
