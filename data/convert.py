#!/usr/bin/env python3
"""Regenerate the per-city metro JSON files from the raw files under raw/.

Python 3 standard library only.  Run from anywhere:

    python3 convert.py            # writes beijing/shanghai/guangzhou/shenzhen.json and the new cities (hangzhou.json ...)
    python3 convert.py --check    # also prints the validation report
    python3 convert.py --out DIR  # writes the city files into DIR instead of this folder

See SOURCES.md for where each raw file comes from, its licence and the cleaning rules
implemented here.
"""
import glob
import json
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RAW = os.path.join(HERE, "raw")

# Generous WGS-84 bounding boxes (lat_min, lat_max, lng_min, lng_max) used for validation.
BBOX = {
    "beijing": (39.40, 40.80, 115.60, 117.30),
    "shanghai": (30.60, 31.60, 120.85, 122.05),
    # Guangzhou box includes the Foshan ends of the Guangfo line and of Line 7.
    "guangzhou": (22.55, 23.85, 112.90, 114.00),
    "shenzhen": (22.40, 22.90, 113.70, 114.65),
    # Hangzhou box includes Lin'an (Line 16), Fuyang (Line 6) and Linping (Line 9).
    "hangzhou": (29.95, 30.55, 119.60, 120.65),
    # Chengdu box includes Ziyang (S3) and Xinjin (Line 10).
    "chengdu": (29.95, 31.00, 103.60, 104.80),
    "wuhan": (30.20, 31.00, 113.90, 114.75),
    # Nanjing box includes Gaochun (S9), Jurong (S6), Jinniuhu (S8) and Gaojiachong (S3).
    "nanjing": (31.25, 32.55, 118.40, 119.25),
    # Xi'an box includes Xianyang (Line 1), Gaoling (Line 10), Lintong (Line 9) and the airport (Line 14).
    "xian": (34.00, 34.65, 108.55, 109.35),
    # Chongqing box includes Tongliang (Bitong line), Bishan, Jiangjin (Jiangtiao line) and Yudong.
    "chongqing": (29.20, 30.00, 105.95, 106.95),
    # Tianjin box includes Binhai (Line 9 to 东海路) and Jinnan (Line 8).
    "tianjin": (38.85, 39.40, 116.95, 117.85),
    # Suzhou box includes Wujiang (Line 4), Kunshan and Huaqiao (Line 11).
    "suzhou": (31.05, 31.55, 120.35, 121.20),
    # Zhengzhou box includes the airport (Line 9) and Xuchang (Zhengxu line, 许昌东站).
    "zhengzhou": (33.95, 35.00, 113.30, 114.05),
    # Hefei box includes Feidong (Line 2 to 撮镇) and the north (Line 8).
    "hefei": (31.55, 32.20, 116.95, 117.60),
    "qingdao": (35.60, 36.55, 119.65, 120.80),
    "luoyang": (34.45, 34.85, 112.20, 112.70),
    "xiamen": (24.35, 24.80, 117.85, 118.40),
    "lanzhou": (35.90, 36.25, 103.55, 104.05),
    "urumqi": (43.65, 44.05, 87.35, 87.75),
    "hohhot": (40.60, 41.00, 111.45, 111.95),
    "changzhou": (31.50, 32.05, 119.75, 120.20),
    "shaoxing": (29.80, 30.30, 120.20, 120.80),
    "xuzhou": (34.00, 34.50, 116.95, 117.50),
    "taiyuan": (37.60, 38.05, 112.35, 112.75),
    "guiyang": (26.25, 26.85, 106.35, 106.95),
    "jinan": (36.35, 36.95, 116.65, 117.40),
    "nanning": (22.55, 23.05, 108.05, 108.60),
    "wuxi": (31.30, 32.05, 120.05, 120.60),
    "dongguan": (22.70, 23.20, 113.50, 114.05),
}

CITY_META = {
    "beijing": {"name": "北京", "name_en": "Beijing", "area_code": "010"},
    "shanghai": {"name": "上海", "name_en": "Shanghai", "area_code": "021"},
    "guangzhou": {"name": "广州", "name_en": "Guangzhou", "area_code": "020"},
    "shenzhen": {"name": "深圳", "name_en": "Shenzhen", "area_code": "0755"},
    "hangzhou": {"name": "杭州", "name_en": "Hangzhou", "area_code": "0571"},
    "chengdu": {"name": "成都", "name_en": "Chengdu", "area_code": "028"},
    "wuhan": {"name": "武汉", "name_en": "Wuhan", "area_code": "027"},
    "nanjing": {"name": "南京", "name_en": "Nanjing", "area_code": "025"},
    "xian": {"name": "西安", "name_en": "Xi'an", "area_code": "029"},
    "chongqing": {"name": "重庆", "name_en": "Chongqing", "area_code": "023"},
    "tianjin": {"name": "天津", "name_en": "Tianjin", "area_code": "022"},
    "suzhou": {"name": "苏州", "name_en": "Suzhou", "area_code": "0512"},
    "zhengzhou": {"name": "郑州", "name_en": "Zhengzhou", "area_code": "0371"},
    "hefei": {"name": "合肥", "name_en": "Hefei", "area_code": "0551"},
    "qingdao": {"name": "青岛", "name_en": "Qingdao", "area_code": "0532"},
    "luoyang": {"name": "洛阳", "name_en": "Luoyang", "area_code": "0379"},
    "xiamen": {"name": "厦门", "name_en": "Xiamen", "area_code": "0592"},
    "lanzhou": {"name": "兰州", "name_en": "Lanzhou", "area_code": "0931"},
    "urumqi": {"name": "乌鲁木齐", "name_en": "Urumqi", "area_code": "0991"},
    "hohhot": {"name": "呼和浩特", "name_en": "Hohhot", "area_code": "0471"},
    "changzhou": {"name": "常州", "name_en": "Changzhou", "area_code": "0519"},
    "shaoxing": {"name": "绍兴", "name_en": "Shaoxing", "area_code": "0575"},
    "xuzhou": {"name": "徐州", "name_en": "Xuzhou", "area_code": "0516"},
    "taiyuan": {"name": "太原", "name_en": "Taiyuan", "area_code": "0351"},
    "guiyang": {"name": "贵阳", "name_en": "Guiyang", "area_code": "0851"},
    "jinan": {"name": "济南", "name_en": "Jinan", "area_code": "0531"},
    "nanning": {"name": "南宁", "name_en": "Nanning", "area_code": "0771"},
    "wuxi": {"name": "无锡", "name_en": "Wuxi", "area_code": "0510"},
    "dongguan": {"name": "东莞", "name_en": "Dongguan", "area_code": "0769"},
}


# --------------------------------------------------------------------------------------
# Generic helpers
# --------------------------------------------------------------------------------------
def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def json5_loads(text):
    """Minimal JSON5 reader: comments, unquoted keys, single quotes, trailing commas."""
    out = []
    i, n = 0, len(text)
    ident = re.compile(r"[A-Za-z_$][A-Za-z0-9_$]*")
    while i < n:
        c = text[i]
        if c in "\"'":
            q, j, buf = c, i + 1, []
            while j < n and text[j] != q:
                if text[j] == "\\":
                    buf.append(text[j:j + 2])
                    j += 2
                    continue
                buf.append(text[j])
                j += 1
            s = "".join(buf)
            if q == "'":
                s = s.replace("\\'", "'").replace('"', '\\"')
            out.append('"' + s + '"')
            i = j + 1
            continue
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        m = ident.match(text, i)
        if m:
            w, k = m.group(0), m.end()
            while k < n and text[k] in " \t\r\n":
                k += 1
            if k < n and text[k] == ":" and w not in ("true", "false", "null"):
                out.append('"' + w + '"')
            else:
                out.append(w)
            i = m.end()
            continue
        out.append(c)
        i += 1
    return json.loads(re.sub(r",(\s*[}\]])", r"\1", "".join(out)))


def hex_to_rgb(h):
    """'#A73C34' / 'edcf3dff' / 'E3002A' -> 'R,G,B' (alpha, if any, dropped)."""
    if not h:
        return None
    h = h.strip().lstrip("#")
    if len(h) not in (6, 8) or not re.fullmatch(r"[0-9A-Fa-f]+", h):
        return None
    r, g, b = int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16)
    return "%d,%d,%d" % (r, g, b)


# GCJ-02 ("Mars coordinates", used by Chinese map vendors) -> WGS-84.
# Forward transform per the published GCJ-02 formula (Krasovsky ellipsoid constants),
# inverted by fixed-point iteration (converges to < 1e-9 deg, i.e. well below 1 m).
_A = 6378245.0
_EE = 0.00669342162296594323


def _tlat(x, y):
    r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * math.sqrt(abs(x))
    r += (20.0 * math.sin(6.0 * x * math.pi) + 20.0 * math.sin(2.0 * x * math.pi)) * 2.0 / 3.0
    r += (20.0 * math.sin(y * math.pi) + 40.0 * math.sin(y / 3.0 * math.pi)) * 2.0 / 3.0
    r += (160.0 * math.sin(y / 12.0 * math.pi) + 320 * math.sin(y * math.pi / 30.0)) * 2.0 / 3.0
    return r


def _tlng(x, y):
    r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * math.sqrt(abs(x))
    r += (20.0 * math.sin(6.0 * x * math.pi) + 20.0 * math.sin(2.0 * x * math.pi)) * 2.0 / 3.0
    r += (20.0 * math.sin(x * math.pi) + 40.0 * math.sin(x / 3.0 * math.pi)) * 2.0 / 3.0
    r += (150.0 * math.sin(x / 12.0 * math.pi) + 300.0 * math.sin(x / 30.0 * math.pi)) * 2.0 / 3.0
    return r


def wgs84_to_gcj02(lng, lat):
    dlat = _tlat(lng - 105.0, lat - 35.0)
    dlng = _tlng(lng - 105.0, lat - 35.0)
    radlat = lat / 180.0 * math.pi
    magic = 1 - _EE * math.sin(radlat) ** 2
    sqrtmagic = math.sqrt(magic)
    dlat = (dlat * 180.0) / ((_A * (1 - _EE)) / (magic * sqrtmagic) * math.pi)
    dlng = (dlng * 180.0) / (_A / sqrtmagic * math.cos(radlat) * math.pi)
    return lng + dlng, lat + dlat


def gcj02_to_wgs84(lng, lat):
    wl, wa = lng, lat
    for _ in range(30):
        gl, ga = wgs84_to_gcj02(wl, wa)
        dl, da = gl - lng, ga - lat
        wl, wa = wl - dl, wa - da
        if abs(dl) < 1e-10 and abs(da) < 1e-10:
            break
    return wl, wa


def haversine_m(lat1, lng1, lat2, lng2):
    r = 6371008.8
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dp, dl = p2 - p1, math.radians(lng2 - lng1)
    a = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * r * math.asin(math.sqrt(a))


def norm_name(s):
    """Normalise a Chinese station name for matching between sources only."""
    if s is None:
        return None
    s = s.replace("（", "(").replace("）", ")").replace(" ", "").replace("\u3000", "")
    s = s.replace("·", "").replace("•", "")
    return s


