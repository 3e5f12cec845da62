# The Windows package under Wine on a display of its own, for the benches that measure it (sourced by
# bench/wine_*.sh): a fresh copy of the Windows build's prepared Wine prefix (build/windows/wineprefix,
# which scripts/test_windows.sh creates), an Xvfb display with openbox (a window manager, as on a
# desktop), the watchdog started from the unpacked package. Needs xvfb, openbox, xdotool and wine
# (Debian's packages; openbox and xdotool serve these benches alone, so scripts/setup.sh does not
# install them: the check names what is missing, all at once, with the command that installs it).
#
#   wine_session_check <bench name> <prefix folder> [tool:package ...]   stops the bench on a miss
#   wine_session_start <bench name> <zip or folder holding Vantrel/> <prefix folder> <work folder>
#       sets app (the unpacked folder), launcher (its process id) and window (its X window)
#   wine_session_stop <work folder>                                       in the bench's exit trap

wine_session_xvfb_pid="" wine_session_wm_pid=""

wine_session_check() {
    local name=$1 prefix=$2 need tool package
    shift 2
    local missing=() packages=()
    for need in Xvfb:xvfb openbox:openbox xdotool:xdotool wine:wine wineserver:wine unzip:unzip bc:bc \
        pgrep:procps "$@"; do
        tool=${need%%:*} package=${need#*:}
        command -v "$tool" >/dev/null 2>&1 && continue
        missing+=("$tool")
        [[ " ${packages[*]} " == *" $package "* ]] || packages+=("$package")
    done
    if ((${#missing[@]} > 0)); then
        {
            echo "$name: missing ${missing[*]}."
            echo "  install what is missing with: sudo apt-get install --no-install-recommends ${packages[*]}"
        } >&2
        exit 1
    fi
    [ -f "$prefix/system.reg" ] || { echo "$name: no prepared prefix in $prefix" >&2; exit 1; }
}

wine_session_start() {
    local name=$1 source=$2 prefix=$3 work=$4 folder pid
    if [ -f "$source" ]; then
        (cd "$work" && unzip -q "$source")
        app="$work/Vantrel"
    else
        app="$source/Vantrel"
    fi
    cp -a "$prefix" "$work/prefix"
    rm -f "$work/prefix/wineserver"
    # The shell folders Wine links to the Linux home get folders of their own: the store starts empty.
    for folder in "$work/prefix"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Templates,Videos}; do
        if [ -L "$folder" ]; then rm -f "$folder"; mkdir -p "$folder"; fi
    done

    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>&1 &
    wine_session_xvfb_pid=$!
    for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
    openbox >/dev/null 2>&1 &
    wine_session_wm_pid=$!
    export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
    (cd "$app" && wine vantrel_watchdog.exe >/dev/null 2>&1 &)

    launcher=""
    for _ in $(seq 1 120); do
        for pid in $(pgrep -f 'vantrel_launcher.exe' || true); do
            if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$work/prefix"; then launcher=$pid; fi
        done
        [ -n "$launcher" ] && break
        sleep 1
    done
    [ -n "$launcher" ] || { echo "$name: the launcher did not start" >&2; exit 1; }
    window=""
    for _ in $(seq 1 60); do
        window=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        sleep 1
    done
    [ -n "$window" ] || { echo "$name: no window" >&2; exit 1; }
}

wine_session_stop() {
    local work=$1
    WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$work/prefix" wineserver -w >/dev/null 2>&1 || true
    [ -n "$wine_session_wm_pid" ] && kill "$wine_session_wm_pid" 2>/dev/null
    [ -n "$wine_session_xvfb_pid" ] && kill "$wine_session_xvfb_pid" 2>/dev/null
    return 0
}
