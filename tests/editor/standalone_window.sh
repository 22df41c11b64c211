#!/usr/bin/env bash
# Opens the built standalone program on the X display, takes a screenshot and checks that the
# window opened at the editor's size for this screen, with the panel drawn in it.
# Usage: standalone_window.sh PROGRAM ARTEFACT_DIR [EXPECTED_TITLE]
set -euo pipefail

program="$1"
artefacts="$2"
expectedTitle="${3:-}"
mkdir -p "$artefacts"

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    echo "no X display (the test command starts one)" >&2
    exit 77
fi

# The program writes its settings under HOME, and needs a sound device: a null one will do.
home="$(mktemp -d)"
printf 'pcm.!default { type null }\n' > "$home/.asoundrc"

pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

HOME="$home" "$program" >"$artefacts/standalone-window.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 300); do
    window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the program exited early" >&2; cat "$artefacts/standalone-window.log" >&2; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared" >&2; exit 1; }

# Let the first paint land before the screenshot: wait until the window's pixels vary.
eval "$(xdotool getwindowgeometry --shell "$window")"
shot="$artefacts/standalone-window.png"
for _ in $(seq 1 100); do
    /usr/bin/import -window root "$shot"
    spread="$(/usr/bin/convert "$shot" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format '%[fx:standard_deviation]' info:)"
    awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' && break
    sleep 0.1
done

# The title names the product and the version it was built as.
title="$(xprop -id "$window" WM_NAME | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p')"
if [ -n "$expectedTitle" ] && [ "$title" != "$expectedTitle" ]; then
    echo "window title is '$title', expected '$expectedTitle'" >&2
    exit 1
fi

read -r screenW screenH < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')

# The editor's opening size for a screen whose whole area is usable (no window manager):
# 1290 x 780 scaled by min((h - 94) / 780, w / 1340), held within 0.5 .. 1, rounded.
read -r editorW editorH < <(awk -v w="$screenW" -v h="$screenH" 'function round(x) { return int(x + 0.5) }
    BEGIN { a = (h - 94) / 780; b = w / 1340; s = a < b ? a : b; if (s > 1) s = 1; if (s < 0.5) s = 0.5;
            print round(1290 * s), round(780 * s) }')

echo "screen ${screenW}x${screenH}, window ${WIDTH}x${HEIGHT} at ${X},${Y}, editor expected ${editorW}x${editorH}, pixel spread $spread"

# The framework's standalone window draws its own frame around the editor: a 4-pixel border,
# a 26-pixel title bar, and a 30-pixel notice ("Audio input is muted ...") while the device
# has inputs.
frameW=8
frameH=$((8 + 26))
notice=30
if [ "$WIDTH" -ne $((editorW + frameW)) ] \
   || { [ "$HEIGHT" -ne $((editorH + frameH)) ] && [ "$HEIGHT" -ne $((editorH + frameH + notice)) ]; }; then
    echo "window is ${WIDTH}x${HEIGHT}: not the frame around an editor of ${editorW}x${editorH}" >&2
    exit 1
fi
top=$((Y + 4 + 26 + HEIGHT - editorH - frameH))

awk -v s="$spread" 'BEGIN { exit !(s > 0.02) }' || { echo "the window shows no panel (pixel spread $spread)" >&2; exit 1; }

/usr/bin/convert "$shot" -crop "${editorW}x${editorH}+$((X + 4))+${top}" +repage "$artefacts/standalone-editor.png"
echo "screenshots in $artefacts"
