#!/usr/bin/env python3
"""Draws the demo game's sprites and synthesizes its sounds, so the demo ships no downloaded art.

Usage: make-demo-art.py OUT_DIR

Writes PNG images (RGBA, 8 bits a channel) and WAV clips (16-bit mono PCM, 22050 Hz) below OUT_DIR,
in the folder layout the demo's content description packs into bundles:

  fish/<kind>/<kind>.png     nine fish kinds, side view, facing right
  fish/octopus/octopus.txt   the octopus's skeleton (swim and die animations) over its picture
  battle/bullet.png          the cannon's shell
  battle/cannon.png          the cannon barrel on its base, pointing up
  battle/background.png      a seabed strip that tiles vertically (scrolled by the battle scene)
  battle/coin.png            the gold coin shown on a catch
  battle/net.png             the net that opens where a shell hits
  battle/banner.png          the boss warning's strip
  battle/cannon_<skin>.png   the cannon in each skin the shop sells
  ui/hud/*.png               round buttons (plus, minus, fire, button), the joystick (stick, knob), a panel
  ui/shop/item<n>.png        the shop's item cards (the skin's cannon on a frame)
  audio/<name>/<name>.wav    the effects shot, hit, catch, bigcatch and click, one bundle each as the
                             sound manager loads them (LCC.PlaySoundEff("shot") is audio/shot)
  audio/music/music.wav      the battle music, a loop of eight bars
  audio/boss/boss.wav        the boss fight's music; coin, net and warning effects beside the others

Everything is deterministic: the same script writes the same bytes, so the content set's digests only
change when the drawing does.
"""
import math
import os
import random
import struct
import sys
import wave
import zlib


# ---------------------------------------------------------------------------------------------
# Images


class Canvas:
    """A straight-alpha RGBA image in floats, drawn with anti-aliased signed-distance shapes."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def blend(self, x, y, rgb, a):
        if a <= 0.0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        p = self.px[y * self.w + x]
        out_a = a + p[3] * (1.0 - a)
        if out_a <= 0.0:
            return
        for i in range(3):
            p[i] = (rgb[i] * a + p[i] * p[3] * (1.0 - a)) / out_a
        p[3] = out_a

    def shape(self, dist, rgb, box=None, alpha=1.0, shade=None):
        """Fills where dist(x, y) < 0, with a one-pixel soft edge. shade(x, y) may scale the colour."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for y in range(max(0, int(y0)), min(self.h, int(y1) + 1)):
            for x in range(max(0, int(x0)), min(self.w, int(x1) + 1)):
                d = dist(x + 0.5, y + 0.5)
                if d >= 0.5:
                    continue
                cov = min(1.0, 0.5 - d) * alpha
                c = rgb
                if shade:
                    k = shade(x + 0.5, y + 0.5)
                    c = tuple(min(1.0, max(0.0, v * k)) for v in rgb)
                self.blend(x, y, c, cov)

    def png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                p = self.px[y * self.w + x]
                raw += bytes(int(round(min(1.0, max(0.0, v)) * 255)) for v in p)

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        data = b"\x89PNG\r\n\x1a\n"
        data += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        data += chunk(b"IEND", b"")
        write(path, data)


def ellipse(cx, cy, rx, ry):
    # Approximate distance to an ellipse: exact enough for a one-pixel edge.
    def d(x, y):
        nx, ny = (x - cx) / rx, (y - cy) / ry
        r = math.hypot(nx, ny)
        return (r - 1.0) * min(rx, ry)
    return d


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def rect(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius
    return d


def triangle(a, b, c):
    pts = [a, b, c]

    def d(x, y):
        best = 1e9
        inside = True
        for i in range(3):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % 3]
            ex, ey = x1 - x0, y1 - y0
            wx, wy = x - x0, y - y0
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            if ex * wy - ey * wx < 0:
                inside = False
        if not inside:
            # the winding may be either way round
            inside = all((pts[(i + 1) % 3][0] - pts[i][0]) * (y - pts[i][1]) -
                         (pts[(i + 1) % 3][1] - pts[i][1]) * (x - pts[i][0]) <= 0 for i in range(3))
        return -best if inside else best
    return d


