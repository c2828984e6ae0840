#!/usr/bin/env bash
# Runs one script-level test: a small game folder under tests/scripts/<name>
# (its files over the shared ones in common/ and the sample game's adapter)
# run by the real keel, headless or in a window.
#
# In the test folder:
#   main.js        the test; it loads check.js with require, reports with
#                  check() and ends with finish(), which prints
#                  "N passed, M failed"
#   args           extra command-line arguments (optional; default --frames 30);
#                  a game that waits for something (a download, a sound, a
#                  signal) runs without --frames and ends itself with close()
#                  once it has seen it, within the time limit below
#   expected.txt   lines that must appear in the output, in this order (optional)
#   forbidden.txt  texts that must not appear anywhere in the output (optional)
#   at-most-once.txt  texts that may appear on one line of the output at most
#                  (optional)
#   status         the expected exit status (optional; default 0)
#   no-summary     the game may end before its scripts run (its window goes
#                  at start-up): no summary line is asked for (optional)
#   env            NAME=VALUE lines added to keel's environment (optional)
#   file-size-limit  keel runs under this file-size limit (ulimit -f, in KiB;
#                  optional)
#   output-unread  keel's standard output is a pipe that another process holds
#                  open and never reads (a suspended log viewer); only standard
#                  error reaches the output, unless the file says "stderr":
#                  then standard error goes into the same pipe (optional; with
#                  signals)
#   pixels         colours the screenshot must show, "x y r g b [tolerance]"
#                  a line, checked by the pixel checker given as the third
#                  argument (optional; args then writes --screenshot shot.png)
#   window         the game runs in a window on an X server of its own (Xvfb)
#                  instead of headless (optional); the X11 driver given as the
#                  fifth argument acts on the window (see the signals steps),
#                  and with a pixels file the window's own picture, taken by
#                  the step "x shot window.png", must show the colours too
#   pixels-NAME    with a window: colours the window picture NAME.png, taken
#                  by the step "x shot NAME.png", must show (lines as in
#                  pixels; optional, any number)
#   serve/         files the game fetches over HTTP: served on loopback by the
#                  file server given as the fourth argument; "@SERVER@" in the
#                  game's files (and the served ones) stands for its address
#   signals        steps run against the running keel, one a line, in order
#                  (optional):
#                    wait TEXT   until TEXT appears in the output
#                    SIGNAL      send it (USR1, TERM, ...) and wait until the
#                                process has taken it, so the next one comes
#                                after it whatever the signal numbers
#                    SIGNAL SIGNAL...  send them back to back, then wait
#                                until the process has taken them all
#                    stopped SIGNAL...  send them while keel is stopped
#                                (SIGSTOP, as Ctrl-Z does), then continue it:
#                                they all wait together when keel reads them
#                    wait-output-full  until keel's main thread waits to
#                                write into its standard output
#                    x STEP      with a window: the X11 driver's step (focus,
#                                unfocus, grab, click X Y, type TEXT,
#                                key NAME..., shot FILE, close, destroy,
#                                destroy-box, expose-destroy, message ...,
#                                configure W H, claim-destroyed,
#                                claim-focus in|out, grab-server MS), which has
#                                reached the X server when it ends
#                    end-x-server  with a window: ends its X server, as
#                                when the display goes away
#                    input-method start|end|kill|stop|continue  with a
#                                window: starts an input method's server
#                                (uim-xim) on the X server and waits until it
#                                takes clients (its trace joins the output:
#                                wait can wait for "ic created.", said when
#                                it made keel's input context); ends it (as
#                                when it restarts) or kills it (SIGKILL, as
#                                when it crashes, stopped or not) and waits
#                                until its windows are gone; stops it
#                                (SIGSTOP), so it answers nothing; or lets
#                                it go on. keel reaches it with
#                                XMODIFIERS=@im=uim in the env file
#                    input-method quitter  with a window: starts a server
#                                named quitter that exits when a client first
#                                asks it anything (XMODIFIERS=@im=quitter)
#                    input-method serve NAME MODE  with a window: starts the
#                                driver's own server NAME, which answers keys
#                                as MODE says (input_method_server.cpp), and
#                                waits until it takes clients; its lines
#                                join the output (wait can wait for them),
#                                and the steps above (end, kill, stop,
#                                continue) then act on it
# Before each signal, every thread of keel blocks the lifecycle signals
# (SIGINT, SIGUSR1, SIGUSR2, SIGTERM): they wait for keel to read them, so
# that those that wait together are taken in keel's order, not the kernel's.
# The test passes when the status matches, every expected line appears in
# order, and (unless the status is expected to be non-zero, or the folder has
# no-summary) the last summary line reports at least one pass and no failure.
set -uo pipefail

