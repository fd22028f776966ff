#!/usr/bin/env bash
# Quillvane tests: a private X display with a real window manager, and a private print server,
# for the tests that need a real clipboard, real window placement and stacking, or a real printer.
#
#   with-desktop-services.sh start STATE_DIR   start both, describe them in STATE_DIR/env
#   with-desktop-services.sh stop STATE_DIR    stop what start started (by PID), clean up
#   with-desktop-services.sh run CMD [ARG...]  start in a temporary STATE_DIR, run CMD with the
#                                              services in its environment, stop again
#
# The services keep their state in a folder of their own, SERVICES, made by start with mktemp
# under /tmp and recorded in STATE_DIR/services for stop: the print filters run as the print
# system's user (lp), which must be able to enter it, and STATE_DIR (in the build folder) may
# sit in a checkout that other users cannot enter (a home folder of mode 0750, a mktemp -d).
# What start brings up, all of it owned by this script and nothing of the system's used:
#   - Xvfb on a free display (Xvfb -displayfd picks it), no TCP listener;
#   - openbox managing that display, with its settings, cache and state in SERVICES/openbox
#     (never the user's), so windows get frames, stacking and focus as on a desktop;
#   - cupsd with its own configuration, spool, cache, state and logs in SERVICES, listening
#     only on the unix socket SERVICES/cups/cups.sock (no network port), with one queue
#     "QvPDF" (printer-driver-cups-pdf) made the server's default; cups-pdf writes each job as
#     a PDF into SERVICES/pdf. cups-pdf reads its settings only from /etc/cups, so a settings
#     file of this run's own (/etc/cups/cups-pdf-<instance>.conf, the instance named after a
#     hash of the services folder's path) is written there for the length of the run and
#     removed by stop;
#   - the job log SERVICES/cups/log/page_log, one line per job with its title.
#
# STATE_DIR/env holds KEY=VALUE lines for the tests (tests/support/desktop_services.h reads
# them; `run` exports them):
#   DISPLAY=:N                      the X display, when Xvfb came up
#   QV_WM=openbox                   the window manager running on it, when openbox came up
#   QV_NO_WM=<reason>               instead of QV_WM, when there is no window manager
#   CUPS_SERVER=SERVICES/cups/cups.sock   where libcups (and so Qt) finds the print server
#   QV_PDF_DIR=...  QV_PAGE_LOG=...  QV_PRINTER=QvPDF
#   QV_NO_DISPLAY=<reason>          instead of DISPLAY, when there is no X display
#   QV_NO_PRINTER=<reason>          instead of CUPS_SERVER, when there is no print server
# start always succeeds: a service that cannot come up is described by its reason, and the
# tests that need it skip with that reason. With ctest, the tests desktop_services_start and
# desktop_services_stop (FIXTURES_SETUP / FIXTURES_CLEANUP, see DesktopServices.cmake) run
# start and stop around every test that requires the fixture "desktop_services".
set -uo pipefail

die() { echo "with-desktop-services: $*" >&2; exit 2; }

# Stops the process whose PID is in file $1, only when it is still the one we started (its
# command line names our services folder).
stop_pid_file() {
  local file="$1" pid
  [[ -f "$file" ]] || return 0
  pid="$(cat "$file")"
  rm -f "$file"
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  if [[ -r /proc/$pid/cmdline ]] && tr '\0' ' ' </proc/"$pid"/cmdline | grep -qF -- "$svc"; then
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || return 0
      # Ended, but not yet reaped by whoever adopted it once start had exited.
      grep -q '^State:[[:space:]]*Z' /proc/"$pid"/status 2>/dev/null && return 0
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
  fi
  return 0
}

instance_name() { echo "qvtest-$(printf '%s' "$svc" | md5sum | cut -c1-12)"; }

# Stops what the last start of STATE_DIR started and removes its services folder. Only a
# folder of ours is removed: a name this script makes, owned by this user.
do_stop() {
  svc="$(cat "$state/services" 2>/dev/null)"
  rm -f "$state/services" "$state/env"
  if [[ "$svc" =~ ^/tmp/qvdesk-[A-Za-z0-9]+$ && -d "$svc" && -O "$svc" && ! -L "$svc" ]]; then
    stop_pid_file "$svc/cupsd.pid"
    stop_pid_file "$svc/openbox.pid"
    stop_pid_file "$svc/xvfb.pid"
    rm -f "/etc/cups/cups-pdf-$(instance_name).conf" 2>/dev/null
    rm -rf "$svc"
  fi
  svc=""
  return 0
}

