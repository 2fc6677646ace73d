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
    wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevora' /v Publisher 2>/dev/null |
        grep -q 'The Brevora developers' || { echo "installer: no Publisher in Apps"; return 1; }
    # What the program needs beside it: Qt's catalogues of every language
    # Brevora speaks, and the narrow face with its licence.
    local catalogue language binary help
    for catalogue in "$BREVORA_ROOT"/translations/brevora_*.ts; do
        language="$(basename "$catalogue" .ts)"
        [ "$language" = brevora_en ] && continue
        [ -f "$installed/translations/qtbase_${language#brevora_}.qm" ] ||
            { echo "installer: no qtbase_${language#brevora_}.qm"; return 1; }
    done
    [ -f "$installed/fonts/LiberationSansNarrow-Regular.ttf" ] && [ -f "$installed/fonts/LICENCE-Liberation.txt" ] ||
        { echo "installer: the narrow face or its licence is missing"; return 1; }
    # Nothing shipped carries debug data.
    while IFS= read -r binary; do
        if x86_64-w64-mingw32-objdump -h "$binary" | grep -q '\.debug_'; then
            echo "installer: $(basename "$binary") carries debug data"; return 1
        fi
    done < <(find "$installed" -name '*.exe' -o -name '*.dll')
    echo "   $(du -sm "$installed" | cut -f1) MB installed, stripped"
    # Qt's own words in German from the installed program: its catalogue is
    # found beside it. The answer is kept before it is read: the program
    # ends with 2 on an unknown option, which a pipe into grep under
    # pipefail took for a wrong answer.
    windows_locale de_DE.UTF-8
    local said
    said="$(cd "$scratch" && env -u WINEPATH -u WINEQT_PLUGIN_PATH LOCPATH="$scratch/locales" LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 \
        wine "$(unix_to_win "$installed/brevora-cli.exe")" --no-such-option 2>&1 | grep -v 'Read access denied' || true)"
    grep -q "Unbekannte Option" <<<"$said" ||
        { echo "installer: Qt's German catalogue is not used by the installed brevora-cli: $said"; return 1; }
    # "/?" is the help, naming the program, not its file.
    help="$(cd "$scratch" && env -u WINEPATH -u WINEQT_PLUGIN_PATH wine "$(unix_to_win "$installed/brevora-cli.exe")" '/?')"
    grep -q '^Usage: brevora-cli \[options\] SOURCE TARGET' <<<"$help" ||
        { echo "installer: brevora-cli /? is not its help: $(head -2 <<<"$help")"; return 1; }
    wine "$(unix_to_win "$installed/uninstall.exe")" /S
    wineserver -w
    sleep 2
    [ ! -e "$installed/brevora.exe" ] || { echo "uninstaller: brevora.exe is still there"; return 1; }
    echo "   installed silently, ran, uninstalled"
}

