#!/usr/bin/env python3
# usage: line_summary.py CITY_JSON [GAP_KM]  -- per line: key, name, colour, count, termini, loop; consecutive gaps > GAP_KM (default 6);
# and stations of different names on different lines less than 300 m apart (possible missed interchanges).
# Stations without a position are listed once at the end and left out of the distances.
import json, math, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
gap = float(sys.argv[2]) if len(sys.argv) > 2 else 6.0
def hv(a, b):
    la1, lo1, la2, lo2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    h = math.sin((la2 - la1) / 2) ** 2 + math.cos(la1) * math.cos(la2) * math.sin((lo2 - lo1) / 2) ** 2
    return 2 * 6371.0 * math.asin(math.sqrt(h))
pos = {}
unplaced = []
for l in d["lines"]:
    st = l["stations"]
    print(l["key"], l["name"], l["color"], len(st), st[0]["name"], "->", st[-1]["name"], "loop" if l["loop"] else "")
    seq = st + st[:1] if l["loop"] else st
    for a, b in zip(seq, seq[1:]):
        if a["lat"] is None or b["lat"] is None:
            continue
        k = hv((a["lat"], a["lng"]), (b["lat"], b["lng"]))
        if k > gap:
            print("   gap %s -> %s %.1f km" % (a["name"], b["name"], k))
    for s in st:
        if s["lat"] is None:
            unplaced.append("%s (%s)" % (s["name"], l["key"]))
            continue
        pos.setdefault(s["key"], [s["lat"], s["lng"], set()])[2].add(l["key"])
ks = sorted(pos)
for i, a in enumerate(ks):
    for b in ks[i + 1:]:
        m = hv(pos[a], pos[b]) * 1000
        if m < 300 and not (pos[a][2] & pos[b][2]):
            print("near: %s %s / %s %s %d m" % (a, sorted(pos[a][2]), b, sorted(pos[b][2]), m))
if unplaced:
    print("no position:", ", ".join(unplaced))
