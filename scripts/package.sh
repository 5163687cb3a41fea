#!/usr/bin/env bash
# Builds the Debian packages into build/packages/:
#   vorntone_<version>_<arch>.deb              the program, vorntone-cut, the player library and its
#                                              plug-ins, the skins, desktop entry, icons, manual pages
#   vorntone-ringservice_<version>_<arch>.deb  the ring service as a system service
#
#   scripts/package.sh                     installs what is missing, builds, then packs
#   scripts/package.sh --no-build [--build-dir DIR] [--out DIR] [--fast]
#                                          packs what DIR (default build) holds already; --fast
#                                          compresses lightly (for tests)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

build=build
out=""
do_build=1
compression=(-Zxz)
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) do_build=0 ;;
    --build-dir) build=$2; shift ;;
    --out) out=$2; shift ;;
    --fast) compression=(-Zgzip -z1) ;;
    *) echo "usage: $0 [--no-build] [--build-dir DIR] [--out DIR] [--fast]" >&2; exit 2 ;;
  esac
  shift
done
build=$(realpath -m "$build")
out=$(realpath -m "${out:-$build/packages}")

if [ "$do_build" = 1 ]; then
  ./scripts/install-deps.sh
  export CCACHE_BASEDIR="$source_dir"
  cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target vorntone-program vorntone-ringservice vt_theme_icons
fi
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "$0: no configured build in $build" >&2; exit 1; }
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
maintainer="VornTone developers <vorntone@users.noreply.github.com>"
homepage="https://github.com/vorntone/vorntone"
commit=$(git -C "$source_dir" rev-parse --short HEAD 2>/dev/null || echo unknown)
# Reproducible: the changelog's date and every file's time come from the commit.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || date +%s)}

umask 022
# Only this build's packages in the folder.
mkdir -p "$out"
rm -f "$out"/vorntone_*.deb "$out"/vorntone-ringservice_*.deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The packages' own documents: copyright and a changelog of this build.
add_docs() { # root package
  local doc="$1/usr/share/doc/$2"
  install -d "$doc"
  install -m 644 packaging/copyright "$doc/copyright"
  {
    echo "$2 ($version) unstable; urgency=medium"
    echo
    echo "  * Built from the VornTone sources at commit $commit."
    echo
    echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
  } | gzip -9n >"$doc/changelog.gz"
}

# Manual pages are kept compressed.
compress_manuals() {
  [ -d "$1/usr/share/man" ] && find "$1/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9nf {} +
  return 0
}

elf_files() {
  find "$1" -type f -print0 | while IFS= read -r -d '' f; do
    if [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then printf '%s\n' "$f"; fi
  done
}

# Dependencies of the linked libraries, as dpkg-shlibdeps works them out.
linked_depends() { # root package
  local files=() f
  while IFS= read -r f; do files+=("-e$f"); done < <(elf_files "$1")
  mkdir -p "$work/shlibdeps/debian"
  printf 'Source: vorntone\n\nPackage: %s\nArchitecture: any\n' "$2" >"$work/shlibdeps/debian/control"
  (cd "$work/shlibdeps" && dpkg-shlibdeps -O --warnings=0 "${files[@]}") | sed -n 's/^shlibs:Depends=//p'
}

# A library loaded at run time (dlopen) by its soname: the dependency its package's shlibs file
# declares, as dpkg-shlibdeps would for a linked one.
loaded_depends() { # soname
  local path package name number line
  path=/usr/lib/$multiarch/$1
  package=$(dpkg-query -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1) || true
  [ -n "$package" ] || { echo "$0: $1 is not installed (scripts/install-deps.sh)" >&2; exit 1; }
  name=${1%%.so.*}
  number=${1##*.so.}
  line=$(awk -v n="$name" -v v="$number" '$1 == n && $2 == v { $1 = ""; $2 = ""; sub(/^  /, ""); print; exit }' \
    "$(dpkg-query --control-path "$package" shlibs 2>/dev/null || echo /dev/null)")
  echo "${line:-$package}"
}

installed_size() {
  du -sk --apparent-size --exclude=DEBIAN "$1" | cut -f1
}

write_control() { # root package section depends recommends suggests summary description
  {
    echo "Package: $2"
    echo "Source: vorntone"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $(installed_size "$1")"
    echo "Depends: $4"
    [ -n "$5" ] && echo "Recommends: $5"
    [ -n "$6" ] && echo "Suggests: $6"
    echo "Section: $3"
    echo "Priority: optional"
    echo "Homepage: $homepage"
    echo "Description: $7"
    printf '%s\n' "$8" | sed 's/^$/./; s/^/ /'
  } >"$1/DEBIAN/control"
}

finish() { # root package
  (cd "$1" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0r md5sum) \
    >"$1/DEBIAN/md5sums"
  # Nothing empty is shipped (translations/ before any exist, say).
  find "$1" -mindepth 1 -type d -empty -delete
  find "$1" -newermt "@$SOURCE_DATE_EPOCH" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  mkdir -p "$out"
  local deb="$out/${2}_${version}_${arch}.deb"
  dpkg-deb "${compression[@]}" --root-owner-group --build "$1" "$deb" >/dev/null
  echo "$deb"
}

stage() { # component root
  DESTDIR="$2" cmake --install "$build" --component "$1" --prefix /usr --strip >/dev/null
  # What the compiler notes about itself travels no further either.
  elf_files "$2" | while IFS= read -r f; do strip --remove-section=.comment --remove-section=.note "$f"; done
  mkdir -p "$2/DEBIAN"
}

# Adds packages to a relation list unless it names them already.
add_relations() { # list package...
  local list=$1 item
  shift
  for item in "$@"; do
    case ",$(printf '%s' "$list" | sed 's/ *([^)]*)//g; s/ //g')," in
      *",${item%% *},"*) ;;
      *) list="$list, $item" ;;
    esac
  done
  printf '%s\n' "$list"
}

