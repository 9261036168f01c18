#!/usr/bin/env bash
# Installs every package the project needs, builds the Release configuration
# installs the VST3 plug-in into ~/.vst3 and the shipped colour schemes into
# the data folder (never over a scheme file already there). Safe to run again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
configure_and_build

bundle="$(find "$BUILD_DIR/plugin" -maxdepth 4 -type d -name 'Drumvex3.vst3' | head -n 1)"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Drumvex3.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Drumvex3.vst3"

install_colour_schemes
echo "Colour schemes are in $(data_folder)/ColorSchemes"
