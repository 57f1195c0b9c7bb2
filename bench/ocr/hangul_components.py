"""Component codes of Hangul syllables, as the Korean recognizer's
component records hold them: the initial, then the horizontal and the
vertical part of the vowel, then the finals (consonant clusters as two
codes). Codes: vertical vowels 0-8, horizontal vowels 20-24, consonants 40
and up (ㄱ 40 ... ㅎ 53, ㄲ 54 ... ㅉ 58)."""

INITIALS = [40, 54, 41, 42, 55, 43, 44, 45, 56, 46, 57, 47, 48, 58, 49, 50, 51, 52, 53]
VOWELS = [(None, 1), (None, 5), (None, 0), (None, 6), (None, 3), (None, 8), (None, 4), (None, 7), (20, None),
          (20, 1), (20, 5), (20, 2), (21, None), (23, None), (23, 3), (23, 8), (23, 2), (24, None), (22, None),
          (22, 2), (None, 2)]
FINALS = [(), (40,), (54,), (40, 46), (41,), (41, 48), (41, 53), (42,), (43,), (43, 40), (43, 44), (43, 45),
          (43, 46), (43, 51), (43, 52), (43, 53), (44,), (45,), (45, 46), (46,), (57,), (47,), (48,), (49,),
          (50,), (51,), (52,), (53,)]
# The pairs that detail matching's comparisons decide, in either order.
DECIDED = [{2, 3}, {5, 8}, {1, 2}, {3, 4}, {1, 0}, {5, 6}, {8, 7}, {22, 20}, {20, 21}, {22, 23}, {44, 47},
           {44, 45}]


def components(ch):
    """(codes, kinds) of a precomposed syllable in record order, kinds being
    "initial", "vowel" or "final"; None for anything else."""
    if len(ch) != 1 or not 0xAC00 <= ord(ch) <= 0xD7A3:
        return None
    i = ord(ch) - 0xAC00
    h, v = VOWELS[(i // 28) % 21]
    codes, kinds = [INITIALS[i // 588]], ["initial"]
    for c in (h, v):
        if c is not None:
            codes.append(c)
            kinds.append("vowel")
    for c in FINALS[i % 28]:
        codes.append(c)
        kinds.append("final")
    return codes, kinds


def decided_confusion(truth, read):
    """True when read is a look-alike of truth that differs in one
    component, the pair being one detail matching compares."""
    a, b = components(truth), components(read)
    if a is None or b is None or len(a[0]) != len(b[0]):
        return False
    diff = [(x, y) for x, y in zip(a[0], b[0]) if x != y]
    return len(diff) == 1 and set(diff[0]) in DECIDED
