#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian 12/13 machine and keeps the project venv current.
# Idempotent and silent when everything is already there.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
venv=${VELMOPY_VENV:-$root/.venv}
say() { echo "bootstrap: $*" >&2; }

# --- Debian packages -------------------------------------------------------
debs=(g++ robin-map-dev libboost-dev libgtest-dev nlohmann-json3-dev)
missing=()
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for p in "${debs[@]}"; do
  installed "$p" || missing+=("$p")
done

# --- Python 3.13 -------------------------------------------------------------
find_python() {
  local c
  for c in "$(command -v python3.13 || true)" \
           $(ls -d "$(pyenv root 2>/dev/null || echo /nonexistent)"/versions/3.13*/bin/python3.13 2>/dev/null) \
           /usr/bin/python3.13; do
    [ -n "$c" ] && [ -x "$c" ] && "$c" -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null \
      && { echo "$c"; return 0; }
  done
  return 1
}
python=$(find_python || true)
if [ -n "$python" ] && dpkg -S "$(readlink -f "$python")" >/dev/null 2>&1; then
  # Debian's python3.13 alone has neither ensurepip (so no venv with pip) nor Python.h.
  for p in python3.13-venv python3.13-dev; do
    installed "$p" || missing+=("$p")
  done
elif [ -z "$python" ] && apt-cache show python3.13-dev >/dev/null 2>&1; then
  missing+=(python3.13 python3.13-dev python3.13-venv)
fi

if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
[ -n "$python" ] || python=$(find_python || true)
if [ -z "$python" ]; then
  say "no Python 3.13 found (not on PATH, not under pyenv, not in Debian's packages): install it and retry"
  exit 1
fi
if ! "$python" -c 'import ensurepip, os, sysconfig
assert os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h"))' 2>/dev/null; then
  say "$python has no ensurepip or no Python.h: install its venv and development parts and retry"
  exit 1
fi

# --- project venv --------------------------------------------------------------
reqs="$root/tools/requirements.txt"
stamp="$venv/.velmopy-requirements"
if [ ! -x "$venv/bin/python" ] || ! "$venv/bin/python" -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
  say "creating $venv from $python"
  rm -rf "$venv"
  "$python" -m venv "$venv"
fi
if ! cmp -s "$reqs" "$stamp"; then
  say "installing Python packages into $venv"
  "$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$reqs"
  cp "$reqs" "$stamp"
fi
