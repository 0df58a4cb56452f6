# SPDX-License-Identifier: MIT
# Bash completion for noisebed: the commands, each command's options, the fixed
# values of --format, and file or folder names where one is expected. The option
# lists are the ones `noisebed --help` and `noisebed COMMAND --help` print (a test
# holds them equal). Works with or without the bash-completion package's helpers.

_noisebed_files()
{
    # $1: "dirs" for folders only, or a glob of the names to offer besides folders ("*.wav").
    local cur=$2
    local IFS=$'\n'
    if [[ $1 == dirs ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
    elif [[ -n $1 ]]; then
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X "!$1" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
    # Folders get a slash and no space, so the walk down goes on.
    compopt -o filenames 2>/dev/null || :
}

_noisebed()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--output=FILE" comes split at the "=" (COMP_WORDBREAKS): the option is one word further back.
    if [[ $cur == = && $prev == --* ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    local command= i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            render | play | detect | clean)
                command=${COMP_WORDS[i]}
                break
                ;;
        esac
    done

    # The value of the option before the cursor.
    case $prev in
        --output)
            [[ $command == render || $command == clean ]] && { _noisebed_files '*.wav' "$cur"; return; }
            ;;
        --output-dir)
            _noisebed_files dirs "$cur"
            return
            ;;
        --reference)
            _noisebed_files '' "$cur"
            return
            ;;
        --timeline)
            _noisebed_files '*.png' "$cur"
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'f32 s16' -- "$cur"))
            return
            ;;
        --seconds | --balance | --seed | --sleep-timer | --fade | --fade-out | --start | --threshold-db)
            # A number, a duration or a time: nothing to offer.
            return
            ;;
    esac

    local options
    case $command in
        render) options='--seconds --output --balance --seed --format --fade-out --verbose --help' ;;
        play) options='--balance --seed --sleep-timer --fade --verbose --help' ;;
        detect) options='--output-dir --reference --start --threshold-db --timeline --night --verbose --help' ;;
        clean) options='--reference --output --verbose --help' ;;
        *) options='--sleep-timer --fade --version --help' ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -z $command ]]; then
        ((COMP_CWORD == 1)) && COMPREPLY=($(compgen -W 'render play detect clean' -- "$cur"))
    elif [[ $command == detect || $command == clean ]]; then
        # The recording to read.
        _noisebed_files '' "$cur"
    fi
}

complete -F _noisebed noisebed