def fish(kind, w, h, body, belly, fin, stripes=0, spots=False):
    c = Canvas(w, h)
    cx, cy = w * 0.55, h * 0.5
    rx, ry = w * 0.36, h * 0.34
    # tail, then fins, then the body over them
    c.shape(triangle((w * 0.24, cy), (w * 0.02, h * 0.12), (w * 0.02, h * 0.88)), fin)
    c.shape(triangle((w * 0.45, cy - ry * 0.8), (w * 0.62, cy - ry * 0.9), (w * 0.40, h * 0.04)), fin)
    c.shape(triangle((w * 0.50, cy + ry * 0.8), (w * 0.62, cy + ry * 0.8), (w * 0.46, h * 0.92)), fin)
    shade = lambda x, y: 1.15 - 0.45 * ((y - (cy - ry)) / (2 * ry))
    c.shape(ellipse(cx, cy, rx, ry), body, shade=shade)
    c.shape(ellipse(cx + rx * 0.1, cy + ry * 0.45, rx * 0.7, ry * 0.4), belly, alpha=0.8)
    for i in range(stripes):
        sx = cx - rx * 0.5 + i * rx * 0.45
        band = lambda x, y, sx=sx: max(abs(x - sx) - w * 0.03, ellipse(cx, cy, rx, ry)(x, y))
        c.shape(band, (0.1, 0.1, 0.15), alpha=0.55)
    if spots:
        rnd = random.Random(kind)
        for _ in range(7):
            sx = cx + rnd.uniform(-0.6, 0.4) * rx
            sy = cy + rnd.uniform(-0.5, 0.2) * ry
            c.shape(circle(sx, sy, h * 0.05), (1.0, 1.0, 0.85), alpha=0.7)
    # eye
    c.shape(circle(cx + rx * 0.62, cy - ry * 0.2, h * 0.085), (1, 1, 1))
    c.shape(circle(cx + rx * 0.66, cy - ry * 0.2, h * 0.045), (0.05, 0.05, 0.1))
    return c


def background(w, h):
    c = Canvas(w, h)
    rnd = random.Random(7)
    for y in range(h):
        t = y / (h - 1)
        # deep blue at the top of the strip, lighter in the middle, deep again: tiles vertically
        k = 0.5 - 0.5 * math.cos(t * 2 * math.pi)
        top, mid = (0.02, 0.12, 0.30), (0.05, 0.32, 0.52)
        rgb = tuple(top[i] + (mid[i] - top[i]) * k for i in range(3))
        row = y * w
        for x in range(w):
            ripple = 0.03 * math.sin(x * 0.045 + 3.0 * math.sin(t * 2 * math.pi))
            p = c.px[row + x]
            p[0], p[1], p[2], p[3] = rgb[0] + ripple, rgb[1] + ripple, rgb[2] + ripple * 1.5, 1.0
    # bubbles and plankton, placed so that they wrap round the strip's ends
    for _ in range(60):
        bx, by, br = rnd.uniform(0, w), rnd.uniform(0, h), rnd.uniform(2, 9)
        for oy in (-h, 0, h):
            ring = lambda x, y, bx=bx, by=by + oy, br=br: abs(math.hypot(x - bx, y - by) - br) - 0.9
            c.shape(ring, (0.7, 0.9, 1.0), box=(bx - br - 2, by + oy - br - 2, bx + br + 2, by + oy + br + 2),
                    alpha=0.5)
    # sand ripples and pebbles: low contrast, so fish and shells stand out over them
    for _ in range(40):
        px, py, pr = rnd.uniform(0, w), rnd.uniform(0, h), rnd.uniform(1.5, 4)
        for oy in (-h, 0, h):
            c.shape(circle(px, py + oy, pr), (0.35, 0.45, 0.5), box=(px - pr - 2, py + oy - pr - 2, px + pr + 2, py + oy + pr + 2),
                    alpha=0.25)
    # short seaweed along the very edges only, clear of the play area
    for side in (0, 1):
        for k in range(2):
            base = 5 + k * 7 if side == 0 else w - 5 - k * 7
            phase = rnd.uniform(0, 6.28)
            blade = lambda x, y, base=base, phase=phase: abs(x - (base + 2.5 * math.sin(y * 4 * math.pi / h + phase))) - 2.2
            c.shape(blade, (0.08, 0.40 + 0.1 * k, 0.25), box=(base - 6, 0, base + 6, h - 1), alpha=0.6)
    return c


