# Sourced by the scripts that time OZO: release_ozo sets ozo, unless --program already did, to the
# Release OZO of build/release, built first.
release_ozo() {
  [[ -n $ozo ]] && return
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZO_TESTS=OFF >/dev/null
  cmake --build build/release --target OZO
  ozo=$PWD/build/release/bin/OZO
}
