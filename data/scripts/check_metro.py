#!/usr/bin/env python3
# usage: check_metro.py DATA_DIR [--rerun CONVERT_PY]  -- independent schema/consistency check of <city>.json files;
#        with --rerun, runs the converter twice (into temporary folders) and checks that both runs give the
#        same keys and bytes as the files in DATA_DIR.
# Problems listed in known_problems.txt (beside this script) are reported as known and do not fail the check;
# a listed problem that no longer occurs does, so the list stays exact.
import glob, hashlib, json, math, os, re, statistics, subprocess, sys, tempfile

LINE_KEYS = {"key", "name", "name_en", "short_name", "color", "loop", "seq", "start_station", "end_station",
             "service_hours", "stations"}
ST_KEYS = {"key", "name", "name_en", "pinyin", "pinyin_full", "lat", "lng", "coord_source", "first_time",
           "last_time", "turn_first_time", "turn_last_time"}
HHMM = re.compile(r"^([01]\d|2[0-3]):[0-5]\d$")
# A last train exactly at midnight is written "24:00", as the timetables write it (it ends the
# service day; "00:00" would read as its start). Only last trains may carry it.
HHMM_LAST = re.compile(r"^(([01]\d|2[0-3]):[0-5]\d|24:00)$")
GAP_KM = 12.0  # longest plausible link between neighbouring stations (airport and suburban lines)
BRANCH_KEY = re.compile(r"^(.+)-(\d+)$")  # "3-2": the second service of line 3


def dist_km(a, b):
    p1, p2 = math.radians(a[0]), math.radians(b[0])
    dp, dl = p2 - p1, math.radians(b[1] - a[1])
    h = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * 6371.0088 * math.asin(math.sqrt(h))


def check_city(path):
    errs, d = [], json.load(open(path, encoding="utf-8"))
    city = os.path.basename(path)[:-5]
    if set(d) != {"city", "datum", "lines"}:
        errs.append("top-level keys %s" % sorted(d))
    if set(d.get("city", {})) != {"name", "name_en", "area_code"}:
        errs.append("city keys %s" % sorted(d.get("city", {})))
    if d.get("datum") != "WGS84":
        errs.append("datum %r" % d.get("datum"))
    lines = d["lines"]
    if [ln["seq"] for ln in lines] != list(range(1, len(lines) + 1)):
        errs.append("line seq not 1..n")
    if len({ln["key"] for ln in lines}) != len(lines):
        errs.append("duplicate line keys")
    pts, by_key = [], {}
    rows = located = timed = 0
    for ln in lines:
        tag = "%s/%s" % (city, ln["key"])
        if set(ln) != LINE_KEYS:
            errs.append("%s line keys %s" % (tag, sorted(set(ln) ^ LINE_KEYS)))
        if not isinstance(ln["loop"], bool):
            errs.append("%s loop not bool" % tag)
        c = ln["color"]
        if not (isinstance(c, str) and re.fullmatch(r"\d{1,3},\d{1,3},\d{1,3}", c) and
                all(0 <= int(x) <= 255 for x in c.split(","))):
            errs.append("%s colour %r" % (tag, c))
        sts = ln["stations"]
        if not sts:
            errs.append("%s has no stations" % tag)
            continue
        if ln["start_station"] != sts[0]["key"] or ln["end_station"] != sts[-1]["key"]:
            errs.append("%s start/end do not match the list" % tag)
        keys = [s["key"] for s in sts]
        if len(set(keys)) != len(keys):
            errs.append("%s station repeated: %s" % (tag, sorted(k for k in set(keys) if keys.count(k) > 1)))
        sh = ln["service_hours"]
        if sh is not None and not (set(sh) == {"first", "last", "source"} and HHMM.match(sh["first"] or "")
                                   and HHMM.match(sh["last"] or "")):
            errs.append("%s service_hours %r" % (tag, sh))
        for i, s in enumerate(sts):
            rows += 1
            if set(s) != ST_KEYS:
                errs.append("%s %s keys %s" % (tag, s.get("key"), sorted(set(s) ^ ST_KEYS)))
                continue
            if not s["key"] or not s["name"]:
                errs.append("%s row %d without key/name" % (tag, i))
            if s["lat"] is None or s["lng"] is None:
                errs.append("%s %s not located" % (tag, s["key"]))
            else:
                located += 1
                if not (18 <= s["lat"] <= 54 and 73 <= s["lng"] <= 135):
                    errs.append("%s %s outside China (%s,%s)" % (tag, s["key"], s["lat"], s["lng"]))
                if not s["coord_source"]:
                    errs.append("%s %s coordinates without coord_source" % (tag, s["key"]))
                pts.append((s["lat"], s["lng"]))
            for f in ("first_time", "last_time", "turn_first_time", "turn_last_time"):
                fmt = HHMM_LAST if f.endswith("last_time") else HHMM
                if s[f] is not None and not fmt.match(s[f]):
                    errs.append("%s %s %s=%r" % (tag, s["key"], f, s[f]))
            if (s["first_time"] is None) != (s["last_time"] is None) or \
                    (s["turn_first_time"] is None) != (s["turn_last_time"] is None):
                errs.append("%s %s first/last only half set" % (tag, s["key"]))
            if s["first_time"] or s["turn_first_time"]:
                timed += 1
            if not ln["loop"]:
                if i == len(sts) - 1 and s["first_time"]:
                    errs.append("%s %s: time towards end at the end station" % (tag, s["key"]))
                if i == 0 and s["turn_first_time"]:
                    errs.append("%s %s: time towards start at the start station" % (tag, s["key"]))
            if s["pinyin_full"]:
                ini = "".join(x if x.isdigit() else x[0] for x in s["pinyin_full"].split())
                if ini != s["pinyin"]:
                    errs.append("%s %s pinyin %r vs full %r" % (tag, s["key"], s["pinyin"], s["pinyin_full"]))
            prev = by_key.setdefault(s["key"], (s["name"], s["lat"], s["lng"]))
            if prev != (s["name"], s["lat"], s["lng"]):
                errs.append("%s %s differs from the same key on another line" % (tag, s["key"]))
        if ln["loop"]:
            # Loops list every station once; the ring closes from the last station to the first.
            if len(sts) < 3:
                errs.append("%s loop with %d stations" % (tag, len(sts)))
            elif sts[0]["key"] == sts[-1]["key"]:
                errs.append("%s loop repeats its first station at the end" % tag)
            elif None not in (sts[0]["lat"], sts[-1]["lat"]):
                gap = dist_km((sts[-1]["lat"], sts[-1]["lng"]), (sts[0]["lat"], sts[0]["lng"]))
                if gap > GAP_KM:
                    errs.append("%s loop does not close: %s -> %s is %.1f km" % (
                        tag, sts[-1]["key"], sts[0]["key"], gap))
    # Branch services ("N-2") are separate lines that meet their trunk line N at a junction.
    line_by_key = {ln["key"]: ln for ln in lines}
    for ln in lines:
        m = BRANCH_KEY.match(ln["key"])
        if not m:
            continue
        tag = "%s/%s" % (city, ln["key"])
        trunk = line_by_key.get(m.group(1))
        if trunk is None:
            errs.append("%s branch without its line %s" % (tag, m.group(1)))
            continue
        trunk_name = re.split(r"[(（]", trunk["name"])[0]
        if not ln["name"].startswith(trunk_name):
            errs.append("%s branch name %r does not start with %r" % (tag, ln["name"], trunk_name))
        branch_keys = [s["key"] for s in ln["stations"]]
        trunk_keys = {s["key"] for s in trunk["stations"]}
        if not trunk_keys.intersection(branch_keys):
            errs.append("%s branch shares no station with line %s" % (tag, trunk["key"]))
        elif trunk_keys.issuperset(branch_keys):
            errs.append("%s branch runs only over line %s" % (tag, trunk["key"]))
    if pts:
        c = (statistics.median(p[0] for p in pts), statistics.median(p[1] for p in pts))
        far = [k for k, (_, la, lo) in by_key.items() if la is not None and dist_km(c, (la, lo)) > 120]
        if far:
            errs.append("stations > 120 km from the city median: %s" % far)
    summary = "%s: %d lines, %d stations, %d rows, located %d/%d, times %d/%d" % (
        city, len(lines), len(by_key), rows, located, rows, timed, rows)
    return summary, errs