SKINS = {
    # name: (barrel, base, trim)
    "": ((0.62, 0.66, 0.72), (0.25, 0.28, 0.34), (0.95, 0.75, 0.25)),
    "bronze": ((0.80, 0.52, 0.28), (0.35, 0.22, 0.12), (1.0, 0.80, 0.45)),
    "jade": ((0.30, 0.78, 0.55), (0.10, 0.32, 0.22), (0.85, 1.0, 0.85)),
    "coral": ((1.0, 0.50, 0.50), (0.45, 0.15, 0.20), (1.0, 0.90, 0.70)),
    "ember": ((0.95, 0.35, 0.10), (0.30, 0.08, 0.05), (1.0, 0.85, 0.20)),
    "frost": ((0.65, 0.88, 1.0), (0.15, 0.30, 0.50), (1.0, 1.0, 1.0)),
    "royal": ((1.0, 0.82, 0.25), (0.45, 0.25, 0.05), (0.75, 0.25, 0.90)),
}
SKIN_ORDER = ["bronze", "jade", "coral", "ember", "frost", "royal"]


def cannon(w, h, skin=""):
    c = Canvas(w, h)
    metal, dark, gold = SKINS[skin]
    shade = lambda x, y: 0.75 + 0.5 * math.sin(math.pi * x / w)
    c.shape(rect(w * 0.32, h * 0.02, w * 0.68, h * 0.72, 6), metal, shade=shade)
    c.shape(rect(w * 0.28, h * 0.02, w * 0.72, h * 0.12, 4), gold)
    c.shape(rect(w * 0.28, h * 0.40, w * 0.72, h * 0.46, 3), gold)
    c.shape(circle(w * 0.5, h * 0.78, w * 0.40), dark, shade=lambda x, y: 1.3 - (y / h) * 0.6)
    c.shape(circle(w * 0.5, h * 0.78, w * 0.18), gold)
    return c


def bullet(size):
    c = Canvas(size, size)
    r = size / 2
    for i in range(6, 0, -1):
        c.shape(circle(r, r, r * i / 6), (1.0, 0.85 - 0.08 * i, 0.3), alpha=0.25 + 0.12 * (6 - i))
    c.shape(circle(r * 0.8, r * 0.8, r * 0.22), (1, 1, 1), alpha=0.9)
    return c


def coin(size):
    c = Canvas(size, size)
    r = size / 2
    c.shape(circle(r, r, r - 1), (0.85, 0.6, 0.1))
    c.shape(circle(r, r, r * 0.78), (1.0, 0.82, 0.25), shade=lambda x, y: 1.2 - 0.4 * y / size)
    c.shape(rect(r - r * 0.12, r - r * 0.45, r + r * 0.12, r + r * 0.45, 2), (0.85, 0.6, 0.1))
    return c


def net(size):
    c = Canvas(size, size)
    r = size / 2
    c.shape(lambda x, y: abs(math.hypot(x - r, y - r) - (r - 3)) - 1.5, (1, 1, 1), alpha=0.9)
    for k in range(8):
        a = k * math.pi / 8
        spoke = lambda x, y, a=a: max(abs((x - r) * math.sin(a) - (y - r) * math.cos(a)) - 0.8,
                                      math.hypot(x - r, y - r) - (r - 3))
        c.shape(spoke, (1, 1, 1), alpha=0.7)
    for ring in (0.35, 0.65):
        c.shape(lambda x, y, ring=ring: abs(math.hypot(x - r, y - r) - r * ring) - 0.8, (1, 1, 1), alpha=0.7)
    return c


def shop_item(n, w, h):
    """A card: the skin's cannon on a frame in its colour; name and price are texts over it."""
    c = Canvas(w, h)
    barrel, base, trim = SKINS[SKIN_ORDER[n]]
    c.shape(rect(2, 2, w - 2, h - 2, 14), (0.12, 0.16, 0.26))
    c.shape(lambda x, y: abs(rect(2, 2, w - 2, h - 2, 14)(x, y)) - 2.5, trim)
    c.shape(circle(w / 2, h * 0.40, w * 0.36), barrel, alpha=0.18)
    gun = cannon(int(w * 0.45), int(h * 0.55), SKIN_ORDER[n])
    ox, oy = int(w * 0.275), int(h * 0.10)
    for y in range(gun.h):
        for x in range(gun.w):
            p = gun.px[y * gun.w + x]
            c.blend(ox + x, oy + y, (p[0], p[1], p[2]), p[3])
    return c


