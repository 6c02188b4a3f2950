#!/usr/bin/env python3
"""Writes the page as one self-contained file that plays from disk: the style, the scripts, the audio
thread's code and the wasm (in base64) inside index.html. A page from disk may not load modules from
files, so page.js and the modules it imports become one inline module script.

    single_page.py SITE_DIR OUTPUT
"""
import base64
import os
import re
import sys

# The forms of import and export the page's modules use, and all that this bundling understands: one
# "import { a, b } from './name.js';" line per module imported, and "export" before a top-level function or
# const.
IMPORT = re.compile(r"^import \{([\w\s,]*)\} from '\./(\w+)\.js';\n", re.MULTILINE)
EXPORT = re.compile(r"^export (?:async function|function|const) (\w+)", re.MULTILINE)


def inline_script(text, attributes=""):
    # An inline script ends at the first "</script" whatever the quoting, so none may be inside.
    if "</script" in text.lower():
        raise ValueError("a script to inline contains </script")
    return f"<script{attributes}>\n{text}\n</script>"


def bundle_modules(read, entry):
    """The module `entry` (its file name in the site, less ".js") and those it imports, as the body of one
    module script: each imported module runs once, before those that import it, inside a function of its own
    that returns its exports, so that the modules' private names stay apart; the entry module comes last, at
    the top level, where it may await."""
    parts = []
    done = set()

    def add(name, importers):
        if name in done:
            return
        if name in importers:
            raise ValueError(f"{name}.js imports itself through {' -> '.join(importers)}")
        text = read(f"{name}.js")
        body = IMPORT.sub("", text)
        if re.search(r"^\s*(import|export)\b(?! (?:async function|function|const) )", body, re.MULTILINE):
            raise ValueError(f"{name}.js has an import or export of a form that cannot be inlined")
        prologue = []
        for found in IMPORT.finditer(text):
            add(found.group(2), importers + [name])
            prologue.append(f"const {{{found.group(1)}}} = module_{found.group(2)};")
        body = "\n".join(prologue + [re.sub(r"^export ", "", body, flags=re.MULTILINE)])
        if name == entry:
            parts.append(f"{{\n{body}}}")
        else:
            exported = ", ".join(EXPORT.findall(text))
            parts.append(f"const module_{name} = (() => {{\n{body}\nreturn {{ {exported} }};\n}})();")
        done.add(name)

    add(entry, [])
    return "\n".join(parts)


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
    page_script = '<script type="module" src="page.js"></script>'
    for part in (style_link, page_script):
        if page.count(part) != 1:
            sys.exit(f"single_page.py: index.html should have {part} once")
    wasm = base64.b64encode(read("vesperine.wasm", "rb")).decode("ascii")
    scripts = "\n".join([
        inline_script(read("sound_queue.js"), ' type="text/plain" id="vesperine-sound-queue"'),
        inline_script(wasm, ' type="text/plain" id="vesperine-wasm"'),
        inline_script(read("vesperine.js")),
        inline_script(bundle_modules(read, "page"), ' type="module"'),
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
