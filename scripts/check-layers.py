#!/usr/bin/env python3
"""Fails when a source includes a folder its layer may not see.

Lowest layer first: player (reached only through its C interface), platform, audio and skin,
controls, online, app; cli, tools and service on top. Tests, benchmarks and fuzz targets may include
anything. The table below is the whole rule: a folder may include itself and what it lists.
"""
import pathlib
import re
import sys

ALLOWED = {
    "player": set(),
    "platform": set(),
    "audio": {"platform", "player/ZEZadedeAbi.h", "player/AacPluginAbi.h"},
    "skin": {"platform"},
    "controls": {"skin", "platform"},
    "online": {"controls", "skin", "audio", "platform", "player/ZEZadedeAbi.h"},
    "app": {"online", "controls", "skin", "audio", "platform", "player/ZEZadedeAbi.h"},
    "cli": {"audio", "platform", "player/ZEZadedeAbi.h"},
    "service": {"audio", "platform"},
    "tools": {"app", "online", "controls", "skin", "audio", "platform", "player/ZEZadedeAbi.h"},
}
# Single units that sit above their folder's layer.
EXCEPTIONS = {
    # The save progress window is a skinned window of the audio engine.
    "audio/ufrmExportProgress": {"controls", "skin"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def allowed(source: pathlib.PurePosixPath, target: str) -> bool:
    folder = source.parts[0]
    if folder not in ALLOWED:
        return True
    target_folder = target.split("/")[0]
    if target_folder == folder or "/" not in target:
        return True
    rules = ALLOWED[folder] | EXCEPTIONS.get(str(source.with_suffix("")), set())
    return target_folder in rules or target in rules


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    bad = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        if rel.parts[0].startswith("build") or rel.parts[0].startswith("."):
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if not allowed(rel, target):
                bad.append(f"{rel}: includes {target}")
    for line in bad:
        print(line, file=sys.stderr)
    if bad:
        print(f"check-layers: {len(bad)} include(s) reach a layer above their own", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
