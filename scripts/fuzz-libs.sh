#!/usr/bin/env bash
# scripts/fuzz-libs.sh: builds instrumented static copies of libxml2 and libzip for the long fuzz
# runs, so that libFuzzer sees the coverage inside them and ASan and UBSan check their memory.
# The sources are Debian's own source packages of exactly the versions of the installed -dev
# packages, fetched with a private apt state (the machine's apt configuration stays untouched;
# the deb-src entries are the machine's own deb entries) and checked by apt against the signed
# Sources index and by dpkg-source against the .dsc checksums. They are unpacked and built under
# build/fuzz-libs with clang, static, under -fsanitize=address,undefined,fuzzer-no-link, and
# installed into build/fuzz-libs/prefix, which scripts/fuzz.sh links the targets against when it
# is there. Nothing of it is part of the tree.
# Safe to run again: does nothing when the copies of these versions and flags are built.
# Exits non-zero (and says why) when the sources cannot be had or do not build.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD/build/fuzz-libs
prefix=$top/prefix
mkdir -p "$top"
exec 9>"$top/build.lock"
flock 9

# The project's fuzz flags (see the root CMakeLists.txt), and position-independent code because
# libxml2 ends up inside a shared library of ours.
cflags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -fPIC"

version_of() {  # the source package and version of an installed binary package
  dpkg-query -W -f='${source:Package} ${source:Version}' "$1" 2>/dev/null
}
read -r xml_src xml_version < <(version_of libxml2-dev) || true
read -r zip_src zip_version < <(version_of libzip-dev) || true
if [ -z "${xml_version:-}" ] || [ -z "${zip_version:-}" ]; then
  echo "fuzz-libs: libxml2-dev and libzip-dev must be installed (scripts/install-deps.sh)" >&2; exit 1
fi
for tool in clang dpkg-source apt-get cmake; do
  command -v "$tool" >/dev/null || { echo "fuzz-libs: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
wanted="$xml_src=$xml_version $zip_src=$zip_version $(clang --version | head -1) $cflags"
if [ -f "$prefix/built" ] && [ "$(cat "$prefix/built")" = "$wanted" ]; then
  exit 0
fi

# --- the sources -------------------------------------------------------------------------------
apt_dir=$top/apt
rm -rf "$apt_dir" "$top/download"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$top/download"
# deb-src twins of the machine's deb entries (one-line and deb822 files alike).
python3 - "$apt_dir/sources.list" <<'EOF'
import glob, re, sys
out = []
one_line = ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list'))
for path in one_line:
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        line = line.split('#', 1)[0].strip()
        if re.match(r'deb\s', line):
            out.append('deb-src' + line[3:])
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    for stanza in re.split(r'\n\s*\n', open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith('#') or ':' not in line or line[0].isspace():
                continue
            key, value = line.split(':', 1)
            fields[key.strip().lower()] = value.strip()
        if 'deb' not in fields.get('types', '').split() or fields.get('enabled', 'yes') == 'no':
            continue
        options = '[signed-by=%s] ' % fields['signed-by'] if fields.get('signed-by', '').startswith('/') else ''
        for uri in fields.get('uris', '').split():
            for suite in fields.get('suites', '').split():
                out.append('deb-src %s%s %s %s' % (options, uri, suite, fields.get('components', '')))
open(sys.argv[1], 'w').write('\n'.join(out) + '\n')
EOF
apt=(apt-get -q -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/none"
     -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
log=$top/log
: >"$log"
echo "fuzz-libs: fetching the sources of libxml2 $xml_version and libzip $zip_version"
if ! "${apt[@]}" update >>"$log" 2>&1 \
   || ! (cd "$top/download" && "${apt[@]}" source --download-only \
           "$xml_src=$xml_version" "$zip_src=$zip_version") >>"$log" 2>&1; then
  tail -5 "$log" >&2
  echo "fuzz-libs: the source packages could not be fetched (log: $log)" >&2
  exit 1
fi
rm -rf "$top/src"
mkdir -p "$top/src"
for dsc in "$top"/download/*.dsc; do
  # dpkg-source checks every file against the checksums of the .dsc, and applies Debian's patches.
  name=$(basename "$dsc" .dsc)
  dpkg-source -x "$dsc" "$top/src/${name%%_*}" >>"$log" 2>&1 \
    || { echo "fuzz-libs: $dsc does not unpack or does not match its checksums (log: $log)" >&2; exit 1; }
done

# --- the builds --------------------------------------------------------------------------------
rm -rf "$prefix" "$top/obj"
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
        "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_CXX_FLAGS=$cflags" -DCMAKE_POSITION_INDEPENDENT_CODE=ON
        -DBUILD_SHARED_LIBS=OFF "-DCMAKE_INSTALL_PREFIX=$prefix" -DCMAKE_INSTALL_LIBDIR=lib)
build_one() {  # build_one NAME CMAKE-OPTION...
  local name=$1; shift
  echo "fuzz-libs: building $name"
  if ! { cmake -S "$top/src/$name" -B "$top/obj/$name" "${common[@]}" "$@" \
         && cmake --build "$top/obj/$name" -j "$(nproc)" && cmake --install "$top/obj/$name"; } >>"$log" 2>&1; then
    tail -20 "$log" >&2
    echo "fuzz-libs: $name does not build (log: $log)" >&2
    exit 1
  fi
}
# As Debian builds them: libxml2 with ICU, zlib and lzma; libzip with zlib, bzip2 and OpenSSL.
build_one "$xml_src" -DLIBXML2_WITH_ICU=ON -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
  -DLIBXML2_WITH_TESTS=OFF
build_one "$zip_src" -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_LZMA=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF

# What a static link needs besides the two archives: their own libraries, from their pkg-config files.
deps=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --static --libs-only-l libxml-2.0 libzip \
       | tr ' ' '\n' | grep -v -x -e '-lxml2' -e '-lzip' -e '' | awk '!seen[$0]++' | tr '\n' ' ')
[ -f "$prefix/lib/libxml2.a" ] && [ -f "$prefix/lib/libzip.a" ] \
  || { echo "fuzz-libs: the archives are missing from $prefix/lib" >&2; exit 1; }
echo "$deps" >"$prefix/link-libs"
cp "$top/src/$xml_src/fuzz/xml.dict" "$prefix/xml.dict"
echo "$wanted" >"$prefix/built"
echo "fuzz-libs: instrumented libxml2 $xml_version and libzip $zip_version in $prefix"
