# The checks of scripts/windows/test beyond the test programs: the
# installer under Wine. Sourced, with the Wine prefix already made.

windows_checks() {
    local dist="$BREVORA_WIN64_BUILD/dist" version setup installed
    version="$(brevora_win64_version)"
    setup="$dist/brevora-$version-win64-setup.exe"
    [ -f "$setup" ] || { echo "test: no installer; run scripts/windows/build" >&2; return 1; }
    echo "== installer"
    wine "$(unix_to_win "$setup")" /S
    wineserver -w
    installed="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Brevora"
    [ -d "$installed" ] || installed="$(find "$WINEPREFIX/drive_c/users" -type d -path '*Programs/Brevora' | head -1)"
    [ -f "$installed/brevora-cli.exe" ] || { echo "installer: brevora-cli.exe not installed"; return 1; }
    (cd "$scratch" && env -u WINEPATH -u QT_PLUGIN_PATH wine "$(unix_to_win "$installed/brevora-cli.exe")" --version) ||
        { echo "installer: the installed brevora-cli does not run"; return 1; }
    find "$WINEPREFIX/drive_c" -name 'Brevora.lnk' | grep -q . || { echo "installer: no Start-menu entry"; return 1; }
    wine "$(unix_to_win "$installed/uninstall.exe")" /S
    wineserver -w
    sleep 2
    [ ! -e "$installed/brevora.exe" ] || { echo "uninstaller: brevora.exe is still there"; return 1; }
    echo "   installed silently, ran, uninstalled"
}

# Camera-size photographs from Debian's wallpaper packages (bench/quality
# uses the same), in two folders.
windows_photos() {
    local into="$1" walls=/usr/share/backgrounds
    mkdir -p "$into/2016 Lomiri" "$into/2020 Lomiri"
    cp "$walls"/{Dragonfly_by_Bolly,picosdeeuropa_by_Aitzol_Berasategi,life_by_Aitzol_Berasategi}.jpg "$into/2016 Lomiri/"
    cp "$walls"/{seeding_by_Clements_Engelhardt,Kleiber_by_Lukas_Baubkus}.jpg "$into/2020 Lomiri/"
}

# Why two copies differ: where the first byte differs, and what each file's
# markers say.
windows_show_difference() {
    local linux="$1" windows="$2"
    echo "   $(basename "$linux"): $(stat -c %s "$linux") bytes on Linux, $(stat -c %s "$windows") under Wine;" \
        "$(cmp -l "$linux" "$windows" 2>/dev/null | wc -l) bytes differ, the first at $(cmp "$linux" "$windows" | sed -n 's/.*byte \([0-9]*\).*/\1/p')"
    diff <(exiftool -a -G1 -s "$linux" | grep -v 'File\(Name\|ModifyDate\|AccessDate\|InodeChangeDate\|Permissions\)\|Directory') \
         <(exiftool -a -G1 -s "$windows" | grep -v 'File\(Name\|ModifyDate\|AccessDate\|InodeChangeDate\|Permissions\)\|Directory') |
        sed 's/^/     /' | head -20 || true
}