def round_button(size, rgb, ring, symbol=None):
    """A round button with a soft rim; symbol "+" or "-" or None."""
    c = Canvas(size, size)
    r = size / 2
    c.shape(circle(r, r, r - 1), ring)
    c.shape(circle(r, r, r * 0.84), rgb, shade=lambda x, y: 1.25 - 0.5 * y / size)
    c.shape(circle(r * 0.8, r * 0.62, r * 0.35), (1, 1, 1), alpha=0.18)
    if symbol in ("+", "-"):
        c.shape(rect(r - r * 0.45, r - r * 0.1, r + r * 0.45, r + r * 0.1, 2), (1, 1, 1))
    if symbol == "+":
        c.shape(rect(r - r * 0.1, r - r * 0.45, r + r * 0.1, r + r * 0.45, 2), (1, 1, 1))
    return c


def joystick_base(size):
    c = Canvas(size, size)
    r = size / 2
    c.shape(circle(r, r, r - 1), (0.55, 0.75, 1.0), alpha=0.28)
    c.shape(lambda x, y: abs(math.hypot(x - r, y - r) - (r - 3)) - 2, (0.85, 0.95, 1.0), alpha=0.7)
    for k in range(4):
        a = k * math.pi / 2
        tx, ty = r + math.cos(a) * r * 0.78, r + math.sin(a) * r * 0.78
        c.shape(circle(tx, ty, r * 0.06), (0.85, 0.95, 1.0), alpha=0.6)
    return c


