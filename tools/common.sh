# Shared by the tools: paths, the Wine environment of our runs, configure and build.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${CORVALINK_BUILD:-$root/build}"
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A pinned locale gives Wine the ANSI code page 1252 on every machine.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

build_all() {
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" -- -j"$(nproc)"
}

# Our own prefix, made once (about 10 s), and one Wine session for the whole run. The session's
# services start here with no terminal or pipe of ours open, so they never hold a caller's output.
wine_up() {
  trap session_down EXIT  # from the start: a failure part-way leaves no wineserver behind
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w
  fi
  # This build of Wine finds its own fonts (Tahoma behind dialogs, Marlett for caption buttons)
  # only where Windows keeps fonts, so windows are laid out as on Windows.
  cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  # Wine links every serial device it finds (/dev/ttyS0 ...) as COM1, COM2, ... when its session
  # starts. Directories in their place make that fail; once the session runs they go, so that
  # COM1 to COM9 are only what a test links there ("availableBoards" probes exactly those).
  local n
  for n in 1 2 3 4 5 6 7 8 9; do
    rm -f "$WINEPREFIX/dosdevices/com$n"
    mkdir -p "$WINEPREFIX/dosdevices/com$n"
  done
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1 || true
  for n in 1 2 3 4 5 6 7 8 9; do
    rmdir "$WINEPREFIX/dosdevices/com$n" 2>/dev/null || true
  done
}

# Stops what x_up and wine_up started; each sets it to run on exit, so a failure between the two
# leaves no Xvfb behind.
session_down() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}

# A virtual display for the windows of the tests, unless one is given. Call before wine_up.
x_up() {
  [ -n "${DISPLAY:-}" ] && return 0
  trap session_down EXIT
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    # Another run may have taken the same number at once: then its server holds the lock and
    # ours ends, or is about to.
    if kill -0 "$xvfb_pid" 2>/dev/null && [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X$n-lock")" = "$xvfb_pid" ]; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  echo "no free display for Xvfb" >&2
  return 1
}
