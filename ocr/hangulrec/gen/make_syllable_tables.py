#!/usr/bin/env python3
"""Makes ocr/hangulrec/syllable_tables.inc: the syllable tables of the Korean
line reader, from the listings below, each character turned into its two
KS X 1001 bytes by iconv (CP949) and every table sorted by big-endian key.

  make_syllable_tables.py [--out FILE]   write the tables (default: stdout)
  make_syllable_tables.py --check FILE   exit 1 unless FILE is what it makes
"""
import subprocess
import sys

# A syllable and a following vertical stroke.
V1_MERGE_SET_1 = (
    "가개 갸걔 고괴 과괘 그긔 까깨 꼬꾀 꽈꽤 꾸뀌 나내 노뇌 누뉘 다대 도되 돠돼 두뒤 드듸 따때 똬뙈 뜨띄 라래 로뢰 "
    "마매 모뫼 무뮈 바배 보뵈 봐봬 빠빼 뽀뾔 사새 샤섀 소쇠 솨쇄 수쉬 싸쌔 쏘쐬 쏴쐐 쑤쒸 쓰씌 아애 야얘 오외 와왜 "
    "우위 으의 자재 쟈쟤 조죄 좌좨 짜째 쪼쬐 쫘쫴 쭈쮜 차채 초최 추취 카캐 코쾨 콰쾌 쿠퀴 타태 토퇴 톼퇘 투튀 트틔 "
    "파패 포푀 푸퓌 하해 호회 화홰 후휘 흐희")
V1_MERGE_SET_2 = (
    "거게 겨계 고괴 궈궤 그긔 꺼께 껴꼐 꼬꾀 꾸뀌 꿔꿰 너네 녀녜 노뇌 누뉘 눠눼 더데 뎌뎨 도되 두뒤 둬뒈 드듸 떠떼 "
    "뜨띄 러레 려례 로뢰 뤄뤠 머메 며몌 모뫼 무뮈 뭐뭬 버베 벼볘 보뵈 붜붸 뻐뻬 뽀뾔 서세 셔셰 소쇠 수쉬 숴쉐 써쎄 "
    "쏘쐬 쑤쒸 쒀쒜 쓰씌 어에 여예 오외 워웨 으의 저제 져졔 조죄 줘줴 쩌쩨 쪼쬐 쭈쮜 처체 쳐쳬 초최 추취 춰췌 커케 "
    "켜켸 코쾨 쿠퀴 쿼퀘 터테 텨톄 토퇴 투튀 퉈퉤 트틔 퍼페 펴폐 포푀 푸퓌 허헤 혀혜 호회 후휘 훠훼 흐희 又지 人시 八시")
# A syllable whose vowel ends in the vertical stroke, and a following dash.
MINUS_MERGE_SET = (
    "괴과 괵곽 괸관 괼괄 굄괌 굅괍 굇괏 굉광 기가 긱각 긴간 긷갇 길갈 긺갊 김감 깁갑 깃갓 깅강 깆갖 깊갚 꾀꽈 꾈꽐 꾕꽝 "
    "끼까 끽깍 낀깐 낄깔 낌깜 낍깝 낏깟 낑깡 뇌놔 뇔놜 니나 닉낙 닌난 닐날 닒낢 님남 닙납 닛낫 닝낭 되돠 된돤 될돨 디다 "
    "딕닥 딘단 딛닫 딜달 딤담 딥답 딧닷 딨닸 딩당 딪닺 뙤똬 띠따 띤딴 띨딸 띰땀 띱땁 띳땃 띵땅 뢰롸 뢴롼 리라 릭락 린란 "
    "릴랄 림람 립랍 릿랏 링랑 뫼뫄 묀뫈 묑뫙 미마 믹막 민만 믿맏 밀말 밂맒 밈맘 밉맙 밋맛 밍망 뵈봐 뵌봔 비바 빅박 빈반 "
    "빌발 빎밞 빔밤 빕밥 빗밧 빙방 삐빠 삑빡 삔빤 삘빨 삠빰 삡빱 삣빳 삥빵 시사 식삭 신산 싣삳 실살 심삼 십삽 싯삿 싱상 "
    "쐬쏴 쐰쏸 씨싸 씩싹 씬싼 씰쌀 씸쌈 씽쌍 외와 왹왁 왼완 욀왈 욈왐 욉왑 욋왓 욍왕 이아 익악 인안 일알 읽앍 읾앎 잃앓 "
    "임암 입압 잇앗 있았 잉앙 잎앞 죄좌 죌좔 죕좝 지자 직작 진잔 짇잗 질잘 짊잚 짐잠 집잡 짓잣 징장 짖잦 찌짜 찍짝 찐짠 "
    "찔짤 찜짬 찝짭 찡짱 치차 칙착 친찬 칠찰 침참 칩찹 칫찻 칭창 키카 킥칵 킨칸 킬칼 킴캄 킵캅 킷캇 킹캉 퇴톼 퇸퇀 티타 "
    "틱탁 틴탄 틸탈 팀탐 팁탑 팃탓 팅탕 푀퐈 피파 픽팍 핀판 필팔 핌팜 핍팝 핏팟 핑팡 회화 획확 횐환 횔활 횟홧 횡황 희화 "
    "히하 힉학 힌한 힐할 힘함 힙합 힛핫 힝항")
