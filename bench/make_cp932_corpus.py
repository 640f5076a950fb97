#!/usr/bin/env python3
"""Builds a CP932 corpus: the system's C headers joined into one file, as in make_corpus.py,
with Japanese comments added in code page 932 to about one line in five, as `//` comments
at line ends and as `/* */` blocks before a line. Deterministic for a given machine.

    make_cp932_corpus.py [--without-5c] FILE SIZE

The comments come from a fixed list of ordinary words and phrases encoded with Python's
'cp932' codec; 24 of the 36 hold a double-byte character whose second byte is 0x5C (表 ソ
能 十 申 予 構 貼 噂), which the byte reading takes for a backslash, and 8 end in one, so
that under `-e bytes` a `//` comment ending so splices the next line onto itself. A comment is added only where it
leaves the text's meaning alone under the CP932 reading: a `//` comment not at the end of a
line that ends in a backslash, a `/* */` block only outside a comment and not after a line
that ends in 0x5C (under `-e bytes` its other lines would become code).

--without-5c writes the same file with each character ending in 0x5C replaced by one of
the same length that does not (表 by 値, ソ by ン, ...): the control that shows what the
lines holding such a character cost in every reading."""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_corpus import headers  # noqa: E402

PHRASES = [
    "表示する値を返す",
    "この機能は予約済み",
    "構造体の大きさを調べる",
    "十分な領域を確保する",
    "ソート済みの配列を受け取る",
    "貼り付け用のバッファ",
    "申請中の番号は使わない",
    "予備の領域",
    "噂では古い形式も残っている",
    "文字列の終端まで読む",
    "戻り値が０なら成功",
    "ポインタが NULL のときは何もしない",
    "互換性のために残す",
    "可能なら再試行する",
    "スレッドごとの設定",
    "ソケットを閉じる",
    "リソースを解放する",
    "ソースの表現をそのまま保つ",
    "十六進で表示する",
    "構文の注意",
    "変換表",
    "対応表を引く",
    "機能",
    "性能",
    "不可能",
    "結構",
    "一覧表",
    "猶予",
    "二十",
    "初期化を忘れないこと",
    "引数の範囲を確かめる",
    "時刻は協定世界時で数える",
    "ｼｽﾃﾑ依存の定義 (半角カナ)",
    "ここから先は内部用",
    "呼び出し側で排他制御をする",
    "大きさは 2 の累乗に限る",
]


WITHOUT_5C = {"表": "値", "ソ": "ン", "能": "力", "十": "百", "申": "告", "予": "前", "構": "形", "貼": "付",
              "噂": "話"}


def block_state(line, in_comment):
    """Whether a /* */ comment is open at the end of `line` (a line of the source, no line
    end), given whether one was open at its start; strings and character constants are
    skipped, and a `//` ends the scan."""
    i, n = 0, len(line)
    while i < n:
        if in_comment:
            j = line.find(b"*/", i)
            if j < 0:
                return True
            in_comment, i = False, j + 2
            continue
        c = line[i:i + 1]
        if line.startswith(b"/*", i):
            in_comment, i = True, i + 2
        elif line.startswith(b"//", i):
            return False
        elif c in (b'"', b"'"):
            i += 1
            while i < n and line[i:i + 1] != c:
                i += 2 if line[i:i + 1] == b"\\" else 1
            i += 1
        else:
            i += 1
    return in_comment


def annotated(lines, rnd, replaced, out, target, written):
    def encoded(phrase):
        return "".join(replaced.get(c, c) for c in phrase).encode("cp932")

    in_comment = False
    continued = False  # the line before ends in a 0x5C (a backslash, or the end of `機能`)
    for line in lines:
        r = rnd.random()
        # Not after a `// 機能`, which -e bytes would splice onto the block's first line:
        # the block's other lines would become code.
        if r < 0.06 and not in_comment and not continued:
            block = [b"/* " + encoded(rnd.choice(PHRASES))]
            for _ in range(rnd.randrange(3)):
                block.append(b" * " + encoded(rnd.choice(PHRASES)))
            block[-1] += b" */"
            for b in block:
                out.write(b + b"\n")
                written += len(b) + 1
        cr = b"\r" if line.endswith(b"\r") else b""
        body = line[:-1] if cr else line
        ends_in_comment = block_state(body, in_comment)
        continued = body.endswith(b"\\")
        if 0.06 <= r < 0.20 and not continued:
            phrase = rnd.choice(PHRASES)
            continued = phrase.encode("cp932").endswith(b"\\")  # as the control's twin decides
            body += b" // " + encoded(phrase)
        line = body + cr
        out.write(line + b"\n")
        written += len(line) + 1
        in_comment = ends_in_comment
        if written >= target:
            break
    return written


def main():
    args = sys.argv[1:]
    replaced = {}
    if args and args[0] == "--without-5c":
        args, replaced = args[1:], WITHOUT_5C
    path, target = args[0], int(args[1])
    rnd = random.Random(932)
    files = headers()
    written = 0
    with open(path, "wb") as out:
        while written < target and files:
            for f in files:
                try:
                    data = open(f, "rb").read()
                except OSError:
                    continue
                written = annotated(data.split(b"\n"), rnd, replaced, out, target, written)
                if written >= target:
                    break


if __name__ == "__main__":
    main()
