#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/<target>/.

The seeds are made from the game's data in data/, the showcase's sample data
in examples/showcase/data/ and the test fixtures in tests/fixtures/, put into the form each target reads (most take a first byte
of switches before the data). Run it from anywhere after the sample data
changes; the output is the same on every run:

    python3 tests/fuzz/make_seeds.py
"""
import io
import os
import shutil
import struct
import wave
import zipfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CORPUS = os.path.join(ROOT, "tests", "fuzz", "corpus")
SHOWCASE = "examples/showcase/data/"


def read(path):
    with open(os.path.join(ROOT, path), "rb") as f:
        return f.read()


def scrambling_table():
    # The engine's scrambling (engine/core/Scrambling.cpp): a permutation
    # of 0..255 drawn by a 48-bit generator, XORed in with the top bit clear.
    state = (0x4B62A91C37E5 ^ 0x1D0F5A3C9B27) & ((1 << 48) - 1)
    key = []
    for _ in range(64):
        state = (state * 0x5DEECE66D + 0xB) & ((1 << 48) - 1)
        word = state >> 16
        key += [word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, (word >> 24) & 0xFF]
    table = list(range(256))
    j = 0
    for i in range(256):
        j = (j + table[i] + key[i]) & 0xFF
        table[i], table[j] = table[j], table[i]
    return table


TABLE = scrambling_table()


def scrambled(data):
    return bytes(b ^ (TABLE[i & 0xFF] & 0x7F) for i, b in enumerate(data))


def zipped(members, method):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as archive:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = method
            archive.writestr(info, data)
    return out.getvalue()


def wav(channels, rate, frames):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", (i * 977) % 20000 - 10000) for i in range(frames * channels)))
    return out.getvalue()


def aiff(frames):
    # A mono 16-bit AIFF: FORM/AIFF with COMM (rate as an 80-bit float) and SSND.
    samples = b"".join(struct.pack(">h", (i * 613) % 16000 - 8000) for i in range(frames))
    rate = b"\x40\x0e\xac\x44" + b"\x00" * 6  # 22050 Hz
    comm = b"COMM" + struct.pack(">IhIh", 18, 1, frames, 16) + rate
    ssnd = b"SSND" + struct.pack(">III", 8 + len(samples), 0, 0) + samples
    body = b"AIFF" + comm + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


def id3_tags():
    def frame(name, text):
        data = b"\x00" + text.encode("latin-1")
        return name.encode() + struct.pack(">I", len(data)) + b"\x00\x00" + data

    frames = frame("TIT2", "Meadow loop") + frame("TPE1", "Showcase") + frame("TALB", "Vellumore")
    size = len(frames)
    synchsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    v2 = b"ID3\x03\x00\x00" + synchsafe + frames
    v1 = b"TAG" + b"Chime".ljust(30, b"\0") + b"Showcase".ljust(30, b"\0") + b"Vellumore".ljust(30, b"\0") + \
        b"2026" + b"".ljust(28, b"\0") + b"\x00\x01" + b"\x0c"
    return v2, v1


def seeds():
    out = {}
    properties = sorted(f for f in os.listdir(os.path.join(ROOT, SHOWCASE, "properties")) if f.endswith(".xml"))
    game = sorted(f for f in os.listdir(os.path.join(ROOT, "data", "properties")) if f.endswith(".xml"))
    fixtures = sorted(os.listdir(os.path.join(ROOT, "tests", "fixtures", "datamanager")))

    # Property files: the first byte's bits are attributes as children (0),
    # condensed white space (1), comments kept (2), scrambled (3).
    prop = out["PropertyFileFuzzer"] = {}
    for name in properties:
        prop[name] = b"\x03" + read(SHOWCASE + "properties/" + name)
    for name in game:
        prop["game_" + name] = b"\x03" + read("data/properties/" + name)
    for name in fixtures:
        prop["datamanager_" + name] = b"\x07" + read("tests/fixtures/datamanager/" + name)
    prop["sync.xml"] = b"\x00" + read(SHOWCASE + "music/showcase_loop_sync.xml")
    prop["texts_scrambled.xml"] = b"\x0b" + scrambled(read(SHOWCASE + "properties/texts.xml"))

    # The data archive: zip files, members stored and deflated, one scrambled.
    members = [("properties/texts.xml", read(SHOWCASE + "properties/texts.xml")),
               ("images/button.png", read(SHOWCASE + "images/button.png")),
               ("properties/resources.xml.!", scrambled(read(SHOWCASE + "properties/resources.xml")))]
    out["ArchiveFuzzer"] = {
        "stored.zip": zipped(members, zipfile.ZIP_STORED),
        "deflated.zip": zipped(members, zipfile.ZIP_DEFLATED),
        "one_member.zip": zipped(members[1:2], zipfile.ZIP_DEFLATED),
    }

    # Pictures: bit 0 JPEG, bit 1 mask, bit 2 padding, bits 4 to 7 the grid.
    out["ImageLoaderFuzzer"] = {
        "button.png": b"\x40" + read(SHOWCASE + "images/button.png"),
        "caret.png": b"\x00" + read(SHOWCASE + "images/showcase_caret.png"),
        "gem_padded.png": b"\x04" + read(SHOWCASE + "images/showcase_gem.png"),
        "field_mask.png": b"\x02" + read(SHOWCASE + "images/showcase_field.png"),
        "radio.png": b"\x34" + read(SHOWCASE + "images/showcase_radio.png"),
        "backdrop.jpg": b"\x01" + read(SHOWCASE + "images/backdrop.jpg"),
    }

    out["FontDescriptionFuzzer"] = {
        "sans22.xml": read(SHOWCASE + "fonts/sans22.xml"),
        "sans12.xml": read("tests/fixtures/media/fonts/sans12.xml"),
    }

    # Styled text: bits 0-1 wrap style, 2-3 alignment, 4-7 the width.
    markup = [
        (0x31, "A [color=ffe05020]casual game[/color] engine: scenes, [image=showcase_gem,showcase,inline,multi] "
               "widgets, sounds and [color=ff3070e0]scripts[/color]."),
        (0x51, "[tabs=100,200][tab]a[tab=2]b[br]Hello wonderful world[br]second"),
        (0x22, "[font=MonoDots,test]b[/font]c [wrapstyle=truncate][alignv=center][alignh=right]a[/alignh] "
               "[width=50]x\\[not a tag]"),
        (0x10, "ab[image=Pic,test,left,multi]cd[image=Pic,test,right][color=#ff0000ff,1]e[/color][/color] f-g"),
        (0xF1, "lorem ipsum dolor sit amet, consectetur adipiscing elit " * 8),
    ]
    out["StyleMarkupFuzzer"] = {"markup%d.txt" % i: bytes([b]) + t.encode() for i, (b, t) in enumerate(markup)}

    v2, v1 = id3_tags()
    out["SoundReaderFuzzer"] = {
        "click.ogg": read(SHOWCASE + "sounds/click.ogg"),
        "chime.ogg": read(SHOWCASE + "sounds/chime.ogg"),
        "mono.wav": wav(1, 22050, 300),
        "stereo.wav": wav(2, 44100, 200),
        "mono.aiff": aiff(300),
        "tagged.wav": v2 + wav(1, 11025, 100) + v1,
    }
    out["SoundTagFuzzer"] = {
        "id3v2.bin": v2,
        "id3v1.bin": b"\0" * 64 + v1,
        "both.bin": v2 + b"\0" * 32 + v1,
        "click.ogg": read(SHOWCASE + "sounds/click.ogg"),
    }
    return out


def main():
    if os.path.isdir(CORPUS):
        shutil.rmtree(CORPUS)
    for target, files in seeds().items():
        folder = os.path.join(CORPUS, target)
        os.makedirs(folder)
        for name, data in sorted(files.items()):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        print("%s: %d seeds, %d bytes" % (target, len(files), sum(len(d) for d in files.values())))


if __name__ == "__main__":
    main()
