#!/usr/bin/env python3
"""scripts/fuzz-transcode.py SOURCE DEST: copies the source tree into DEST for the clang fuzz build.

GCC compiles the sources with -fexec-charset=GBK; clang has no such option. So in every C++ file
the non-ASCII characters of narrow string and character literals are written as the octal escapes
of their GBK bytes ("\\326\\320"), which any compiler turns into exactly the bytes GCC makes. Raw
narrow literals holding such characters become ordinary literals, line for line. Wide and UTF
literals (L, u, U, u8) and comments stay as they are. Escapes are used rather than raw GBK bytes
because a GBK trail byte may be 0x5C, which a compiler would read as the start of an escape.

The GBK bytes come from iconv, the conversion GCC itself uses. Files are written only when their
content changes, so the build stays incremental.
"""
import os
import re
import subprocess
import sys

CXX_SUFFIXES = ('.cpp', '.cc', '.cxx', '.h', '.hpp', '.inl', '.h.in')
NARROW_PREFIXES = ('', 'R')
ALL_PREFIXES = ('', 'L', 'u8', 'u', 'U', 'R', 'LR', 'u8R', 'uR', 'UR')


class TranscodeError(Exception):
    pass


GBK = {}  # character -> its GBK bytes, filled by iconv


def iconv_gbk(chars):
    """GBK bytes of each character, by iconv; a character without a GBK form is left out."""
    chars = sorted(chars)
    run = subprocess.run(['iconv', '-f', 'UTF-8', '-t', 'GBK'], input='\n'.join(chars).encode(),
                         capture_output=True)
    if run.returncode == 0:
        return dict(zip(chars, run.stdout.split(b'\n')))
    if len(chars) == 1:
        return {}
    half = len(chars) // 2
    return {**iconv_gbk(chars[:half]), **iconv_gbk(chars[half:])}


def escape_char(ch, where):
    """The octal escapes of one character's GBK bytes."""
    if ch not in GBK:
        GBK.update(iconv_gbk([ch]))
    if ch not in GBK:
        raise TranscodeError(f'{where}: {ch!r} has no GBK form')
    return ''.join('\\%03o' % b for b in GBK[ch])


def escape_raw(body, where):
    """The text of a raw literal's body as an ordinary literal's body, newlines kept as lines."""
    out = []
    for ch in body:
        if ch == '\\':
            out.append('\\\\')
        elif ch == '"':
            out.append('\\"')
        elif ch == '\n':
            out.append('\\n"\n"')
        elif ord(ch) < 0x20 or ch == '\x7f':
            out.append('\\%03o' % ord(ch))
        elif ord(ch) < 0x80:
            out.append(ch)
        else:
            out.append(escape_char(ch, where))
    return ''.join(out)


def transcode(text, name='<text>'):
    """The C++ text with its narrow literals' non-ASCII characters as GBK octal escapes."""
    out = []
    i, n = 0, len(text)
    line = 1
    start = 0  # start of the stretch not yet copied
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
        elif text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            line += text.count('\n', i, j)
            i = j
        elif c == '"' or c == "'":
            k = i
            while k > 0 and (text[k - 1].isalnum() or text[k - 1] == '_') and ord(text[k - 1]) < 0x80:
                k -= 1
            ident = text[k:i]
            where = f'{name}:{line}'
            if c == "'" and ident[:1].isdigit():
                i += 1  # a digit separator
                continue
            prefix = ident if ident in ALL_PREFIXES else ''
            if c == '"' and prefix.endswith('R'):
                m = re.compile(r'"([^()\\\s]{0,16})\(').match(text, i)
                if not m:
                    raise TranscodeError(f'{where}: malformed raw literal')
                close = ')' + m.group(1) + '"'
                j = text.find(close, m.end())
                if j < 0:
                    raise TranscodeError(f'{where}: unterminated raw literal')
                body = text[m.end():j]
                end = j + len(close)
                if prefix == 'R' and any(ord(ch) > 0x7f for ch in body):
                    out.append(text[start:i - 1])  # drop the R
                    out.append('"' + escape_raw(body, where) + '"')
                    start = end
                line += text.count('\n', i, end)
                i = end
                continue
            # An ordinary literal: up to the unescaped closing quote on the same line.
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            if j >= n or text[j] != c:
                if c == "'":
                    i += 1  # an apostrophe outside code (#error text and the like)
                    continue
                raise TranscodeError(f'{where}: unterminated string literal')
            body = text[i + 1:j]
            if prefix in NARROW_PREFIXES and any(ord(ch) > 0x7f for ch in body):
                out.append(text[start:i + 1])
                out.append(''.join(ch if ord(ch) < 0x80 else escape_char(ch, where) for ch in body))
                start = j
            i = j + 1
        else:
            i += 1
    out.append(text[start:])
    return ''.join(out)


def source_files(root):
    try:
        listed = subprocess.run(['git', '-C', root, 'ls-files', '-z', '--cached', '--others',
                                 '--exclude-standard'], check=True, capture_output=True).stdout
        return [p for p in listed.decode().split('\0') if p and os.path.isfile(os.path.join(root, p))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if d not in ('.git', 'build') and not d.startswith('build-')]
            files += [os.path.relpath(os.path.join(folder, f), root) for f in names]
        return files


def write_if_changed(path, data):
    try:
        with open(path, 'rb') as f:
            if f.read() == data:
                return False
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)
    return True


def main():
    if len(sys.argv) != 3:
        print('usage: fuzz-transcode.py SOURCE DEST', file=sys.stderr)
        return 2
    root, dest = sys.argv[1], sys.argv[2]
    changed = 0
    wanted = set()
    files = {}
    for rel in source_files(root):
        with open(os.path.join(root, rel), 'rb') as f:
            files[rel] = f.read()
    try:
        texts = {rel: data.decode('utf-8') for rel, data in files.items()
                 if rel.endswith(CXX_SUFFIXES) and any(b > 0x7f for b in data)}
    except UnicodeDecodeError as e:
        print(f'fuzz-transcode: a C++ file is not UTF-8: {e}', file=sys.stderr)
        return 1
    GBK.update(iconv_gbk({ch for text in texts.values() for ch in text if ord(ch) > 0x7f}))
    for rel, data in files.items():
        if rel in texts:
            try:
                data = transcode(texts[rel], rel).encode('utf-8')
            except TranscodeError as e:
                print(f'fuzz-transcode: {e}', file=sys.stderr)
                return 1
        wanted.add(rel)
        changed += write_if_changed(os.path.join(dest, rel), data)
    # Files gone from the tree go from the copy too.
    for folder, _, names in os.walk(dest):
        for f in names:
            rel = os.path.relpath(os.path.join(folder, f), dest)
            if rel not in wanted:
                os.remove(os.path.join(folder, f))
                changed += 1
    if changed:
        print(f'fuzz-transcode: {changed} files updated')
    return 0


if __name__ == '__main__':
    sys.exit(main())
