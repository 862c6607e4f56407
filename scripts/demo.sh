#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a sample capture-software setup in a temporary folder and starts Tolmaris on it.
# Without a display, the main window is written to a PNG file instead.
set -euo pipefail

binary=${1:?usage: demo.sh PATH-TO-Tolmaris}
binary=$(realpath "$binary")
demo=$(mktemp -d /tmp/tolmaris-demo.XXXXXX)
d="$demo/d"                    # drive D:
mkdir -p "$d/Video" "$d/Archive" "$d/MTV1000/Schedule" "$d/MTV1000/Log" "$d/Tools" "$demo/Registry"

# Text files of the capture software and of the program: code page 932, CR LF.
cp932() { sed 's/$/\r/' | iconv -f UTF-8 -t CP932 > "$1"; }

# Recordings: sparse files with an MPEG pack header, dated when they were recorded.
recording() { # folder name size-in-MB date
    local f="$d/$1/$2"
    printf '\x00\x00\x01\xba' > "$f"
    truncate -s "${3}M" "$f"
    touch -d "$4" "$f"
}
recording Video "ドラマ第1話01.mpg" 2310 "2026-12-07 22:55"
recording Video "ドラマ第1話02.mpg" 2290 "2026-12-08 22:55"
recording Video "ニュース.mpg" 660 "2026-12-10 19:00"
recording Video "映画スペシャル.m2p" 6900 "2026-12-11 23:40"
# Two recordings that no log knows: with the ffmpeg command they are real MPEG-2 program
# streams, whose lengths and pictures the program learns from the files themselves.
real_recording() { # folder name minutes picture-size bitrate date
    local f="$d/$1/$2"
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=$4:rate=30000/1001" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t $(($3 * 60)) \
        -c:v mpeg2video -b:v "$5" -c:a mp2 -b:a 64k -f vob "$f"
    touch -d "$6" "$f"
}
if command -v ffmpeg >/dev/null; then
    echo "Making two real MPEG recordings with ffmpeg..."
    real_recording Archive "天気予報.mpg" 5 352x240 1M "2026-11-30 06:00"
    real_recording Video "深夜アニメ.mpg" 24 176x120 150k "2026-12-12 01:30"
else
    recording Archive "天気予報.mpg" 120 "2026-11-30 06:00"
fi

# The recorder's logs: one entry per recording, newest last.
entry() { # yyyymmdd hh mm minutes channel file
    printf '%s\n' \
        "$1 22:00:00 [ 予約処理を実行します ]" \
        "$1 録画開始: $2時 $3分 長さ: $(printf '%4s' "$4")分間 $5 を録画します" \
        "    ファイル名 -- D:\\Video\\$6" \
        "    出力ファイル  -- D:\\Video\\$6" \
        "$1 録画を終了しました"
}
{
    entry 20261207 21 00 115 "[8] テレビ東都" "ドラマ第1話01.mpg"
    entry 20261208 21 00 114 "[8] テレビ東都" "ドラマ第1話02.mpg"
} | cp932 "$d/MTV1000/Log/TVRMANBK.Log"
{
    entry 20261210 18 30 33 "[1] 中央放送" "ニュース.mpg"
    entry 20261211 21 00 163 "[C13] ケーブル映画" "映画スペシャル.m2p"
} | cp932 "$d/MTV1000/Log/TVRMANRC.Log"

# Two scheduled recordings.
reservation() { # number title minutes channel
    printf '%s\n' "[TV]" "ProgramTitle=$2" "Duration=$3" "ChannelName=$4" \
        "[VIDEO]" "Bitrate=5000000" "[AUDIO]" "Bitrate=224000" | cp932 "$d/MTV1000/Schedule/_\$$1.pra"
}
reservation 000000 "ドラマ第2話" 60 "[8] テレビ東都"
reservation 000001 "ドキュメンタリー" 90 "[1] 中央放送"

# A sample player, D:\Tools\sample-player.sh: it only logs what it was asked to play.
cat > "$d/Tools/sample-player.sh" <<'PLAYER'
#!/bin/sh
log="$(dirname "$0")/../../player.log"
{
    date '+%Y-%m-%d %H:%M:%S sample-player.sh'
    for argument in "$@"; do printf '    [%s]\n' "$argument"; done
} >> "$log"
PLAYER
chmod +x "$d/Tools/sample-player.sh"

# The capture software's registry values, as regedit exports them.
cat > "$demo/Registry/capture.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Canopus\MTV1000\TVRUTIL\Scheduler]
"directory"="D:\\Video"

[HKEY_LOCAL_MACHINE\SOFTWARE\Canopus\MTV1000]
"Path"="D:\\MTV1000"
"savePath"="D:\\MTV1000\\Log"

[HKEY_CURRENT_USER\Software\Canopus\MEDIACRUISE\Settings\dll\Video\Recorder\CMCMTV]
"V_CodingMode"=dword:00000002
"AudioBitrate"=dword:00036b00
"Bitrate"=dword:004c4b40
"TimeShift Quality"=dword:00000001
"VideoCDMode"=dword:00000000
REG

# The file association of ".m2p" (entry 0 of the player list) names the sample player too.
cat > "$demo/Registry/association.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\.m2p]
@="TolmarisDemo.m2p"

[HKEY_CLASSES_ROOT\TolmarisDemo.m2p\shell\open\command]
@="\"D:\\Tools\\sample-player.sh\" --from-association \"%1\""
REG

printf '%s\n' "" "[Drives]" "D:=$d" "" "[Window]" "Main=600,600,14400,6600" "" "[MTVFolders]" "D:\\Archive=Archive" "" \
    "[チャンネル略称]" "8=TT" "1=CHU" "" \
    "[Player]" "Count=2" "1=サンプルプレーヤ,\"D:\\Tools\\sample-player.sh\" \"%1\"" "Checked=1" \
    | cp932 "$demo/Tolmaris.ini"

export TOLMARIS_HOME="$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    shot="$demo/tolmaris.png"
    QT_QPA_PLATFORM=offscreen "$binary" --screenshot "$shot"
    echo "No display: screenshot written to $shot"
else
    echo "Starting Tolmaris on the sample setup in $demo"
    echo "A double click plays a recording with the sample player, which logs to $demo/player.log"
    echo "Resting the pointer on a file name shows its picture (files made with ffmpeg)"
    "$binary"
fi
echo "Sample setup kept in $demo"