def strip_paren(s):
    return re.sub(r"\([^)]*\)$", "", norm_name(s))


def syllables_from_pinyin(sp):
    """Split source pinyin ('ping guo yuan', 'ShangHai NanZhan', 'PuDong 1 Hao 2 Hao HangZhanLou')
    into lowercase syllables; parenthesised notes are dropped."""
    if not sp:
        return None
    sp = re.sub(r"\([^)]*\)", " ", sp)
    out = []
    for word in re.split(r"[\s\-·']+", sp.strip()):
        if not word:
            continue
        if word.isdigit():
            out.append(word)
            continue
        if word.islower():
            out.append(word)
            continue
        parts = re.findall(r"[A-Z][a-z]*|[a-z]+|\d+", word)
        out.extend(p.lower() for p in parts)
    return out or None


def pinyin_fields(sp):
    if sp and "?" in sp:
        return None, None  # the source could not romanise a rare character
    syl = syllables_from_pinyin(sp)
    if not syl:
        return None, None
    initials = "".join(s if s.isdigit() else s[0] for s in syl)
    return initials, " ".join(syl)


def rmg_name_map(path):
    """Chinese -> English station names from the trimmed railmapgen/rmg-templates extract.
    '\\' (a line break in the templates) becomes a space; where templates disagree the most
    frequent spelling wins, then the longest (unabbreviated) one, then alphabetical order."""
    counts = {}
    for t in load_json(path)["templates"].values():
        for zh, en in t["stations"]:
            if not zh or not en:
                continue
            zh = norm_name(zh.replace("\\", ""))
            en = re.sub(r"\s+", " ", en.replace("\\", " ")).strip()
            counts.setdefault(zh, {}).setdefault(en, 0)
            counts[zh][en] += 1
    return {zh: sorted(c.items(), key=lambda kv: (-kv[1], -len(kv[0]), kv[0]))[0][0]
            for zh, c in counts.items()}


