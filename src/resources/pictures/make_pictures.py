#!/usr/bin/env python3
"""Draws every picture built into Melvaro: the window skins and the icons.

Run from anywhere:  python3 make_pictures.py [name ...]
With no names it redraws all of them into this directory. The output is
committed, so the build itself never needs Python; the only requirement here
is python3-pil and python3-numpy. Every random choice has a fixed seed, so the
files come out byte-for-byte the same on the same library versions.

Some skins must have an exact byte length (the skin chooser lists them by
size), so the encoders pick the quality whose natural size is just below the
target and pad the rest with a comment (JPEG COM, PNG tEXt).
"""

import io
import math
import struct
import sys
import zlib
from pathlib import Path

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

HERE = Path(__file__).resolve().parent
PAD_TEXT = b"Melvaro skin. "


# ---------------------------------------------------------------- helpers


def value_noise(rng, h, w, cells, octaves=5, falloff=0.5):
    """Smooth fractal noise in [0, 1], shape (h, w); cells = size of the coarsest grid."""
    total = np.zeros((h, w), np.float32)
    amp, norm = 1.0, 0.0
    gy, gx = max(2, int(cells * h / w)), cells
    for _ in range(octaves):
        grid = rng.random((gy + 1, gx + 1)).astype(np.float32)
        layer = Image.fromarray(grid, "F").resize((w, h), Image.BICUBIC)
        total += amp * np.asarray(layer)
        norm += amp
        amp *= falloff
        gy, gx = gy * 2, gx * 2
    total /= norm
    lo, hi = total.min(), total.max()
    return (total - lo) / (hi - lo + 1e-9)


def ridge_line(rng, w, base, amp, cells, octaves=5):
    """A 1-D fractal profile (heights in pixels) for hill and mountain outlines."""
    return base - amp * value_noise(rng, 2, w, cells, octaves)[0]


def lerp(a, b, t):
    t = np.asarray(t, np.float32)
    return np.asarray(a, np.float32) * (1 - t[..., None]) + np.asarray(b, np.float32) * t[..., None]


def gradient(h, w, stops):
    """Vertical gradient through (position 0..1, (r, g, b)) stops, colours 0..255."""
    ys = np.linspace(0, 1, h, dtype=np.float32)
    pos = [p for p, _ in stops]
    cols = np.array([c for _, c in stops], np.float32) / 255
    col = np.stack([np.interp(ys, pos, cols[:, k]) for k in range(3)], 1)
    return np.repeat(col[:, None, :], w, 1)


def blend(img, colour, alpha):
    """Paints colour (0..255 or array) over img with per-pixel alpha (h, w)."""
    c = np.asarray(colour, np.float32)
    if c.ndim == 1:
        c = c / 255
    a = np.clip(alpha, 0, 1)[..., None]
    return img * (1 - a) + c * a


def below(profile, h):
    """Mask (h, w) of the pixels under a profile, anti-aliased by one pixel."""
    ys = np.arange(h, dtype=np.float32)[:, None]
    return np.clip(ys - profile[None, :] + 0.5, 0, 1)


def blur(arr, radius):
    """Gaussian blur of a float (h, w) array in [0, 1] (PIL only blurs 8-bit modes)."""
    im = Image.fromarray((np.clip(arr, 0, 1) * 255).astype(np.uint8), "L")
    return np.asarray(im.filter(ImageFilter.GaussianBlur(radius)), np.float32) / 255


def glow(h, w, cx, cy, radius, power=2.0):
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    d = np.sqrt((xx - cx) ** 2 + (yy - cy) ** 2) / radius
    return np.clip(1 - d, 0, 1) ** power


def overlay_layer(w, h, scale, draw_fn):
    """Runs draw_fn(draw, s) on a transparent supersampled RGBA layer and
    returns it at (w, h) as float arrays (rgb, alpha)."""
    big = Image.new("RGBA", (w * scale, h * scale), (0, 0, 0, 0))
    draw_fn(ImageDraw.Draw(big), scale)
    small = big.resize((w, h), Image.LANCZOS)
    arr = np.asarray(small, np.float32) / 255
    return arr[..., :3], arr[..., 3]


def composite(img, layer):
    rgb, a = layer
    return img * (1 - a[..., None]) + rgb * a[..., None]


def to_image(img, rng=None, grain=0.0):
    arr = img
    if grain > 0:
        arr = arr + rng.normal(0, grain, arr.shape[:2]).astype(np.float32)[..., None]
    return Image.fromarray((np.clip(arr, 0, 1) * 255 + 0.5).astype(np.uint8), "RGB")


def jpeg_bytes(im, quality):
    buf = io.BytesIO()
    im.save(buf, "JPEG", quality=quality, subsampling="4:2:0", optimize=False, progressive=False)
    return buf.getvalue()