def snapshot(data_dir, names=None):
    out = {}
    for p in sorted(glob.glob(os.path.join(data_dir, "*.json"))):
        if names is not None and os.path.basename(p) not in names:
            continue
        b = open(p, "rb").read()
        d = json.loads(b)
        if "lines" not in d:
            continue  # the generator's manifest, id map and version record
        out[os.path.basename(p)] = (hashlib.sha256(b).hexdigest(),
                                    [(ln["key"], [s["key"] for s in ln["stations"]]) for ln in d["lines"]])
    return out


def known_problems():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "known_problems.txt")
    known = set()
    if os.path.exists(path):
        for line in open(path, encoding="utf-8"):
            line = line.rstrip("\n")
            if line.strip() and not line.startswith("#"):
                known.add(line)
    return known


def main():
    data_dir = sys.argv[1]
    bad = 0
    committed = snapshot(data_dir)
    if "--rerun" in sys.argv:
        conv = sys.argv[sys.argv.index("--rerun") + 1]
        runs = []
        with tempfile.TemporaryDirectory() as tmp:
            for i in range(2):
                out = os.path.join(tmp, str(i))
                subprocess.run([sys.executable, conv, "--out", out], check=True)
                runs.append(snapshot(out))
        for f in committed:
            if f not in runs[0]:
                print("rerun %-16s not produced by the converter" % f)
                bad += 1
                continue
            same_keys = runs[0][f][1] == runs[1][f][1] == committed[f][1]
            same_bytes = runs[0][f][0] == runs[1][f][0] == committed[f][0]
            print("rerun %-16s keys %s, bytes %s" % (f, "stable" if same_keys else "CHANGED",
                                                     "identical" if same_bytes else "DIFFER"))
            bad += (not same_keys) + (not same_bytes)
    known, seen = known_problems(), set()
    for f in sorted(committed):
        p = os.path.join(data_dir, f)
        try:
            summary, errs = check_city(p)
        except (KeyError, TypeError, ValueError) as e:
            print("%s: not a city file (%s)" % (p, e))
            bad += 1
            continue
        new = [e for e in errs if e not in known]
        seen.update(e for e in errs if e in known)
        print(summary + ("" if not new else "  -- %d problems" % len(new)))
        for e in errs:
            if e in known:
                print("   known:", e)
        for e in new[:40]:
            print("   !", e)
        bad += len(new)
    for e in sorted(known - seen):
        print("   ! known problem no longer found (remove it from known_problems.txt):", e)
        bad += 1
    print("%d problems" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
