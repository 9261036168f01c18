#!/usr/bin/env bash
# The set-up's scheme step in a temporary home: it fills the data folder's
# "ColorSchemes" folder, follows DataPath as the product does and never
# replaces a scheme file that is already there.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

failures=0
check() { # check DESCRIPTION COMMAND...
    local what="$1"; shift
    if ! "$@"; then echo "FAILED: $what"; failures=$((failures + 1)); fi
}

HOME="$(mktemp -d)"
trap 'rm -rf "$HOME"' EXIT
product="$HOME/.config/Brumvale/Drumvex3"
shipped="$ROOT/resources/ColorSchemes"
check "schemes are shipped" test -f "$shipped/Bright.xml" -a -f "$shipped/Dark.xml"

# A fresh home: every shipped scheme lands in the default data folder.
install_colour_schemes
for name in Bright Dark; do
    check "$name copied to a fresh home" cmp -s "$shipped/$name.xml" "$product/ColorSchemes/$name.xml"
done

# The user's own Dark survives a second run, a deleted Bright comes back.
echo '<colorscheme><color id="textmain" r="1" g="2" b="3" a="255"/></colorscheme>' > "$product/ColorSchemes/Dark.xml"
own="$(cat "$product/ColorSchemes/Dark.xml")"
rm "$product/ColorSchemes/Bright.xml"
install_colour_schemes
check "the user's Dark is kept" test "$(cat "$product/ColorSchemes/Dark.xml")" = "$own"
check "a missing Bright is copied again" cmp -s "$shipped/Bright.xml" "$product/ColorSchemes/Bright.xml"

# DataPath: its first line, blanks around it ignored, names the folder when it
# is an existing absolute path; otherwise the default folder stays in use.
chosen="$HOME/my data"
mkdir -p "$chosen"
printf '  %s \nsecond line\n' "$chosen" > "$product/DataPath"
install_colour_schemes
check "DataPath's folder receives the schemes" cmp -s "$shipped/Dark.xml" "$chosen/ColorSchemes/Dark.xml"

for named in "$HOME/missing" "relative/folder" ""; do
    printf '%s\n' "$named" > "$product/DataPath"
    check "DataPath '$named' leaves the default folder" test "$(data_folder)" = "$product"
done

[ "$failures" -eq 0 ] && echo "all checks passed"
exit "$failures"