start_xvfb() {
  if ! command -v Xvfb >/dev/null; then
    echo "QV_NO_DISPLAY=Xvfb is not installed (scripts/install-deps --test installs xvfb)" >>"$env"
    echo "QV_NO_WM=there is no X display for a window manager" >>"$env"
    return
  fi
  : >"$svc/display"
  mkdir -p "$svc/fb"
  # -fbdir keeps the screen in a file of the services folder, so the command line names the
  # folder, which is what stop checks before it ends a process.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 -fbdir "$svc/fb" \
    3>"$svc/display" >"$svc/xvfb.log" 2>&1 &
  echo $! >"$svc/xvfb.pid"
  local display=""
  for _ in $(seq 100); do
    display="$(tr -dc '0-9' <"$svc/display")"
    [[ -n "$display" ]] && break
    kill -0 "$(cat "$svc/xvfb.pid")" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z "$display" ]]; then
    stop_pid_file "$svc/xvfb.pid"
    echo "QV_NO_DISPLAY=Xvfb did not start: $(tail -n 1 "$svc/xvfb.log" 2>/dev/null)" >>"$env"
    echo "QV_NO_WM=there is no X display for a window manager" >>"$env"
    return
  fi
  echo "DISPLAY=:$display" >>"$env"
  start_openbox "$display"
}

start_openbox() {
  local display="$1" o="$svc/openbox"
  if ! command -v openbox >/dev/null; then
    echo "QV_NO_WM=openbox is not installed (scripts/install-deps --test installs openbox)" >>"$env"
    return
  fi
  if [[ ! -f /etc/xdg/openbox/rc.xml ]]; then
    echo "QV_NO_WM=openbox's settings /etc/xdg/openbox/rc.xml are missing" >>"$env"
    return
  fi
  mkdir -p "$o/config" "$o/cache" "$o/data" "$o/state"
  # The settings file in the services folder also makes openbox's command line name the
  # folder, which is what stop checks before it ends a process.
  cp /etc/xdg/openbox/rc.xml "$o/rc.xml"
  # --startup runs once openbox manages the screen: from then on windows get frames.
  HOME="$o" XDG_CONFIG_HOME="$o/config" XDG_CACHE_HOME="$o/cache" XDG_DATA_HOME="$o/data" \
    XDG_STATE_HOME="$o/state" DISPLAY=":$display" \
    openbox --sm-disable --config-file "$o/rc.xml" --startup "touch $o/ready" \
    >"$o/openbox.log" 2>&1 &
  echo $! >"$svc/openbox.pid"
  for _ in $(seq 200); do
    [[ -f "$o/ready" ]] && break
    kill -0 "$(cat "$svc/openbox.pid")" 2>/dev/null || break
    sleep 0.05
  done
  if [[ ! -f "$o/ready" ]]; then
    stop_pid_file "$svc/openbox.pid"
    echo "QV_NO_WM=openbox did not start: $(tail -n 1 "$o/openbox.log" 2>/dev/null)" >>"$env"
    return
  fi
  echo "QV_WM=openbox" >>"$env"
}

