#!/usr/bin/env bash
# Checks that the tree reads one way, bottom to top. The converter's layers are host/, runtime/,
# reading/, writing/, frame/: a file includes only its own layer and the layers below it.
# refolder-mail's floors stand beside them and use only the layers the table below gives each;
# no converter layer uses one of them, nor today's host services (host/today.h). Above host/ no
# file includes an operating-system header (anything but the C++ standard library) or asks which
# platform it is built for. Prints each breach as file:line and exits with 1 when there is one.
#   tools/check_layers.sh [ROOT]   (the project's root by default)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
layers=(host runtime reading writing frame)
# refolder-mail's floors, each with the layers it may use besides itself.
declare -A mail_uses=(
    [mail]="host runtime reading writing"
    [check]="host runtime reading writing mail"
    [export]="host runtime mail"
    [mailtool]="host runtime reading writing mail check export"
)
mail_floors=(mail check export mailtool)
today_header=host/today.h

standard_headers=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
deque exception execution filesystem format forward_list fstream functional future initializer_list
iomanip ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource
mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
unordered_set utility valarray variant vector version "
standard_headers=" ${standard_headers//$'\n'/ } "
# Conditions that tell one platform or compiler target from another.
platform_macros='_WIN32|_WIN64|WIN32|_WINDOWS|__WINDOWS__|__CYGWIN__|__MINGW32__|__MINGW64__|_MSC_VER'
platform_macros+='|__linux__|__linux|linux|__unix__|__unix|unix|__APPLE__|__MACH__|__FreeBSD__'
platform_macros+='|__NetBSD__|__OpenBSD__|__ANDROID__|__sun|__EMSCRIPTEN__|__wasm__|__wasm32__'
platform_macros+='|__wasm64__|_POSIX_VERSION|_POSIX_C_SOURCE|__DJGPP__|__MSDOS__|__has_include'

rank_of() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

is_mail_floor() {
    [[ -n ${mail_uses[$1]+set} ]]
}

breaches=0
breach() {
    echo "$1: $2"
    breaches=$((breaches + 1))
}

for layer in "${layers[@]}" "${mail_floors[@]}"; do
    [ -d "$root/$layer" ] || continue
    rank=$(rank_of "$layer")
    while IFS= read -r -d '' file; do
        shown=${file#"$root"/}
        number=0
        while IFS= read -r line || [ -n "$line" ]; do
            number=$((number + 1))
            if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
                included=${BASH_REMATCH[1]}
                target=${included%%/*}
                target_rank=$(rank_of "$target")
                if [ "$included" = "$target" ] || { [ "$target_rank" -lt 0 ] && ! is_mail_floor "$target"; }; then
                    breach "$shown:$number" "includes \"$included\", which is in no layer"
                elif is_mail_floor "$layer"; then
                    if [ "$target" != "$layer" ] && [[ " ${mail_uses[$layer]} " != *" $target "* ]]; then
                        breach "$shown:$number" "includes \"$included\": $layer/ may not use $target/"
                    fi
                elif is_mail_floor "$target"; then
                    breach "$shown:$number" "includes \"$included\": $target/ is refolder-mail's, which the converter never uses"
                elif [ "$target_rank" -gt "$rank" ]; then
                    breach "$shown:$number" "includes \"$included\": $target/ stands above $layer/"
                elif [ "$included" = "$today_header" ] && [ "$layer" != host ]; then
                    breach "$shown:$number" "includes \"$included\", today's services, which the converter never uses"
                fi
            elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
                included=${BASH_REMATCH[1]}
                if [ "$layer" != host ] && [[ $standard_headers != *" $included "* ]]; then
                    breach "$shown:$number" "includes <$included>, which is no standard header, above host/"
                fi
            elif [ "$layer" != host ] &&
                [[ $line =~ ^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif|elifdef|elifndef)([^a-zA-Z0-9_].*)?$ ]] &&
                [[ $line =~ (^|[^a-zA-Z0-9_])($platform_macros)([^a-zA-Z0-9_]|$) ]]; then
                breach "$shown:$number" "asks which platform it is built for, above host/"
            fi
        done <"$file"
    done < <(find "$root/$layer" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) -print0 | sort -z)
done

if [ "$breaches" -ne 0 ]; then
    echo "$breaches breach(es) of the layers"
    exit 1
fi
echo "layers: every include points down or along an allowed edge, and only host/ knows its platform"
