#!/usr/bin/env python3
"""Writes the seed corpus of the state-restore fuzzer into tests/fuzz/corpus/.

Each file is a host's state blob: JUCE's binary XML container (magic 0x21324356, text length, UTF-8 XML, a
zero byte) around a "PluginState" element whose attributes hold nested XML documents, written the way the
plug-in writes them, plus damaged and hostile variants. Re-running gives the same files.

    python3 tools/fuzz-corpus/make_corpus.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "tests", "fuzz", "corpus")
DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'


def escape(text):
    out = []
    for c in text:
        if c == "&":
            out.append("&amp;")
        elif c == "<":
            out.append("&lt;")
        elif c == ">":
            out.append("&gt;")
        elif c == '"':
            out.append("&quot;")
        elif c == "'":
            out.append("&apos;")
        elif ord(c) < 32:
            out.append("&#%d;" % ord(c))
        else:
            out.append(c)
    return "".join(out)


def document(body):
    return DECLARATION + "\r\n\r\n" + body + "\r\n"


def config(is_dark=None):
    return document("<ConfigState/>" if is_dark is None else '<ConfigState isDark="%d"/>' % is_dark)


def parameters(on="1.0", gain="0.0", layout="0.0"):
    return document(
        '<Parameters>\r\n  <PARAM id="Channel Config" value="%s"/>\r\n  <PARAM id="Master Gain" value="%s"/>\r\n'
        '  <PARAM id="Tarn On" value="%s"/>\r\n</Parameters>' % (layout, gain, on)
    )


def activity(l30=1, r30=1, lfe=1, lfel=1, lfer=1):
    return document(
        '<SPEAKER-ACTIVITY>\r\n  <SPEAKER-LAYOUT LABEL="Stereo">\r\n    <SPEAKER LABEL="L30" ACTIVE="%d"/>\r\n'
        '    <SPEAKER LABEL="R30" ACTIVE="%d"/>\r\n  </SPEAKER-LAYOUT>\r\n  <SPEAKER-LAYOUT LABEL="LFE">\r\n'
        '    <SPEAKER LABEL="LFE" ACTIVE="%d"/>\r\n  </SPEAKER-LAYOUT>\r\n  <SPEAKER-LAYOUT LABEL="LFE2ch">\r\n'
        '    <SPEAKER LABEL="LFEL40" ACTIVE="%d"/>\r\n    <SPEAKER LABEL="LFER40" ACTIVE="%d"/>\r\n'
        "  </SPEAKER-LAYOUT>\r\n</SPEAKER-ACTIVITY>" % (l30, r30, lfe, lfel, lfer)
    )


def plugin_state(attributes):
    inner = " ".join('%s="%s"' % (name, escape(value)) for name, value in attributes)
    return DECLARATION + " <PluginState" + (" " + inner if inner else "") + "/>"


def blob(xml, length=None, magic=0x21324356):
    data = xml.encode("utf-8")
    return struct.pack("<II", magic, len(data) if length is None else length) + data + b"\0"


def main():
    os.makedirs(OUT, exist_ok=True)
    version = ("Korvane_Tarn_Lite_Version", "3.3.2")
    default = plugin_state(
        [version, ("ConfigState", config(0)), ("ProcessorState", parameters()), ("SpeakerActivity", activity())]
    )
    changed = plugin_state(
        [
            version,
            ("ConfigState", config(1)),
            ("ProcessorState", parameters("0.0", "-6.5", "2.0")),
            ("SpeakerActivity", activity(0, 1, 1, 1, 0)),
        ]
    )
    nested_entities = (
        DECLARATION + '<!DOCTYPE p [<!ENTITY a "1"><!ENTITY b "&a;&a;&a;&a;">]>'
        '<Parameters><PARAM id="Master Gain" value="&b;"/></Parameters>'
    )
    unknown_layouts = (
        '<SPEAKER-ACTIVITY><SPEAKER-LAYOUT LABEL="7.1ch">'
        '<SPEAKER LABEL="C" ACTIVE="1"/></SPEAKER-LAYOUT></SPEAKER-ACTIVITY>'
    )
    files = {
        "real-default": blob(default),
        "real-changed": blob(changed),
        "older-version": blob(
            plugin_state([("Korvane_Tarn_Lite_Version", "3.1.0"), ("ProcessorState", parameters("1.0", "12.0", "1.0"))])
        ),
        "only-parameters": blob(plugin_state([("ProcessorState", parameters("0.0", "-48.0", "1.0"))])),
        "config-without-isdark": blob(plugin_state([("ConfigState", config())])),
        "truncated": blob(changed)[:300],
        "wrong-magic": blob(default, magic=0x21324357),
        "zero-length": blob(default, length=0),
        "negative-length": blob(default, length=0x80000010),
        "long-length": blob(default, length=0x7FFFFFFF),
        "doctype": blob(DECLARATION + '<!DOCTYPE x [<!ENTITY e "eeeeeeeeeeeeeeee">]><PluginState ConfigState="&e;"/>'),
        "nested-entities": blob(plugin_state([("ProcessorState", nested_entities)])),
        "non-numeric-values": blob(plugin_state([("ProcessorState", parameters("yes", "nan", "inf"))])),
        "unknown-layouts": blob(plugin_state([("SpeakerActivity", unknown_layouts)])),
        "cut-start-tag": blob(plugin_state([("ConfigState", "<ConfigState")])),
        "deep-nesting": blob("<a>" * 2000),
    }

    for name, data in files.items():
        with open(os.path.join(OUT, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