def pad_jpeg(data, extra):
    """Inserts COM segments worth exactly `extra` bytes (>= 4) after the APP0 header."""
    assert data[:2] == b"\xff\xd8" and data[2:4] == b"\xff\xe0"
    at = 4 + struct.unpack(">H", data[4:6])[0]
    segments = []
    while extra > 0:
        payload = min(extra - 4, 65533)
        rest = extra - 4 - payload
        if 0 < rest < 4:  # leave room for one more whole segment
            payload -= 4 - rest
        text = (PAD_TEXT * (payload // len(PAD_TEXT) + 1))[:payload]
        segments.append(b"\xff\xfe" + struct.pack(">H", payload + 2) + text)
        extra -= payload + 4
    return data[:at] + b"".join(segments) + data[at:]


def save_jpeg_exact(name, picture, target, seed=1):
    """Encodes picture = (float image, grain) at the highest quality whose natural
    size leaves room for a comment, then raises the grain until the natural
    size is just below the target, and pads the last few bytes."""
    img, grain = picture
    noise = np.random.default_rng(seed).normal(0, 1, img.shape[:2]).astype(np.float32)

    def encode(q, g):
        return jpeg_bytes(to_image(img + g * noise[..., None]), q)

    limit = target - 4
    q = next((q for q in range(100, 9, -1) if len(encode(q, grain)) <= limit), None)
    if q is None:
        raise SystemExit(f"{name}: even quality 10 is over {target} bytes")
    lo, hi = grain, grain + 0.02
    if len(encode(q, hi)) <= limit:
        hi = lo  # grain alone cannot close the gap without showing; accept it
    for _ in range(14):
        mid = (lo + hi) / 2
        if len(encode(q, mid)) <= limit:
            lo = mid
        else:
            hi = mid
    data = encode(q, lo)
    out = pad_jpeg(data, target - len(data))
    assert len(out) == target
    (HERE / name).write_bytes(out)
    print(f"{name}: {img.shape[1]}x{img.shape[0]} quality {q}, grain {lo:.4f}, natural {len(data)}, padded to {target}")


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png_bytes(arr, pad_to=None):
    """PNG of an (h, w, 3|4) uint8 array; colour type 2 or 6, 8 bits, optional tEXt padding."""
    h, w, ch = arr.shape
    colour_type = {3: 2, 4: 6}[ch]
    raw = b"".join(b"\x00" + arr[y].tobytes() for y in range(h))
    head = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0))
    idat = png_chunk(b"IDAT", zlib.compress(raw, 9))
    end = png_chunk(b"IEND", b"")
    natural = len(head) + len(idat) + len(end)
    if pad_to is None:
        return head + idat + end, natural
    key = b"Comment\x00"
    room = pad_to - natural - 12 - len(key)
    assert room >= 0, f"PNG is {natural} bytes, over {pad_to}"
    text = png_chunk(b"tEXt", key + (PAD_TEXT * (room // len(PAD_TEXT) + 1))[:room])
    out = head + idat + text + end
    assert len(out) == pad_to
    return out, natural


def save_png(name, im, pad_to=None):
    arr = np.asarray(im)
    data, natural = png_bytes(arr, pad_to)
    (HERE / name).write_bytes(data)
    extra = f", natural {natural}, padded to {pad_to}" if pad_to else ""
    print(f"{name}: {arr.shape[1]}x{arr.shape[0]} PNG{extra}, {len(data)} bytes")


def ico_bytes(images):
    """Single- or multi-image ICO of RGBA PIL images: 32 bpp BGRA, bottom-up,
    BITMAPINFOHEADER with doubled height and an AND mask set where alpha is 0."""
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for im in images:
        w, h = im.size
        a = np.asarray(im.convert("RGBA"))
        bgra = a[::-1][..., [2, 1, 0, 3]].tobytes()
        row_bytes = ((w + 31) // 32) * 4
        mask = bytearray()
        for y in range(h - 1, -1, -1):
            bits = np.packbits(a[y, :, 3] == 0)
            mask += bits.tobytes() + b"\x00" * (row_bytes - len(bits))
        header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0, len(bgra) + len(mask), 0, 0, 0, 0)
        blob = header + bgra + bytes(mask)
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        blobs += blob
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + entries + blobs


def save_ico(name, im):
    data = ico_bytes([im])
    (HERE / name).write_bytes(data)
    print(f"{name}: {im.size[0]}x{im.size[1]} ICO, {len(data)} bytes")


# ---------------------------------------------------------------- musical motifs


def ellipse_points(cx, cy, rx, ry, angle_deg, n=48):
    a = math.radians(angle_deg)
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x, y = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a)))
    return pts


def note_head(draw, cx, cy, r, fill):
    draw.polygon(ellipse_points(cx, cy, r * 1.3, r * 0.9, -22), fill=fill)


def eighth_pair(draw, x, y, r, gap, fill, stem_w):
    """Two beamed quavers; (x, y) is the first head's centre."""
    x2, y2 = x + gap, y - r * 1.2
    note_head(draw, x, y, r, fill)
    note_head(draw, x2, y2, r, fill)
    top = y - r * 6.5
    sx1, sx2 = x + r * 1.1, x2 + r * 1.1
    draw.rectangle([sx1 - stem_w, top, sx1, y], fill=fill)
    draw.rectangle([sx2 - stem_w, top - r * 1.2, sx2, y2], fill=fill)
    beam = [(sx1 - stem_w, top), (sx2, top - r * 1.2), (sx2, top - r * 1.2 + r * 1.1), (sx1 - stem_w, top + r * 1.1)]
    draw.polygon(beam, fill=fill)


def single_note(draw, x, y, r, fill, stem_w, flag=True):
    note_head(draw, x, y, r, fill)
    sx = x + r * 1.1
    top = y - r * 6.5
    draw.rectangle([sx - stem_w, top, sx, y], fill=fill)
    if flag:
        pts = [(sx, top), (sx + r * 1.6, top + r * 2.2), (sx + r * 1.4, top + r * 3.6),
               (sx + r * 1.1, top + r * 2.6), (sx, top + r * 2.0)]
        draw.polygon(pts, fill=fill)


# ---------------------------------------------------------------- skins


