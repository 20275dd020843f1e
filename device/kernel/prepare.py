#!/usr/bin/env python3
"""Host side of the kernel tests: from Debian's unpacked armmp kernel and
busybox-static, the device programs and the test helpers, makes a device
tree for the wanted panel and an initramfs that runs one suite.

  prepare.py dtb KERNEL_DIR OUT.dtb WIDTH HEIGHT BPP
  prepare.py initramfs KERNEL_DIR BUSYBOX OUT.cpio.gz SUITE FILE...  (FILE: guest-path=host-path)
  prepare.py golden PNG OUT.raw     (logical screen as RGB565 little-endian)
  prepare.py png RAW OUT.png        (such a screen back to a picture to look at)
"""
import glob
import gzip
import os
import re
import struct
import subprocess
import sys
import zlib

MODULES = ["evdev", "uinput", "virtio_mmio", "virtio_blk", "fat", "vfat", "nls_cp437",
           "nls_ascii", "nls_iso8859-1"]


def module_files(kernel_dir):
    found = {}
    for path in glob.glob(os.path.join(kernel_dir, "lib/modules/*/kernel/**/*.ko"), recursive=True):
        found[os.path.basename(path)[:-3].replace("-", "_")] = path
    return found


def depends(path):
    data = open(path, "rb").read()
    m = re.search(rb"depends=([^\0]*)\0", data)
    return [d for d in m.group(1).decode().split(",") if d] if m else []


def load_order(kernel_dir):
    """The modules and what they need, each after its dependencies (the
    package has no modules.dep: each module's .modinfo names them)."""
    files = module_files(kernel_dir)
    order = []

    def add(name):
        key = name.replace("-", "_")
        if key in order:
            return
        if key not in files:
            raise SystemExit("module %s not in the kernel package" % name)
        for d in depends(files[key]):
            add(d)
        order.append(key)

    for m in MODULES:
        add(m)
    return [(k, files[k]) for k in order]


def make_dtb(kernel_dir, out, width, height, bpp):
    src = glob.glob(os.path.join(kernel_dir, "usr/lib/linux-image-*/vexpress-v2p-ca9.dtb"))[0]
    dts = subprocess.run(["dtc", "-q", "-I", "dtb", "-O", "dts", src], check=True,
                         capture_output=True, text=True).stdout
    # The CLCD's endpoint names the DVI bridge; a DPI panel of our size
    # takes its place, and the bandwidth makes the driver pick the depth
    # (bpp = rounddown_pow_of_two(bandwidth / 125 / pixel clock kHz)).
    m = re.search(r"clcd@10020000 \{.*?remote-endpoint = <(0x[0-9a-f]+)>;.*?phandle = <(0x[0-9a-f]+)>;",
                  dts, re.S)
    bridge, clcd_ep = m.group(1), m.group(2)
    dts = dts.replace("phandle = <%s>;" % bridge, "", 1)
    clock_khz = 6250
    bandwidth = clock_khz * 125 * (bpp + bpp // 4)
    dts = re.sub(r"(clcd@10020000 \{.*?max-memory-bandwidth = <)0x[0-9a-f]+(>)",
                 r"\g<1>%d\g<2>" % bandwidth, dts, count=1, flags=re.S)
    panel = """
	test-panel {
		compatible = "panel-dpi";
		port {
			endpoint {
				remote-endpoint = <%s>;
				phandle = <%s>;
			};
		};
		panel-timing {
			clock-frequency = <%d>;
			hactive = <%d>;
			vactive = <%d>;
			hfront-porch = <8>;
			hback-porch = <8>;
			hsync-len = <8>;
			vfront-porch = <4>;
			vback-porch = <4>;
			vsync-len = <2>;
		};
	};
};
""" % (clcd_ep, bridge, clock_khz * 1000, width, height)
    dts = dts[: dts.rstrip().rfind("};")] + panel
    subprocess.run(["dtc", "-q", "-I", "dts", "-O", "dtb", "-o", out, "-"], input=dts, check=True,
                   text=True)


def cpio_newc(entries):
    out = bytearray()
    ino = 1
    for name, mode, data in entries + [("TRAILER!!!", 0, b"")]:
        namez = name.encode() + b"\0"
        hdr = "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X" % (
            ino, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(namez), 0)
        ino += 1
        out += hdr.encode() + namez
        out += b"\0" * ((4 - len(out) % 4) % 4)
        out += data
        out += b"\0" * ((4 - len(out) % 4) % 4)
    return bytes(out)


def make_initramfs(kernel_dir, busybox, out, suite, files):
    entries = []
    dirs = set()

    def add_dirs(path):
        parts = path.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            d = "/".join(parts[:i])
            if d and d not in dirs:
                dirs.add(d)
                entries.append((d, 0o40755, b""))

    def add(path, data, mode=0o100755):
        add_dirs(path)
        entries.append((path, mode, data))

    for d in ["dev", "proc", "sys", "tmp", "mnt/sdcard", "var/run", "etc", "root"]:
        add_dirs(d + "/x")
    add("bin/busybox", open(busybox, "rb").read())
    order = load_order(kernel_dir)
    for name, path in order:
        add("lib/modules/%s.ko" % name, open(path, "rb").read(), 0o100644)
    add("etc/modules", ("\n".join(n for n, _ in order) + "\n").encode(), 0o100644)
    add("etc/suite", (suite + "\n").encode(), 0o100644)
    for entry in files:
        guest, host = entry.split("=", 1)
        add(guest.lstrip("/"), open(host, "rb").read(), 0o100755)
    with gzip.open(out, "wb", compresslevel=1) as f:
        f.write(cpio_newc(entries))


def png_rgb565(png):
    data = open(png, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, hdr = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            hdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, ctype, _, _, interlace = hdr
    assert depth == 8 and ctype in (2, 6) and not interlace, "8-bit RGB(A) PNG only"
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * bpp
    prev = bytearray(stride)
    out = bytearray()
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        for x in range(w):
            r, g, bl = line[x * bpp:x * bpp + 3]
            out += struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | bl >> 3)
        prev = line
    return bytes(out)


def raw_png(raw, out, w=320, h=240):
    data = open(raw, "rb").read()
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            (c,) = struct.unpack_from("<H", data, (y * w + x) * 2)
            r, g, b = c >> 11, (c >> 5) & 63, c & 31
            rows += bytes(((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b"")
    open(out, "wb").write(png)


def main():
    cmd = sys.argv[1]
    if cmd == "dtb":
        make_dtb(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
    elif cmd == "initramfs":
        make_initramfs(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:])
    elif cmd == "png":
        raw_png(sys.argv[2], sys.argv[3])
    elif cmd == "golden":
        open(sys.argv[3], "wb").write(png_rgb565(sys.argv[2]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
