#!/usr/bin/env bash
# The copy of VESK-DEMO in your own home folders, beside (never together with) the Debian package:
#
#   bash scripts/home-install.sh install [BUILD_DIR]   the VST3 into ~/.vst3, the LV2 into ~/.lv2,
#                                                      vesk-render into ~/.local/bin
#   bash scripts/home-install.sh uninstall             removes those three, and nothing else
#
# scripts/build.sh runs it as its install step (--no-install skips it, --uninstall removes).
# Hosts look in the home folders before /usr/lib, so a home copy beside the package would hide
# the packaged one (lilv hosts warn "Duplicate plugin" and ignore it): with the package
# installed, nothing is installed here.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

HOME_COPIES=("$HOME/.vst3/VESK-DEMO.vst3" "$HOME/.lv2/VESK-DEMO.lv2" "$HOME/.local/bin/vesk-render")
RENDER_COPY="$HOME/.local/bin/vesk-render"

# How to call the installed vesk-render: by name when ~/.local/bin is on PATH, else in full.
render_command_hint() {
    case ":$PATH:" in
        *":$HOME/.local/bin:"*) echo "vesk-render is on your PATH: call it as vesk-render" ;;
        *) echo "$HOME/.local/bin is not on your PATH: call $RENDER_COPY in full, or add it with"
           echo "  export PATH=\"\$HOME/.local/bin:\$PATH\"   (in ~/.profile to keep it)" ;;
    esac
}

install_copies() {
    local build_dir="$1"
    local artefacts="$build_dir/VESK_artefacts/Release"
    local vst3="$artefacts/VST3/VESK-DEMO.vst3" lv2="$artefacts/LV2/VESK-DEMO.lv2" render="$build_dir/tools/vesk-render"
    if package_installed vesk-demo; then
        echo "Not installing into your home folders: the vesk-demo package is installed, and hosts"
        echo "would load a home copy instead of it. Remove the package first (sudo apt remove vesk-demo)"
        echo "to use this build from your home folders."
        return 0
    fi

    local missing
    for missing in "$vst3" "$lv2" "$render"; do
        [ -e "$missing" ] || { echo "nothing to install: no $missing (build first)" >&2; return 1; }
    done

    log "Installing into your home folders (bash scripts/build.sh --uninstall removes them)"
    mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
    rm -rf "$HOME/.vst3/VESK-DEMO.vst3" "$HOME/.lv2/VESK-DEMO.lv2"
    cp -R "$vst3" "$HOME/.vst3/"
    cp -R "$lv2" "$HOME/.lv2/"
    install -m 755 "$render" "$RENDER_COPY"

    echo "VST3:        $HOME/.vst3/VESK-DEMO.vst3"
    echo "LV2:         $HOME/.lv2/VESK-DEMO.lv2"
    echo "vesk-render: $RENDER_COPY"
    render_command_hint
}

uninstall_copies() {
    local copy removed=0
    for copy in "${HOME_COPIES[@]}"; do
        if [ -e "$copy" ] || [ -L "$copy" ]; then
            rm -rf "$copy"
            echo "removed $copy"
            removed=$((removed + 1))
        fi
    done
    [ "$removed" -gt 0 ] || echo "no copy of VESK-DEMO in your home folders"
}

case "${1:-}" in
    install)   install_copies "${2:-${VESK_BUILD_DIR:-$VESK_ROOT/build}}" ;;
    uninstall) uninstall_copies ;;
    *) echo "usage: bash scripts/home-install.sh install [BUILD_DIR] | uninstall" >&2; exit 2 ;;
esac
