"""An 80 x 25 terminal screen for the benchmark, on pyte (Debian's python3-pyte).

It plays the bytes a program sends and tells how many cells of the screen an
action changed, as the eye sees them: a blank shows only its background and
reverse video. pyte is taught two things a terminal of xterm's kind does and
pyte 0.8 does not: the rows a scroll or a line insert or delete brings in take
the background colour set (back colour erase, where the terminal has it), and
CSI S / CSI T (scroll up / down, terminfo's indn and rin).
"""

import pyte
from pyte.screens import Margins, StaticDefaultDict

ROWS, COLUMNS = 25, 80


class BenchScreen(pyte.Screen):
    def __init__(self, back_colour_erase):
        super().__init__(COLUMNS, ROWS)
        self.back_colour_erase = back_colour_erase

    def _blank_rows(self, rows):
        if not self.back_colour_erase:
            for y in rows:
                self.buffer.pop(y, None)
            return
        blank = self.default_char._replace(bg=self.cursor.attrs.bg)
        for y in rows:
            self.buffer[y] = StaticDefaultDict(blank)

    def _margins(self):
        return self.margins or Margins(0, self.lines - 1)

    def index(self):
        top, bottom = self._margins()
        at_bottom = self.cursor.y == bottom
        super().index()
        if at_bottom:
            self._blank_rows([bottom])

    def reverse_index(self):
        top, bottom = self._margins()
        at_top = self.cursor.y == top
        super().reverse_index()
        if at_top:
            self._blank_rows([top])

    def insert_lines(self, count=None):
        count = count or 1
        top, bottom = self._margins()
        y = self.cursor.y
        super().insert_lines(count)
        if top <= y <= bottom:
            self._blank_rows(range(y, min(y + count, bottom + 1)))

    def delete_lines(self, count=None):
        count = count or 1
        top, bottom = self._margins()
        y = self.cursor.y
        super().delete_lines(count)
        if top <= y <= bottom:
            self._blank_rows(range(max(y, bottom - count + 1), bottom + 1))

    def scroll_up(self, count=None, *args, **kwargs):
        count = count or 1
        top, bottom = self._margins()
        for y in range(top, bottom + 1):
            if y + count <= bottom:
                self.buffer[y] = self.buffer[y + count]
        self._blank_rows(range(max(top, bottom - count + 1), bottom + 1))
        self.dirty.update(range(self.lines))

    def scroll_down(self, count=None, *args, **kwargs):
        count = count or 1
        top, bottom = self._margins()
        for y in range(bottom, top - 1, -1):
            if y - count >= top:
                self.buffer[y] = self.buffer[y - count]
        self._blank_rows(range(top, min(top + count, bottom + 1)))
        self.dirty.update(range(self.lines))


class BenchStream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, S="scroll_up", T="scroll_down")


class Model:
    """What the terminal shows, fed with every byte a program sends."""

    def __init__(self, back_colour_erase):
        self.screen = BenchScreen(back_colour_erase)
        self.stream = BenchStream(self.screen)

    def feed(self, data):
        self.stream.feed(data)

    def cells(self):
        out = []
        for y in range(ROWS):
            line = self.screen.buffer[y]
            for x in range(COLUMNS):
                c = line[x]
                if c.data == " ":
                    out.append((" ", c.bg, c.reverse))
                else:
                    out.append((c.data, c.fg, c.bg, c.bold, c.reverse))
        return out

    def text(self):
        return "\n".join(self.screen.display)


def changed(before, after):
    return sum(1 for a, b in zip(before, after) if a != b)


def glyph_bytes(before, after):
    """The bytes of the characters of the changed cells in UTF-8: no terminal
    shows them for less without a repeat control many terminals lack."""
    return sum(len(b[0].encode()) for a, b in zip(before, after) if a != b)
