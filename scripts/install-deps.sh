#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, and only those missing;
# packages named as arguments are added (scripts/screenshot.sh names the virtual screen's).
# With --compare, installs instead the Python peers that scripts/compare.sh measures OZO against
# (kept apart so that the tests do not pull them in).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config ccache lld
  qt6-base-dev libgl-dev libxcb1-dev libxkbcommon-dev fonts-dejavu-core
  libtiff-dev libtiff-tools libjpeg62-turbo-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  locales python3
  xvfb openbox x11-utils xdotool
  parallel slurm-wlm munge
  "$@"
)
compare=0
if [[ ${1:-} == --compare ]]; then
  compare=1
  packages=(python3 python3-numpy python3-scipy python3-skimage python3-opencv python3-matplotlib
    python3-pil)
fi
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

((compare)) && exit 0

# The tests check that numbers ignore a user locale with a decimal comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
