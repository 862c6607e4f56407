# SPDX-License-Identifier: GPL-3.0-or-later
# The program folder the start and idle benchmarks use: drive D: with FOLDERS recording
# folders holding FILES recordings between them, each with a log entry, the recorder's folders,
# a registry export and a data file holding the drive map and the extra recording folders.
# Sourced; needs FILES and FOLDERS.

cp932() { sed 's/$/\r/' | iconv -f UTF-8 -t CP932; }
folder_name() { if [ "$1" -eq 0 ]; then echo Rec; else echo "Rec$1"; fi; }

make_home() { # home with-recordings
    local home=$1 d=$1/d per=$((FILES / FOLDERS))
    mkdir -p "$d/MTV/Schedule" "$d/Log" "$home/Registry"
    : >"$d/Log/TVRMANRC.Log"
    for ((f = 0; f < FOLDERS; f++)); do
        local name
        name=$(folder_name $f)
        mkdir -p "$d/$name"
        [ "$2" = 1 ] || continue
        (cd "$d/$name" && seq -f "Prog${f}_%05g.mpg" 0 $((per - 1)) | xargs truncate -s 1M &&
            seq -f "Prog${f}_%05g.mpg" 0 $((per - 1)) | xargs touch -d "2024-01-01 21:00")
        seq -f "%05g" 0 $((per - 1)) | awk -v f="$f" -v folder="$name" '{
            printf "20240101 20:00:00 [ 予約処理を実行します ]\n"
            printf "20240101 録画開始: 21時 00分 長さ:   30分間 [12] 中央放送 を録画します\n"
            printf "    ファイル名 -- D:\\%s\\Prog%s_%s.mpg\n", folder, f, $1
            printf "    出力ファイル  -- D:\\%s\\Prog%s_%s.mpg\n", folder, f, $1
            printf "20240101 録画を終了しました\n" }' | cp932 >>"$d/Log/TVRMANRC.Log"
    done
    printf '%s\r\n' "Windows Registry Editor Version 5.00" "" \
        '[HKEY_CURRENT_USER\Software\Canopus\MTV1000\TVRUTIL\Scheduler]' '"directory"="D:\\Rec"' "" \
        '[HKEY_LOCAL_MACHINE\SOFTWARE\Canopus\MTV1000]' '"Path"="D:\\MTV"' '"savePath"="D:\\Log"' \
        >"$home/Registry/capture.reg"
    {
        printf '%s\n' "[Drives]" "D:=$d" "" "[Setting]" "LoadRate=0" "" "[MTVFolders]"
        for ((f = 1; f < FOLDERS; f++)); do printf 'D:\\%s=%s\n' "$(folder_name $f)" "$(folder_name $f)"; done
    } | cp932 >"$home/initial.ini"
}

