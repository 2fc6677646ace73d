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