keel=$1
test_dir=$2
pixel_check=${3:-}
file_server=${4:-}
x_driver=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
common_dir=$here/common
adapter_dir=$here/../../samples/sample-game/jsb-adapter

game=$(mktemp -d)
data=$(mktemp -d)
log=$game.log
x_log=$game.xvfb
server_pid=
x_server_pid=
input_method_pid=
input_method_name=
output_holder_pid=
stop() { if [ -n "$1" ]; then kill -CONT "$1" 2>/dev/null; kill "$1" 2>/dev/null; wait "$1" 2>/dev/null; fi; }
trap 'stop "$server_pid"; stop "$input_method_pid"; stop "$x_server_pid"; stop "$output_holder_pid"; rm -rf "$game" "$data" "$log" "$x_log" "$game.locale" "$game.uim" "$game.unread"' EXIT
mkdir -p "$game/jsb-adapter"
cp -r "$adapter_dir"/. "$game/jsb-adapter"/
cp -r "$common_dir"/. "$game"/
cp -r "$test_dir"/. "$game"/

args="--frames 30"
[ -f "$test_dir/args" ] && args=$(cat "$test_dir/args")
expected_status=0
[ -f "$test_dir/status" ] && expected_status=$(cat "$test_dir/status")
game_arg="$game"
[ -f "$test_dir/no-game-folder" ] && game_arg="$game/missing"
keel_env=()
[ -f "$test_dir/env" ] && mapfile -t keel_env < "$test_dir/env"
file_size_limit=unlimited
[ -f "$test_dir/file-size-limit" ] && file_size_limit=$(cat "$test_dir/file-size-limit")

# Generous: a keel that does not end fails the test instead of hanging it.
outer_timeout=60

if [ -d "$test_dir/serve" ]; then
  if [ -z "$file_server" ]; then
    echo "TEST FAILURE: the test serves files, but no file server was given"
    exit 1
  fi
  server_out=$game.server
  "$file_server" "$test_dir/serve" "$outer_timeout" > "$server_out" &
  server_pid=$!
  until [ -s "$server_out" ] || ! kill -0 "$server_pid" 2>/dev/null; do
    sleep 0.05
  done
  server_url=$(head -n 1 "$server_out")
  rm -f "$server_out"
  if [ -z "$server_url" ]; then
    echo "TEST FAILURE: the file server did not start"
    exit 1
  fi
  rm -rf "$game/serve"
  grep -rlF "@SERVER@" "$game" | while IFS= read -r file; do
    sed -i "s|@SERVER@|$server_url|g" "$file"
  done
fi

headless=--headless
display=
if [ -f "$test_dir/window" ]; then
  if [ -z "$x_driver" ] || ! command -v Xvfb > /dev/null; then
    echo "TEST FAILURE: the game runs in a window, but Xvfb or the X11 driver is missing"
    exit 1
  fi
  # Xvfb takes the first free display number and writes it to the pipe once
  # it accepts connections; it closes the pipe unwritten when it fails.
  display_pipe=$game.display
  mkfifo "$display_pipe"
  Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp -noreset 3> "$display_pipe" > "$x_log" 2>&1 &
  x_server_pid=$!
  read -r display_number < "$display_pipe"
  rm -f "$display_pipe"
  if [ -z "$display_number" ]; then
    echo "TEST FAILURE: Xvfb did not start"
    cat "$x_log"
    exit 1
  fi
  display=:$display_number
  keel_env+=("DISPLAY=$display")
  headless=
fi