def banner(w, h):
    """The boss warning's strip: red and black hazard bands with a dark middle for the text."""
    c = Canvas(w, h)
    c.shape(rect(0, 0, w, h, 10), (0.12, 0.02, 0.02), alpha=0.88)
    for k in range(-2, w // 24 + 2):
        x0 = k * 24
        band = lambda x, y, x0=x0: abs((x - x0) - (y * 0.6)) - 6
        c.shape(lambda x, y, band=band: max(band(x, y), min(y - h * 0.18, h * 0.82 - y)), (0.9, 0.1, 0.08),
                box=(0, 0, w - 1, h - 1))
    c.shape(lambda x, y: abs(rect(2, 2, w - 2, h - 2, 10)(x, y)) - 2, (1.0, 0.8, 0.2))
    return c


def panel(w, h):
    c = Canvas(w, h)
    c.shape(rect(2, 2, w - 2, h - 2, 22), (0.05, 0.12, 0.24), alpha=0.96)
    c.shape(lambda x, y: abs(rect(2, 2, w - 2, h - 2, 22)(x, y)) - 2.5, (0.45, 0.75, 1.0))
    return c


def turtle(w, h):
    c = Canvas(w, h)
    skin, shell, rim = (0.45, 0.7, 0.35), (0.35, 0.5, 0.2), (0.75, 0.65, 0.3)
    cx, cy = w * 0.5, h * 0.5
    for fx, fy in ((0.28, 0.18), (0.72, 0.18), (0.28, 0.82), (0.72, 0.82)):
        c.shape(ellipse(w * fx, h * fy, w * 0.12, h * 0.09), skin)
    c.shape(ellipse(w * 0.12, cy, w * 0.06, h * 0.05), skin)
    c.shape(ellipse(w * 0.86, cy, w * 0.12, h * 0.11), skin)
    c.shape(circle(w * 0.9, cy - h * 0.04, h * 0.03), (0.05, 0.05, 0.1))
    c.shape(ellipse(cx, cy, w * 0.34, h * 0.36), rim)
    c.shape(ellipse(cx, cy, w * 0.30, h * 0.32), shell, shade=lambda x, y: 1.2 - 0.4 * y / h)
    for k in range(6):
        a = k * math.pi / 3
        c.shape(lambda x, y, a=a: abs(math.hypot(x - cx - math.cos(a) * w * 0.16, y - cy - math.sin(a) * h * 0.17) - h * 0.09) - 1.2,
                rim, alpha=0.8)
    return c


def ray(w, h):
    c = Canvas(w, h)
    body, belly = (0.35, 0.3, 0.55), (0.75, 0.7, 0.9)
    c.shape(triangle((w * 0.02, h * 0.5), (w * 0.3, h * 0.46), (w * 0.3, h * 0.54)), body)
    c.shape(triangle((w * 0.25, h * 0.5), (w * 0.62, h * 0.02), (w * 0.62, h * 0.98)), body)
    c.shape(triangle((w * 0.95, h * 0.5), (w * 0.62, h * 0.02), (w * 0.62, h * 0.98)), body,
            shade=lambda x, y: 1.1 - 0.3 * abs(y - h / 2) / h)
    c.shape(ellipse(w * 0.6, h * 0.5, w * 0.16, h * 0.2), belly, alpha=0.5)
    for dy in (-0.1, 0.1):
        c.shape(circle(w * 0.78, h * (0.5 + dy), h * 0.04), (1, 1, 1))
        c.shape(circle(w * 0.79, h * (0.5 + dy), h * 0.02), (0.05, 0.05, 0.1))
    return c


def octopus(w, h):
    c = Canvas(w, h)
    body = (0.85, 0.35, 0.6)
    cx = w * 0.62
    for k in range(6):
        y0 = h * (0.22 + k * 0.112)
        arm = lambda x, y, y0=y0, k=k: max(abs(y - (y0 + 5 * math.sin(x * 0.12 + k))) - 5 * (x / w + 0.3), x - cx)
        c.shape(arm, body, box=(0, 0, cx, h - 1))
    c.shape(ellipse(cx, h * 0.5, w * 0.3, h * 0.36), body, shade=lambda x, y: 1.25 - 0.4 * x / w)
    for dy in (-0.13, 0.13):
        c.shape(circle(cx + w * 0.12, h * (0.5 + dy), h * 0.07), (1, 1, 1))
        c.shape(circle(cx + w * 0.14, h * (0.5 + dy), h * 0.035), (0.05, 0.05, 0.1))
    return c


def octopus_skeleton(w, h):
    """The octopus's skeleton (docs/skeleton-format.md): its picture on one bone, a "swim" loop that
    pulses and sways it, and a "die" animation that spins it, shrinks it and fades it out."""
    import json
    doc = {
        "skeleton": {"name": "octopus", "atlas": "octopus.png"},
        "regions": {"body": [0, 0, w, h]},
        "bones": [{"name": "root"}, {"name": "body", "parent": "root"}],
        "slots": [{"name": "body", "bone": "body", "attachment": "body",
                   "attachments": {"body": {"width": w, "height": h}}}],
        "animations": {
            "swim": {"bones": {"body": {
                "scale": [{"time": 0, "x": 1, "y": 1, "curve": [0.4, 0, 0.6, 1]},
                          {"time": 0.5, "x": 0.94, "y": 1.08, "curve": [0.4, 0, 0.6, 1]},
                          {"time": 1, "x": 1, "y": 1}],
                "rotate": [{"time": 0, "angle": -5, "curve": [0.4, 0, 0.6, 1]},
                           {"time": 0.5, "angle": 5, "curve": [0.4, 0, 0.6, 1]},
                           {"time": 1, "angle": -5}]}}},
            "die": {"bones": {"body": {
                "rotate": [{"time": 0, "angle": 0}, {"time": 0.6, "angle": 540}],
                "scale": [{"time": 0, "x": 1, "y": 1}, {"time": 0.15, "x": 1.3, "y": 1.3},
                          {"time": 0.6, "x": 0.05, "y": 0.05}]}},
                "slots": {"body": {"color": [{"time": 0, "color": "#FFFFFFFF"}, {"time": 0.3, "color": "#FFB0B0FF"},
                                             {"time": 0.6, "color": "#FFFFFF00"}]}}},
        },
    }
    return (json.dumps(doc, sort_keys=True, indent=1) + "\n").encode()


def swordfish(w, h):
    c = fish("swordfish", w, h, (0.2, 0.3, 0.6), (0.8, 0.85, 0.95), (0.15, 0.2, 0.45))
    c.shape(triangle((w * 0.88, h * 0.44), (w * 0.88, h * 0.56), (w * 1.0, h * 0.5)), (0.7, 0.7, 0.75))
    return c


# ---------------------------------------------------------------------------------------------
# Sounds

RATE = 22050


def wav(path, samples):
    frames = bytearray()
    for s in samples:
        frames += struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32000))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))
    os.replace(tmp, path)


