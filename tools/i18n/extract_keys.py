#!/usr/bin/env python3
"""Lists the Bulgarian keys of the English text table from a text that enumerates them.

Usage: extract_keys.py INPUT > keys.tsv

INPUT holds one line per group of keys, written as
    <n>. <group title> (<count> rows): "key", "key", ..., "key".
A key that spans two lines is written as "first line" with a line break and "second line".
Output: one line per key, "<group>\t<key>", with a line break inside a key written as "\\n".
The counts are checked: a group whose list differs from its stated count is an error.
"""
import re
import sys

GROUP = re.compile(r'^(\d+)\. (.*?) \((\d+) rows\): (".*)$')
KEY = re.compile(r'"([^"]*)"')
LINE_BREAK = ' with a line break and '


def keys_of(listing):
    keys, pos, joined = [], 0, False
    while True:
        m = KEY.match(listing, pos)
        if not m:
            raise ValueError('expected a quoted key at: ' + listing[pos:pos + 40])
        if joined:
            keys[-1] += '\n' + m.group(1)
        else:
            keys.append(m.group(1))
        pos = m.end()
        rest = listing[pos:]
        if rest.strip() in ('.', ''):
            return keys
        if rest.startswith(', '):
            pos, joined = pos + 2, False
        elif rest.startswith(LINE_BREAK):
            pos, joined = pos + len(LINE_BREAK), True
        else:
            raise ValueError('unexpected separator at: ' + rest[:40])


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: extract_keys.py INPUT')
    with open(sys.argv[1], encoding='utf-8') as f:
        lines = f.read().split('\n')
    seen, out = set(), []
    for line in lines:
        m = GROUP.match(line)
        if not m:
            continue
        group, count = int(m.group(1)), int(m.group(3))
        keys = keys_of(m.group(4))
        if len(keys) != count or len(set(keys)) != count:
            sys.exit(f'group {group}: {len(keys)} keys listed, {count} stated')
        for k in keys:
            if k in seen:
                sys.exit(f'group {group}: key listed twice: {k}')
            seen.add(k)
            out.append(f'{group}\t' + k.replace('\\', '\\\\').replace('\n', '\\n'))
    sys.stdout.write('\n'.join(out) + '\n')
    print(f'{len(out)} keys', file=sys.stderr)


if __name__ == '__main__':
    main()