# Merged syllables that are not tested for a split.
SIM_SPLIT_CHECK_EXCLUDE = "가갸기끼리마먀미바뱌비사시아야이카캬키"


def ksc(text):
    """Big-endian KS X 1001 codes of the characters of text, through iconv."""
    out = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP949"], input=text.encode("utf-8"),
                         capture_output=True, check=True).stdout
    if len(out) != 2 * len(text):
        raise SystemExit("make_syllable_tables: a character is not a two-byte CP949 code")
    codes = [out[i] << 8 | out[i + 1] for i in range(0, len(out), 2)]
    for c in codes:
        if not (0xA1 <= c >> 8 <= 0xFE and 0xA1 <= c & 0xFF <= 0xFE):
            raise SystemExit("make_syllable_tables: 0x%04X is outside KS X 1001" % c)
    return codes


def pairs(listing, expected):
    items = listing.split()
    if len(items) != expected or any(len(p) != 2 for p in items):
        raise SystemExit("make_syllable_tables: %d pairs where %d were expected" % (len(items), expected))
    codes = ksc("".join(items))
    table = sorted((codes[i], codes[i + 1]) for i in range(0, len(codes), 2))
    keys = [k for k, _ in table]
    if len(set(keys)) != len(keys):
        raise SystemExit("make_syllable_tables: a key appears twice")
    return table


def render():
    lines = ["// Made by ocr/hangulrec/gen/make_syllable_tables.py; do not edit.",
             "// Pairs (key, result) of big-endian KS X 1001 codes, sorted by key."]
    for name, listing, count in (("V1MergeSet1", V1_MERGE_SET_1, 74), ("V1MergeSet2", V1_MERGE_SET_2, 89),
                                 ("MinusMergeSet", MINUS_MERGE_SET, 215)):
        table = pairs(listing, count)
        lines.append("const uint16_t %s[%d][2] = {" % (name, count))
        for i in range(0, count, 6):
            lines.append("    " + " ".join("{0x%04X, 0x%04X}," % p for p in table[i:i + 6]))
        lines.append("};")
    exclude = sorted(ksc(SIM_SPLIT_CHECK_EXCLUDE))
    lines.append("const uint16_t SimSplitCheckExcludeCode[%d] = {" % len(exclude))
    lines.append("    " + " ".join("0x%04X," % c for c in exclude))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main(argv):
    text = render()
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="utf-8") as f:
            if f.read() != text:
                print("make_syllable_tables: %s differs from what the script makes" % argv[2], file=sys.stderr)
                return 1
        return 0
    if len(argv) == 3 and argv[1] == "--out":
        with open(argv[2] + ".tmp", "w", encoding="utf-8") as f:
            f.write(text)
        import os
        os.replace(argv[2] + ".tmp", argv[2])
        return 0
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) != 1:
        print("usage: make_syllable_tables.py [--out FILE | --check FILE]", file=sys.stderr)
        return 2
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
