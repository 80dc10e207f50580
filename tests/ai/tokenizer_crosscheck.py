#!/usr/bin/python3
"""Cross-checks qm-embed's token ids against a second BERT tokenizer written here on
Python's own Unicode database, over a few thousand random texts mixing letters, accents,
CJK, Hangul, control, zero-width and private-use characters, emoji, punctuation, special
tokens and long words.

  tokenizer_crosscheck.py QM_EMBED TOKENIZER_JSON
"""
import json
import random
import subprocess
import sys
import unicodedata

WHITE_SPACE = set("\t\n\x0b\x0c\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000") | {
    chr(c) for c in range(0x2000, 0x200B)}
CJK = [(0x4E00, 0x9FFF), (0x3400, 0x4DBF), (0x20000, 0x2A6DF), (0x2A700, 0x2B73F),
       (0x2B740, 0x2B81F), (0x2B920, 0x2CEAF), (0xF900, 0xFAFF), (0x2F800, 0x2FA1F)]
SPECIAL = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]


def normalize(text):
    out = []
    for c in text:
        if c in "\t\n\r":
            out.append(" ")
        elif c in ("\0", "\ufffd") or unicodedata.category(c) in ("Cc", "Cf", "Co"):
            continue
        elif c in WHITE_SPACE:
            out.append(" ")
        elif any(a <= ord(c) <= b for a, b in CJK):
            out += [" ", c, " "]
        else:
            out.append(c)
    text = unicodedata.normalize("NFD", "".join(out))
    return "".join(c.lower() for c in text if unicodedata.category(c) != "Mn")


def is_punctuation(c):
    o = ord(c)
    return (33 <= o <= 47 or 58 <= o <= 64 or 91 <= o <= 96 or 123 <= o <= 126
            or unicodedata.category(c).startswith("P"))


def words(text):
    found, current = [], ""
    for c in text:
        if c in WHITE_SPACE or is_punctuation(c):
            if current:
                found.append(current)
            current = ""
            if c not in WHITE_SPACE:
                found.append(c)
        else:
            current += c
    return found + ([current] if current else [])


def word_pieces(word, vocab):
    if len(word) > 100:
        return [vocab["[UNK]"]]
    ids, start = [], 0
    while start < len(word):
        for end in range(len(word), start, -1):
            piece = ("##" if start else "") + word[start:end]
            if piece in vocab:
                ids.append(vocab[piece])
                start = end
                break
        else:
            return [vocab["[UNK]"]]
    return ids


def encode(text, vocab):
    ids, start, at = [], 0, 0
    while at < len(text):
        match = max((s for s in SPECIAL if text.startswith(s, at)), key=len, default=None)
        if match is None:
            at += 1
            continue
        for w in words(normalize(text[start:at])):
            ids += word_pieces(w, vocab)
        ids.append(vocab[match])
        at += len(match)
        start = at
    for w in words(normalize(text[start:])):
        ids += word_pieces(w, vocab)
    return [vocab["[CLS]"]] + ids[:510] + [vocab["[SEP]"]]


POOLS = [
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
    " \t\n\r\x0b\x0c\x85\xa0\u2028\u3000\u200b\u200d\ufeff\x00\x01\x1f\x7f\ufffd",
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~¿¡«»„“”‘’—–…·•",
    "áéíóúàèìòùâêîôûäëïöüçñßÆæØøÅåŁłİıŞşĞğ",
    "ΣΑΒΓΔσαβγδςЖжЩщ",
    "日本語東京中文汉字한국어カタカナひらがな",
    "😀🥰👍🏽👨‍👩‍👧🇩🇪©®™€£¥",
    "\u0301\u0308\u0327\u20dd\ue000\U000f0000",
    "ｆｕｌｌｗｉｄｔｈ①²ﬁﬀⅱ",
    "[CLS][SEP][UNK][MASK][PAD][cls]",
]


def main(tool, tokenizer_json):
    vocab = json.load(open(tokenizer_json, encoding="utf-8"))["model"]["vocab"]
    rng = random.Random(20261217)
    texts = ["".join(rng.choice(rng.choice(POOLS)) for _ in range(rng.randint(0, 60)))
             for _ in range(3000)]
    texts += ["x" * 2000, " ".join(["word"] * 700), "é" * 101, "a" * 99 + "é"]
    lines = "".join(json.dumps(t) + "\n" for t in texts).encode()
    run = subprocess.run([tool, "--tokenizer", tokenizer_json], input=lines,
                         capture_output=True, check=True)
    outputs = run.stdout.decode().splitlines()
    if len(outputs) != len(texts):
        print(f"{len(outputs)} output lines for {len(texts)} texts")
        return 1
    bad = [(t, json.loads(o)["ids"]) for t, o in zip(texts, outputs)
           if json.loads(o)["ids"] != encode(t, vocab)]
    for text, ids in bad[:10]:
        print(f"{text!r}: qm-embed {ids}, expected {encode(text, vocab)}")
    print(f"{len(texts) - len(bad)} of {len(texts)} texts agree")
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
