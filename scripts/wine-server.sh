# Shared by the scripts that run Windows programs under Wine; sourced, not run.

# Creates the Wine prefix $WINEPREFIX when missing, then starts one Wine server and its services
# for the whole run (each program would otherwise pay the start-up of a fresh one), detached
# from the caller's output so that nothing waits on their open pipes. `wineserver -k` stops it.
start_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== creating the Wine prefix $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