def envelope(i, n, attack=0.005, release=0.3):
    t, total = i / RATE, n / RATE
    a = min(1.0, t / attack) if attack > 0 else 1.0
    r = max(0.0, min(1.0, (total - t) / (total * release))) if release > 0 else 1.0
    return a * r


def shot():
    n = int(RATE * 0.18)
    rnd = random.Random(1)
    out, phase = [], 0.0
    for i in range(n):
        f = 900 * math.exp(-i / (RATE * 0.04)) + 120
        phase += 2 * math.pi * f / RATE
        out.append(0.6 * envelope(i, n, release=0.9) * (0.7 * math.sin(phase) + 0.3 * rnd.uniform(-1, 1)))
    return out


def hit():
    n = int(RATE * 0.12)
    rnd = random.Random(2)
    return [0.7 * math.exp(-i / (RATE * 0.02)) * rnd.uniform(-1, 1) for i in range(n)]


def chime(notes, step, length):
    n = int(RATE * length)
    out = [0.0] * n
    for k, f in enumerate(notes):
        start = int(k * step * RATE)
        for i in range(start, n):
            t = (i - start) / RATE
            out[i] += 0.3 * math.exp(-t * 6) * (math.sin(2 * math.pi * f * t) + 0.3 * math.sin(4 * math.pi * f * t))
    return out


def click():
    n = int(RATE * 0.04)
    return [0.5 * math.exp(-i / (RATE * 0.006)) * math.sin(2 * math.pi * 1800 * i / RATE) for i in range(n)]


def net_sound():
    n = int(RATE * 0.25)
    rnd = random.Random(3)
    return [0.5 * math.exp(-i / (RATE * 0.06)) * (0.5 * rnd.uniform(-1, 1) + 0.5 * math.sin(2 * math.pi * (300 + i * 0.02) * i / RATE))
            for i in range(n)]


def warning():
    n = int(RATE * 1.6)
    out = []
    for i in range(n):
        t = i / RATE
        f = 620 if int(t * 4) % 2 == 0 else 460
        out.append(0.35 * math.sin(2 * math.pi * f * t) * (1 if (t * 4) % 1 < 0.85 else 0))
    return out


def boss_music():
    # low, driving: a minor riff at 132 beats a minute, four bars
    bpm, bars = 132, 4
    beat = 60.0 / bpm
    n = int(RATE * beat * 4 * bars)
    out = [0.0] * n
    riff = [110.0, 110.0, 130.81, 110.0, 146.83, 110.0, 164.81, 155.56]
    for k in range(bars * 8):
        f = riff[k % 8]
        start = int(k * beat / 2 * RATE)
        for i in range(int(beat / 2 * RATE)):
            t = i / RATE
            if start + i < n:
                saw = 2 * ((f * t) % 1) - 1
                out[start + i] += 0.22 * math.exp(-t * 5) * saw
    for b in range(bars * 4):
        start = int(b * beat * RATE)
        for i in range(int(RATE * 0.12)):
            t = i / RATE
            out[start + i] += 0.35 * math.exp(-t * 30) * math.sin(2 * math.pi * (90 - 200 * t) * t)
    return out


def music():
    bpm, bars = 112, 8
    beat = 60.0 / bpm
    n = int(RATE * beat * 4 * bars)
    out = [0.0] * n
    # I - vi - IV - V in C, twice
    chords = [(261.63, 329.63, 392.0), (220.0, 261.63, 329.63), (174.61, 220.0, 261.63), (196.0, 246.94, 293.66)] * 2
    for bar, chord in enumerate(chords):
        for b in range(4):
            start = int((bar * 4 + b) * beat * RATE)
            length = int(beat * RATE)
            root = chord[0] / 2
            for i in range(length):
                t = i / RATE
                env = math.exp(-t * 3)
                s = 0.22 * env * math.sin(2 * math.pi * root * t)           # bass on every beat
                if b % 2 == 1:
                    s += 0.08 * env * sum(math.sin(2 * math.pi * f * t) for f in chord)  # off-beat chord
                out[start + i] += s
        # a short melody note on each beat, from the chord
        for b in range(4):
            f = chord[(bar + b) % 3] * 2
            start = int((bar * 4 + b + 0.5) * beat * RATE)
            for i in range(int(beat * RATE * 0.45)):
                t = i / RATE
                if start + i < n:
                    out[start + i] += 0.07 * math.exp(-t * 5) * math.sin(2 * math.pi * f * t)
    return out