start_cups() {
  local c="$svc/cups"
  local why=""
  if [[ $(id -u) -ne 0 ]]; then
    why="the print server and cups-pdf need root (cups-pdf reads its settings from /etc/cups)"
  elif [[ ! -x /usr/sbin/cupsd ]]; then
    why="cupsd is not installed (scripts/install-deps --test installs cups)"
  elif [[ ! -x /usr/lib/cups/backend/cups-pdf ]]; then
    why="cups-pdf is not installed (scripts/install-deps --test installs printer-driver-cups-pdf)"
  elif ! command -v lpadmin >/dev/null; then
    why="lpadmin is not installed (scripts/install-deps --test installs cups-client)"
  fi
  local ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  [[ -z "$why" && ! -f "$ppd" ]] && why="the cups-pdf printer description $ppd is missing"
  if [[ -n "$why" ]]; then
    echo "QV_NO_PRINTER=$why" >>"$env"
    return
  fi

  mkdir -p "$c/etc" "$c/spool" "$c/cache" "$c/state" "$c/log" "$c/tmp" "$svc/pdf" "$c/pdf-spool"
  # Filters run as the lp user: they must be able to reach the server's folders.
  chmod 755 "$svc" "$c" "$c/etc" "$c/log"
  chmod 1777 "$svc/pdf" "$c/pdf-spool" "$c/tmp"
  cat >"$c/etc/cupsd.conf" <<EOF
LogLevel debug
Listen $c/cups.sock
Browsing Off
WebInterface No
DefaultAuthType None
MaxJobs 0
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  cat >"$c/etc/cups-files.conf" <<EOF
ServerRoot $c/etc
RequestRoot $c/spool
CacheDir $c/cache
StateDir $c/state
TempDir $c/tmp
AccessLog $c/log/access_log
ErrorLog $c/log/error_log
PageLog $c/log/page_log
Printcap $c/printcap
SystemGroup root
EOF
  cat >"/etc/cups/cups-pdf-$(instance_name).conf" <<EOF
Out $svc/pdf
AnonDirName $svc/pdf
Spool $c/pdf-spool
Log $c/log
Grp root
EOF
  /usr/sbin/cupsd -f -c "$c/etc/cupsd.conf" -s "$c/etc/cups-files.conf" >"$c/log/cupsd.out" 2>&1 &
  echo $! >"$svc/cupsd.pid"
  for _ in $(seq 100); do
    [[ -S "$c/cups.sock" ]] && break
    kill -0 "$(cat "$svc/cupsd.pid")" 2>/dev/null || break
    sleep 0.05
  done
  if [[ ! -S "$c/cups.sock" ]]; then
    stop_pid_file "$svc/cupsd.pid"
    echo "QV_NO_PRINTER=cupsd did not start: $(tail -n 1 "$c/log/cupsd.out" "$c/log/error_log" 2>/dev/null | tr '\n' ' ')" >>"$env"
    return
  fi
  local out
  # The queue turns PDF jobs into PostScript with pdftocairo, which keeps the text of the
  # document extractable in the PDF that cups-pdf writes (the other renderers lose it).
  if ! out="$(CUPS_SERVER="$c/cups.sock" lpadmin -p QvPDF -E -v "cups-pdf:/$(instance_name)" -P "$ppd" \
    -o pdftops-renderer-default=pdftocairo 2>&1 &&
    CUPS_SERVER="$c/cups.sock" lpadmin -d QvPDF 2>&1)"; then
    stop_pid_file "$svc/cupsd.pid"
    echo "QV_NO_PRINTER=the PDF queue could not be set up: $(echo "$out" | tr '\n' ' ')" >>"$env"
    return
  fi
  {
    echo "CUPS_SERVER=$c/cups.sock"
    echo "QV_PRINTER=QvPDF"
    echo "QV_PDF_DIR=$svc/pdf"
    echo "QV_PAGE_LOG=$c/log/page_log"
  } >>"$env"
}

do_start() {
  mkdir -p "$state" || die "cannot make $state"
  do_stop
  env="$state/env"
  : >"$env"
  svc="$(mktemp -d /tmp/qvdesk-XXXXXXXX)" || die "cannot make a services folder in /tmp"
  echo "$svc" >"$state/services"
  start_xvfb
  start_cups
  cat "$env" >&2
  return 0
}

cmd="${1:-}"
case "$cmd" in
start | stop)
  [[ $# -eq 2 ]] || die "usage: $0 $cmd STATE_DIR"
  state="$(realpath -m "$2")"
  [[ "$cmd" == start ]] && do_start || do_stop
  ;;
run)
  shift
  [[ $# -ge 1 ]] || die "usage: $0 run CMD [ARG...]"
  state="$(mktemp -d "${TMPDIR:-/tmp}/qvdesk-XXXXXX")" || die "mktemp failed"
  trap 'do_stop; rm -rf "$state"' EXIT
  do_start
  while IFS='=' read -r key value; do export "$key=$value"; done <"$state/env"
  export QV_DESKTOP_SERVICES="$state"
  "$@"
  exit $?
  ;;
*)
  die "usage: $0 start|stop STATE_DIR, or $0 run CMD [ARG...]"
  ;;
esac
