#!/usr/bin/env bash
# The desktop entry is valid, and installed in an empty XDG home it is the default handler of
# pellmoor: links, starting the program it was given. Usage: desktop_entry_test.sh <source dir> <program>
set -euo pipefail
src="$1"
program="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_DATA_DIRS="$home/none"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID || true

desktop-file-validate "$src/assets/pellmoor.desktop"
"$src/scripts/install-desktop-entry" "$program"
installed="$XDG_DATA_HOME/applications/pellmoor.desktop"
desktop-file-validate "$installed"
grep -qxF "Exec=$(realpath -m "$program") %u" "$installed" || { echo "Exec line: $(grep '^Exec=' "$installed")"; exit 1; }
handler="$(xdg-mime query default x-scheme-handler/pellmoor)"
[ "$handler" = "pellmoor.desktop" ] || { echo "default handler: '$handler'"; exit 1; }
echo "desktop entry: valid, default handler $handler"
