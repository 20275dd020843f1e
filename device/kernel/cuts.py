#!/usr/bin/env python3
"""Power cuts on the FAT card: the daemon records a walk on a real kernel
and the machine is killed at a random moment (what the guest's kernel had
not yet written to its disk is lost, as on the device). The card's free
clusters hold older deleted tracks of the same receiver, so a file grown
before its data reached the card ends in an older track's bytes.

After each cut: fsck.vfat repairs the image and must then find it clean;
the track is taken off the card and loaded by the app's own loader
(track_points); every loaded point that is not a fix of the walk is a false
point; every whole record the card held at the last sync must be kept.

  cuts.py SOURCE_DIR CUTS [--seed N] [--max-false N] [--work DIR]

Prints the counts and "N passed, N failed" (a cut passes when fsck is clean
and every synced record is kept; with --max-false also when it left at most
that many false points)."""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import prepare  # noqa: E402


def nmea(body):
    cs = 0
    for c in body.encode():
        cs ^= c
    return "$%s*%02X" % (body, cs)


def dm(value, degree_digits):
    """Degrees and decimal minutes as the receiver writes them."""
    deg = int(value)
    minutes = (value - deg) * 60
    return "%0*d%07.4f" % (degree_digits, deg, minutes)


def walk(n, start_s, date, lat, lon, alt, step_lat, step_lon, step_alt):
    """n fixes of a walk: (rmc, gga, record line as the daemon writes it)."""
    out = []
    for i in range(n):
        t = start_s + i
        hhmmss = "%02d%02d%02d.000" % (t // 3600 % 24, t // 60 % 60, t % 60)
        la, lo, al = lat + i * step_lat, lon + i * step_lon, alt + i * step_alt
        lat_s, lon_s, alt_s = dm(la, 2), dm(lo, 3), "%.1f" % al
        rmc = nmea("GPRMC,%s,A,%s,N,%s,E,1.2,45.0,%s,0.0,W" % (hhmmss, lat_s, lon_s, date))
        gga = nmea("GPGGA,%s,%s,N,%s,E,1,08,1.1,%s,M,48.0,M,," % (hhmmss, lat_s, lon_s, alt_s))
        rec = "%s,%s,N,%s,E,1,08,1.1,%s,M,48.0,M,A,1.2,45.0,%s,0.0" % (
            hhmmss, lat_s, lon_s, alt_s, date)
        out.append((rmc, gga, rec))
    return out


def points(tool, kind, path):
    if not os.path.exists(path):
        return []
    res = subprocess.run([tool, kind, path], check=True, capture_output=True, text=True)
    return res.stdout.splitlines()


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src")
    ap.add_argument("cuts", type=int)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--max-false", type=int, default=None)
    ap.add_argument("--work", default=None, help="scratch folder (two runs side by side)")
    args = ap.parse_args()
    src = os.path.abspath(args.src)
    here = os.path.join(src, "device/kernel")
    cache = os.path.join(src, "build-kernel/cache")
    work = os.path.abspath(args.work) if args.work else os.path.join(src, "build-kernel/work/cuts")
    tool = os.path.join(src, "build/bin/track_points")
    seed = args.seed if args.seed is not None else int(time.time())
    rng = random.Random(seed)
    os.makedirs(work, exist_ok=True)

    # Today's walk in the Alps, and older tracks of the same receiver 600 km
    # away on another day: the same line layout, other times and places.
    fed = walk(4000, 8 * 3600, "171226", 46.5, 7.5, 1500.0, 0.00001, 0.000013, 0.11)
    with open(os.path.join(work, "walk.nmea"), "w") as f:
        for rmc, gga, _ in fed:
            f.write(rmc + "\n" + gga + "\n")
    with open(os.path.join(work, "fed.svt"), "w") as f:
        for _, _, rec in fed:
            f.write(rec + "\n")
    fed_points = set(points(tool, "any", os.path.join(work, "fed.svt")))
    old = walk(18000, 9 * 3600, "150624", 45.4, 12.3, 20.0, -0.00001, 0.00001, 0.05)
    with open(os.path.join(work, "old.svt"), "w") as f:
        for _, _, rec in old:
            f.write(rec + "\n")

    # The card: 8 MiB of FAT, its free clusters full of deleted old tracks.
    base = os.path.join(work, "base.img")
    if os.path.exists(base):
        os.remove(base)
    run(["mkfs.vfat", "-C", "-n", "SDCARD", base, "8192"], check=True)
    run(["mcopy", "-s", "-i", base, os.path.join(src, "dist/sdcard/selvaro"), "::/"], check=True)
    run(["mmd", "-i", base, "::/selvaro/old"], check=True)
    k = 0
    while True:
        r = run(["mcopy", "-i", base, os.path.join(work, "old.svt"), "::/selvaro/old/old-%d.svt" % k])
        if r.returncode != 0 or k > 40:
            break
        k += 1
    run(["mdeltree", "-i", base, "::/selvaro/old"])
    run(["fsck.vfat", "-a", base])

    dtb = os.path.join(work, "cut.dtb")
    prepare.make_dtb(os.path.join(cache, "kernel"), dtb, 320, 240, 16)
    initrd = os.path.join(work, "cut.cpio.gz")
    files = ["init=" + os.path.join(here, "guest/init"),
             "suite/lib.sh=" + os.path.join(here, "guest/lib.sh"),
             "suite/cut.sh=" + os.path.join(here, "guest/cut.sh"),
             "suite/env.sh=/dev/null",
             "feed/walk.nmea=" + os.path.join(work, "walk.nmea")]
    prepare.make_initramfs(os.path.join(cache, "kernel"), os.path.join(cache, "busybox"), initrd,
                           "cut", files)
    kernel = [os.path.join(cache, "kernel/boot", f) for f in os.listdir(os.path.join(cache, "kernel/boot"))
              if f.startswith("vmlinuz-")][0]

    passed = failed = 0
    cuts_with_false = total_false = kept_total = repaired = 0
    print("power cuts: %d, seed %d" % (args.cuts, seed))
    for i in range(args.cuts):
        img = os.path.join(work, "cut.img")
        shutil.copyfile(base, img)
        log = os.path.join(work, "cut.log")
        with open(log, "w") as out:
            qemu = subprocess.Popen(
                ["qemu-system-arm", "-M", "vexpress-a9", "-m", "256", "-smp", "1", "-kernel", kernel,
                 "-dtb", dtb, "-initrd", initrd, "-append", "console=ttyAMA0 rdinit=/init quiet",
                 "-drive", "if=none,file=%s,format=raw,id=card,cache=writeback" % img,
                 "-device", "virtio-blk-device,drive=card", "-display", "none", "-monitor", "none",
                 "-serial", "stdio", "-no-reboot"],
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
            # The sign: the daemon has written its first batch.
            # A loaded machine slows the emulated one down many times over.
            deadline = time.time() + 1200
            while "recording" not in open(log, errors="replace").read() and time.time() < deadline:
                if qemu.poll() is not None:
                    break
                time.sleep(0.05)
            # The cut itself comes at a random moment of the recording.
            time.sleep(rng.uniform(1.0, 45.0))
            qemu.kill()
            qemu.wait()
        text = open(log, errors="replace").read()
        synced = [int(l.split()[1]) for l in text.splitlines() if l.startswith("synced ")]
        last_sync = synced[-1] if synced else 0
        first = run(["fsck.vfat", "-a", img])
        # A card cut while mounted always has its dirty bit set; anything
        # else fsck mends is a real repair.
        mended = [l for l in first.stdout.splitlines()[1:]
                  if l.strip() and "irty bit" not in l and "data may be corrupt" not in l
                  and not l.startswith(img) and "Performing changes" not in l
                  and "Leaving filesystem" not in l and "Filesystem was changed" not in l
                  and "Writing changes" not in l]
        repaired += bool(mended)
        if mended:
            print("\n".join("   fsck: " + l for l in mended))
        second = run(["fsck.vfat", "-n", img])
        cut = os.path.join(work, "cut.svt")
        if os.path.exists(cut):
            os.remove(cut)
        run(["mcopy", "-n", "-i", img, "::/selvaro/tracks/current.svt", cut])
        loaded = points(tool, "recorded", cut)
        false_points = [p for p in loaded if p not in fed_points]
        kept = len(loaded) - len(false_points)
        # The lines the card held at the last sync: all whole, all kept.
        head = os.path.join(work, "head.svt")
        data = open(cut, "rb").read() if os.path.exists(cut) else b""
        with open(head, "wb") as f:
            f.write(b"".join(data.splitlines(keepends=True)[:last_sync]))
        synced_points = points(tool, "recorded", head)
        synced_ok = (len(synced_points) == last_sync and
                     all(p in fed_points for p in synced_points) and
                     loaded[:last_sync] == synced_points)
        ok = second.returncode == 0 and synced_ok and "recording" in text
        if args.max_false is not None and len(false_points) > args.max_false:
            ok = False
        if not ok:  # kept for a person to look at
            shutil.copyfile(log, os.path.join(work, "cut-%d.log" % (i + 1)))
            shutil.copyfile(img, os.path.join(work, "cut-%d.img" % (i + 1)))
        if "recording" not in text:
            print("   the guest never said it was recording (see cut-%d.log)" % (i + 1))
        cuts_with_false += bool(false_points)
        total_false += len(false_points)
        kept_total += kept
        passed += ok
        failed += not ok
        print("cut %2d: %s  lines %d, points %d, false %d, synced %d%s, fsck %s" % (
            i + 1, "ok" if ok else "FAILED", len(data.splitlines()), len(loaded), len(false_points),
            last_sync, "" if synced_ok else " NOT KEPT",
            "DIRTY after repair" if second.returncode != 0 else ("repaired" if mended else "clean")))
        sys.stdout.flush()
    print("cuts %d: %d left false points (%d false points in all), %d records kept, "
          "%d needed fsck repairs beyond the dirty bit" % (args.cuts, cuts_with_false, total_false, kept_total, repaired))
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