def skin1():
    """本月皮肤: an evening sky over a lakeside city, a stave of music drifting
    across it."""
    rng = np.random.default_rng(20240601)
    W, H = 1600, 898
    horizon = int(H * 0.63)
    img = gradient(H, W, [(0.0, (22, 24, 66)), (0.25, (58, 44, 108)), (0.45, (142, 70, 128)),
                          (0.56, (232, 122, 110)), (0.63, (250, 186, 120)), (1.0, (250, 186, 120))])
    # stars fade out towards the warm horizon
    stars = np.zeros((H, W), np.float32)
    n = 900
    ys = (rng.random(n) ** 1.8 * horizon * 0.6).astype(int)
    xs = rng.integers(0, W, n)
    stars[ys, xs] = rng.random(n) * 0.8 + 0.2
    stars = blur(stars, 0.6) * 2.2
    img = blend(img, (255, 250, 235), stars * (1 - np.linspace(0, 1, H)[:, None] * 1.4).clip(0, 1))
    # the setting sun and its glow
    sx, sy = W * 0.66, horizon - 18
    img = blend(img, (255, 214, 150), glow(H, W, sx, sy, 700, 2.2) * 0.55)
    img = blend(img, (255, 236, 190), glow(H, W, sx, sy, 140, 1.2) * 0.9)
    img = blend(img, (255, 246, 220), glow(H, W, sx, sy, 46, 0.35))
    # long thin clouds lit from below
    streak = value_noise(rng, H, W // 6, 10, 5)
    streak = np.asarray(Image.fromarray(streak, "F").resize((W, H), Image.BICUBIC))
    band = np.exp(-((np.arange(H)[:, None] - horizon * 0.62) / (horizon * 0.2)) ** 2)
    clouds = np.clip((streak - 0.52) * 3.2, 0, 1) * band
    lit = lerp((120, 70, 120), (255, 170, 130), np.clip(np.arange(H) / horizon, 0, 1)[:, None] ** 2 * np.ones((1, W))) / 255
    img = blend(img, lit, clouds * 0.75)

    # three ranges of hills, hazier with distance
    hills = [((176, 104, 136), horizon - 70, 90, 6, 0.75),
             ((112, 66, 118), horizon - 30, 70, 9, 0.9),
             ((64, 40, 92), horizon - 4, 40, 14, 1.0)]
    for colour, base, amp, cells, opacity in hills:
        prof = ridge_line(rng, W, base, amp, cells)
        img = blend(img, colour, below(prof, H) * opacity)

    # the city: dark blocks with lit windows, a few towers reaching higher
    city = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(city)
    lights = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    ld = ImageDraw.Draw(lights)
    x = 0
    while x < W:
        bw = int(rng.integers(22, 64))
        tall = rng.random() < 0.12
        bh = int(rng.integers(90, 170) if tall else rng.integers(24, 86))
        dist = abs(x - sx) / W
        bh = int(bh * (1.15 - 0.5 * dist))
        top = horizon - bh
        shade = int(rng.integers(0, 14))
        d.rectangle([x, top, x + bw, horizon + 2], fill=(40 + shade, 30 + shade, 70 + shade, 255))
        if tall and rng.random() < 0.6:
            d.rectangle([x + bw // 2 - 1, top - 26, x + bw // 2 + 1, top], fill=(40, 30, 70, 255))
            ld.ellipse([x + bw // 2 - 2, top - 29, x + bw // 2 + 2, top - 25], fill=(255, 90, 80, 255))
        for wy in range(top + 6, horizon - 4, 7):
            for wx in range(x + 4, x + bw - 4, 6):
                if rng.random() < 0.33:
                    warm = rng.random() < 0.8
                    c = (255, 214, 140, 235) if warm else (190, 225, 255, 220)
                    ld.rectangle([wx, wy, wx + 2, wy + 3], fill=c)
        x += bw + int(rng.integers(-6, 4))
    city_arr = np.asarray(city, np.float32) / 255
    img = composite(img, (city_arr[..., :3], city_arr[..., 3]))
    light_arr = np.asarray(lights, np.float32) / 255
    halo = np.asarray(lights.filter(ImageFilter.GaussianBlur(4)), np.float32) / 255
    img = composite(img, (halo[..., :3], halo[..., 3] * 0.5))
    img = composite(img, (light_arr[..., :3], light_arr[..., 3]))

    # the lake mirrors everything above the horizon with rippled, darker light
    depth = H - horizon
    rows = np.arange(depth)
    src_rows = np.clip(horizon - 1 - (rows * 1.0).astype(int), 0, horizon - 1)
    ripple = value_noise(rng, depth, W, 40, 3)
    shift = ((ripple - 0.5) * (8 + rows[:, None] * 0.12)).astype(int)
    cols = np.clip(np.arange(W)[None, :] + shift, 0, W - 1)
    mirror = img[src_rows[:, None], cols]
    wave = value_noise(rng, depth, W // 4, 60, 3)
    wave = np.asarray(Image.fromarray(wave, "F").resize((W, depth), Image.BICUBIC))
    dark = 0.55 - 0.25 * (rows / depth)[:, None] + (wave - 0.5) * 0.12
    water = mirror * dark[..., None] + np.array([0.05, 0.04, 0.12], np.float32) * (1 - dark[..., None])
    # a path of sunlight on the water
    path = np.exp(-((np.arange(W)[None, :] - sx) / (30 + rows[:, None] * 0.9)) ** 2)
    sparkle = np.clip((wave - 0.45) * 4, 0, 1) * path * (1 - rows[:, None] / depth * 0.7)
    water = blend(water, (255, 220, 160), sparkle * 0.7)
    img[horizon:] = water
    img[horizon:horizon + 2] = img[horizon:horizon + 2] * 0.8 + np.array([0.95, 0.7, 0.55]) * 0.2

    # a five-line stave drifting across the sky with notes riding it
    def stave(draw, s):
        base = lambda x: H * 0.30 + 60 * math.sin(x / W * 2 * math.pi * 1.1 + 0.6) - x * 0.05
        for i in range(5):
            pts = [(x * s, (base(x) + i * 11) * s) for x in range(-20, W + 21, 8)]
            draw.line(pts, fill=(255, 236, 210, 120), width=int(1.6 * s))
        notes = [(210, 2, "pair"), (470, 4, "one"), (700, 1, "pair"), (1010, 3, "one"), (1240, 0, "pair"),
                 (1470, 3, "one")]
        for nx, step, kind in notes:
            ny = base(nx) + step * 5.5 + 11
            if kind == "pair":
                eighth_pair(draw, nx * s, ny * s, 7.5 * s, 34 * s, (255, 242, 222, 215), 2.4 * s)
            else:
                single_note(draw, nx * s, ny * s, 7.5 * s, (255, 242, 222, 215), 2.4 * s)

    layer = overlay_layer(W, H, 3, stave)
    soft = Image.fromarray((layer[1] * 255).astype(np.uint8), "L").filter(ImageFilter.GaussianBlur(6))
    img = blend(img, (255, 200, 170), np.asarray(soft, np.float32) / 255 * 0.45)
    img = composite(img, layer)
    # a gentle vignette keeps the controls on top readable
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    v = ((xx / W - 0.5) ** 2 + (yy / H - 0.5) ** 2) * 1.1
    img = img * (1 - v[..., None] * 0.55)
    return img, 0.018


def fractal_ridge(rng, w, roughness=0.55, levels=10):
    """Midpoint-displacement profile in [0, 1]: jagged like real ridgelines."""
    n = 2 ** levels + 1
    pts = np.zeros(n, np.float32)
    pts[0], pts[-1] = rng.random(), rng.random()
    step, amp = n - 1, 1.0
    while step > 1:
        half = step // 2
        for i in range(half, n, step):
            pts[i] = (pts[i - half] + pts[i + half]) / 2 + (rng.random() - 0.5) * amp
        amp *= roughness
        step = half
    pts = np.interp(np.linspace(0, n - 1, w), np.arange(n), pts)
    return (pts - pts.min()) / (pts.max() - pts.min())


def mountain_range(img, rng, top, height, colour, foot, snow, roughness=0.55):
    """Paints a flat-style range: a jagged ridge, snow on the highest parts,
    the colour fading into haze (foot) towards its base."""
    H, W = img.shape[:2]
    prof = top + height * fractal_ridge(rng, W, roughness)
    ys = np.arange(H, dtype=np.float32)[:, None]
    t = np.clip((ys - top) / (height * 1.6), 0, 1) * np.ones((1, W))
    col = lerp(colour, foot, t) / 255
    snowline = top + height * 0.3 + 18 * fractal_ridge(rng, W, 0.7)
    cap = np.clip((snowline[None, :] - ys) / 1.5, 0, 1)
    col = blend(col, snow, cap * 0.85)
    return img * (1 - below(prof, H)[..., None]) + col * below(prof, H)[..., None]


def skin2():
    """山顶风光: dawn above a sea of cloud, peaks rising through it, the rocks of
    our own summit in front."""
    rng = np.random.default_rng(7331)
    W, H = 1024, 640
    sun = (W * 0.3, H * 0.47)
    img = gradient(H, W, [(0.0, (46, 96, 170)), (0.3, (104, 160, 218)), (0.5, (226, 214, 212)),
                          (0.62, (252, 222, 188)), (1.0, (252, 222, 188))])
    img = blend(img, (255, 228, 186), glow(H, W, *sun, 560, 2.0) * 0.65)
    img = blend(img, (255, 250, 238), glow(H, W, *sun, 34, 0.4))
    img = mountain_range(img, rng, H * 0.3, H * 0.3, (150, 164, 206), (236, 214, 214), (250, 244, 246))
    img = mountain_range(img, rng, H * 0.4, H * 0.24, (96, 110, 160), (214, 190, 200), (244, 236, 242))
    img = mountain_range(img, rng, H * 0.5, H * 0.14, (70, 80, 124), (196, 180, 196), (236, 228, 236), 0.6)
    # the sea of cloud: puffy tops, lit from the sun, shadowed between billows
    ys = np.arange(H, dtype=np.float32)[:, None]
    puff = np.abs(value_noise(rng, H, W, 12, 4) - 0.5) * 2
    top = H * 0.6 + (fractal_ridge(rng, W, 0.5)[None, :] - 0.5) * 40 - puff * 30
    dens = np.clip((ys - top) / 18, 0, 1)
    shade = np.clip((ys - top) / 90, 0, 1)
    cloud_col = lerp((255, 246, 236), (196, 196, 218), shade * 0.8 + (1 - puff) * 0.2) / 255
    cloud_col = blend(cloud_col, (255, 224, 190), glow(H, W, *sun, 700, 2.0) * 0.4)
    img = img * (1 - dens[..., None]) + cloud_col * dens[..., None]
    # our summit: dark rock with a warm rim where the dawn catches it
    xs = np.linspace(0, 1, W)
    rise = np.clip((xs - 0.45) / 0.55, 0, 1)
    rock = H * 0.92 - 190 * rise * rise * (3 - 2 * rise) + 60 * (fractal_ridge(rng, W, 0.62) - 0.5)
    tex = value_noise(rng, H, W, 24, 4)
    rock_col = lerp((40, 40, 58), (84, 76, 92), tex) / 255
    m = below(rock, H)
    img = img * (1 - m[..., None]) + rock_col * m[..., None]
    img = blend(img, (255, 200, 160), (m - below(rock + 2, H)) * 0.45)
    return img, 0.0


def skin3():
    """孤寂灯塔: a lighthouse alone on a rock at dusk, its beam over the sea."""
    rng = np.random.default_rng(4242)
    W, H = 1024, 640
    horizon = int(H * 0.6)
    img = gradient(H, W, [(0.0, (16, 22, 48)), (0.4, (42, 62, 104)), (0.6, (150, 120, 130)),
                          (1.0, (150, 120, 130))])
    stars = np.zeros((H, W), np.float32)
    k = 260
    ys = (rng.random(k) ** 1.6 * horizon * 0.7).astype(int)
    stars[ys, rng.integers(0, W, k)] = rng.random(k) * 0.8 + 0.2
    stars = blur(stars, 0.5) * 2
    img = blend(img, (240, 244, 255), stars)
    # the moon and a thin cloud across it
    mx, my = W * 0.2, H * 0.2
    img = blend(img, (200, 210, 240), glow(H, W, mx, my, 220, 2.5) * 0.35)
    img = blend(img, (246, 242, 226), np.clip(28 - np.hypot(*np.mgrid[0:H, 0:W][::-1] - np.array([mx, my])[:, None, None]), 0, 1))
    veil = value_noise(rng, H, W, 8, 5)
    img = blend(img, (90, 96, 130), np.clip((veil - 0.55) * 2, 0, 1) * (np.arange(H)[:, None] < horizon) * 0.5)

    # the lighthouse, its rock and the beam
    lx = W * 0.72
    xs = np.arange(W)
    # a headland coming in from the right; open sea on the left
    rock_prof = np.where(xs < lx - 40, horizon - 40 + (lx - 40 - xs) * 0.55, horizon - 40 + np.clip(xs - lx - 60, 0, None) * 0.12)
    rock_prof = rock_prof + (value_noise(rng, 2, W, 40, 3)[0] - 0.5) * 16 - 8 * np.exp(-((xs - lx) / 30) ** 2)
    top_y = horizon - 36 - 170
    beam_y = top_y + 16
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    ang = np.arctan2(yy - beam_y, xx - lx)
    beam = np.exp(-((ang - math.radians(188)) / 0.06) ** 2) + np.exp(-((ang + math.radians(172)) / 0.06) ** 2)
    dist = np.hypot(xx - lx, yy - beam_y)
    beam = beam * np.clip(1 - dist / 900, 0, 1) ** 1.5 * (yy < horizon)
    img = blend(img, (255, 240, 190), beam * 0.55)
    img = blend(img, (255, 236, 170), glow(H, W, lx, beam_y, 120, 2.0) * 0.6)

    # the sea: darker with depth, wave texture, moon and beam reflections
    depth = H - horizon
    r = np.arange(depth)[:, None]
    waves = value_noise(rng, depth, W // 3, 70, 4)
    waves = np.asarray(Image.fromarray(waves, "F").resize((W, depth), Image.BICUBIC))
    sea = lerp((70, 78, 110), (14, 22, 42), np.clip(r / depth, 0, 1) * np.ones((1, W)) ** 1 + (waves - 0.5) * 0.4) / 255
    for cx, width, col, strength in [(mx, 40, (220, 226, 240), 0.6), (lx, 25, (255, 230, 170), 0.5)]:
        path = np.exp(-((xs[None, :] - cx) / (width + r * 0.5)) ** 2)
        sea = blend(sea, col, np.clip((waves - 0.5) * 5, 0, 1) * path * strength)
    img[horizon:] = sea
    rock_tex = value_noise(rng, H, W, 20, 5)
    img = blend(img, lerp((16, 18, 30), (44, 44, 62), rock_tex) / 255, below(rock_prof, H))
    rim = below(rock_prof, H) - below(rock_prof + 2, H)
    img = blend(img, (120, 120, 150), rim * 0.6)

    def tower(draw, s):
        base_y = rock_prof[int(lx)] + 6
        bw, tw = 30, 19
        body = [((lx - bw) * s, base_y * s), ((lx + bw) * s, base_y * s),
                ((lx + tw) * s, (top_y + 34) * s), ((lx - tw) * s, (top_y + 34) * s)]
        draw.polygon(body, fill=(226, 222, 214, 255))
        # red bands, trapezoids following the taper
        for t0, t1 in [(0.15, 0.3), (0.5, 0.65)]:
            def at(t):
                y = base_y + (top_y + 34 - base_y) * t
                half = bw + (tw - bw) * t
                return y, half
            y0, h0 = at(t0)
            y1, h1 = at(t1)
            draw.polygon([((lx - h0) * s, y0 * s), ((lx + h0) * s, y0 * s), ((lx + h1) * s, y1 * s),
                          ((lx - h1) * s, y1 * s)], fill=(176, 52, 52, 255))
        draw.rectangle([(lx - 25) * s, (top_y + 30) * s, (lx + 25) * s, (top_y + 36) * s], fill=(40, 40, 52, 255))
        draw.rectangle([(lx - 15) * s, (top_y + 6) * s, (lx + 15) * s, (top_y + 30) * s], fill=(255, 238, 180, 255))
        for k in (-8, 0, 8):
            draw.rectangle([(lx + k - 1) * s, (top_y + 6) * s, (lx + k + 1) * s, (top_y + 30) * s], fill=(40, 40, 52, 255))
        draw.polygon([((lx - 19) * s, (top_y + 6) * s), ((lx + 19) * s, (top_y + 6) * s), (lx * s, (top_y - 14) * s)],
                     fill=(40, 40, 52, 255))
        draw.rectangle([(lx - 6) * s, (base_y - 26) * s, (lx + 4) * s, (base_y - 2) * s], fill=(60, 56, 60, 255))
        draw.rectangle([(lx - 3) * s, (top_y + 80) * s, (lx + 3) * s, (top_y + 92) * s], fill=(255, 220, 150, 255))

    def tower_shade(draw, s):
        base_y = rock_prof[int(lx)] + 6
        draw.polygon([(lx * s, base_y * s), ((lx + 30) * s, base_y * s), ((lx + 19) * s, (top_y + 34) * s),
                      (lx * s, (top_y + 34) * s)], fill=(10, 14, 40, 255))

    img = composite(img, overlay_layer(W, H, 3, tower))
    rgb, a = overlay_layer(W, H, 3, tower_shade)
    img = composite(img, (rgb, a * 0.35))
    img = blend(img, (255, 246, 210), glow(H, W, lx, beam_y, 26, 0.6))
    return img, 0.012


def skin5():
    """我的世界: an isometric landscape built from blocks."""
    rng = np.random.default_rng(99)
    W, H = 777, 640
    img = gradient(H, W, [(0.0, (94, 150, 236)), (0.6, (170, 208, 246)), (1.0, (196, 224, 250))])
    canvas = to_image(img)
    d = ImageDraw.Draw(canvas)
    # square pixel clouds
    for _ in range(7):
        cx, cy = int(rng.integers(0, W)), int(rng.integers(20, 170))
        for _ in range(int(rng.integers(5, 10))):
            bx = cx + int(rng.integers(-4, 5)) * 16
            by = cy + int(rng.integers(-1, 2)) * 12
            d.rectangle([bx, by, bx + 48, by + 16], fill=(250, 252, 255))
    # far blocky hills in the haze, so the land never just stops at the sky
    for colour, base, amp, step in (((150, 190, 214), 330, 150, 24), ((118, 168, 150), 380, 120, 16)):
        prof = fractal_ridge(rng, W // step + 2, 0.6, 6)
        for i, v in enumerate(prof):
            top = int(base - amp * v) // 12 * 12
            d.rectangle([i * step, top, (i + 1) * step - 1, H], fill=colour)

    # the grid runs past the frame on every side but the back, where the
    # ground rises into snowy hills against the sky
    N = 40
    tw, th, ch = 36, 18, 20  # tile width, tile height, cube height
    hmap = value_noise(rng, N, N, 4, 3)
    back = np.clip(24 - (np.arange(N)[None, :] + np.arange(N)[:, None]), 0, None) * 0.3
    heights = np.clip(np.round(hmap * 10 + back * (0.3 + hmap) - 1), 1, 14).astype(int)
    water_level = 3
    ox, oy = W // 2 + 20, 10

    palette = {
        "grass": ((104, 178, 76), (78, 128, 56), (62, 104, 46)),
        "dirt": ((150, 108, 70), (120, 84, 54), (98, 68, 44)),
        "stone": ((150, 150, 156), (118, 118, 124), (96, 96, 104)),
        "sand": ((232, 214, 150), (200, 182, 122), (176, 158, 104)),
        "snow": ((246, 248, 252), (206, 212, 224), (180, 188, 204)),
        "water": ((64, 120, 220), (48, 96, 190), (40, 82, 168)),
        "wood": ((128, 96, 56), (104, 76, 44), (86, 62, 36)),
        "leaf": ((72, 150, 60), (54, 116, 46), (44, 96, 38)),
    }

    def speckle(colour, amount):
        j = int(rng.integers(-amount, amount + 1))
        return tuple(int(np.clip(c + j, 0, 255)) for c in colour)

    def cube(gx, gy, z, kind):
        x = ox + (gx - gy) * tw // 2
        y = oy + (gx + gy) * th // 2 - z * ch + 200
        top_c, left_c, right_c = palette[kind]
        top = [(x, y), (x + tw // 2, y + th // 2), (x, y + th), (x - tw // 2, y + th // 2)]
        left = [(x - tw // 2, y + th // 2), (x, y + th), (x, y + th + ch), (x - tw // 2, y + th // 2 + ch)]
        right = [(x, y + th), (x + tw // 2, y + th // 2), (x + tw // 2, y + th // 2 + ch), (x, y + th + ch)]
        d.polygon(top, fill=top_c)
        d.polygon(left, fill=left_c)
        d.polygon(right, fill=right_c)
        # pixel-art texture: a few darker and lighter texels on each face
        for _ in range(5):
            u, v = rng.random(), rng.random()
            px = x + (u - v) * tw / 2
            py = y + (u + v) * th / 2
            d.rectangle([px - 2, py - 1, px + 1, py + 1], fill=speckle(top_c, 22))
        for face, c in ((left, left_c), (right, right_c)):
            for _ in range(4):
                u, v = rng.random(), rng.random()
                fx = face[0][0] + (face[1][0] - face[0][0]) * u
                fy = face[0][1] + (face[1][1] - face[0][1]) * u + ch * v
                d.rectangle([fx - 1, fy - 1, fx + 2, fy + 1], fill=speckle(c, 18))
        if kind == "grass":
            # grass hangs over the top of the sides
            d.polygon([left[0], left[1], (x, y + th + 5), (x - tw // 2, y + th // 2 + 5)], fill=top_c)
            d.polygon([right[0], right[1], (x + tw // 2, y + th // 2 + 5), (x, y + th + 5)], fill=(84, 150, 62))
        d.line(top + [top[0]], fill=tuple(int(c * 0.8) for c in top_c), width=1)

    trees = set()
    for gx in range(N):
        for gy in range(N):
            if water_level + 1 < heights[gx, gy] < 10 and rng.random() < 0.03:
                trees.add((gx, gy))
    for s in range(2 * N - 1):
        for gx in range(max(0, s - N + 1), min(N, s + 1)):
            gy = s - gx
            h = heights[gx, gy]
            for z in range(h):
                if z == h - 1:
                    kind = "snow" if h >= 11 else "grass" if h > water_level + 1 else "sand"
                elif z >= h - 3:
                    kind = "dirt" if h > water_level + 1 else "sand"
                else:
                    kind = "stone"
                cube(gx, gy, z, kind)
            for z in range(h, water_level + 1):
                cube(gx, gy, z, "water")
            if (gx, gy) in trees:
                for z in range(h, h + 3):
                    cube(gx, gy, z, "wood")
                for dz, r in ((3, 1), (4, 1), (5, 0)):
                    for ax in range(-r, r + 1):
                        for ay in range(-r, r + 1):
                            if abs(ax) + abs(ay) <= r + (dz == 3):
                                cube(gx + ax, gy + ay, h + dz, "leaf")
    return np.asarray(canvas, np.float32) / 255, 0.0


def plain_png(w, h, rgba):
    return np.tile(np.array(rgba, np.uint8), (h, w, 1))


# ---------------------------------------------------------------- icons


SS = 8  # supersampling of icon drawings


def tile_icon(size, top, bottom, glyph, shape="square", opaque_bg=None):
    """A flat icon: gradient rounded square (or circle) with a white glyph and
    a soft shadow under the glyph. glyph(draw, box) draws into box = (x0, y0, side)."""
    S = size * SS
    grad = Image.fromarray((gradient(S, S, [(0, top), (1, bottom)]) * 255).astype(np.uint8), "RGB")
    mask = Image.new("L", (S, S), 0)
    md = ImageDraw.Draw(mask)
    inset = S * 0.03
    if shape == "circle":
        md.ellipse([inset, inset, S - inset, S - inset], fill=255)
    else:
        md.rounded_rectangle([inset, inset, S - inset, S - inset], radius=S * 0.22, fill=255)
    base = Image.new("RGBA", (S, S), opaque_bg + (255,) if opaque_bg else (0, 0, 0, 0))
    base.paste(grad, (0, 0), mask)
    # a light sheen over the upper half
    sheen = Image.new("L", (S, S), 0)
    ImageDraw.Draw(sheen).ellipse([-S * 0.3, -S * 0.75, S * 1.3, S * 0.5], fill=34)
    sheen = Image.composite(sheen, Image.new("L", (S, S), 0), mask)
    base = Image.composite(Image.new("RGBA", (S, S), (255, 255, 255, 255)), base, sheen)
    g = Image.new("L", (S, S), 0)
    glyph(ImageDraw.Draw(g), (S * 0.2, S * 0.2, S * 0.6))
    shadow = g.filter(ImageFilter.GaussianBlur(S * 0.02))
    shadow = Image.composite(shadow.point(lambda v: v * 0.35), Image.new("L", (S, S), 0), mask)
    shadow = shifted_down(shadow, int(S * 0.02))
    base = Image.composite(Image.new("RGBA", (S, S), (0, 0, 0, 255)), base, shadow)
    base = Image.composite(Image.new("RGBA", (S, S), (255, 255, 255, 255)), base, g)
    # keep the glyph inside the shape's alpha
    a = np.minimum(np.asarray(base)[..., 3], np.asarray(mask) if not opaque_bg else 255)
    out = np.asarray(base).copy()
    out[..., 3] = a
    return Image.fromarray(out, "RGBA").resize((size, size), Image.LANCZOS)


def shifted_down(im, dy):
    out = Image.new(im.mode, im.size, 0)
    out.paste(im, (0, dy))
    return out


def g_note(draw, box):
    x, y, s = box
    eighth_pair(draw, x + s * 0.2, y + s * 0.86, s * 0.13, s * 0.52, 255, s * 0.075)


def g_house(draw, box):
    x, y, s = box
    draw.polygon([(x + s * 0.5, y + s * 0.02), (x + s * 1.02, y + s * 0.48), (x + s * 0.88, y + s * 0.6),
                  (x + s * 0.5, y + s * 0.25), (x + s * 0.12, y + s * 0.6), (x - s * 0.02, y + s * 0.48)], fill=255)
    draw.polygon([(x + s * 0.5, y + s * 0.33), (x + s * 0.84, y + s * 0.63), (x + s * 0.84, y + s * 0.98),
                  (x + s * 0.16, y + s * 0.98), (x + s * 0.16, y + s * 0.63)], fill=255)
    draw.rounded_rectangle([x + s * 0.41, y + s * 0.68, x + s * 0.59, y + s * 0.98], radius=s * 0.04, fill=0)
    draw.rectangle([x + s * 0.7, y + s * 0.1, x + s * 0.82, y + s * 0.35], fill=255)


def g_editor(draw, box):
    x, y, s = box
    page = [(x + s * 0.05, y), (x + s * 0.55, y), (x + s * 0.75, y + s * 0.2), (x + s * 0.75, y + s),
            (x + s * 0.05, y + s)]
    draw.polygon(page, fill=255)
    draw.polygon([(x + s * 0.55, y), (x + s * 0.55, y + s * 0.2), (x + s * 0.75, y + s * 0.2)], fill=160)
    for i in range(4):
        yy = y + s * (0.36 + i * 0.16)
        draw.rectangle([x + s * 0.16, yy, x + s * (0.6 if i < 3 else 0.4), yy + s * 0.06], fill=0)
    # pencil across the corner
    a = math.radians(-45)
    cx, cy, L, Wd = x + s * 0.74, y + s * 0.56, s * 0.62, s * 0.17

    def p(u, v):
        return (cx + u * math.cos(a) - v * math.sin(a), cy + u * math.sin(a) + v * math.cos(a))

    draw.polygon([p(-L / 2 - Wd * 0.2, -Wd * 0.8), p(L / 2 + Wd * 0.2, -Wd * 0.8),
                  p(L / 2 + Wd * 0.2, Wd * 0.8), p(-L / 2 - Wd * 0.2, Wd * 0.8), p(-L / 2 - Wd * 1.2, 0)], fill=0)
    draw.polygon([p(-L / 2, -Wd / 2), p(L / 2, -Wd / 2), p(L / 2, Wd / 2), p(-L / 2, Wd / 2), p(-L / 2 - Wd, 0)],
                 fill=255)
    draw.line([p(-L / 2, -Wd / 2), p(-L / 2, Wd / 2)], fill=0, width=max(1, int(s * 0.03)))
    draw.line([p(L / 2 - Wd * 0.5, -Wd / 2), p(L / 2 - Wd * 0.5, Wd / 2)], fill=0, width=max(1, int(s * 0.03)))


def g_gear(draw, box):
    x, y, s = box
    cx, cy = x + s / 2, y + s / 2
    teeth, r_out, r_in = 8, s * 0.5, s * 0.38
    pts = []
    for i in range(teeth * 4):
        t = 2 * math.pi * i / (teeth * 4) + math.pi / (teeth * 4)
        r = r_out if (i % 4) in (1, 2) else r_in
        pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    draw.polygon(pts, fill=255)
    draw.ellipse([cx - r_in * 1.02, cy - r_in * 1.02, cx + r_in * 1.02, cy + r_in * 1.02], fill=255)
    draw.ellipse([cx - s * 0.15, cy - s * 0.15, cx + s * 0.15, cy + s * 0.15], fill=0)


def g_help(draw, box):
    x, y, s = box
    w = s * 0.17
    cx, cy, r = x + s * 0.5, y + s * 0.3, s * 0.24
    # one stroke: round the top of the hook, in towards the centre, down to the stem
    pts = [(cx + r * math.cos(math.radians(t)), cy + r * math.sin(math.radians(t))) for t in range(185, 421, 8)]
    pts += [(cx + w * 0.1, y + s * 0.56), (cx, y + s * 0.62), (cx, y + s * 0.7)]
    draw.line(pts, fill=255, width=int(w), joint="curve")
    for px, py in (pts[0], pts[-1]):
        draw.ellipse([px - w / 2, py - w / 2, px + w / 2, py + w / 2], fill=255)
    draw.ellipse([cx - w * 0.62, y + s * 0.82, cx + w * 0.62, y + s * 0.82 + w * 1.24], fill=255)


def g_sliders(draw, box):
    x, y, s = box
    for i, knob in enumerate((0.62, 0.28, 0.5)):
        cx = x + s * (0.17 + i * 0.33)
        draw.rounded_rectangle([cx - s * 0.045, y, cx + s * 0.045, y + s], radius=s * 0.04, fill=255)
        ky = y + s * knob
        draw.rounded_rectangle([cx - s * 0.14, ky - s * 0.09, cx + s * 0.14, ky + s * 0.09], radius=s * 0.05, fill=255)
        draw.rounded_rectangle([cx - s * 0.08, ky - s * 0.025, cx + s * 0.08, ky + s * 0.025], radius=s * 0.02, fill=0)


BLUE = ((96, 170, 255), (40, 96, 214))
TEAL = ((86, 214, 200), (24, 140, 150))
CORAL = ((255, 142, 120), (222, 70, 92))
VIOLET = ((172, 138, 255), (104, 70, 210))
AMBER = ((255, 200, 96), (232, 128, 40))
SLATE = ((140, 160, 190), (70, 88, 120))
GREEN = ((130, 220, 120), (46, 160, 90))


# The desktop's icon of the program (launcher, dock, window list): the window
# icon's round badge, drawn at each size rather than scaled from one picture.
APP_ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
APP_ICON_DIR = HERE.parent.parent / "desktop" / "icons"


def app_icons():
    APP_ICON_DIR.mkdir(parents=True, exist_ok=True)
    for size in APP_ICON_SIZES:
        im = tile_icon(size, *CORAL, g_note, shape="circle")
        (APP_ICON_DIR / f"melvaro-{size}.png").write_bytes(png_bytes(np.asarray(im))[0])


def frame_title_icon():
    """The title-bar mark: the second icon's round badge at full size."""
    return tile_icon(128, *CORAL, g_note, shape="circle")


def control_bar():
    """盒子任务栏: the control bar's backdrop, a pale sky with soft light bands
    and a row of faint equaliser bars along the foot; smooth, so it stays small."""
    rng = np.random.default_rng(2604)
    W, H = 1024, 640
    img = gradient(H, W, [(0.0, (214, 232, 248)), (0.45, (236, 244, 252)), (1.0, (196, 218, 240))])
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    for k, (slope, width, strength) in enumerate(((0.55, 90, 0.35), (0.55, 40, 0.25), (0.4, 160, 0.2))):
        offset = W * (0.2 + 0.3 * k)
        d = np.abs(xx - offset - yy * slope) / width
        img = blend(img, (255, 255, 255), np.clip(1 - d, 0, 1) ** 2 * strength)
    heights = 0.25 + 0.75 * value_noise(rng, 2, 64, 8, 3)[0]
    foot = np.zeros((H, W), np.float32)
    for i, h in enumerate(heights):
        x0, x1 = int(i * W / 64) + 3, int((i + 1) * W / 64) - 3
        foot[int(H - h * H * 0.28):, x0:x1] = 1
    foot = blur(foot, 3) * np.clip((yy - H * 0.6) / (H * 0.4), 0, 1)
    img = blend(img, (120, 168, 224), foot * 0.35)
    return img, 0.0


# ---------------------------------------------------------------- catalogue


def build(name):
    if name == "skin1":
        save_jpeg_exact("skin1.jpg", skin1(), 481235)
    elif name == "skin2":
        save_jpeg_exact("skin2.jpg", skin2(), 22846)
    elif name == "skin3":
        save_jpeg_exact("skin3.jpg", skin3(), 87507)
    elif name == "skin4":
        save_png("skin4.png", plain_png(131, 73, (0x71, 0xB3, 0xC1)), 383)
    elif name == "skin5":
        save_jpeg_exact("skin5.jpg", skin5(), 74014)
    elif name == "skin6":
        save_png("skin6.png", plain_png(131, 73, (0xDF, 0xC7, 0x70, 0xFF)), 513)
    elif name == "control_bar":
        save_jpeg_exact("control_bar.jpg", control_bar(), 12613)
    elif name == "icons":
        save_ico("first_icon.ico", tile_icon(32, *VIOLET, g_note, opaque_bg=(46, 36, 86)))
        save_ico("second_icon.ico", tile_icon(32, *CORAL, g_note, shape="circle"))
        save_png("frame_title_icon.png", frame_title_icon())
        save_ico("nav_home.ico", tile_icon(64, *BLUE, g_house))
        save_ico("nav_music.ico", tile_icon(64, *CORAL, g_note))
        save_ico("nav_editor.ico", tile_icon(64, *TEAL, g_editor))
        save_ico("nav_settings.ico", tile_icon(64, *SLATE, g_gear))
        save_ico("nav_help.ico", tile_icon(48, *AMBER, g_help))
        save_ico("nav_console.ico", tile_icon(48, *VIOLET, g_sliders))
        save_png("home_group_icon.png", tile_icon(32, *BLUE, g_house))
        save_png("settings_group_icon.png", tile_icon(32, *SLATE, g_gear))
        save_ico("tray_icon.ico", tile_icon(32, *CORAL, g_note, shape="circle"))
    elif name == "app_icons":
        app_icons()
    else:
        raise SystemExit(f"unknown picture {name}")


ALL = ["skin1", "skin2", "skin3", "skin4", "skin5", "skin6", "control_bar", "icons", "app_icons"]

if __name__ == "__main__":
    for n in sys.argv[1:] or ALL:
        build(n)
