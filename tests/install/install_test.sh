#!/usr/bin/env bash
# cmake --install into a temporary prefix: the three programs run from there and say the project's version,
# each manual page renders without a warning and holds every line of its program's --help, and the desktop
# entry starts the installed show.
# Usage: install_test.sh CMAKE BUILD_DIR VERSION
set -euo pipefail
cmake=$1
build=$2
version=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" || fail "install: $(cat "$prefix/install.log")"

for entry in vesperine:6 vesperine-capture:1 vesperine-modrender:1; do
    program=${entry%:*}
    section=${entry#*:}
    installed=$prefix/bin/$program
    [ -x "$installed" ] || fail "$program is not installed"
    said=$("$installed" --version) || fail "$program --version: status $?"
    [ "$said" = "$program $version" ] || fail "$program --version says '$said', not '$program $version'"

    page=$prefix/share/man/man$section/$program.$section
    [ -f "$page" ] || fail "no manual page $program($section)"
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$program($section): $warnings"
    groff -man -Tascii -P-cbou -rLL=200n "$page" 2>"$prefix/groff.err" | sed 's/^ *//' >"$prefix/rendered"
    "$installed" --help | sed 's/^ *//' | while IFS= read -r line; do
        [ -z "$line" ] || grep -qxF -- "$line" "$prefix/rendered" ||
            fail "$program($section) lacks the --help line '$line'"
    done
    echo "$program: --version '$said', manual page $program($section) as its --help"
done

entry=$prefix/share/applications/vesperine.desktop
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=\"$prefix/bin/vesperine\"" "$entry" || fail "the desktop entry does not start the installed show"
grep -qx "Type=Application" "$entry" || fail "the desktop entry is no application"
echo "desktop entry: $(grep '^Exec=' "$entry")"
