# zek for bash and zsh: source this file (for example from ~/.bashrc or
# ~/.zshrc). It defines a function `zek` that runs the zek program and, when
# zek is left with "change" at its last prompt, moves this shell into the
# directory of the chosen file. Its exit code is zek's.
zek() {
    local zek_cd_file zek_status zek_dir
    zek_cd_file=$(mktemp "${TMPDIR:-/tmp}/zek-cd.XXXXXX") || return 1
    ZEK_CD_FILE=$zek_cd_file command zek "$@"
    zek_status=$?
    zek_dir=$(cat -- "$zek_cd_file" 2>/dev/null)
    rm -f -- "$zek_cd_file"
    if [ -n "$zek_dir" ] && [ "$zek_dir" != "$PWD" ]; then
        builtin cd -- "$zek_dir" || return
    fi
    return "$zek_status"
}