# ---------------------------------------------------------------------------------------------


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    out = sys.argv[1]
    jobs = [
        ("fish/clown/clown.png", lambda: fish("clown", 96, 56, (1.0, 0.5, 0.1), (1.0, 0.85, 0.6), (0.95, 0.35, 0.05), stripes=3)),
        ("fish/tang/tang.png", lambda: fish("tang", 112, 64, (0.15, 0.35, 0.95), (0.5, 0.75, 1.0), (1.0, 0.85, 0.1))),
        ("fish/puffer/puffer.png", lambda: fish("puffer", 104, 80, (0.85, 0.8, 0.35), (1.0, 1.0, 0.85), (0.7, 0.6, 0.2), spots=True)),
        ("fish/turtle/turtle.png", lambda: turtle(112, 96)),
        ("fish/lion/lion.png", lambda: fish("lion", 120, 80, (0.85, 0.25, 0.2), (1.0, 0.9, 0.85), (0.95, 0.75, 0.65), stripes=5)),
        ("fish/ray/ray.png", lambda: ray(136, 112)),
        ("fish/octopus/octopus.png", lambda: octopus(112, 112)),
        ("fish/swordfish/swordfish.png", lambda: swordfish(200, 72)),
        ("fish/shark/shark.png", lambda: fish("shark", 224, 96, (0.45, 0.5, 0.58), (0.9, 0.92, 0.95), (0.35, 0.4, 0.48))),
        ("battle/bullet.png", lambda: bullet(28)),
        ("battle/cannon.png", lambda: cannon(72, 128)),
        ("battle/background.png", lambda: background(360, 640)),
        ("battle/coin.png", lambda: coin(40)),
        ("battle/net.png", lambda: net(96)),
        ("battle/banner.png", lambda: banner(600, 120)),
        ("ui/hud/plus.png", lambda: round_button(64, (0.15, 0.55, 0.25), (0.8, 1.0, 0.8), "+")),
        ("ui/hud/minus.png", lambda: round_button(64, (0.6, 0.2, 0.15), (1.0, 0.8, 0.75), "-")),
        ("ui/hud/fire.png", lambda: round_button(150, (0.85, 0.3, 0.1), (1.0, 0.85, 0.3))),
        ("ui/hud/button.png", lambda: round_button(96, (0.12, 0.35, 0.6), (0.6, 0.85, 1.0))),
        ("ui/hud/stick.png", lambda: joystick_base(180)),
        ("ui/hud/knob.png", lambda: round_button(70, (0.75, 0.88, 1.0), (1.0, 1.0, 1.0))),
        ("ui/hud/panel.png", lambda: panel(560, 640)),
    ] + [("battle/cannon_%s.png" % skin, lambda skin=skin: cannon(72, 128, skin)) for skin in SKIN_ORDER] \
      + [("ui/shop/item%d.png" % n, lambda n=n: shop_item(n, 160, 200)) for n in range(6)]
    total = len(jobs) + 11
    done = 0
    for name, make in jobs:
        make().png(os.path.join(out, name))
        done += 1
        print("make-demo-art: [%d/%d] %s" % (done, total, name), flush=True)
    write(os.path.join(out, "fish/octopus/octopus.txt"), octopus_skeleton(112, 112))
    done += 1
    print("make-demo-art: [%d/%d] %s" % (done, total, "fish/octopus/octopus.txt"), flush=True)
    sounds = [
        ("audio/shot/shot.wav", shot), ("audio/hit/hit.wav", hit),
        ("audio/catch/catch.wav", lambda: chime([880, 1108.73, 1318.51], 0.06, 0.5)),
        ("audio/bigcatch/bigcatch.wav", lambda: chime([523.25, 659.25, 783.99, 1046.5, 1318.51], 0.09, 1.2)),
        ("audio/click/click.wav", click), ("audio/music/music.wav", music),
        ("audio/coin/coin.wav", lambda: chime([1568.0, 2093.0], 0.04, 0.25)),
        ("audio/net/net.wav", net_sound), ("audio/warning/warning.wav", warning),
        ("audio/boss/boss.wav", boss_music),
    ]
    for name, make in sounds:
        wav(os.path.join(out, name), make())
        done += 1
        print("make-demo-art: [%d/%d] %s" % (done, total, name), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
