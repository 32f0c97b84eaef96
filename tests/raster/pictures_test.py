"""The GIF and the WebP textreel writes, decoded by Pillow: frame counts,
delays and loop counts as the frame files and options ask, and the pixels
of a few cells (a block filling its cell exactly, box lines meeting at
the cells' edges, a glyph's ink inside its cell, colours, an emoji).

Run as: pictures_test.py TEXTREEL (Debian's python3 with python3-pil).
"""

import os
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

TEXTREEL = None

# A theme whose ground and ink are told from each other and from every
# colour of the frames: the cells' colours come from here.
INK = (255, 128, 0)
GROUND = (0, 0, 64)
THEME = '{"fg": "#ff8000", "bg": "#000040", "palette": "%s"}' % ":".join(
    ["#000000", "#cd0000", "#00cd00", "#cdcd00",
     "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5"])


def run(folder, frames, page, *options):
    """Writes `frames` (text) to a frame file and converts it to `page` in
    `folder`; returns the page's path and what textreel told."""
    frame_path = os.path.join(folder, "frames.txt")
    with open(frame_path, "w", encoding="utf-8") as f:
        f.write(frames)
    theme_path = os.path.join(folder, "theme.json")
    with open(theme_path, "w", encoding="utf-8") as f:
        f.write(THEME)
    page_path = os.path.join(folder, page)
    done = subprocess.run(
        [TEXTREEL, "--theme", theme_path, *options, frame_path, page_path],
        capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise AssertionError("textreel failed: " + done.stderr)
    return page_path, done.stderr


def frames_of(path):
    """The picture's info, and each frame as Pillow composes it (RGB) with
    its duration."""
    with Image.open(path) as image:
        frames = []
        for index in range(getattr(image, "n_frames", 1)):
            image.seek(index)
            frames.append((image.convert("RGB"), image.info.get("duration")))
        return dict(image.info), frames


def rounded_delays(milliseconds, step):
    """The delays of frames of these lengths, each end rounded to the
    nearest step (halves up), so that they add up to the film's length."""
    delays, at = [], 0
    for length in milliseconds:
        start, at = at, at + length
        delays.append(((at + step // 2) // step - (start + step // 2) // step)
                      * step)
    return delays


def cell_size(image, columns, rows):
    """The cell's size, from a picture of `columns` x `rows` cells and a
    cell's padding on each side."""
    width, height = image.size
    assert width % (columns + 2) == 0 and height % (rows + 2) == 0
    return width // (columns + 2), height // (rows + 2)


def cell_pixels(image, size, column, row, columns=1):
    """The pixels of a cell (from 0, past the padding) as rows of RGB."""
    width, height = size
    left, top = (column + 1) * width, (row + 1) * height
    return [[image.getpixel((left + x, top + y))
             for x in range(width * columns)] for y in range(height)]


class Timing(unittest.TestCase):
    def test_frames_delays_and_loop_as_asked(self):
        # Frame lengths in ticks (a count line), the tick, the loop, and
        # the loop counts browsers read: a GIF's counts repeats after the
        # first play, none for once; a WebP's counts plays; 0 is forever.
        cases = [
            ("three frames", [1, 1, 1], 130, [], 0, 0),
            ("lengths rounded to their ends", [1, 1, 1, 1], 25, [], 0, 0),
            ("counted ticks", [3, 1, 2], 70, ["--loop", "once"], None, 1),
            ("three plays", [2, 5], 40, ["--loop", "3"], 2, 3),
        ]
        for name, ticks, tick, options, gif_loop, webp_loop in cases:
            for extension in ("gif", "webp"):
                with self.subTest(name, format=extension), \
                        tempfile.TemporaryDirectory() as folder:
                    text = "".join("%d\n%s\n" % (n, chr(ord("a") + i))
                                   for i, n in enumerate(ticks))
                    path, _ = run(folder, text, "film." + extension,
                                  "--lines", "2", "--count-line",
                                  "--delay", str(tick), *options)
                    image, frames = frames_of(path)
                    lengths = [n * tick for n in ticks]
                    step = 10 if extension == "gif" else 1
                    self.assertEqual([d for _, d in frames],
                                     rounded_delays(lengths, step))
                    self.assertEqual(
                        image.get("loop"),
                        gif_loop if extension == "gif" else webp_loop)

    def test_a_frame_too_short_to_show_joins_the_one_before(self):
        # 10 ms is a frame browsers stretch to 100 ms: it is shown as part
        # of the frame before, and the film keeps its length.
        for extension in ("gif", "webp"):
            with self.subTest(extension), \
                    tempfile.TemporaryDirectory() as folder:
                path, told = run(folder, "5\na\n1\nb\n5\nc\n",
                                 "film." + extension, "--lines", "2",
                                 "--count-line", "--delay", "10")
                _, frames = frames_of(path)
                self.assertEqual([d for _, d in frames], [60, 50])
                self.assertIn("1 frame is shorter than browsers show", told)

    def test_a_frame_like_the_one_before_lengthens_it(self):
        with tempfile.TemporaryDirectory() as folder:
            path, _ = run(folder, "a\na\nb\n", "film.gif", "--lines", "1",
                          "--delay", "100")
            _, frames = frames_of(path)
            self.assertEqual([d for _, d in frames], [200, 100])


class Pixels(unittest.TestCase):
    def picture(self, folder, text, columns, rows, extension, *options):
        path, _ = run(folder, text, "cells." + extension, "--lines",
                      str(rows), *options)
        image, frames = frames_of(path)
        return frames, cell_size(frames[0][0], columns, rows)

    def test_blocks_fill_their_cells_exactly(self):
        # A full block, an upper half and a lower half: ink to each cell's
        # edge and not a pixel past it; the padding in the ground.
        for extension in ("gif", "webp"):
            with self.subTest(extension), \
                    tempfile.TemporaryDirectory() as folder:
                frames, size = self.picture(folder, "\u2588\u2580\u2584\n",
                                            3, 1, extension)
                image = frames[0][0]
                width, height = size
                full = cell_pixels(image, size, 0, 0)
                self.assertTrue(all(p == INK for row in full for p in row))
                upper = cell_pixels(image, size, 1, 0)
                lower = cell_pixels(image, size, 2, 0)
                for y in range(height):
                    # Rows of the upper half are the ink in the one and the
                    # ground in the other: together they fill the cell.
                    self.assertEqual(len(set(upper[y])), 1)
                    self.assertNotEqual(upper[y][0], lower[y][0])
                    self.assertIn(upper[y][0], (INK, GROUND))
                self.assertEqual(upper[0][0], INK)
                self.assertEqual(lower[0][0], GROUND)
                for x in range(image.size[0]):
                    self.assertEqual(image.getpixel((x, height - 1)), GROUND)
                    self.assertEqual(image.getpixel((x, 2 * height)), GROUND)

    def test_box_lines_meet_across_cells_and_rows(self):
        for extension in ("gif", "webp"):
            with self.subTest(extension), \
                    tempfile.TemporaryDirectory() as folder:
                frames, size = self.picture(
                    folder, "\u250c\u2500\u2510\n\u2502 \u2502\n", 3, 2,
                    extension)
                image = frames[0][0]
                width, height = size
                # The rows the horizontal line covers, alike in each of
                # its columns across the three cells.
                rows_inked = [
                    tuple(y for y in range(height, 2 * height)
                          if image.getpixel((x, y)) == INK)
                    for x in range(width + width // 2 + 1, 3 * width)]
                self.assertEqual(len(set(rows_inked)), 1)
                self.assertTrue(rows_inked[0])
                # The vertical line of the left column: the same pixel
                # columns in both rows, up to the edge between them.
                def columns_inked(y):
                    return tuple(x for x in range(width, 2 * width)
                                 if image.getpixel((x, y)) == INK)
                self.assertTrue(columns_inked(2 * height - 1))
                self.assertEqual(columns_inked(2 * height - 1),
                                 columns_inked(2 * height))
                self.assertEqual(columns_inked(2 * height),
                                 columns_inked(3 * height - 1))

    def test_glyphs_colours_and_emoji_in_their_cells(self):
        text = ("A\x1b[38;2;10;200;30mB\x1b[48;2;200;0;100m \x1b[0m"
                "\U0001F600\n")
        for extension in ("gif", "webp"):
            with self.subTest(extension), \
                    tempfile.TemporaryDirectory() as folder:
                frames, size = self.picture(folder, text, 5, 1, extension)
                image = frames[0][0]
                width, height = size
                glyph = cell_pixels(image, size, 0, 0)
                colours = {p for row in glyph for p in row}
                self.assertIn(INK, colours)
                self.assertIn(GROUND, colours)
                # Outside the glyphs' cells, only the ground.
                for x in range(image.size[0]):
                    for y in (height - 1, 2 * height):
                        self.assertEqual(image.getpixel((x, y)), GROUND)
                green = {p for row in cell_pixels(image, size, 1, 0)
                         for p in row}
                self.assertIn((10, 200, 30), green)
                self.assertTrue(green <= {(10, 200, 30), GROUND} |
                                {p for p in green if p[0] <= 10 and
                                 p[2] <= 64})
                ground = cell_pixels(image, size, 2, 0)
                self.assertTrue(all(p == (200, 0, 100)
                                    for row in ground for p in row))
                # The grinning face: yellow in its two columns.
                emoji = [p for row in cell_pixels(image, size, 3, 0, 2)
                         for p in row]
                self.assertTrue(any(r > 200 and g > 150 and b < 100
                                    for r, g, b in emoji))

    def test_a_later_frame_changes_only_its_changed_cells(self):
        for extension in ("gif", "webp"):
            with self.subTest(extension), \
                    tempfile.TemporaryDirectory() as folder:
                frames, size = self.picture(folder, "ab\naX\n", 2, 1,
                                            extension)
                self.assertEqual(len(frames), 2)
                first, second = frames[0][0], frames[1][0]
                self.assertEqual(cell_pixels(first, size, 0, 0),
                                 cell_pixels(second, size, 0, 0))
                self.assertNotEqual(cell_pixels(first, size, 1, 0),
                                    cell_pixels(second, size, 1, 0))
                self.assertEqual(first.getpixel((0, 0)),
                                 second.getpixel((0, 0)))


if __name__ == "__main__":
    TEXTREEL = sys.argv.pop(1)
    unittest.main()