# True while the process runs (an ended one waiting to be reaped does not).
running() {
  local state
  state=$(sed -n 's/^State:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
  [ -n "$state" ] && [ "${state:0:1}" != Z ]
}

# True while the running process has the signal pending (sent, not yet taken).
signal_pending() {
  local pid=$1 number=$2 mask
  running "$pid" || return 1
  mask=$(sed -n 's/^ShdPnd:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)
  [ -n "$mask" ] && (( (16#$mask >> (number - 1)) & 1 ))
}

# The number of threads of the running process that may take one of the
# lifecycle signals: those whose blocked set (SigBlk) lacks one of them.
lifecycle_signal_takers() {
  local pid=$1 takers=0 status blocked
  local lifecycle_signals=$(( (1 << (2 - 1)) | (1 << (10 - 1)) | (1 << (12 - 1)) | (1 << (15 - 1)) ))
  for status in /proc/"$pid"/task/*/status; do
    blocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' "$status" 2>/dev/null)
    [ -n "$blocked" ] && (( (16#$blocked & lifecycle_signals) != lifecycle_signals )) && takers=$((takers + 1))
  done
  echo "$takers"
}

# The driver's step against the test's X server.
x_step() {
  [ -n "$display" ] && (cd "$game" && DISPLAY=$display timeout "$outer_timeout" "$x_driver" "$@")
}

# uim-xim serves a UTF-8 locale of its own making: en_US.UTF-8, compiled
# into the test's folder. It runs uim's built-in input method, with a home
# (and helper socket folder) of the test's own: uim's input methods
# installed on the machine, and a user's settings, change nothing of it.
input_method_step() {
  case $1 in
    start)
      [ -n "$display" ] && command -v uim-xim > /dev/null || return 1
      mkdir -p "$game.locale" "$game.uim"
      chmod 700 "$game.uim"
      localedef -i en_US -f UTF-8 "$game.locale/en_US.UTF-8" > /dev/null 2>&1
      # Its trace (one line is "... ic created." when a client's input
      # context is) joins the output, line by line.
      DISPLAY=$display LOCPATH=$game.locale LC_ALL=en_US.UTF-8 HOME=$game.uim XDG_RUNTIME_DIR=$game.uim \
        stdbuf -oL uim-xim --engine=direct --trace >> "$log" 2> /dev/null &
      input_method_pid=$!
      input_method_name=uim
      x_step input-method uim present ;;
    end)
      stop "$input_method_pid"
      input_method_pid=
      x_step input-method "$input_method_name" gone ;;
    kill)
      [ -n "$input_method_pid" ] || return 1
      kill -KILL "$input_method_pid"
      kill -CONT "$input_method_pid" 2>/dev/null
      wait "$input_method_pid" 2>/dev/null
      input_method_pid=
      x_step input-method "$input_method_name" gone ;;
    stop)
      [ -n "$input_method_pid" ] && kill -STOP "$input_method_pid" ;;
    continue)
      [ -n "$input_method_pid" ] && kill -CONT "$input_method_pid" ;;
    quitter)
      [ -n "$display" ] || return 1
      (cd "$game" && DISPLAY=$display exec "$x_driver" serve-input-method-that-quits quitter) &
      input_method_pid=$!
      input_method_name=quitter
      x_step input-method quitter present ;;
    serve)
      [ -n "$display" ] && [ $# = 3 ] || return 1
      # Its lines join keel's output, where the steps can wait for them.
      (cd "$game" && DISPLAY=$display exec "$x_driver" serve-input-method "$2" "$3" >> "$log" 2>&1) &
      input_method_pid=$!
      input_method_name=$2
      x_step input-method "$2" present ;;
    *) return 1 ;;
  esac
}

# Sends the signals to the keel with this pid back to back, continues it
# when it was stopped to make them wait together ("stopped" or "running"),
# and waits until it has taken them all.
send_signals() {
  local pid=$1 state=$2 takers number
  shift 2
  takers=$(lifecycle_signal_takers "$pid")
  if [ "$takers" -gt 0 ]; then
    echo "TEST FAILURE: $takers threads of keel may take the lifecycle signals"
    step_failed=1
  fi
  for number in "$@"; do
    kill -s "$number" "$pid" 2>/dev/null || return 1
  done
  [ "$state" = stopped ] && kill -CONT "$pid" 2>/dev/null
  for number in "$@"; do
    number=$(kill -l "$number") || return 1
    while signal_pending "$pid" "$number"; do
      sleep 0.01
    done
  done
}

# Runs the steps of the signals file against the keel with this pid; a
# window step that fails ends keel.
step_failed=0
run_signal_steps() {
  local pid=$1 log=$2 step number
  while IFS= read -r step || [ -n "$step" ]; do
    case $step in
      '') ;;
      'x '*)
        # The driver would wait for a window that is gone.
        if ! running "$pid"; then
          echo "TEST FAILURE: keel ended before the window step: $step"
          step_failed=1
          return
        fi
        # shellcheck disable=SC2086
        if ! x_step ${step#x }; then
          echo "TEST FAILURE: the window step failed: $step"
          step_failed=1
          kill -KILL "$pid" 2>/dev/null
          return
        fi ;;
      end-x-server)
        stop "$x_server_pid"
        x_server_pid= ;;
      'input-method '*)
        # shellcheck disable=SC2086
        if ! input_method_step ${step#input-method }; then
          echo "TEST FAILURE: the input-method step failed: $step"
          step_failed=1
          kill -KILL "$pid" 2>/dev/null
          return
        fi ;;
      'wait '*)
        until grep -qF -- "${step#wait }" "$log"; do
          running "$pid" || return
          sleep 0.05
        done ;;
      wait-output-full)
        # In write(2) on descriptor 1 (/proc's syscall line "1 0x1 ..."), or,
        # where that line is not ours to read (Yama's ptrace scope), asleep
        # in a pipe write (its wait channel).
        until [[ "$(cat "/proc/$pid/syscall" 2>/dev/null)" == "1 0x1 "* ||
                 "$(cat "/proc/$pid/wchan" 2>/dev/null)" == *pipe_write* ]]; do
          running "$pid" || return
          sleep 0.05
        done ;;
      'stopped '*)
        kill -STOP "$pid" 2>/dev/null || return
        # shellcheck disable=SC2086
        send_signals "$pid" stopped ${step#stopped } || return ;;
      *)
        # shellcheck disable=SC2086
        send_signals "$pid" running $step || return ;;
    esac
  done < "$test_dir/signals"
}

if [ -f "$test_dir/signals" ]; then
  # shellcheck disable=SC2086
  # Appended, as the output of an input method's server a step starts is.
  : > "$log"
  if [ -f "$test_dir/output-unread" ]; then
    mkfifo "$game.unread"
    sleep "$outer_timeout" < "$game.unread" &
    output_holder_pid=$!
    errors=$log
    grep -qw stderr "$test_dir/output-unread" && errors=$game.unread
    (cd "$game" && ulimit -f "$file_size_limit" && exec env "${keel_env[@]}" "$keel" $headless --data-dir "$data" $args "$game_arg") > "$game.unread" 2>> "$errors" &
  else
    (cd "$game" && ulimit -f "$file_size_limit" && exec env "${keel_env[@]}" "$keel" $headless --data-dir "$data" $args "$game_arg") >> "$log" 2>&1 &
  fi
  pid=$!
  # Ends with keel, or ends keel at the outer timeout.
  (timeout "$outer_timeout" tail --pid="$pid" -s 0.1 -f /dev/null || kill -KILL "$pid") > /dev/null 2>&1 &
  guard=$!
  run_signal_steps "$pid" "$log"
  wait "$pid"
  status=$?
  wait "$guard"
  output=$(cat "$log")
else
  # shellcheck disable=SC2086
  output=$(cd "$game" && ulimit -f "$file_size_limit" && timeout "$outer_timeout" env "${keel_env[@]}" "$keel" $headless --data-dir "$data" $args "$game_arg" 2>&1)
  status=$?
fi
echo "$output"

failed=$step_failed
if [ "$status" != "$expected_status" ]; then
  echo "TEST FAILURE: exit status $status, expected $expected_status"
  failed=1
fi
if [ -f "$test_dir/expected.txt" ]; then
  # Each expected line must come after the previous one.
  remaining=$output
  while IFS= read -r line || [ -n "$line" ]; do
    [ -z "$line" ] && continue
    rest=${remaining#*"$line"}
    if [ "$rest" = "$remaining" ]; then
      echo "TEST FAILURE: missing, or out of order: $line"
      failed=1
      break
    fi
    remaining=$rest
  done < "$test_dir/expected.txt"
fi
if [ -f "$test_dir/forbidden.txt" ]; then
  while IFS= read -r text || [ -n "$text" ]; do
    [ -z "$text" ] && continue
    if [[ "$output" == *"$text"* ]]; then
      echo "TEST FAILURE: present, though it must not be: $text"
      failed=1
    fi
  done < "$test_dir/forbidden.txt"
fi
if [ -f "$test_dir/at-most-once.txt" ]; then
  while IFS= read -r text || [ -n "$text" ]; do
    [ -z "$text" ] && continue
    count=$(grep -cF -- "$text" <<< "$output")
    if [ "$count" -gt 1 ]; then
      echo "TEST FAILURE: on $count lines, though one at most may have it: $text"
      failed=1
    fi
  done < "$test_dir/at-most-once.txt"
fi
if [ -f "$test_dir/pixels" ]; then
  if [ -z "$pixel_check" ] || ! "$pixel_check" "$game/shot.png" "$test_dir/pixels"; then
    echo "TEST FAILURE: the screenshot's colours"
    failed=1
  fi
  if [ -n "$display" ] && ! "$pixel_check" "$game/window.png" "$test_dir/pixels"; then
    echo "TEST FAILURE: the window's colours"
    failed=1
  fi
fi
for window_pixels in "$test_dir"/pixels-*; do
  [ -f "$window_pixels" ] || continue
  picture=${window_pixels##*/pixels-}.png
  if [ -z "$pixel_check" ] || ! "$pixel_check" "$game/$picture" "$window_pixels"; then
    echo "TEST FAILURE: the colours of the window picture $picture"
    failed=1
  fi
done
if [ "$expected_status" = 0 ] && [ ! -f "$test_dir/no-summary" ]; then
  summary=$(echo "$output" | grep -E '^JS: [0-9]+ passed, [0-9]+ failed$' | tail -n 1)
  if ! echo "$summary" | grep -qE '^JS: [1-9][0-9]* passed, 0 failed$'; then
    echo "TEST FAILURE: summary was '${summary:-none}'"
    failed=1
  fi
fi
exit $failed
