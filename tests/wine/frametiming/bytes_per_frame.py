#!/usr/bin/env python3
"""bytes_per_frame.py [OUTPUT...]

The bytes a frame moves through the GPU's memory, pass by pass, modelled from what frame_timing.exe
measured (its output, from the files named or standard input): each pass's target format and size,
its clears, the samples it wrote (an occlusion query) and what its shaders read. Not a test: it
prints a table.

The model, per pass:
  clears        every render target cleared before the draw, once, at its format's bytes a pixel;
  writes        each written sample at the target's bytes a pixel (a discarded fragment writes
                nothing);
  blend reads   as much again when the pass blends (the target's value is read before it is written);
  texture reads every level of each texture the pixel shader samples, once (the texture caches
                absorb the overlap of neighbouring fetches), and the elements of each structured
                buffer the vertex shader reads.
Compression, caches that hold a whole target and a fast clear on real GPUs lower all of these; the
model is the same before and after a change, so their ratio is what it is for.
"""
import sys

BYTES_PER_PIXEL = {"FP16": 8, "BGRA8": 4, "RGBA8": 4, "R8": 1}


def parse(text):
    """The records of one run: {chain: {"passes": [...], "frame": {...}}}."""
    chains = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        kind, chain = fields[0], fields[1]
        entry = chains.setdefault(chain, {"passes": [], "frame": None, "calls": {}})
        if kind == "frame":
            entry["frame"] = {"ms": float(fields[2]), "calls": int(fields[3]), "repeats": int(fields[4])}
        elif kind == "pass":
            sources = []
            if fields[13] != "-":
                for source in fields[13].split(","):
                    fmt, width, height, mips, size = source.split(":")
                    sources.append({"format": fmt, "width": int(width), "height": int(height),
                                    "mips": int(mips), "bytes": int(size)})
            entry["passes"].append({
                "n": int(fields[2]), "name": fields[3], "ms": float(fields[4]), "format": fields[5],
                "width": int(fields[6]), "height": int(fields[7]), "blend": fields[8] == "1",
                "cleared": int(fields[9]), "fragments": int(fields[10]), "written": int(fields[11]),
                "instances": int(fields[12]), "sources": sources})
        elif kind == "call":
            entry["calls"][fields[2]] = int(fields[3])
    return chains


def pass_bytes(p):
    """The model's bytes of one pass, by part."""
    bpp = BYTES_PER_PIXEL.get(p["format"], 4)
    written = p["written"] if p["written"] >= 0 else max(p["fragments"], 0)
    return {
        "clears": p["cleared"],
        "writes": written * bpp,
        "blend reads": written * bpp if p["blend"] else 0,
        "texture reads": sum(s["bytes"] for s in p["sources"]),
    }


def frame_bytes(chain):
    return sum(sum(pass_bytes(p).values()) for p in chain["passes"])


def main():
    texts = [open(name).read() for name in sys.argv[1:]] or [sys.stdin.read()]
    for text in texts:
        for name, chain in parse(text).items():
            print(f"{name}:")
            for p in chain["passes"]:
                parts = pass_bytes(p)
                shown = ", ".join(f"{part} {value / 1e6:.1f}" for part, value in parts.items() if value)
                print(f"  {p['n']} {p['name']:<16} {sum(parts.values()) / 1e6:8.1f} MB   ({shown})")
            print(f"  {'frame':<18} {frame_bytes(chain) / 1e6:8.1f} MB")


if __name__ == "__main__":
    main()