def hhmm(minutes):
    minutes %= 24 * 60
    return "%02d:%02d" % (minutes // 60, minutes % 60)


def parse_hhmm(s, day_start=4 * 60):
    h, m = s.split(":")
    v = int(h) * 60 + int(m)
    if v < day_start:  # after-midnight times belong to the previous service day
        v += 24 * 60
    return v


def make_station(key, name, name_en=None, pinyin=None, pinyin_full=None, lat=None, lng=None,
                 coord_source=None):
    return {
        "key": key,
        "name": name,
        "name_en": name_en,
        "pinyin": pinyin,
        "pinyin_full": pinyin_full,
        "lat": None if lat is None else round(lat, 6),
        "lng": None if lng is None else round(lng, 6),
        "coord_source": coord_source,
        "first_time": None,
        "last_time": None,
        "turn_first_time": None,
        "turn_last_time": None,
    }


def make_line(key, name, name_en, short_name, color, loop, seq, stations):
    return {
        "key": key,
        "name": name,
        "name_en": name_en,
        "short_name": short_name,
        "color": color,
        "loop": bool(loop),
        "seq": seq,
        "start_station": stations[0]["key"] if stations else None,
        "end_station": stations[-1]["key"] if stations else None,
        "service_hours": None,  # {"first", "last", "source"} where only line-level hours exist
        "stations": stations,
    }


CN_NUM = {"零": 0, "一": 1, "二": 2, "三": 3, "四": 4, "五": 5, "六": 6, "七": 7, "八": 8, "九": 9}


def cn_to_int(s):
    """'十四' -> 14, '二十一' -> 21, '三' -> 3."""
    if not s:
        return None
    if s.isdigit():
        return int(s)
    if "十" in s:
        a, _, b = s.partition("十")
        tens = CN_NUM.get(a, 1) if a else 1
        ones = CN_NUM.get(b, 0) if b else 0
        return tens * 10 + ones
    if len(s) == 1 and s in CN_NUM:
        return CN_NUM[s]
    return None


# --------------------------------------------------------------------------------------
# Amap "drw" subway JSON (used for Shanghai 2025, and the 2019 Beijing/Guangzhou fallbacks)
# --------------------------------------------------------------------------------------
def amap_station_index(path):
    """name(normalised) -> {'lat','lng' (WGS-84), 'sp', 'sid'} from an Amap drw file."""
    d = load_json(path)
    idx = {}
    for line in d["l"]:
        for st in line["st"]:
            nm = norm_name(st["n"])
            if nm in idx:
                continue
            lng, lat = (float(x) for x in st["sl"].split(","))
            wl, wa = gcj02_to_wgs84(lng, lat)
            idx[nm] = {"lat": wa, "lng": wl, "sp": st.get("sp") or None, "sid": st.get("sid")}
    return idx


# --------------------------------------------------------------------------------------
# Beijing: Beijing-Subway-Tools (lines, order, colours, timetables)
#          + OpenStreetMap stations (coordinates, English names)
#          + Amap 2019 snapshot (pinyin; coordinates only where OSM has none)
# --------------------------------------------------------------------------------------
def expand_delta(arr):
    for x in arr:
        if isinstance(x, list):
            cnt, sub = x
            for _ in range(cnt):
                yield from expand_delta(sub)
        else:
            yield x


def schedule_minutes(sched_list):
    """All departure times (minutes from 00:00 of the service day) of a schedule array."""
    out = []
    for block in sched_list:
        if "trains" in block:
            out.extend(parse_hhmm(t) for t in block["trains"])
            continue
        t = parse_hhmm(block["first_train"])
        out.append(t)
        for d in expand_delta(block.get("delta", [])):
            t += d
            out.append(t)
    return out


def pick_weekday_group(date_groups):
    """The date group that applies on an ordinary Monday."""
    for name, g in date_groups.items():
        if "dates" in g:
            continue
        if 1 in g.get("weekday", [1, 2, 3, 4, 5, 6, 7]):
            return name
    return next(iter(date_groups))


def fit_affine(rows):
    """Least-squares affine map (x, y) -> v for rows of (x, y, v); returns (a, b, c)."""
    A = [[0.0] * 3 for _ in range(3)]
    bv = [0.0] * 3
    for x, y, v in rows:
        vec = (x, y, 1.0)
        for i in range(3):
            bv[i] += vec[i] * v
            for j in range(3):
                A[i][j] += vec[i] * vec[j]
    M = [A[i] + [bv[i]] for i in range(3)]
    for i in range(3):
        p = max(range(i, 3), key=lambda r: abs(M[r][i]))
        M[i], M[p] = M[p], M[i]
        for r in range(3):
            if r != i:
                f = M[r][i] / M[i][i]
                for k in range(4):
                    M[r][k] -= f * M[i][k]
    return tuple(M[i][3] / M[i][i] for i in range(3))


def build_beijing():
    bst_dir = os.path.join(RAW, "beijing", "bst")
    osm = load_json(os.path.join(RAW, "beijing", "osm_stations_trimmed.json"))["stations"]
    osm_idx = {}
    for s in osm:
        nm = norm_name(s.get("localName") or "")
        c = s.get("coordinates") or {}
        if not nm or c.get("lat") is None:
            continue
        en = s.get("name")
        if en and en == s.get("localName"):
            en = None
        osm_idx.setdefault(nm, []).append({"lat": c["lat"], "lng": c["lng"], "en": en})
    amap = amap_station_index(os.path.join(RAW, "beijing", "amap_2019_drw_beijing.json"))
    with open(os.path.join(RAW, "beijing", "bst_real_distance_map.json5"), encoding="utf-8") as f:
        mapxy = json5_loads(f.read())["coordinates"]

    def osm_cands(disp):
        out = []
        for nm in (disp, "首都机场" + disp):
            out.extend(osm_idx.get(norm_name(nm), []))
        return out

    # Georeference the "real distance" map of Beijing-Subway-Tools (pixel x/y of every
    # station on a geographically true map) with an affine fit on stations whose OSM match
    # is unambiguous; used to pick the right OSM node and to estimate positions OSM lacks.
    anchors = []
    for key, c in mapxy.items():
        if re.search(r"\(\d+号线\)$", key):
            continue
        cands = osm_cands(key)
        if len(cands) == 1:
            anchors.append((c["x"], c["y"], cands[0]["lat"], cands[0]["lng"]))
    for _ in range(3):
        fa = fit_affine([(x, y, la) for x, y, la, _ in anchors])
        fo = fit_affine([(x, y, lo) for x, y, _, lo in anchors])
        est = lambda x, y: (fa[0] * x + fa[1] * y + fa[2], fo[0] * x + fo[1] * y + fo[2])
        anchors = [a for a in anchors
                   if haversine_m(a[2], a[3], *est(a[0], a[1])) < 250]

    def locate(key, disp):
        e = est(mapxy[key]["x"], mapxy[key]["y"]) if key in mapxy else None
        cands = osm_cands(disp)
        if cands:
            if e:
                best = min(cands, key=lambda c: haversine_m(c["lat"], c["lng"], e[0], e[1]))
                if haversine_m(best["lat"], best["lng"], e[0], e[1]) < 600:
                    return best["lat"], best["lng"], "osm", best["en"]
            elif len(cands) == 1:
                return cands[0]["lat"], cands[0]["lng"], "osm", cands[0]["en"]
        a = amap.get(norm_name(disp))
        if a and (e is None or haversine_m(a["lat"], a["lng"], e[0], e[1]) < 600):
            return a["lat"], a["lng"], "amap2019_gcj02_to_wgs84", None
        if e:
            return e[0], e[1], "estimated_from_bst_real_distance_map", None
        return None, None, None, None

    lines = []
    for path in sorted(glob.glob(os.path.join(bst_dir, "*.json5"))):
        with open(path, encoding="utf-8") as f:
            d = json5_loads(f.read())
        if "train_routes" not in d:
            continue  # metadata.json5
        if "stations" in d:
            st_defs = d["stations"]
        else:
            st_defs = [{"name": n} for n in d["station_names"]]
        index = d.get("index")
        if index is None:
            m = re.search(r"(\d+)", os.path.basename(path))
            index = int(m.group(1)) if m else 99
        loop = bool(d.get("loop", False))
        aliases = d.get("aliases", [])
        name_en = aliases[0] if aliases else None
        badge = d.get("badge")
        if not badge:
            m = re.match(r"^(\d+)号线$", d["name"])
            badge = m.group(1) if m else d["name"]

        # timetable -> first/last departure per station and direction (weekday group)
        fwd_dir = rev_dir = None
        for dname, dv in d["train_routes"].items():
            if dv.get("reversed", False):
                rev_dir = dname
            else:
                fwd_dir = dname
        grp = pick_weekday_group(d["date_groups"])
        times = {}
        for stn, per_dir in d["timetable"].items():
            for dname, per_group in per_dir.items():
                if grp not in per_group:
                    continue
                mins = schedule_minutes(per_group[grp]["schedule"])
                if mins:
                    times[(stn, dname)] = (min(mins), max(mins))

        stations = []
        last_idx = len(st_defs) - 1
        for i, sd in enumerate(st_defs):
            key = sd["name"]
            disp = re.sub(r"\(\d+号线\)$", "", key)
            lat, lng, src, osm_en = locate(key, disp)
            en = None
            for al in sd.get("aliases", []) or []:
                if re.fullmatch(r"[\x20-\x7e]+", al):
                    en = al
                    break
            if en is None:
                en = osm_en
            a = amap.get(norm_name(disp))
            py, pyf = pinyin_fields(a["sp"]) if a else (None, None)
            st = make_station(key, disp, en, py, pyf, lat, lng, src)
            if fwd_dir and (loop or i != last_idx) and (key, fwd_dir) in times:
                f0, l0 = times[(key, fwd_dir)]
                st["first_time"], st["last_time"] = hhmm(f0), hhmm(l0)
            if rev_dir and (loop or i != 0) and (key, rev_dir) in times:
                f1, l1 = times[(key, rev_dir)]
                st["turn_first_time"], st["turn_last_time"] = hhmm(f1), hhmm(l1)
            stations.append(st)
        lines.append((index, make_line(badge, d["name"], name_en, badge,
                                       hex_to_rgb(d.get("color")), loop, index, stations)))
    lines.sort(key=lambda x: x[0])
    out = []
    for seq, (_, ln) in enumerate(lines, 1):
        ln["seq"] = seq
        out.append(ln)
    return out


# --------------------------------------------------------------------------------------
# Shanghai: Amap subway drw JSON (2025 snapshot)
#           + Amap subway "info" first/last train times (2026 snapshot, hand-transcribed)
# --------------------------------------------------------------------------------------
def load_amap_info_times(path):
    """Amap station id -> [(line id, direction terminus station id, first, last), ...]
    from the transcribed text file (see its header and SOURCES.md)."""
    out = {}
    with open(path, encoding="utf-8") as f:
        for raw in f:
            raw = raw.strip()
            if not raw or raw.startswith("#"):
                continue
            parts = raw.split()
            si, entries = parts[0], []
            for e in parts[1:]:
                ls, n, ft, lt = e.split(",")
                if n.startswith("+"):
                    n = ls + n[1:]
                entries.append((ls, n, None if ft == "--:--" else ft, None if lt == "--:--" else lt))
            out[si] = entries
    return out


def _mins(t):
    """'HH:MM' -> minutes of the service day (times before 04:00 and '24:00' are after midnight)."""
    return None if t is None else parse_hhmm(t)


def drop_isolated_last_spikes(values, limit=45):
    """values: last-train minutes along the direction of travel (None allowed).  A value later
    than every available neighbour by more than `limit` minutes cannot be a departure of a train
    that continues along the line; such isolated spikes are source errors and are returned as
    indices to drop."""
    bad = []
    for i, v in enumerate(values):
        if v is None:
            continue
        nb = [values[j] for j in (i - 1, i + 1) if 0 <= j < len(values) and values[j] is not None]
        if nb and all(v - x > limit for x in nb):
            bad.append(i)
    return bad


def attach_amap_times(stations, sids, line_ls, loop, info, alias_sids, overrides):
    """Fill first/last train times of one Shanghai line from the Amap info entries.

    Direction of an entry = where its terminus station id lies on this line relative to the
    station (for the loop: the shorter way round).  Entries whose terminus is not on the line are
    given the direction opposite to a resolved entry of the same station, or dropped."""
    n = len(sids)
    pos = {}
    for i, s in enumerate(sids):
        pos.setdefault(s, i)
    fwd = [None] * n
    rev = [None] * n
    for i, si in enumerate(sids):
        entries = [e for e in info.get(si, []) if e[0] == line_ls]
        if not entries:
            for other in alias_sids.get(si, []):
                entries = [e for e in info.get(other, []) if e[0] == line_ls]
                if entries:
                    break
        resolved, unresolved = [], []
        for ls, term, ft, lt in entries:
            j = pos.get(term)
            if j is None:
                unresolved.append((ft, lt))
                continue
            if loop:
                df, db = (j - i) % n, (i - j) % n
                if df == db:
                    continue
                d = "f" if df < db else "r"
            else:
                if j == i:
                    continue  # arrival at the terminus itself
                d = "f" if j > i else "r"
            resolved.append((d, ft, lt))
        if len(unresolved) == 1 and len({d for d, _, _ in resolved}) == 1:
            d0 = resolved[0][0]
            resolved.append(("r" if d0 == "f" else "f", unresolved[0][0], unresolved[0][1]))
        for d, ft, lt in resolved:
            tgt = fwd if d == "f" else rev
            cur = tgt[i] or (None, None)
            f0 = ft if cur[0] is None or (ft and _mins(ft) < _mins(cur[0])) else cur[0]
            l0 = lt if cur[1] is None or (lt and _mins(lt) > _mins(cur[1])) else cur[1]
            tgt[i] = (f0, l0)
    # terminus of a direction: no departure in that direction
    if not loop and n:
        fwd[-1] = None
        rev[0] = None
    # isolated last-train spikes (checked in the direction of travel)
    dropped = []
    for arr, order in ((fwd, list(range(n))), (rev, list(range(n - 1, -1, -1)))):
        vals = [_mins(arr[i][1]) if arr[i] else None for i in order]
        for k in drop_isolated_last_spikes(vals):
            i = order[k]
            dropped.append((stations[i]["key"], "f" if arr is fwd else "r", arr[i][1]))
            arr[i] = (arr[i][0], None)
    for i, st in enumerate(stations):
        if fwd[i]:
            st["first_time"], st["last_time"] = fwd[i]
        if rev[i]:
            st["turn_first_time"], st["turn_last_time"] = rev[i]
    # documented corrections from the official operator data (see SOURCES.md)
    for ov in overrides:
        if ov["line_ls"] != line_ls:
            continue
        for st in stations:
            if st["key"] == ov["station"]:
                st[ov["field"]] = ov["value"]
    return dropped


SH_DROPPED_TIMES = []
# Display name = key without the source's disambiguation suffix ("(15号线)", "(市域机场线)", "(原东昌路)").
SH_DISPLAY_SUFFIX = re.compile(r"\((\d+号线|[^()]*线|原[^)]*)\)$")


def build_shanghai():
    d = load_json(os.path.join(RAW, "shanghai", "amap_drw_shanghai.json"))
    info = load_amap_info_times(os.path.join(RAW, "shanghai", "amap_info_firstlast_2026.txt"))
    overrides = load_json(os.path.join(RAW, "shanghai", "official_time_corrections.json"))["corrections"]
    rmg_en = rmg_name_map(os.path.join(RAW, "shanghai", "rmg_templates_shmetro_names.json"))
    # Stations the drw file keeps apart under one display name (景洪路(15号线) / 景洪路(市域机场线))
    # may carry their times under the other id in the newer info file: allow that id as a fallback.
    by_disp = {}
    for line in d["l"]:
        for s in line["st"]:
            by_disp.setdefault(SH_DISPLAY_SUFFIX.sub("", s["n"]), set()).add(s["sid"])
    alias_sids = {}
    for group in by_disp.values():
        for s in group:
            alias_sids[s] = sorted(group - {s})
    del SH_DROPPED_TIMES[:]
    by_ln = {}
    for line in d["l"]:
        by_ln.setdefault(line["ln"], []).append(line)
    lines = []
    seen_keys = set()
    for line in sorted(d["l"], key=lambda l: l["x"]):
        if line.get("su") != "1":
            continue
        ln = line["ln"]
        m = re.match(r"^(\d+)号线$", ln)
        short = m.group(1) if m else ln
        name = ln
        variant = None
        if len(by_ln[ln]) > 1:
            variant = line.get("la") or "%s-%s" % (
                re.sub(r"\(\d+号线\)$", "", line["st"][0]["n"]),
                re.sub(r"\(\d+号线\)$", "", line["st"][-1]["n"]))
            name = "%s(%s)" % (ln, variant)
        key = short
        k = 2
        while key in seen_keys:
            key = "%s-%d" % (short, k)
            k += 1
        seen_keys.add(key)
        name_en = ("Line " + short) if m else None
        stations, sids = [], []
        for s in line["st"]:
            if s.get("su") not in (None, "1"):
                continue
            if stations and stations[-1]["key"] == s["n"]:
                continue  # exact duplicate entry in the source (seen on Line 15)
            lng, lat = (float(x) for x in s["sl"].split(","))
            wl, wa = gcj02_to_wgs84(lng, lat)
            disp = SH_DISPLAY_SUFFIX.sub("", s["n"])
            py, pyf = pinyin_fields(s.get("sp"))
            en = (s.get("en") or None) or rmg_en.get(norm_name(disp))
            stations.append(make_station(s["n"], disp, en, py, pyf, wa, wl, "amap_gcj02_to_wgs84"))
            sids.append(s["sid"])
        SH_DROPPED_TIMES.extend(
            (key,) + x for x in attach_amap_times(stations, sids, line["ls"], line.get("lo") == "1",
                                                  info, alias_sids, overrides))
        lines.append(make_line(key, name, name_en, short, hex_to_rgb(line.get("cl")),
                               line.get("lo") == "1", len(lines) + 1, stations))
    return lines


# --------------------------------------------------------------------------------------
# Guangzhou: official GZMTR line/station list (names, English, colours, order)
#            + HKUST 2024 (WGS-84 from Baidu) coordinates, Amap 2019 fallback (coords, pinyin)
# --------------------------------------------------------------------------------------
GZ_KEEP_PREFIX = re.compile(r"^(\d+|GF|APM)$")  # metro lines, Guangfo line and the APM
GZ_LOOPS = {"11"}  # Line 11 is a loop; the official list gives it open (赤沙 ... 龙潭)
# Display fixes for names the official API writes with a workaround for rare characters.
GZ_NAME_FIX = {"虫雷 岗": "\U000274BD岗"}  # 𧒽岗 (Leigang), also written 礌岗 elsewhere
# Other sources spell some stations differently; used for coordinate matching only.
GZ_MATCH_ALIAS = {"清㘵": "清塘", "\U000274BD岗": "礌岗"}


def hkust_index(path, drop_prefix=None):
    d = load_json(path)
    idx = {}
    for ln in d["Line_name"]:
        names = d[ln]["id2name"][0]
        gps = d[ln]["center_gps"][0]
        for i in range(len(names)):
            nm = norm_name(names[str(i)])
            if nm not in idx:
                lng, lat = gps[str(i)]
                idx[nm] = {"lat": lat, "lng": lng}
    return idx


def build_guangzhou():
    off = load_json(os.path.join(RAW, "guangzhou", "gzmtr_linestation.json"))["businessObject"]
    hk = hkust_index(os.path.join(RAW, "guangzhou", "hkust_guangzhou_Metro_trimmed.json"))
    amap = amap_station_index(os.path.join(RAW, "guangzhou", "amap_2019_drw_guangzhou.json"))
    extra_path = os.path.join(RAW, "guangzhou", "extra_coords.json")
    extra = {}
    if os.path.exists(extra_path):
        for k, v in load_json(extra_path)["stations"].items():
            extra[norm_name(k)] = v

    kept = [l for l in off if GZ_KEEP_PREFIX.match(l["lineShowCode"])]
    kept.sort(key=lambda l: (l["orderNum"].ljust(4, "0") if l["orderNum"].isdigit() else "9999",
                             l["lineId"]))
    lines, seen = [], set()
    for l in kept:
        short = l["lineShowCode"]
        key = short if short not in seen else "%s_%s" % (short, l["orderNum"])
        seen.add(short)
        nm = l["lineName"].strip()
        m = re.match(r"^([一二三四五六七八九十]+)号线(.*)$", nm)
        if m:
            nm = "%d号线%s" % (cn_to_int(m.group(1)), m.group(2))
        elif nm == "三北线":
            nm = "3号线(北延段)"
        elif nm == "APM":
            nm = "APM线"
        nm = nm.replace("（", "(").replace("）", ")")
        stations = []
        for s in sorted(l["stations"], key=lambda s: s["orderNum"]):
            cn = GZ_NAME_FIX.get(s["stationName"].strip(), s["stationName"].strip())
            n = norm_name(GZ_MATCH_ALIAS.get(cn, cn))
            if n not in hk and n not in amap and n not in extra and strip_paren(n) != n:
                n = strip_paren(n)  # e.g. 庆盛（南沙北站） -> 庆盛
            lat = lng = src = None
            a = amap.get(n)
            if n in hk:
                lat, lng, src = hk[n]["lat"], hk[n]["lng"], "hkust2024_wgs84"
            elif a:
                lat, lng, src = a["lat"], a["lng"], "amap2019_gcj02_to_wgs84"
            elif n in extra:
                lat, lng, src = extra[n]["lat"], extra[n]["lng"], extra[n].get("source", "extra")
            py, pyf = pinyin_fields(a["sp"]) if a else (None, None)
            en = (s.get("stationNameEn") or "").strip() or None
            stations.append(make_station(cn, cn, en, py, pyf, lat, lng, src))
        lines.append(make_line(key, nm, (l.get("lineNameEn") or "").strip() or None, short,
                               hex_to_rgb(l.get("lineColor")), short in GZ_LOOPS and key == short,
                               len(lines) + 1, stations))
    return lines


# --------------------------------------------------------------------------------------
# Shenzhen: HKUST 2024 (order + WGS-84 coordinates) + SUSTech CS307 (English names, 2023)
# --------------------------------------------------------------------------------------
# The HKUST file labels its lines 'Line6', 'Line6-1', 'Line1-1'; this table maps them.
SZ_LINES = {
    "Line1": ("1", "1号线"), "Line2": ("2", "2号线"), "Line3": ("3", "3号线"),
    "Line4": ("4", "4号线"), "Line5": ("5", "5号线"), "Line6-1": ("6", "6号线"),
    "Line6": ("6B", "6号线支线"), "Line7": ("7", "7号线"), "Line9": ("9", "9号线"),
    "Line10": ("10", "10号线"), "Line11": ("11", "11号线"), "Line12": ("12", "12号线"),
    "Line14": ("14", "14号线"), "Line16": ("16", "16号线"), "Line20": ("20", "20号线"),
    # 'Line1-1' (比亚迪北 ... 坪山高铁站) is the Pingshan SkyShuttle monorail: not included.
}


def build_shenzhen():
    d = load_json(os.path.join(RAW, "shenzhen", "hkust_shenzhen_Metro_trimmed.json"))
    cs_lines = load_json(os.path.join(RAW, "shenzhen", "cs307_lines.json"))
    cs_st = load_json(os.path.join(RAW, "shenzhen", "cs307_stations_trimmed.json"))
    cn2en = {}
    for en, v in cs_st.items():
        if v.get("chinese_name"):
            cn2en.setdefault(norm_name(v["chinese_name"]), en)
    en2cn = {en: norm_name(v["chinese_name"]) for en, v in cs_st.items() if v.get("chinese_name")}
    line8_cn = [en2cn.get(e) for e in cs_lines.get("8号线", {}).get("stations", [])]
    palette = {p["id"]: p["colour"] for p in load_json(os.path.join(RAW, "shenzhen", "rmg_palette_shenzhen.json"))}
    rmg_en = rmg_name_map(os.path.join(RAW, "shenzhen", "rmg_templates_szmetro_names.json"))

    seqs = []
    for ln in d["Line_name"]:
        if ln not in SZ_LINES:
            continue
        names = d[ln]["id2name"][0]
        gps = d[ln]["center_gps"][0]
        sts = [(names[str(i)], gps[str(i)]) for i in range(len(names))]
        short, cname = SZ_LINES[ln]
        if ln == "Line2":
            # HKUST stores Lines 2 and 8 (through-running) as one 42-station list.
            # Split at the first station that belongs to Line 8 in the CS307 list, keeping
            # the junction station (莲塘) on both lines.
            if norm_name(sts[0][0]) != "赤湾":
                sts = sts[::-1]  # orient 赤湾 ... 小梅沙
            names_only = [norm_name(n) for n, _ in sts]
            cut = None
            for i, n in enumerate(names_only):
                if n in line8_cn and n != "莲塘":
                    cut = i
                    break
            if cut:
                # junction = last Line 2 station (莲塘), kept on both lines
                seqs.append((2, "2", "2号线", sts[:cut]))
                seqs.append((8, "8", "8号线", sts[cut - 1:]))
                continue
        num = int(re.match(r"\d+", short).group(0))
        seqs.append((num + (0.5 if short.endswith("B") else 0), short, cname, sts))
    seqs.sort(key=lambda x: x[0])
    lines = []
    for _, short, cname, sts in seqs:
        stations = []
        for cn, (lng, lat) in sts:
            n = norm_name(cn)
            stations.append(make_station(cn, cn, cn2en.get(n) or rmg_en.get(n), None, None, lat, lng,
                                         "hkust2024_wgs84"))
        badge = short[:-1] if short.endswith("B") else short
        color = hex_to_rgb(palette.get("sz" + short.lower()))
        ln = make_line(short, cname, "Line %s%s" % (badge, " Branch" if short.endswith("B") else ""),
                       badge, color, False, len(lines) + 1, stations)
        cs = cs_lines.get(cname) or {}
        if re.fullmatch(r"\d\d:\d\d", cs.get("start_time") or "") and \
                re.fullmatch(r"\d\d:\d\d", cs.get("end_time") or ""):
            ln["service_hours"] = {"first": cs["start_time"], "last": cs["end_time"],
                                   "source": "sustech_cs307_2023"}
        lines.append(ln)
    return lines


# --------------------------------------------------------------------------------------
# East-asian-metro-dataset cities (CC BY 4.0): stations, coordinates (WGS-84) and line order
# from the L-space graph, transcribed into raw/<city>/ea_nodes.txt and ea_links.txt.
# --------------------------------------------------------------------------------------
# English station names of the east-asian cities: railmapgen/rmg-templates (GPL-3.0; names used as
# facts, as for Shanghai/Shenzhen), one extract per city in raw/<city>/rmg_templates_<folder>_names.json.
RMG_EN_FOLDER = {
    "hangzhou": "hzmetro", "chengdu": "chengdumetro", "wuhan": "whrt", "nanjing": "njmetro",
    "xian": "xianrail", "chongqing": "crt", "tianjin": "tjrt", "suzhou": "szmtr",
    "zhengzhou": "zzmetro", "hefei": "hfmetro", "qingdao": "qdmetro", "luoyang": "luoyangsubway",
    "xiamen": "amtr", "lanzhou": "LZRT", "urumqi": "urumqimetro", "hohhot": "hhhtmetro",
    "changzhou": "czmetro", "shaoxing": "sxsmtr", "xuzhou": "xzmetro", "taiyuan": "taiyuanmetro",
    "guiyang": "guiyang", "jinan": "jinan", "nanning": "nnrt", "wuxi": "wxmetro", "dongguan": "dgmetro",
}
# Where the templates spell one station differently, rmg_name_map picks the most frequent, then
# the longest spelling, then alphabetical order; for these cities a spelling that differs from
# another only in letter case loses to the one not in capitals, and the entries below pick another
# of the spellings the templates carry (the rule picked a misspelt or abbreviated one) -- every
# value must occur in the extract.  RMG_EN_DROP: every template spelling is misspelt -> no English.
RMG_EN_PICK = {
    ("hangzhou", "杭行路"): "Hangxing Road",        # vs "Hangxing Raod"
    ("hangzhou", "滨康路"): "Binkang Road",         # vs "Bingkang Road"
    ("chengdu", "一品天下"): "Yipintianxia",        # vs "Yipingtianxia"
    ("chengdu", "东大路"): "Dongda Road",           # vs "Dongdalu Road"
    ("chengdu", "龙爪堰"): "Longzhuayan",           # vs "Longzhaoyan"
    ("chengdu", "犀浦"): "Xipu",                    # vs "Xipu Railway Station" (the metro station)
    ("wuhan", "国博中心南"): "South International Expo Center",  # vs "Sorth Interational ..."
    ("chongqing", "中央公园西"): "Central Park West",  # vs "Centeral Park West"
    ("chongqing", "民安大道"): "Min'an Avenue",      # vs "Min'an Ave."
    ("tianjin", "吴家窑"): "WUJIAYAO",              # vs "WUJIAOYAO"
    ("lanzhou", "五里铺"): "WULIPU",                # vs "WILIPU"
}
RMG_EN_DROP = {
    ("hangzhou", "奥体中心"),  # "Olympic Sprots Center" / "Olmpic Sports Center"
}


def _rmg_variants(path):
    """norm_name(zh) -> set of English spellings in an rmg-templates extract (as rmg_name_map)."""
    out = {}
    for t in load_json(path)["templates"].values():
        for zh, e in t["stations"]:
            if not zh or not e:
                continue
            out.setdefault(norm_name(zh.replace("\\", "")), set()).add(
                re.sub(r"\s+", " ", e.replace("\\", " ")).strip())
    return out


def _rmg_key(s):
    return norm_name(s).replace("、", "/")


def rmg_en_lookup(city, graph_names):
    """-> function(Chinese station name) -> English name or None.  Matching, first hit wins:
    1. the name itself (norm_name; 、 = /);  2. with a trailing 站 added or removed (火车东 /
    火车东站);  3. the name without its subtitle ('九道堰(凤凰山体育公园东)', '草场门·南艺·二师'
    -> 九道堰, 草场门; then also ±站) -- only when that shorter name is no station of the graph
    (graph_names); 4. a template name whose subtitle is dropped ('楞塘村(万达茂风景区)') when its
    English ends with the subtitle in brackets, which is dropped too, no template has the shorter
    name itself and only one template name reduces to it.  No other fuzzy matching: a name that does not match stays without English."""
    path = os.path.join(RAW, city, "rmg_templates_%s_names.json" % RMG_EN_FOLDER[city])
    raw_en = rmg_name_map(path)
    variants = _rmg_variants(path)
    for zh, e in list(raw_en.items()):
        if e == e.upper():
            lower = sorted(v for v in variants[zh] if v.upper() == e.upper() and v != v.upper())
            if lower:
                raw_en[zh] = lower[0]
    for (c, zh), e in RMG_EN_PICK.items():
        if c == city:
            if e not in variants.get(zh, ()):
                raise ValueError("%s: %s -> %r is not a template spelling" % (city, zh, e))
            raw_en[zh] = e
    for c, zh in RMG_EN_DROP:
        if c == city:
            del raw_en[zh]
    en = {_rmg_key(zh): e for zh, e in raw_en.items()}
    graph = {_rmg_key(n) for n in graph_names}
    sub = {}
    for zh, e in en.items():
        m = re.match(r"^(.+?)\(.+\)$", zh)
        m2 = re.match(r"^(.+?)\s*\(.+\)$", e)
        if m and m2 and m.group(1) not in en:
            sub.setdefault(m.group(1), []).append(m2.group(1).strip())
    sub = {k: v[0] for k, v in sub.items() if len(v) == 1}

    def exact(n):
        if n in en:
            return en[n]
        return en.get(n[:-1] if n.endswith("站") else n + "站")

    def lookup(name):
        n = _rmg_key(name)
        e = exact(n)
        if e is None:
            base = _rmg_key(re.split(r"[(（·•]", name)[0])
            if base != n and base not in graph and (base[:-1] if base.endswith("站") else base + "站") not in graph:
                e = exact(base)
        return e if e is not None else sub.get(n)
    return lookup


def load_ea_graph(city):
    """-> (nodes {id: (name, lat, lng)}, routes {route id: [(a, b), ...] in file order})."""
    nodes = {}
    with open(os.path.join(RAW, city, "ea_nodes.txt"), encoding="utf-8") as f:
        for raw in f:
            if raw.startswith("#") or not raw.strip():
                continue
            i, name, lat, lng = raw.split()
            nodes[int(i)] = (name, float(lat), float(lng))
    routes = {}
    with open(os.path.join(RAW, city, "ea_links.txt"), encoding="utf-8") as f:
        for raw in f:
            if raw.startswith("#") or not raw.strip():
                continue
            rids, chain = raw.split()
            ids = [int(x) for x in chain.split("-")]
            for rid in rids.split(","):
                routes.setdefault(rid, []).extend(zip(ids, ids[1:]))
    return nodes, routes


def ea_route_path(edges):
    """Chain the (direction 0) links of one route into its station sequence.  Raises on a
    route that is not a simple path (a branch in one route id must be split by hand)."""
    adj = {}
    for a, b in edges:
        adj.setdefault(a, set()).add(b)
        adj.setdefault(b, set()).add(a)
    if any(len(v) > 2 for v in adj.values()):
        raise ValueError("route is not a simple path: %r" % sorted(k for k, v in adj.items() if len(v) > 2))
    sources = {a for a, _ in edges}
    ends = [k for k, v in adj.items() if len(v) == 1]
    start = next(k for k in ends if k in sources)  # direction 0 starts where a link leaves
    path, prev = [start], None
    while True:
        nxt = [x for x in adj[path[-1]] if x != prev]
        if not nxt:
            break
        prev = path[-1]
        path.append(nxt[0])
    if len(path) != len(adj):
        raise ValueError("route is not connected")
    return path


def load_pinyin_tsv(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for raw in f:
            if raw.startswith("#") or not raw.strip():
                continue
            parts = raw.rstrip("\n").split("\t")
            syl = parts[1].split()
            out[parts[0]] = ("".join(x[0] for x in syl), " ".join(syl))
    return out


def load_details_times(path):
    """(station, line number text) -> [(terminus, first, last), ...] from the transcription of
    the Hangzhou details.js timetable (see its header)."""
    out = {}
    with open(path, encoding="utf-8") as f:
        for raw in f:
            if raw.startswith("#") or not raw.strip():
                continue
            parts = raw.strip().split("|")
            st, ln = parts[0], parts[1]
            for e in parts[2:]:
                term, ft, lt = e.split()
                out.setdefault((st, ln), []).append((term, ft, lt))
    return out


def attach_direction_times(lines, group_of, entries_for):
    """Fill first/last times of every line from per-station entries (terminus name, first, last).

    The direction of an entry is where its terminus lies on the line relative to the station.
    A terminus that is not on the line but on another line of the same group (a branch) is
    reached through the junction (the first station both lines share): the entry runs towards
    the junction; at the junction itself it leaves the line and is ignored.  Several entries of
    one direction combine to the earliest first and the latest last departure (short-turns
    included, as for Beijing/Shanghai).  The terminus of a direction stays null."""
    by_key = {ln["key"]: ln for ln in lines}
    unresolved = []
    for ln in lines:
        keys = [s["key"] for s in ln["stations"]]
        pos = {k: i for i, k in enumerate(keys)}
        n = len(keys)
        fwd, rev = [None] * n, [None] * n
        for i, st in enumerate(ln["stations"]):
            for term, ft, lt in entries_for(st["key"], ln):
                j = pos.get(term)
                if j is None:
                    for other in group_of(ln):
                        if other is ln or term not in {s["key"] for s in other["stations"]}:
                            continue
                        common = [k for k in keys if k in {s["key"] for s in other["stations"]}]
                        if common:
                            j = pos[common[0]]
                            break
                if j is None:
                    unresolved.append((ln["key"], st["key"], term))
                    continue
                if j == i:
                    continue
                arr = fwd if j > i else rev
                cur = arr[i]
                if cur is None:
                    arr[i] = (ft, lt)
                else:
                    f0 = ft if parse_hhmm(ft) < parse_hhmm(cur[0]) else cur[0]
                    l0 = lt if parse_hhmm(lt) > parse_hhmm(cur[1]) else cur[1]
                    arr[i] = (f0, l0)
        if n:
            fwd[-1] = None
            rev[0] = None
        for i, st in enumerate(ln["stations"]):
            if fwd[i]:
                st["first_time"], st["last_time"] = (hhmm(parse_hhmm(t)) for t in fwd[i])
            if rev[i]:
                st["turn_first_time"], st["turn_last_time"] = (hhmm(parse_hhmm(t)) for t in rev[i])
    return unresolved


# Hangzhou: route ids of the east-asian graph -> line.  The graph carries no line names; the
# numbers follow from the termini (checked against the details.js timetable, which names the
# line and the termini of every direction).  (key, Chinese name, English name, palette id, routes)
HZ_LINES = [
    ("1", "1号线", "Line 1", "hz1", ["1"]),
    ("2", "2号线", "Line 2", "hz2", ["2"]),
    ("3", "3号线", "Line 3", "hz3", ["12"]),
    ("3-2", "3号线(石马—西溪湿地南)", "Line 3 (Shima branch)", "hz3", ["13"]),
    ("4", "4号线", "Line 4", "hz4", ["3"]),
    ("5", "5号线", "Line 5", "hz5", ["4"]),
    ("6", "6号线", "Line 6", "hz6", ["10"]),
    ("6-2", "6号线(双浦—美院象山)", "Line 6 (Shuangpu branch)", "hz6", ["11"]),
    ("7", "7号线", "Line 7", "hz7", ["5"]),
    ("8", "8号线", "Line 8", "hz8", ["6"]),
    ("9", "9号线", "Line 9", "hz9", ["7", "14"]),  # two route ids with the same stations
    ("10", "10号线", "Line 10", "hz10", ["8"]),
    ("16", "16号线", "Line 16", "hz16", ["9"]),
    ("19", "19号线", "Line 19", "hz19", ["15"]),
]
# details.js spellings -> our station keys
HZ_TIME_ALIAS = {"火车西": "火车西站", "火车东站(东广场)": "火车东站"}
HZ_UNRESOLVED_TIMES = []


def build_hangzhou():
    nodes, routes = load_ea_graph("hangzhou")
    palette = {p["id"]: p["colour"] for p in load_json(os.path.join(RAW, "hangzhou", "rmg_palette_hangzhou.json"))}
    py = load_pinyin_tsv(os.path.join(RAW, "hangzhou", "pinyin_icu.tsv"))
    en = rmg_en_lookup("hangzhou", [nm for nm, _, _ in nodes.values()])
    times = load_details_times(os.path.join(RAW, "hangzhou", "details_times.txt"))
    tt = {}
    for (st, ln), entries in times.items():
        tt.setdefault((HZ_TIME_ALIAS.get(st, st), ln), []).extend(
            (HZ_TIME_ALIAS.get(t, t), f, l) for t, f, l in entries)
    lines = []
    for key, name, name_en, pal, rids in HZ_LINES:
        paths = [ea_route_path(routes[r]) for r in rids]
        if any(p != paths[0] for p in paths[1:]):
            raise ValueError("Hangzhou %s: route ids %r differ" % (key, rids))
        stations = []
        for nid in paths[0]:
            nm, lat, lng = nodes[nid]
            p0, p1 = py.get(nm, (None, None))
            stations.append(make_station(nm, nm, en(nm), p0, p1, lat, lng, "eastasian2025_wgs84"))
        short = key.split("-")[0]
        lines.append(make_line(key, name, name_en, short, hex_to_rgb(palette.get(pal)), False,
                               len(lines) + 1, stations))
    number = lambda ln: ln["short_name"] + "号线"
    del HZ_UNRESOLVED_TIMES[:]
    HZ_UNRESOLVED_TIMES.extend(attach_direction_times(
        lines, lambda ln: [o for o in lines if o["short_name"] == ln["short_name"]],
        lambda st_key, ln: tt.get((st_key, number(ln)), [])))
    return lines


def ea_union_path(edges):
    """Station sequence of the union of one or more routes' (direction 0) links: a simple path
    (see ea_route_path) or, when every station has two neighbours, a loop listed once from the
    source of the first link in the direction of that link.  -> (node ids, is_loop)."""
    edges = list(dict.fromkeys(edges))
    adj = {}
    for a, b in edges:
        adj.setdefault(a, set()).add(b)
        adj.setdefault(b, set()).add(a)
    if any(len(v) != 2 for v in adj.values()):
        return ea_route_path(edges), False
    start, nxt = edges[0]
    path, prev = [start], start
    cur = nxt
    while cur != start:
        path.append(cur)
        cur, prev = next(x for x in adj[cur] if x != prev), cur
    if len(path) != len(adj):
        raise ValueError("loop is not connected")
    return path, True


def ea_stretch(edges, nodes, first, last):
    """Node ids from the station named first to the one named last along the (undirected)
    links of a route; the part of the route graph holding them must be a tree (no cycle), so
    the stretch is unique.  A route id may hold pieces that are not joined (see Wuxi)."""
    ids = {nm: i for i, (nm, _, _) in nodes.items()}
    adj = {}
    for a, b in edges:
        adj.setdefault(a, set()).add(b)
        adj.setdefault(b, set()).add(a)
    prev, todo = {ids[first]: None}, [ids[first]]
    while todo:
        cur = todo.pop()
        for x in sorted(adj[cur]):
            if x not in prev:
                prev[x] = cur
                todo.append(x)
    if sum(len(adj[n]) for n in prev) // 2 != len(prev) - 1:
        raise ValueError("route part is not a tree")
    path, cur = [], ids[last]
    while cur is not None:
        path.append(cur)
        cur = prev[cur]
    return path[::-1]


def build_ea_city(city, line_defs, palette_file, drop_links=()):
    """Lines from the east-asian graph: line_defs = [(key, name, name_en, short, palette id,
    [route ids])]; the links of the listed routes are joined into one path or loop.
    drop_links: (station name, station name) pairs whose link (either direction) is ignored --
    used only for a link that skips stations the same route also serves (see Xiamen)."""
    nodes, routes = load_ea_graph(city)
    palette = {p["id"]: p["colour"] for p in load_json(os.path.join(RAW, city, palette_file))}
    py = load_pinyin_tsv(os.path.join(RAW, city, "pinyin_icu.tsv"))
    en = rmg_en_lookup(city, [nm for nm, _, _ in nodes.values()])
    drop = {frozenset(pair) for pair in drop_links}
    lines = []
    for line_def in line_defs:
        key, name, name_en, short, pal, rids = line_def[:6]
        edges = [e for r in rids for e in routes[r]
                 if frozenset((nodes[e[0]][0], nodes[e[1]][0])) not in drop]
        if len(line_def) > 6:
            # (first station, last station): the stretch of a route id that also carries a
            # branch (see Shaoxing); the stations in between by walking the route's links
            path, loop = ea_stretch(edges, nodes, *line_def[6]), False
        else:
            path, loop = ea_union_path(edges)
        stations = []
        for nid in path:
            nm, lat, lng = nodes[nid]
            p0, p1 = py.get(nm, (None, None))
            stations.append(make_station(nm, nm, en(nm), p0, p1, lat, lng, "eastasian2025_wgs84"))
        lines.append(make_line(key, name, name_en, short, hex_to_rgb(palette.get(pal)), loop,
                               len(lines) + 1, stations))
    return lines


# Chengdu: route ids of the east-asian graph -> line.  Line numbers checked against
# railmapgen/rmg-templates (chengdumetro/cd8, cd17, cd19, cd27, S3(资阳)线: station lists and the
# interchange badges they carry for Lines 1-10 and 18).  Route 18 is the 天府站 - 天府机场北
# section that Line 19 runs through (cd19 template); route 14 is the 四河 - 五根松 branch of Line 1.
CD_LINES = [
    ("1", "1号线", "Line 1", "1", "cd1", ["13"]),
    ("1-2", "1号线(四河—五根松)", "Line 1 (Wugensong branch)", "1", "cd1", ["14"]),
    ("2", "2号线", "Line 2", "2", "cd2", ["1"]),
    ("3", "3号线", "Line 3", "3", "cd3", ["3"]),
    ("4", "4号线", "Line 4", "4", "cd4", ["4"]),
    ("5", "5号线", "Line 5", "5", "cd5", ["5"]),
    ("6", "6号线", "Line 6", "6", "cd6", ["6"]),
    ("7", "7号线", "Line 7", "7", "cd7", ["7", "8"]),  # loop; both route ids run the same ring
    ("8", "8号线", "Line 8", "8", "cd8", ["9"]),
    ("9", "9号线", "Line 9", "9", "cd9", ["10"]),
    ("10", "10号线", "Line 10", "10", "cd10", ["11"]),
    ("17", "17号线", "Line 17", "17", "cd17", ["15"]),
    ("18", "18号线", "Line 18", "18", "cd18", ["16"]),
    ("19", "19号线", "Line 19", "19", "cd19", ["17", "18"]),
    ("27", "27号线", "Line 27", "27", "cd27", ["12"]),
    ("S3", "S3线(资阳线)", "Line S3 (Ziyang)", "S3", "cds3", ["2"]),
]


def build_chengdu():
    return build_ea_city("chengdu", CD_LINES, "rmg_palette_chengdu.json")


# Wuhan: route ids of the east-asian graph -> line.  Line numbers checked against
# railmapgen/rmg-templates whrt/wh5, wh6, wh7, wh11, wh19, wh21 (station lists) and the
# interchange badges in them (Lines 1, 2, 3, 4, 8).  Line 16 (route 9, 国博中心南 - 通航机场) is
# the one line no template confirms: its number comes only from the rmg-palette list (wh16).
WH_LINES = [
    ("1", "1号线", "Line 1", "1", "wh1", ["1"]),
    ("2", "2号线", "Line 2", "2", "wh2", ["2"]),
    ("3", "3号线", "Line 3", "3", "wh3", ["3"]),
    ("4", "4号线", "Line 4", "4", "wh4", ["4"]),
    ("5", "5号线", "Line 5", "5", "wh5", ["5"]),
    ("6", "6号线", "Line 6", "6", "wh6", ["12"]),
    ("7", "7号线", "Line 7", "7", "wh7", ["6"]),
    ("8", "8号线", "Line 8", "8", "wh8", ["7"]),
    ("11", "11号线", "Line 11", "11", "wh11", ["8"]),
    ("16", "16号线", "Line 16", "16", "wh16", ["9"]),
    ("19", "19号线", "Line 19", "19", "wh19", ["10"]),
    ("21", "21号线(阳逻线)", "Line 21 (Yangluo Line)", "21", "wh21", ["11"]),
]


def build_wuhan():
    return build_ea_city("wuhan", WH_LINES, "rmg_palette_wuhan.json")


# Nanjing: route ids of the east-asian graph -> line.  Lines 1-5 and S1-S9 follow from their
# termini; routes 6 and 7 are Lines 7 and 10 by railmapgen/rmg-templates njmetro/nj10 (station
# list 雨山路 ... 中胜 ... 安德门, with a Line 7 interchange badge at 中胜, which route 6 serves).
# Route 1 (Line 1) runs 中国药科大学 - 八卦洲大桥南 as one service in the source.
NJ_LINES = [
    ("1", "1号线", "Line 1", "1", "nj1", ["1"]),
    ("2", "2号线", "Line 2", "2", "nj2", ["2"]),
    ("3", "3号线", "Line 3", "3", "nj3", ["3"]),
    ("4", "4号线", "Line 4", "4", "nj4", ["4"]),
    ("5", "5号线", "Line 5", "5", "nj5", ["5"]),
    ("7", "7号线", "Line 7", "7", "nj7", ["6"]),
    ("10", "10号线", "Line 10", "10", "nj10", ["7"]),
    ("S1", "S1号线(机场线)", "Line S1 (Airport Line)", "S1", "s1", ["11"]),
    ("S3", "S3号线(宁和线)", "Line S3 (Ninghe Line)", "S3", "s3", ["12"]),
    ("S6", "S6号线(宁句线)", "Line S6 (Ningju Line)", "S6", "s6", ["13"]),
    ("S7", "S7号线(宁溧线)", "Line S7 (Ningli Line)", "S7", "s7", ["14"]),
    ("S8", "S8号线(宁天线)", "Line S8 (Ningtian Line)", "S8", "s8", ["15"]),
    ("S9", "S9号线(宁高线)", "Line S9 (Ninggao Line)", "S9", "s9", ["16"]),
]


def build_nanjing():
    return build_ea_city("nanjing", NJ_LINES, "rmg_palette_nanjing.json")


# Xi'an: the route ids of the east-asian graph equal the line numbers; routes 7 and 8 both run
# the Line 8 ring (the source has no Line 7), so they are joined into one loop.  The source
# excludes the Xihu line (not a metro), which is left out here as well.
XA_LINES = [
    ("1", "1号线", "Line 1", "1", "xa1", ["1"]),
    ("2", "2号线", "Line 2", "2", "xa2", ["2"]),
    ("3", "3号线", "Line 3", "3", "xa3", ["3"]),
    ("4", "4号线", "Line 4", "4", "xa4", ["4"]),
    ("5", "5号线", "Line 5", "5", "xa5", ["5"]),
    ("6", "6号线", "Line 6", "6", "xa6", ["6"]),
    ("8", "8号线", "Line 8", "8", "xa8", ["7", "8"]),  # loop
    ("9", "9号线", "Line 9", "9", "xa9", ["9"]),
    ("10", "10号线", "Line 10", "10", "xa10", ["10"]),
    ("14", "14号线", "Line 14", "14", "xa14", ["14"]),
    ("16", "16号线", "Line 16", "16", "xa16", ["16"]),
]


def build_xian():
    return build_ea_city("xian", XA_LINES, "rmg_palette_xian.json")


# Chongqing: route ids of the east-asian graph -> line, by termini and shared stations (no
# rmg-templates station list was checked for Chongqing).  Route 4 is Line 3 (鱼洞 - 江北机场T2航站楼)
# and route 3 its 碧津 - 举人坝 branch; route 11 is the Line 6 branch 礼嘉 - 沙河坝 (the palette
# calls Line 6 "6号线/国博线"); routes 12 and 13 both run the Loop line.  Route 13 also carries
# three stations 刘家坪 - 百乐园 - 桃花桥 - 重庆东站 not joined to the loop: their line is not
# known from the allowed sources, so they are left out (listed as a gap).
CQ_LOOP_ONLY = "12"
CQ_LINES = [
    ("1", "1号线", "Line 1", "1", "cq1", ["1"]),
    ("2", "2号线", "Line 2", "2", "cq2", ["2"]),
    ("3", "3号线", "Line 3", "3", "cq3", ["4"]),
    ("3-2", "3号线(碧津—举人坝)", "Line 3 (Jurenba branch)", "3", "cq3", ["3"]),
    ("4", "4号线", "Line 4", "4", "cq4", ["17"]),
    ("5", "5号线", "Line 5", "5", "cq5", ["5"]),
    ("6", "6号线", "Line 6", "6", "cq6", ["6"]),
    ("6-2", "6号线(礼嘉—沙河坝)", "Line 6 (Shaheba branch)", "6", "cq6", ["11"]),
    ("9", "9号线", "Line 9", "9", "cq9", ["7"]),
    ("10", "10号线", "Line 10", "10", "cq10", ["8"]),
    ("18", "18号线", "Line 18", "18", "cq18", ["9"]),
    ("HX", "环线", "Loop Line", "HX", "loop", [CQ_LOOP_ONLY]),
    ("JT", "江跳线", "Jiangtiao Line", "JT", "jiangtiao", ["15"]),
    ("BT", "璧铜线", "Bitong Line", "BT", "bitong", ["10"]),
]


def build_chongqing():
    return build_ea_city("chongqing", CQ_LINES, "rmg_palette_chongqing.json")


# Tianjin: route ids of the east-asian graph -> line, by termini and shared stations (no
# rmg-templates station list was checked for Tianjin).  Line 4 runs as two separate sections in
# the source (route 7 东南角 - 新兴村, route 6 小街 - 西站), kept as 4 and 4-2.  Route 11
# (京华东道 - 精武 - 团泊健康城 - 团泊医学园) is left out: its line is not known from the allowed
# sources.  Station names follow the source, which writes 西站 / 北站 / 南站 without the city.
TJ_LINES = [
    ("1", "1号线", "Line 1", "1", "tj1", ["1"]),
    ("2", "2号线", "Line 2", "2", "tj2", ["2"]),
    ("3", "3号线", "Line 3", "3", "tj3", ["3"]),
    ("4", "4号线(东南角—新兴村)", "Line 4", "4", "tj4", ["7"]),
    ("4-2", "4号线(小街—西站)", "Line 4", "4", "tj4", ["6"]),
    ("5", "5号线", "Line 5", "5", "tj5", ["4"]),
    ("6", "6号线", "Line 6", "6", "tj6", ["5"]),
    ("8", "8号线", "Line 8", "8", "tj8", ["8"]),
    ("9", "9号线", "Line 9", "9", "tj9", ["9"]),
    ("10", "10号线", "Line 10", "10", "tj10", ["10"]),
    ("11", "11号线", "Line 11", "11", "tj11", ["12"]),
]


def build_tianjin():
    return build_ea_city("tianjin", TJ_LINES, "rmg_palette_tianjin.json")


# Suzhou: route ids of the east-asian graph -> line, by termini (no rmg-templates station list
# was checked for Suzhou).  Route 9 is Line 11 (唯亭 - 花桥, through Kunshan).  The 红庄 - 木里
# section is part of route 7 (Line 7) in the source.
SZH_LINES = [
    ("1", "1号线", "Line 1", "1", "sz1", ["1"]),
    ("2", "2号线", "Line 2", "2", "sz2", ["2"]),
    ("3", "3号线", "Line 3", "3", "sz3", ["3"]),
    ("4", "4号线", "Line 4", "4", "sz4", ["4"]),
    ("5", "5号线", "Line 5", "5", "sz5", ["5"]),
    ("6", "6号线", "Line 6", "6", "sz6", ["6"]),
    ("7", "7号线", "Line 7", "7", "sz7", ["7"]),
    ("8", "8号线", "Line 8", "8", "sz8", ["8"]),
    ("11", "11号线", "Line 11", "11", "sz11", ["9"]),
]


def build_suzhou():
    return build_ea_city("suzhou", SZH_LINES, "rmg_palette_suzhou.json")


# Zhengzhou: route ids of the east-asian graph -> line.  Checked against railmapgen/rmg-templates
# zzmetro/zz9 (南四环 ... 郑州航空港站 = route 12), zz12 (梁湖 ... 龙子湖东 = route 10) and zz6
# (贾峪 ... 清华附中 = route 7, with a Line 8 badge at 小营 (route 9) and a Line 14 badge at
# 奥体中心 (route 11)).  Route 8 (黄河博览馆 - 南岗刘) is Line 7 by elimination; route 14
# (郑州火车站 - 郑州西站) is Line 10 by its termini.  Routes 5 and 6 both run the Line 5 ring.
ZZ_LINES = [
    ("1", "1号线", "Line 1", "1", "zz1", ["1"]),
    ("2", "2号线", "Line 2", "2", "zz2", ["2"]),
    ("3", "3号线", "Line 3", "3", "zz3", ["3"]),
    ("4", "4号线", "Line 4", "4", "zz4", ["4"]),
    ("5", "5号线", "Line 5", "5", "zz5", ["5", "6"]),  # loop
    ("6", "6号线", "Line 6", "6", "zz6", ["7"]),
    ("7", "7号线", "Line 7", "7", "zz7", ["8"]),
    ("8", "8号线", "Line 8", "8", "zz8", ["9"]),
    ("9", "9号线(城郊线)", "Line 9 (Suburban Line)", "9", "zz9", ["12"]),
    ("10", "10号线", "Line 10", "10", "zz10", ["14"]),
    ("12", "12号线", "Line 12", "12", "zz12", ["10"]),
    ("14", "14号线", "Line 14", "14", "zz14", ["11"]),
    ("ZX", "郑许线", "Zhengxu Line", "ZX", "zz17", ["13"]),
]


def build_zhengzhou():
    return build_ea_city("zhengzhou", ZZ_LINES, "rmg_palette_zhengzhou.json")


# Hefei: route ids 1-5 equal line numbers (termini; railmapgen/rmg-templates hfmetro/hf4 confirms
# Line 4 青龙岗 ... 北雁湖 ... and the names 合肥七中 / 图书馆); route 6 is Line 8 (hfmetro/hf8, same
# station list 一里井 - 北城高铁站).  Route 7 (复兴集 - 烧脉岗, 7 stations, not joined to any other
# route in the source) is left out: its line is not confirmed by an allowed source.
HF_LINES = [
    ("1", "1号线", "Line 1", "1", "hf1", ["1"]),
    ("2", "2号线", "Line 2", "2", "hf2", ["2"]),
    ("3", "3号线", "Line 3", "3", "hf3", ["3"]),
    ("4", "4号线", "Line 4", "4", "hf4", ["4"]),
    ("5", "5号线", "Line 5", "5", "hf5", ["5"]),
    ("8", "8号线", "Line 8", "8", "hf8", ["6"]),
]


def build_hefei():
    return build_ea_city("hefei", HF_LINES, "rmg_palette_hefei.json")


# Qingdao: route ids -> lines checked against railmapgen/rmg-templates (qingdao/qd6, qd8, qd13 badge,
# qd7) and termini: 1 Line 1 (东郭庄 - 王家港), 2-4 Lines 2-4, 5 Line 6, 6 Line 8 (胶州北站 - 青岛北站),
# 8 Line 11 (钱谷山 - 苗岭路), 9 Line 13 (董家口火车站 - 嘉陵江西路).  Route 7 (青岛北站 - 五四广场,
# 8 stations) is left out: its line number is not confirmed by an allowed source.
QD_LINES = [
    ("1", "1号线", "Line 1", "1", "qd1", ["1"]),
    ("2", "2号线", "Line 2", "2", "qd2", ["2"]),
    ("3", "3号线", "Line 3", "3", "qd3", ["3"]),
    ("4", "4号线", "Line 4", "4", "qd4", ["4"]),
    ("6", "6号线", "Line 6", "6", "qd6", ["5"]),
    ("8", "8号线", "Line 8", "8", "qd8", ["6"]),
    ("11", "11号线", "Line 11", "11", "qd11", ["8"]),
    ("13", "13号线", "Line 13", "13", "qd13", ["9"]),
]


def build_qingdao():
    return build_ea_city("qingdao", QD_LINES, "rmg_palette_qingdao.json")


# Luoyang: route ids 1 and 2 are Lines 1 (红山 - 杨湾) and 2 (二乔路 - 八里堂), by termini; the
# two lines cross at 解放路.
LY_LINES = [
    ("1", "1号线", "Line 1", "1", "ly1", ["1"]),
    ("2", "2号线", "Line 2", "2", "ly2", ["2"]),
]


def build_luoyang():
    return build_ea_city("luoyang", LY_LINES, "rmg_palette_luoyang.json")


# Xiamen: route ids 1-3 are Lines 1-3 (termini 镇海路 - 岩内, 天竺山 - 五缘湾, 蔡厝 - 厦门火车站).
# Route 2 lists both 东瑶 -> 新阳大道 and 新阳大道 -> 马銮中心 -> 鼎美 -> 东瑶: the direct link
# skips the two stations the route also serves (opened later), so it is dropped.
XM_LINES = [
    ("1", "1号线", "Line 1", "1", "xm1", ["1"]),
    ("2", "2号线", "Line 2", "2", "xm2", ["2"]),
    ("3", "3号线", "Line 3", "3", "xm3", ["3"]),
]
XM_DROP_LINKS = [("东瑶", "新阳大道")]


def build_xiamen():
    return build_ea_city("xiamen", XM_LINES, "rmg_palette_xiamen.json", XM_DROP_LINKS)


# Lanzhou: route 1 = Line 1 (东岗 - 陈官营), route 2 = Line 2 (雁白大桥 - 东方红广场), by termini.
LZ_LINES = [
    ("1", "1号线", "Line 1", "1", "lz1", ["1"]),
    ("2", "2号线", "Line 2", "2", "lz2", ["2"]),
]


def build_lanzhou():
    return build_ea_city("lanzhou", LZ_LINES, "rmg_palette_lanzhou.json")


# Urumqi: route 1 = Line 1 (国际机场 - 三屯碑).  Route 2 is a single link 国际机场 -> 国际机场北, a
# node added by hand in the source (no city prefix, 6-decimal coordinates); its line is not
# confirmed by an allowed source, so it is left out.
UR_LINES = [
    ("1", "1号线", "Line 1", "1", "urumqi1", ["1"]),
]


def build_urumqi():
    return build_ea_city("urumqi", UR_LINES, "rmg_palette_urumqi.json")


# Hohhot: route 1 = Line 1 (伊利健康谷 - 坝堰(机场)), route 2 = Line 2 (塔利东路 - 阿尔山路), by
# termini; the lines cross at 新华广场.
HH_LINES = [
    ("1", "1号线", "Line 1", "1", "hhht1", ["1"]),
    ("2", "2号线", "Line 2", "2", "hhht2", ["2"]),
]


def build_hohhot():
    return build_ea_city("hohhot", HH_LINES, "rmg_palette_hohhot.json")


# Changzhou: route 1 = Line 1 (森林公园 - 南夏墅), route 2 = Line 2 (五一路 - 青枫公园), by termini;
# the lines cross at 文化宫.
CZ_LINES = [
    ("1", "1号线", "Line 1", "1", "cz1", ["1"]),
    ("2", "2号线", "Line 2", "2", "cz2", ["2"]),
]


def build_changzhou():
    return build_ea_city("changzhou", CZ_LINES, "rmg_palette_changzhou.json")


# Shaoxing: route 1 carries Line 1 姑娘桥 - 芳泉 and its branch 黄酒小镇 - 会展中心 (绍兴北站) under
# one route id; they are split by their end stations (ea_stretch).  Route 2 (人民医院总院 - 梅山广场
# - ... - 檀渎) consists of nodes added by hand in the source, one named 豆姜（兼停车场） ("with
# depot"), i.e. planning names; its status is not confirmed by an allowed source: left out.
SX_LINES = [
    ("1", "1号线", "Line 1", "1", "sx1", ["1"], ("姑娘桥", "芳泉")),
    ("1-2", "1号线(黄酒小镇—会展中心)", "Line 1 (branch)", "1", "sx1", ["1"], ("黄酒小镇", "会展中心")),
]


def build_shaoxing():
    return build_ea_city("shaoxing", SX_LINES, "rmg_palette_shaoxing.json")


# Xuzhou: route ids 1-3 are Lines 1-3 by termini (路窝 - 徐州东站, 客运北站 - 新城区东, 银山 - 振兴大道).
XZ_LINES = [
    ("1", "1号线", "Line 1", "1", "xz1", ["1"]),
    ("2", "2号线", "Line 2", "2", "xz2", ["2"]),
    ("3", "3号线", "Line 3", "3", "xz3", ["3"]),
]


def build_xuzhou():
    return build_ea_city("xuzhou", XZ_LINES, "rmg_palette_xuzhou.json")


# Taiyuan: route 1 = Line 1 (河龙湾 - 武宿1号2号航站楼), route 2 = Line 2 (尖草坪 - 西桥), by termini;
# the lines cross at 大南门.
TY_LINES = [
    ("1", "1号线", "Line 1", "1", "ty1", ["1"]),
    ("2", "2号线", "Line 2", "2", "ty2", ["2"]),
]


def build_taiyuan():
    return build_ea_city("taiyuan", TY_LINES, "rmg_palette_taiyuan.json")


# Guiyang: route 1 = Line 1 (窦官 - 小孟工业园), route 3 = Line 2 (白云北路 - 中兴路), route 4 = Line 3
# (洛湾 - 桐木岭(省委党校)), route 2 = Line S1 (望城坡 - 皂角坝), by termini and the palette's line list.
GY_LINES = [
    ("1", "1号线", "Line 1", "1", "gy1", ["1"]),
    ("2", "2号线", "Line 2", "2", "gy2", ["3"]),
    ("3", "3号线", "Line 3", "3", "gy3", ["4"]),
    ("S1", "S1号线", "Line S1", "S1", "gys1", ["2"]),
]


def build_guiyang():
    return build_ea_city("guiyang", GY_LINES, "rmg_palette_guiyang.json")


# Jinan: route ids 1-3 are Lines 1-3 by termini (方特 - 工研院, 彭家庄 - 王府庄, 机场南 - 龙洞).
JN_LINES = [
    ("1", "1号线", "Line 1", "1", "jnr01", ["1"]),
    ("2", "2号线", "Line 2", "2", "jnr02", ["2"]),
    ("3", "3号线", "Line 3", "3", "jnr03", ["3"]),
]


def build_jinan():
    return build_ea_city("jinan", JN_LINES, "rmg_palette_jinan.json")


# Nanning: route ids 1-5 are Lines 1-5 by termini (火车东站 - 石埠, 坛泽 - 西津, 科园大道 - 平良立交,
# 楞塘村 - 洪运路, 国凯大道 - 金桥客运站).  The link 朝阳广场 - 火车站 carries routes 1 and 2.
NN_LINES = [
    ("1", "1号线", "Line 1", "1", "nn1", ["1"]),
    ("2", "2号线", "Line 2", "2", "nn2", ["2"]),
    ("3", "3号线", "Line 3", "3", "nn3", ["3"]),
    ("4", "4号线", "Line 4", "4", "nn4", ["4"]),
    ("5", "5号线", "Line 5", "5", "nn5", ["5"]),
]


def build_nanning():
    return build_ea_city("nanning", NN_LINES, "rmg_palette_nanning.json")


# Wuxi: route 1 = Line 1 (南方泉 - 堰桥), route 3 = Line 2 (梅园开原寺 - 无锡东站 - 安镇), route 4 =
# Line 3 (苏庙 - 硕放机场).  Route 5 holds two pieces that are not joined: 江阴外滩 - 堰桥 (Line S1,
# the palette's "1号线/S1线（锡澄线）" colour) and 刘潭 - 博览中心 (Line 4, by termini); split by end
# stations.
WX_LINES = [
    ("1", "1号线", "Line 1", "1", "wx1", ["1"]),
    ("2", "2号线", "Line 2", "2", "wx2", ["3"]),
    ("3", "3号线", "Line 3", "3", "wx3", ["4"]),
    ("4", "4号线", "Line 4", "4", "wx4", ["5"], ("刘潭", "博览中心")),
    ("S1", "S1线(锡澄线)", "Line S1", "S1", "wx1", ["5"], ("江阴外滩", "堰桥")),
]


def build_wuxi():
    return build_ea_city("wuxi", WX_LINES, "rmg_palette_wuxi.json")


# Dongguan: the source's only route (route id 1, 虎门火车站 - 东莞火车站) is Line 2: railmapgen/rmg-templates
# dgmetro/dg2 lists the same stations in the same order (with 市民中心 where the source has 鸿福路).
DG_LINES = [
    ("2", "2号线", "Line 2", "2", "r2", ["1"]),
]


def build_dongguan():
    return build_ea_city("dongguan", DG_LINES, "rmg_palette_dongguan.json")


# --------------------------------------------------------------------------------------
# Output and validation
# --------------------------------------------------------------------------------------
DATUM = {"beijing": "WGS84", "shanghai": "WGS84", "guangzhou": "WGS84", "shenzhen": "WGS84",
         "hangzhou": "WGS84", "chengdu": "WGS84", "wuhan": "WGS84",
         "nanjing": "WGS84", "xian": "WGS84", "chongqing": "WGS84",
         "tianjin": "WGS84", "suzhou": "WGS84",
         "zhengzhou": "WGS84", "hefei": "WGS84", "qingdao": "WGS84", "luoyang": "WGS84", "xiamen": "WGS84", "lanzhou": "WGS84", "urumqi": "WGS84", "hohhot": "WGS84", "changzhou": "WGS84", "shaoxing": "WGS84", "xuzhou": "WGS84", "taiyuan": "WGS84", "guiyang": "WGS84", "jinan": "WGS84", "nanning": "WGS84", "wuxi": "WGS84", "dongguan": "WGS84"}
BUILDERS = {"beijing": build_beijing, "shanghai": build_shanghai,
            "guangzhou": build_guangzhou, "shenzhen": build_shenzhen,
            "hangzhou": build_hangzhou, "chengdu": build_chengdu, "wuhan": build_wuhan,
            "nanjing": build_nanjing, "xian": build_xian, "chongqing": build_chongqing,
            "tianjin": build_tianjin, "suzhou": build_suzhou,
            "zhengzhou": build_zhengzhou, "hefei": build_hefei, "qingdao": build_qingdao, "luoyang": build_luoyang, "xiamen": build_xiamen, "lanzhou": build_lanzhou, "urumqi": build_urumqi, "hohhot": build_hohhot, "changzhou": build_changzhou, "shaoxing": build_shaoxing, "xuzhou": build_xuzhou, "taiyuan": build_taiyuan, "guiyang": build_guiyang, "jinan": build_jinan, "nanning": build_nanning, "wuxi": build_wuxi, "dongguan": build_dongguan}


def unify_shared(lines):
    """Give a station the same coordinates / names on every line it serves (first seen wins)."""
    best = {}
    for ln in lines:
        for s in ln["stations"]:
            b = best.setdefault(s["key"], {})
            for f in ("name_en", "pinyin", "pinyin_full"):
                if b.get(f) is None and s.get(f) is not None:
                    b[f] = s[f]
            if b.get("lat") is None and s.get("lat") is not None:
                b["lat"], b["lng"], b["coord_source"] = s["lat"], s["lng"], s["coord_source"]
    for ln in lines:
        for s in ln["stations"]:
            b = best[s["key"]]
            for f in ("name_en", "pinyin", "pinyin_full"):
                if s.get(f) is None:
                    s[f] = b.get(f)
            if b.get("lat") is not None:
                s["lat"], s["lng"], s["coord_source"] = b["lat"], b["lng"], b["coord_source"]


def validate(city, doc):
    lat0, lat1, lng0, lng1 = BBOX[city]
    lines = doc["lines"]
    keys = {}
    problems = []
    n_st_line = 0
    for ln in lines:
        n_st_line += len(ln["stations"])
        seen = set()
        for s in ln["stations"]:
            if s["key"] in seen:
                problems.append("%s: station %s twice on line %s" % (city, s["key"], ln["key"]))
            seen.add(s["key"])
            keys.setdefault(s["key"], []).append(ln["key"])
            if s["lat"] is None:
                problems.append("%s: no coordinates for %s (%s)" % (city, s["key"], ln["key"]))
            elif not (lat0 <= s["lat"] <= lat1 and lng0 <= s["lng"] <= lng1):
                problems.append("%s: %s outside bbox (%.5f,%.5f)" % (city, s["key"], s["lat"], s["lng"]))
        # consecutive stations far apart hint at ordering problems
        for a, b in zip(ln["stations"], ln["stations"][1:]):
            if a["lat"] is not None and b["lat"] is not None:
                dist = haversine_m(a["lat"], a["lng"], b["lat"], b["lng"])
                if dist > 12000:
                    problems.append("%s: %s -> %s on %s is %.1f km" % (
                        city, a["key"], b["key"], ln["key"], dist / 1000))
    # first/last sanity: first train before last train (service day starts 04:00)
    for ln in lines:
        for s in ln["stations"]:
            for f, l in (("first_time", "last_time"), ("turn_first_time", "turn_last_time")):
                if s[f] and s[l] and parse_hhmm(s[f]) > parse_hhmm(s[l]):
                    problems.append("%s: %s on %s: %s %s after %s %s" % (
                        city, s["key"], ln["key"], f, s[f], l, s[l]))
        if ln["loop"] and ln["stations"] and ln["stations"][0]["key"] == ln["stations"][-1]["key"]:
            problems.append("%s: loop %s repeats its first station at the end" % (city, ln["key"]))
    transfers = {k: v for k, v in keys.items() if len(v) > 1}
    with_times = sum(1 for ln in lines for s in ln["stations"] if s["first_time"] or s["turn_first_time"])
    with_hours = sum(1 for ln in lines if ln.get("service_hours"))
    with_coord = sum(1 for ln in lines for s in ln["stations"] if s["lat"] is not None)
    with_en = sum(1 for ln in lines for s in ln["stations"] if s["name_en"])
    with_py = sum(1 for ln in lines for s in ln["stations"] if s["pinyin"])
    summary = {
        "lines": len(lines),
        "stations_unique": len(keys),
        "line_station_rows": n_st_line,
        "transfer_stations": len(transfers),
        "rows_with_coords": with_coord,
        "rows_with_name_en": with_en,
        "rows_with_pinyin": with_py,
        "rows_with_times": with_times,
        "lines_with_service_hours": with_hours,
        "lines_without_color": [ln["key"] for ln in lines if not ln["color"]],
    }
    return summary, problems


def main(argv):
    check = "--check" in argv
    out_dir = HERE
    if "--out" in argv:
        i = argv.index("--out")
        out_dir = argv[i + 1]
        argv = argv[:i] + argv[i + 2:]
        os.makedirs(out_dir, exist_ok=True)
    only = [a for a in argv if not a.startswith("-")]
    report = {}
    for city, fn in BUILDERS.items():
        if only and city not in only:
            continue
        lines = fn()
        unify_shared(lines)
        doc = {
            "city": CITY_META[city],
            "datum": DATUM[city],
            "lines": lines,
        }
        with open(os.path.join(out_dir, city + ".json"), "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False, indent=2)
            f.write("\n")
        report[city] = validate(city, doc)
    if check:
        for city, (summary, problems) in report.items():
            print("==", city, json.dumps(summary, ensure_ascii=False))
            if city == "shanghai":
                for line_key, st, d, v in SH_DROPPED_TIMES:
                    print("   - shanghai: dropped Amap last train %s at %s on %s (%s; isolated spike)" % (
                        v, st, line_key, "towards end_station" if d == "f" else "towards start_station"))
            if city == "hangzhou":
                for line_key, st, term in HZ_UNRESOLVED_TIMES:
                    print("   - hangzhou: time entry towards %s at %s on %s: terminus not on the line" % (
                        term, st, line_key))
            for p in problems[:60]:
                print("   !", p)
            if len(problems) > 60:
                print("   ! ... %d more" % (len(problems) - 60))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
