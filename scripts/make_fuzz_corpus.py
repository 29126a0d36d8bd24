#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora under fuzz/corpus/<target>/: small files of each real
format the targets read, made here from scratch. Run it again after changing it; the files are
committed. Usage: scripts/make_fuzz_corpus.py [output folder, default fuzz/corpus]."""
import os
import shutil
import struct
import sys

out_root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus")


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def astr(s):
    """An archive string: a length prefix of 1, 3 or 7 bytes, then the bytes."""
    b = s.encode() if isinstance(s, str) else s
    n = len(b)
    if n < 0xFF:
        return bytes([n]) + b
    if n < 0xFFFE:
        return b"\xff" + u16(n) + b
    return b"\xff" + u16(0xFFFF) + u32(n) + b


# Bitmaps ---------------------------------------------------------------------------------

def info_header(w, h, bpp, comp=0, clr=0, size=40):
    head = u32(size) + u32(w) + u32(h) + u16(1) + u16(bpp) + u32(comp) + u32(0)
    head += u32(2835) + u32(2835) + u32(clr) + u32(0)
    return head + b"\0" * (size - 40)


def core_header(w, h, bpp):
    return u32(12) + u16(w) + u16(h) + u16(1) + u16(bpp)


def bitmap_file(dib, offset=0):
    return b"BM" + u32(14 + len(dib)) + u32(0) + u32(offset) + dib


def palette(n, entry=4):
    out = b""
    for i in range(n):
        c = bytes([(i * 37) & 255, (i * 91) & 255, (i * 13) & 255])
        out += c + (b"\0" if entry == 4 else b"")
    return out


def rows(w, h, bpp, seed=1):
    stride = ((w * bpp + 31) // 32) * 4
    out = b""
    for y in range(h):
        out += bytes(((x * seed + y * 7) & 255) for x in range(stride))
    return out


def rle8_picture(w, h):
    data = b""
    for y in range(h):
        if y % 3 == 0:
            data += bytes([w, y & 3])                                 # a run over the row
        elif y % 3 == 1:
            lit = bytes((x & 3) for x in range(min(w, 5)))
            data += b"\0" + bytes([len(lit)]) + lit + (b"\0" if len(lit) & 1 else b"")
        else:
            data += b"\0\x02\x01\x00" + bytes([1, 2])                  # a move, then a run
        data += b"\0\0"
    return data + b"\0\x01"


def rle4_picture(w, h):
    data = b""
    for y in range(h):
        data += bytes([w, 0x12]) + b"\0\0"
    data += b"\0\x03\x12\x30" + b"\0\x01"
    return data


def bitmaps():
    files = {}
    for bpp in (1, 4, 8):
        n = 1 << bpp
        files["plain%d.bmp" % bpp] = bitmap_file(info_header(5, 3, bpp, 0, 0) + palette(n) + rows(5, 3, bpp))
    files["plain8_few_colours.bmp"] = bitmap_file(info_header(4, 2, 8, 0, 3) + palette(3) + rows(4, 2, 8))
    for bpp in (16, 24, 32):
        files["plain%d.bmp" % bpp] = bitmap_file(info_header(3, 3, bpp) + rows(3, 3, bpp))
    files["top_down32.bmp"] = bitmap_file(info_header(2, -2 & 0xFFFFFFFF, 32) + rows(2, 2, 32))
    files["fields16.bmp"] = bitmap_file(info_header(3, 2, 16, 3) + u32(0xF800) + u32(0x07E0) + u32(0x001F) + rows(3, 2, 16))
    files["fields32.bmp"] = bitmap_file(info_header(3, 2, 32, 3) + u32(0xFF0000) + u32(0xFF00) + u32(0xFF) + rows(3, 2, 32))
    files["v4_24.bmp"] = bitmap_file(info_header(2, 2, 24, 0, 0, 108) + rows(2, 2, 24))
    files["rle8.bmp"] = bitmap_file(info_header(6, 5, 8, 1, 4) + palette(4) + rle8_picture(6, 5))
    files["rle4.bmp"] = bitmap_file(info_header(4, 3, 4, 2, 4) + palette(4) + rle4_picture(4, 3))
    files["core8.bmp"] = bitmap_file(core_header(3, 2, 8) + palette(256, 3) + rows(3, 2, 8))
    files["core24.bmp"] = bitmap_file(core_header(2, 2, 24) + rows(2, 2, 24))
    # Runs far beyond a tiny picture: the kind of data that once stepped a column counter out of
    # range.
    many = (b"\xff\x01" + b"\0\x02\xff\x00") * 20000
    files["rle8_overlong.bmp"] = bitmap_file(info_header(1, 1, 8, 1, 2) + palette(2) + many)
    return files


# Clips -----------------------------------------------------------------------------------

def chunk(cid, data):
    return cid + u32(len(data)) + data + (b"\0" if len(data) & 1 else b"")


def lst(kind, data):
    return chunk(b"LIST", kind + data)


def avi(w, h, bpp, comp, colours, frames, micros=50000, audio_first=False, rec=False, nest=0):
    avih = u32(micros) + u32(0) * 3 + u32(len(frames)) + u32(0) + u32(2 if audio_first else 1)
    avih += u32(0) + u32(w) + u32(h) + b"\0" * 16

    def strh(kind):
        s = kind + (b"DIB " if kind == b"vids" else b"\0" * 4)
        s += u32(0) * 3 + u32(1) + u32(20)  # flags, priority, frames to skip; scale 1, rate 20
        s += u32(0) * 5 + b"\0" * 8
        return s

    strf = info_header(w, h, bpp, comp, len(colours)) + b"".join(u32(c) for c in colours)
    streams = b""
    movi = b""
    prefix = b"01" if audio_first else b"00"
    if audio_first:
        streams += lst(b"strl", chunk(b"strh", strh(b"auds")) + chunk(b"strf", b"a" * 16))
        movi += chunk(b"00wb", b"w" * 6)
    streams += lst(b"strl", chunk(b"strh", strh(b"vids")) + chunk(b"strf", strf))
    for f in frames:
        c = chunk(prefix + (b"dc" if comp else b"db"), f)
        movi += lst(b"rec ", c) if rec else c
    inner = b""
    for _ in range(nest):
        inner = lst(b"rec ", inner + chunk(prefix + b"db", b"\x10" * 4))
    movi += inner
    body = b"AVI " + lst(b"hdrl", chunk(b"avih", avih) + streams) + lst(b"movi", movi)
    return b"RIFF" + u32(len(body)) + body


def clips():
    grey = [0x000000, 0x808080, 0xFFFFFF, 0xFF0000]
    files = {}
    files["plain8.avi"] = avi(4, 2, 8, 0, grey, [bytes([0, 1, 2, 3]) * 2, bytes([3, 2, 1, 0]) * 2])
    files["plain24.avi"] = avi(2, 2, 24, 0, [], [b"\x10" * 8, b"\x20" * 8, b""])
    files["rle8.avi"] = avi(4, 3, 8, 1, grey,
                            [b"\x04\x01\0\0\x04\x02\0\0\x04\x03\0\x01", b"\0\x02\x01\x01\x02\x03\0\x01", b"",
                             b"\0\x03\x01\x02\x03\0\0\x01"])
    files["audio_first.avi"] = avi(1, 1, 8, 1, grey, [b"\x01\x02\0\x01"], audio_first=True)
    files["rec_lists.avi"] = avi(2, 1, 8, 0, grey, [b"\x01\x02\0\0", b"\x02\x01\0\0"], rec=True)
    files["nested.avi"] = avi(1, 1, 24, 0, [], [b"\x30" * 4], nest=40)
    files["empty_repeats.avi"] = avi(1, 1, 24, 0, [], [b"\x40" * 4] + [b""] * 200)
    return files


# Replies and cache files -----------------------------------------------------------------

REPLIES = {
    "altavista.html": "<html><body><font>AltaVista found 12,345 results</font></body></html>",
    "altavista_about.html": "<p>We found about 1,234,567 results for <b>link:x</b></p>",
    "altavista_none.html": "<p>AltaVista found no document matching your query.</p>",
    "altavista_page.html": "<p>1 page found.</p>",
    "lycos.html": "<td>Showing Results 1-10 of&nbsp;250)</td> <p>Lycos</p>",
    "lycos_sites.html": "<p>2,345 Web sites were found in a search of the complete Lycos Web catalog</p>",
    "lycos_none.html": "<p>Sorry, your search yielded no results</p>",
    "google.html": "<title>Google Search: link:example.com</title> Results 1 - 10 of about <b>4,321</b>&nbsp;linking",
    "google_none.html": "<title>Google Search</title> did not match any documents.",
    "msn.html": "<title>MSN Search</title> <p>Results 1-10 of about 4,321&nbsp;results for x</p>",
    "msn_none.html": "<title>MSN Search</title> Sorry, no results were found for x",
}

SUGGESTIONS = {
    "lycos.html": "<td class=\"refinebox\"><a href=\"/a\">digital camera</a> <a href=\"/b\">camera &amp; lens</a>"
                  "</td></table>",
    "lycos_narrow.html": "NARROW YOUR SEARCH: <a>one</a> <a>two&nbsp;three</a></table>",
    "overture.html": "<table><tr><td>Count</td><td>Search Term</font></td></tr>"
                     "<tr><td>1234</td><td>digital camera</td></tr><tr><td>56</td><td>camera&amp;lens</td></tr>"
                     "</table>",
    "overture_secure.html": "Search Term</font><td align=right>12</td><td>word</td></table>",
    "teoma.html": "<img src=\"resultsSectionHeadRefineText.gif\"><div class=\"txtBox\"><a>refine one</a>"
                  "<a>refine two</a> Show All Refinements</div><table></table>",
    "pairs.txt": "|-|word one|12|word two|34|-|",
}

ALEXA = {
    "details.html": "<html><a>Traffic Rank for example.com: 1,234</a> <li>Online Since: 1998</li>"
                    "<li>Other sites that link to this site: 5,678</li></html>",
    "no_rank.html": "<img ALT=\"Traffic: <Top 100,000\"> <li>Other sites that link to this site: 12</li>",
    "software_error.html": "<H1>Software error:</H1><p>try again</p>",
    "nbsp.html": "Traffic Rank for x.org:&nbsp;#42</a>\r\n Other sites that link to this site: 7</li>",
}


def slot_table(slots):
    out = u16(len(slots))
    for key, pairs in slots:
        out += u16(len(pairs)) + astr(key)
        for a, b in pairs:
            out += astr(a) + astr(b)
    return out


def suggestion_caches():
    return {
        "two.sfk": slot_table([("digital camera", [("camera", "12"), ("lens", "3")]),
                               ("garden", [("garden tools", "40")])]),
        "long_string.sfk": slot_table([("x" * 300, [("y" * 70000, "1")])]),
        "empty.sfk": u16(0),
        "cut.sfk": slot_table([("seed", [("a", "1")])])[:-1],
    }


def link_caches():
    names = ["Altavista", "Lycos", "MSN", "Google"]
    return {
        "one.lnp": slot_table([("example.com", [(n, str(i * 10)) for i, n in enumerate(names)])]),
        "amp.lnp": slot_table([("nbsp;250&example.com", [("Lycos", "1 250")])]),
        "empty.lnp": u16(0),
    }


def site_lists():
    def rows(items):
        out = u16(len(items))
        for s, r, l in items:
            out += astr(s) + astr(r) + astr(l)
        return out
    return {
        "three.psy": rows([("example.com", "1234", "5678"), ("beta.org", "< 100000", "0"), ("gamma.net", "-", "-")]),
        "empty.psy": u16(0),
        "cut.psy": rows([("a.com", "1", "2")])[:-2],
    }


def write(target, files):
    folder = os.path.join(out_root, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in files.items():
        if isinstance(data, str):
            data = data.encode()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    write("bitmap_reader_fuzz", bitmaps())
    write("avi_reader_fuzz", clips())
    linkpop = dict(REPLIES)
    linkpop.update(link_caches())
    write("linkpop_extract_fuzz", linkpop)
    write("link_count_fuzz", {name: "example.com\n" + text for name, text in REPLIES.items()})
    write("suggestion_rules_fuzz", SUGGESTIONS)
    write("alexa_extract_fuzz", ALEXA)
    write("archive_reader_fuzz", suggestion_caches())
    write("site_list_fuzz", site_lists())


main()