# brevora-cli.exe on a console (Wine's, on a terminal of its own made with
# script): names with umlauts and German quotes arrive whole, in a German
# locale too; into a pipe the same text is UTF-8.
windows_console_check() {
    echo "== brevora-cli.exe on a console and into a pipe"
    local source="$scratch/console/Grüße „Fotos“" shown piped locale
    mkdir -p "$source"
    convert -size 64x48 gradient:skyblue-navy "$source/a.jpg"
    windows_locale de_DE.UTF-8
    for locale in C.UTF-8 de_DE.UTF-8; do
        shown="$(cd "$scratch" && LOCPATH="$scratch/locales" LC_ALL="$locale" LANG="$locale" \
            script -qec "wine $(printf '%q' "$(unix_to_win "$BREVORA_WIN64_BUILD/cli/brevora-cli.exe")") --box 32 --scan $(printf '%q' "$(unix_to_win "$scratch/console")") $(printf '%q' "$(unix_to_win "$scratch/console-copies")")" /dev/null | tr -d '\r')"
        grep -qF 'Grüße „Fotos“' <<<"$shown" ||
            { echo "   $locale: the console does not show the name whole:"; sed 's/^/     /' <<<"$shown" | head -8; return 1; }
    done
    piped="$(cd "$scratch" && wine "$(unix_to_win "$BREVORA_WIN64_BUILD/cli/brevora-cli.exe")" --box 32 --scan \
        "$(unix_to_win "$scratch/console")" "$(unix_to_win "$scratch/console-copies")" | cat)"
    grep -qF 'Grüße „Fotos“' <<<"$piped" || { echo "   into a pipe the name is not UTF-8"; return 1; }
    echo "   the name reaches a console whole (English and German locales) and a pipe as UTF-8"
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

# A locale Wine takes the user's language from, made into a folder of the
# run's own (LOCPATH), so the machine's locales are left as they are.
windows_locale() {
    local locale="$1"
    [ "$locale" = C.UTF-8 ] && return 0
    local name="${locale%%.*}"
    mkdir -p "$scratch/locales"
    [ -d "$scratch/locales/$locale" ] || localedef -i "$name" -f UTF-8 "$scratch/locales/$locale" 2>/dev/null || true
}

# Starts brevora.exe under Wine on a virtual X display (the windows platform
# plugin) in a locale, waits patiently for its window, and runs a script
# against it: windows_with_window LOCALE SCRIPT ARGS... The script gets the
# window's X id first. The store (the registry of the throwaway prefix)
# starts with the photographs as source and $scratch/Small as target.
windows_with_window() {
    local locale="$1" script="$2"; shift 2
    local photos="$scratch/photos" key='HKCU\Software\OrvanelBatch\OrvanelBatch\Directories'
    # The program as the zip lays it out, with its catalogues and faces,
    # where it has been packaged.
    local program="$BREVORA_WIN64_BUILD/dist/brevora-$(brevora_win64_version)-win64/brevora.exe"
    [ -f "$program" ] || program="$BREVORA_WIN64_BUILD/app/brevora.exe"
    [ -d "$photos" ] || windows_photos "$photos"
    rm -rf "$scratch/Small" && mkdir -p "$scratch/Small"
    windows_locale "$locale"
    wine reg add "$key" /v Source /d "$(unix_to_win "$photos")" /f >/dev/null 2>&1
    wine reg add "$key" /v Target /d "$(unix_to_win "$scratch/Small")" /f >/dev/null 2>&1
    wine reg add "$key" /v IWidth /d 640 /f >/dev/null 2>&1
    wine reg add "$key" /v IHeight /d 480 /f >/dev/null 2>&1
    wineserver -w
    env -u QT_QPA_PLATFORM LOCPATH="$scratch/locales" LC_ALL="$locale" LANG="$locale" \
        xvfb-run -a -s "-screen 0 1100x720x24" bash -c '
    set -euo pipefail
    program=$1 script=$2; shift 2
    wine "$program" & pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    # A first start of the program in a fresh prefix on a loaded machine
    # takes a while: up to five minutes.
    id=""
    for _ in $(seq 1500); do
        id=$(xdotool search --onlyvisible --name "^Brevora\$" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && break
        kill -0 $pid 2>/dev/null || { echo "the program ended before its window appeared" >&2; exit 1; }
        sleep 0.2
    done
    [ -n "$id" ] || { echo "the window did not appear within five minutes" >&2; exit 1; }
    bash -c "$script" _ "$id" "$@"
' _ "$(unix_to_win "$program")" "$script" "$@"
    local status=$?
    wineserver -w
    return $status
}

# Whether a picture of the window shows the words given (read back with
# tesseract), each line of $2 one word: the captions are drawn, legibly.
windows_shows_words() {
    local picture="$1" words="$2" read missing=()
    read="$(convert "$picture" -resize 300% -colorspace Gray - | tesseract stdin stdout 2>/dev/null || true)"
    # The row of step captions alone, larger and dark on light: read within
    # the whole window, tesseract passes over small narrow letters.
    read+=$'\n'"$(convert "$picture" -crop 1016x18+0+0 +repage -resize 400% -colorspace Gray -negate - |
        tesseract stdin stdout --psm 6 2>/dev/null || true)"
    while IFS= read -r word; do
        [ -z "$word" ] || grep -qF -- "$word" <<<"$read" || missing+=("$word")
    done <<<"$words"
    [ ${#missing[@]} -eq 0 ] || { echo "   not shown: ${missing[*]}"; echo "   read: $(tr '\n' ' ' <<<"$read")"; return 1; }
}

# The gate: the real window starts under Wine and shows its captions, in
# English and in German.
windows_window_check() {
    echo "== the window starts under Wine and shows its captions"
    local locale words shot failed=0
    for locale in C.UTF-8 de_DE.UTF-8; do
        shot="$scratch/window-${locale%%.*}.png"
        rm -f "$shot"
        windows_with_window "$locale" '
            sleep 3
            import -window "$1" "$2"' "$shot" || { failed=1; continue; }
        if [ "$locale" = C.UTF-8 ]; then
            words=$'SCAN\nEXIT\nSource\nTarget'
        else
            # (English-trained tesseract reads the narrow face's "ri" as
            # "n": "Schritt" is not among the words asked for.)
            words=$'Quellordner\nENDE\noder\nERSTELLEN'
        fi
        if windows_shows_words "$shot" "$words"; then
            echo "   $locale: the window appeared and shows $(tr '\n' ' ' <<<"$words")"
        else
            cp "$shot" "$BREVORA_WIN64_BUILD/window-${locale%%.*}-unread.png" 2>/dev/null || true
            failed=1
        fi
    done
    return $failed
}

# Screenshots of the window after a SCAN and a CREATE over the
# photographs, in English and German, into build-win64/ (with --docs also
# into docs/). For the documentation only: never a failure of the tests.
windows_screenshots() {
    echo "== screenshots of the window under Wine"
    local locale suffix shot images
    [ -d "$scratch/photos" ] || windows_photos "$scratch/photos"
    images=$(find "$scratch/photos" -name '*.jpg' 2>/dev/null | wc -l)
    for locale in C.UTF-8 de_DE.UTF-8; do
        suffix=""; [ "$locale" = C.UTF-8 ] || suffix="-${locale%%_*}"
        shot="$BREVORA_WIN64_BUILD/window-windows$suffix.png"
        rm -f "$shot"
        windows_with_window "$locale" '
    id=$1 shot=$2 target=$3 images=$4
    sleep 3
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
    for _ in $(seq 40); do
        [ -n "$(find "$target" -name "*.jpg" -print -quit)" ] && break
        sleep 3
        press 844 36
        sleep 2
    done
    for _ in $(seq 1500); do
        [ "$(find "$target" -name "*.jpg" | wc -l)" -eq "$images" ] && break
        sleep 0.2
    done
    [ "$(find "$target" -name "*.jpg" | wc -l)" -eq "$images" ] || { echo "   the run did not finish" >&2; exit 1; }
    # The last copy counted may still be its temporary file: the run ends
    # a moment later.
    sleep 8
    xdotool mousemove 0 719
    sleep 2
    import -window "$id" "$shot"' "$shot" "$scratch/Small" "$images" || true
        if [ ! -f "$shot" ]; then
            echo "   no screenshot in $locale (not a failure: the window check above is the test)"
            continue
        fi
        echo "   $locale: $images copies written by the window; screenshot in $shot"
        if [ "${update_docs:-0}" = 1 ]; then
            cp "$shot" "$BREVORA_ROOT/docs/$(basename "$shot")"
            echo "   and in docs/$(basename "$shot")"
        fi
    done
    return 0
}
