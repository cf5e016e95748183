# zek for fish: copy this file to ~/.config/fish/functions/zek.fish (or
# source it). The function runs the zek program and, when zek is left with
# "change" at its last prompt, moves this shell into the directory of the
# chosen file. Its exit status is zek's.
#
# The program run is the one built beside this file in a clone (build/zek),
# else the one installed beside it (bin/zek), else the one of the install this
# file came from (written in by the install, so a copy in
# ~/.config/fish/functions finds it), else the zek found on PATH.
set -g __zek_home (builtin realpath (dirname (status --current-filename)) 2>/dev/null)
set -g __zek_installed ""

function zek --description 'Find files with zek and follow into the chosen directory'
    set -l zek_program zek
    if test -n "$__zek_home"; and test -x "$__zek_home/../../build/zek"
        set zek_program "$__zek_home/../../build/zek"
    else if test -n "$__zek_home"; and test -x "$__zek_home/../../bin/zek"
        set zek_program "$__zek_home/../../bin/zek"
    else if test -n "$__zek_installed"; and test -x "$__zek_installed"
        set zek_program "$__zek_installed"
    end
    set -l zek_tmp /tmp
    set -q TMPDIR; and set zek_tmp $TMPDIR
    set -l zek_cd_file (mktemp $zek_tmp/zek-cd.XXXXXX); or return 1
    env ZEK_CD_FILE=$zek_cd_file $zek_program $argv
    set -l zek_status $status
    set -l zek_dir (cat -- $zek_cd_file 2>/dev/null)
    rm -f -- $zek_cd_file
    if test -n "$zek_dir"; and test "$zek_dir" != "$PWD"
        builtin cd -- $zek_dir; or return
    end
    return $zek_status
end
