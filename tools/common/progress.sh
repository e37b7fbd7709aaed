# Progress lines for the scripts, in the form and at the pace of the tools' own
# (ProgressLine.h): on a terminal one line rewritten in place at most once a second,
# elsewhere a line of its own every five seconds; always on stderr.
#   . tools/common/progress.sh
#   progress_show TEXT    prints TEXT when a line is due
#   progress_end          ends a line left open on the terminal
#   progress_duration S   S seconds as "42 s", "3 min 5 s" or "1 h 2 min"

_progress_due=0
_progress_open=0
_progress_length=0
if [ -t 2 ]; then _progress_interval=1; else _progress_interval=5; fi

progress_show() {
  local now text=$1
  now=$(date +%s)
  [ "$now" -ge "$_progress_due" ] || return 0
  _progress_due=$((now + _progress_interval))
  if [ -t 2 ]; then
    # Blanks wipe what a longer line before left behind.
    printf '\r%s%*s' "$text" $((_progress_length > ${#text} ? _progress_length - ${#text} : 0)) '' >&2
    _progress_length=${#text}
    _progress_open=1
  else
    printf '%s\n' "$text" >&2
  fi
}

progress_end() {
  if [ "$_progress_open" = 1 ]; then printf '\n' >&2; fi
  _progress_open=0
  _progress_length=0
}

progress_duration() {
  local s=$1
  if [ "$s" -lt 60 ]; then echo "$s s"
  elif [ "$s" -lt 3600 ]; then echo "$((s / 60)) min $((s % 60)) s"
  else echo "$((s / 3600)) h $((s / 60 % 60)) min"; fi
}
