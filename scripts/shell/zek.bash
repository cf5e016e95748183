# zek for bash and zsh: source this file (for example from ~/.bashrc or
# ~/.zshrc). It defines a function `zek` that runs the zek program and, when
# zek is left with "change" at its last prompt, moves this shell into the
# directory of the chosen file. Its exit code is zek's.
#
# The program run is the one built beside this file in a clone (build/zek),
# else the one installed beside it (bin/zek), else the one of the install this
# file came from (written in by the install), else the zek found on PATH.
_zek_installed=""
if [ -n "${ZSH_VERSION:-}" ]; then
    eval '_zek_source=${(%):-%x}'
else
    _zek_source=${BASH_SOURCE[0]:-}
fi
_zek_home=$(cd "$(dirname -- "$_zek_source")" 2>/dev/null && pwd)
unset _zek_source

zek() {
    local zek_cd_file zek_status zek_dir zek_program=""
    if [ -n "$_zek_home" ] && [ -x "$_zek_home/../../build/zek" ]; then
        zek_program=$_zek_home/../../build/zek
    elif [ -n "$_zek_home" ] && [ -x "$_zek_home/../../bin/zek" ]; then
        zek_program=$_zek_home/../../bin/zek
    elif [ -n "$_zek_installed" ] && [ -x "$_zek_installed" ]; then
        zek_program=$_zek_installed
    fi
    zek_cd_file=$(mktemp "${TMPDIR:-/tmp}/zek-cd.XXXXXX") || return 1
    if [ -n "$zek_program" ]; then
        ZEK_CD_FILE=$zek_cd_file "$zek_program" "$@"
    else
        ZEK_CD_FILE=$zek_cd_file command zek "$@"
    fi
    zek_status=$?
    zek_dir=$(cat -- "$zek_cd_file" 2>/dev/null)
    rm -f -- "$zek_cd_file"
    if [ -n "$zek_dir" ] && [ "$zek_dir" != "$PWD" ]; then
        builtin cd -- "$zek_dir" || return
    fi
    return "$zek_status"
}
