# Sourced by the package tests: what installed_files.txt says a build with
# the parts PART=FOLDER ... installs (lib=FOLDER, the toolkits' library
# folder, always among them).

installed_files_table=$(dirname "${BASH_SOURCE[0]}")/installed_files.txt

# installed_rows PART=FOLDER ...: "package path" for each file of the build.
installed_rows() {
  local -A folder=()
  local pair part package path name
  for pair in "$@"; do folder[${pair%%=*}]=${pair#*=}; done
  while read -r part package path; do
    case $part in '' | '#'*) continue ;; esac
    [ "$part" = always ] || [ -n "${folder[$part]+set}" ] || continue
    for name in "${!folder[@]}"; do path=${path//\{$name\}/${folder[$name]}}; done
    case $path in *'{'*) echo "installed_files.txt: no folder for $path" >&2; return 1 ;; esac
    echo "$package $path"
  done <"$installed_files_table"
}

# installed_paths PART=FOLDER ...: what `cmake --install` puts under the
# prefix, sorted.
installed_paths() {
  installed_rows "$@" | awk '{ print $2 }' | LC_ALL=C sort
}

# packaged_names PART=FOLDER ...: the Debian packages, sorted.
packaged_names() {
  installed_rows "$@" | awk '$1 != "-" { print $1 }' | LC_ALL=C sort -u
}

# packaged_paths PACKAGE PART=FOLDER ...: what the package holds under
# /usr, sorted, with its own copyright and changelog.
packaged_paths() {
  local package=$1
  shift
  {
    installed_rows "$@" | awk -v package="$package" '$1 == package { print $2 }'
    echo "share/doc/$package/copyright"
    echo "share/doc/$package/changelog.gz"
  } | LC_ALL=C sort -u
}

# files_under FOLDER: every file and link under it, relative, sorted.
files_under() {
  (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
}
