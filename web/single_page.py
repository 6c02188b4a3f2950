#!/usr/bin/env python3
"""Writes the page as one self-contained file that plays from disk: the style, the scripts, the audio
thread's code and the wasm (in base64) inside index.html.

    single_page.py SITE_DIR OUTPUT
"""
import base64
import os
import sys


def inline_script(text, attributes=""):
    # An inline script ends at the first "</script" whatever the quoting, so none may be inside.
    if "</script" in text.lower():
        raise ValueError("a script to inline contains </script")
    return f"<script{attributes}>\n{text}\n</script>"


def main():
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    site, output = sys.argv[1], sys.argv[2]
    try:
        write_page(site, output)
    except (OSError, ValueError) as error:
        sys.exit(f"single_page.py: {output} not written: {error}")


def write_page(site, output):

    def read(name, mode="r"):
        with open(os.path.join(site, name), mode) as f:
            return f.read()

    page = read("index.html")
    style_link = '<link rel="stylesheet" href="style.css">'
    page_script = '<script src="page.js"></script>'
    for part in (style_link, page_script):
        if page.count(part) != 1:
            sys.exit(f"single_page.py: index.html should have {part} once")
    wasm = base64.b64encode(read("vesperine.wasm", "rb")).decode("ascii")
    scripts = "\n".join([
        inline_script(read("sound_queue.js"), ' type="text/plain" id="vesperine-sound-queue"'),
        inline_script(wasm, ' type="text/plain" id="vesperine-wasm"'),
        inline_script(read("vesperine.js")),
        inline_script(read("page.js")),
    ])
    page = page.replace(style_link, f"<style>\n{read('style.css')}</style>")
    page = page.replace(page_script, scripts)

    # Complete under its name or not there at all.
    temporary = output + ".part"
    try:
        with open(temporary, "w") as f:
            f.write(page)
        os.replace(temporary, output)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)


if __name__ == "__main__":
    main()