# --- vorntone ---------------------------------------------------------------------------------
root=$work/vorntone
stage vorntone "$root"
install -D -m 644 packaging/optionv5.ini "$root/etc/vorntone/optionv5.ini"
echo /etc/vorntone/optionv5.ini >"$root/DEBIAN/conffiles"
add_docs "$root" vorntone
compress_manuals "$root"
depends="$(linked_depends "$root" vorntone)"
# Loaded when first needed (playing, MIDI songs, MP3 rings), so dpkg-shlibdeps cannot see them.
for soname in libSDL2-2.0.so.0 libfluidsynth.so.3 libmp3lame.so.0; do
  depends=$(add_relations "$depends" "$(loaded_depends "$soname")")
done
# The web pages' renderer process, and the fonts the Chinese window texts are drawn in.
depends=$(add_relations "$depends" libqt6webenginecore6-bin fonts-noto-cjk)
write_control "$root" vorntone sound "$depends" \
  "timgm6mb-soundfont | sf2-soundfont-gm, qt6-translations-l10n, qt6-wayland, xdg-utils" \
  "vorntone-ringservice" \
  "ringtone maker: cut a ring from a song" \
  "VornTone opens a song in almost any audio format, plays it, lets you mark a
section, add fades, change the volume or even out the loudness, and saves the
section as an MP3, WAVE, M4R (iPhone) or Ogg Vorbis ring. Rings can also be
uploaded to a ring service or sent to a phone.

The package also holds vorntone-cut, which renders rings from the command line
with the same engine."
finish "$root" vorntone

# --- vorntone-ringservice ---------------------------------------------------------------------
root=$work/vorntone-ringservice
stage ringservice "$root"
install -D -m 644 packaging/ringservice/ringservice.conf "$root/etc/vorntone-ringservice/ringservice.conf"
echo /etc/vorntone-ringservice/ringservice.conf >"$root/DEBIAN/conffiles"
install -D -m 644 packaging/ringservice/vorntone-ringservice.service \
  "$root/lib/systemd/system/vorntone-ringservice.service"
for script in postinst prerm postrm; do
  install -m 755 "packaging/ringservice/$script" "$root/DEBIAN/$script"
done
add_docs "$root" vorntone-ringservice
compress_manuals "$root"
depends=$(add_relations "$(linked_depends "$root" vorntone-ringservice)" libqt6sql6-sqlite adduser)
write_control "$root" vorntone-ringservice net "$depends" "" "libqt6sql6-psql" \
  "ring service for VornTone" \
  "The HTTP service the VornTone ringtone maker uploads rings to: it keeps the
rings, answers the recommended list and serves the ring pages the program
shows. It runs as a systemd service under its own system user, keeps its data
in /var/lib/vorntone-ringservice and is set up in
/etc/vorntone-ringservice/ringservice.conf. SQLite is used by default;
several instances can share one PostgreSQL database."
finish "$root" vorntone-ringservice
