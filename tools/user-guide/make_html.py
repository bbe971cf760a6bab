#!/usr/bin/env python3
"""Turns the user guide into one self-contained HTML page.

    make_html.py --version X.Y.Z INPUT.md OUTPUT.html

Every local image the guide shows is embedded as a data URI (paths are relative to
INPUT.md); a missing one ends the run with one line on stderr and exit status 1. The
page carries its own stylesheet (light and dark), a table of contents and the version
in its title. The same input always gives the same bytes.
"""

import argparse
import base64
import html
import os
import re
import sys
import urllib.parse

import markdown
from markdown.extensions import Extension
from markdown.treeprocessors import Treeprocessor

IMAGE_TYPES = {
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".gif": "image/gif",
    ".svg": "image/svg+xml",
    ".webp": "image/webp",
}

STYLE = """
:root {
  color-scheme: light dark;
  --text: #1d2026; --page: #fbfbfc; --muted: #5b6270;
  --rule: #d9dce1; --code: #eef0f3; --link: #0b6e84;
}
@media (prefers-color-scheme: dark) {
  :root {
    --text: #e3e6ea; --page: #15181d; --muted: #9aa3ae;
    --rule: #2f353d; --code: #20252c; --link: #5cc8dc;
  }
}
body {
  max-width: 52rem; margin: 0 auto; padding: 2rem 1.25rem 4rem;
  font: 16px/1.6 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif;
  color: var(--text); background: var(--page);
}
h1, h2, h3 { line-height: 1.25; }
h2 { margin-top: 2.5rem; padding-bottom: .3rem; border-bottom: 1px solid var(--rule); }
a { color: var(--link); }
img { display: block; max-width: 100%; height: auto; margin: 1rem auto; }
table { display: block; overflow-x: auto; border-collapse: collapse; margin: 1rem 0; }
th, td { border: 1px solid var(--rule); padding: .35rem .6rem; text-align: left; vertical-align: top; }
code, pre { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: .92em; }
code { background: var(--code); padding: .1em .3em; border-radius: 4px; }
pre { background: var(--code); padding: .8rem 1rem; overflow-x: auto; border-radius: 6px; }
pre code { padding: 0; background: none; }
blockquote { margin: 1rem 0; padding: .2rem 1rem; border-left: 4px solid var(--link); }
.version { color: var(--muted); margin-top: -.5rem; }
.toc { border: 1px solid var(--rule); border-radius: 6px; padding: .75rem 1.25rem; }
.toc ul { margin: .25rem 0; padding-left: 1.25rem; }
.toctitle { font-weight: 600; }
"""

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title>
<style>{style}</style>
</head>
<body>
{body}
</body>
</html>
"""


class ImageError(Exception):
    """An image the guide shows that cannot be embedded."""


class EmbedImages(Treeprocessor):
    """Replaces the source of every local image with a data URI of its bytes."""

    def __init__(self, md, folder):
        super().__init__(md)
        self.folder = folder

    def run(self, root):
        for image in root.iter("img"):
            source = image.get("src", "")
            if urllib.parse.urlsplit(source).scheme:
                continue  # http:, https:, data: stay as they are
            path = os.path.join(self.folder, urllib.parse.unquote(source))
            kind = IMAGE_TYPES.get(os.path.splitext(path)[1].lower())
            if kind is None:
                raise ImageError("not a known image type: " + source)
            if not os.path.isfile(path):
                raise ImageError("image not found: " + source)
            with open(path, "rb") as file:
                data = base64.b64encode(file.read()).decode("ascii")
            image.set("src", "data:%s;base64,%s" % (kind, data))


class EmbedImagesExtension(Extension):
    def __init__(self, folder):
        super().__init__()
        self.folder = folder

    def extendMarkdown(self, md):
        # After the inline patterns (priority 20) have made the <img> elements.
        md.treeprocessors.register(EmbedImages(md, self.folder), "embed_images", 5)


def convert(text, folder, version):
    md = markdown.Markdown(
        extensions=["toc", "tables", "fenced_code", EmbedImagesExtension(folder)],
        extension_configs={"toc": {"toc_depth": "2-3", "title": "Contents"}},
        output_format="html",
    )
    body = md.convert(text)
    heading = re.search(r"^# (.+)$", text, re.MULTILINE)
    name = heading.group(1).strip() if heading else "User guide"
    version = html.escape(version)
    extras = '\n<p class="version">Version %s</p>\n<nav>\n%s</nav>' % (version, md.toc)
    if "</h1>" in body:
        body = body.replace("</h1>", "</h1>" + extras, 1)
    else:
        body = extras.lstrip() + "\n" + body
    title = "%s %s" % (html.escape(name, quote=False), version)
    return PAGE.format(title=title, style=STYLE, body=body)


def main():
    parser = argparse.ArgumentParser(description="Turns the user guide into one self-contained HTML page.")
    parser.add_argument("--version", required=True, help="the product version for the title, e.g. 3.3.2")
    parser.add_argument("input", help="the guide in Markdown")
    parser.add_argument("output", help="the HTML file to write")
    arguments = parser.parse_args()

    try:
        with open(arguments.input, encoding="utf-8") as file:
            text = file.read()
        page = convert(text, os.path.dirname(os.path.abspath(arguments.input)), arguments.version)
        with open(arguments.output, "w", encoding="utf-8", newline="\n") as file:
            file.write(page)
    except ImageError as error:
        print("make_html.py: %s: %s" % (arguments.input, error), file=sys.stderr)
        return 1
    except OSError as error:
        print("make_html.py: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