# brevora-cli.exe under Wine writes the same bytes as the Linux build's
# brevora-cli at the same settings, on real photographs.
windows_copies_check() {
    echo "== brevora-cli.exe under Wine against the Linux brevora-cli, on real photographs"
    local photos="$scratch/photos" linux_cli="$BREVORA_BUILD/cli/brevora-cli" same=0 timed=0 differ=0 settings box preset copy
    [ -d "$photos" ] || windows_photos "$photos"
    if [ ! -x "$linux_cli" ]; then
        [ -f "$BREVORA_BUILD/CMakeCache.txt" ] || brevora_build_configure_only >/dev/null
        cmake --build "$BREVORA_BUILD" --target brevora-cli -j"$(nproc)" >/dev/null
    fi
    for settings in "1024x768|Normal Web" "320x320|PhotoShop 11" "4000x4000|Very Low Web"; do
        box=${settings%%|*}
        preset=${settings#*|}
        rm -rf "$scratch/copies-linux" "$scratch/copies-wine"
        "$linux_cli" --box "$box" --preset "$preset" "$photos" "$scratch/copies-linux" >/dev/null
        (cd "$scratch" && wine "$(unix_to_win "$BREVORA_WIN64_BUILD/cli/brevora-cli.exe")" --box "$box" --preset "$preset" \
            "$(unix_to_win "$photos")" "$(unix_to_win "$scratch/copies-wine")") >/dev/null
        while IFS= read -r copy; do
            if cmp -s "$scratch/copies-linux/$copy" "$scratch/copies-wine/$copy"; then
                same=$((same + 1))
            elif perl -0777 -pe 's/(modified-ns=\d*)\d\d(?=\D)/${1}00/' "$scratch/copies-linux/$copy" |
                    cmp -s - "$scratch/copies-wine/$copy"; then
                # Windows keeps file times in steps of 100 ns: the copy's
                # record of its original's time ends in 00 there.
                timed=$((timed + 1))
            else
                differ=$((differ + 1))
                echo "   differs at --box $box --preset '$preset':"
                if [ -f "$scratch/copies-wine/$copy" ]; then
                    windows_show_difference "$scratch/copies-linux/$copy" "$scratch/copies-wine/$copy"
                else
                    echo "   $copy: not written under Wine"
                fi
            fi
        done < <(cd "$scratch/copies-linux" && find . -name '*.jpg' | sort)
    done
    echo "   $same of $((same + timed + differ)) copies byte-identical (5 photographs of 3088x2056 to 6028x3391, three settings)"
    [ $timed -eq 0 ] || echo "   $timed identical but for 2 bytes: the record of the original's modification time" \
        "(modified-ns) ends in 00 under Windows, whose file times go in steps of 100 ns; the pictures and all else agree"
    [ $differ -eq 0 ] && [ $((same + timed)) -gt 0 ]
}

# The real window under Wine on a virtual X display (the windows platform
# plugin), after a SCAN and a CREATE over the photographs, into
# build-win64/window-windows.png; with --docs also into docs/.
windows_screenshot() {
    echo "== the window under Wine"
    local photos="$scratch/photos" target="$scratch/Small" shot="$BREVORA_WIN64_BUILD/window-windows.png" images
    local key='HKCU\Software\OrvanelBatch\OrvanelBatch\Directories'
    [ -d "$photos" ] || windows_photos "$photos"
    rm -rf "$target" && mkdir -p "$target"
    images=$(find "$photos" -name '*.jpg' | wc -l)
    # The throwaway prefix's own store: the values the window starts with.
    wine reg add "$key" /v Source /d "$(unix_to_win "$photos")" /f >/dev/null 2>&1
    wine reg add "$key" /v Target /d "$(unix_to_win "$target")" /f >/dev/null 2>&1
    wine reg add "$key" /v IWidth /d 640 /f >/dev/null 2>&1
    wine reg add "$key" /v IHeight /d 480 /f >/dev/null 2>&1
    rm -f "$shot"
    env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1100x720x24" bash -c '
    set -euo pipefail
    program=$1 shot=$2 target=$3 images=$4
    wine "$program" & pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    id=""
    for _ in $(seq 150); do
        id=$(xdotool search --name "^Brevora\$" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && break
        sleep 0.2
    done
    [ -n "$id" ] || { echo "the window did not appear" >&2; exit 1; }
    sleep 2
    # Button centres in the window: SCAN at 652,36 and CREATE at 844,36.
    # Wine takes a press and its release apart, not as one synthetic click.
    press() {
        xdotool mousemove --window "$id" "$1" "$2"
        sleep 0.5
        xdotool mousedown 1
        sleep 0.3
        xdotool mouseup 1
    }
    press 652 36
    for _ in $(seq 20); do
        [ -n "$(find "$target" -name "*.jpg" -print -quit)" ] && break
        sleep 3
        press 844 36
        sleep 2
    done
    for _ in $(seq 600); do
        [ "$(find "$target" -name "*.jpg" | wc -l)" -eq "$images" ] && break
        sleep 0.2
    done
    if [ "$(find "$target" -name "*.jpg" | wc -l)" -ne "$images" ]; then
        import -window root "${shot%.png}-unfinished.png"
        echo "the run did not finish: see ${shot%.png}-unfinished.png" >&2
        exit 1
    fi
    # The last copy counted may still be its temporary file: the run ends
    # a moment later.
    sleep 8
    xdotool mousemove 0 719
    sleep 2
    import -window "$id" "$shot"
' _ "$(unix_to_win "$BREVORA_WIN64_BUILD/app/brevora.exe")" "$shot" "$target" "$images"
    wineserver -w
    [ -f "$shot" ] || { echo "   no screenshot"; return 1; }
    echo "   $images copies written by the window; screenshot in $shot"
    if [ "${update_docs:-0}" = 1 ]; then
        cp "$shot" "$BREVORA_ROOT/docs/window-windows.png"
        echo "   and in docs/window-windows.png"
    fi
}
