#pragma once
// mecab-ipadic's conjugation types and conjugated forms beside the
// structures and form codes of data/japanese_rules.txt: the converter of
// ipadic into a glossary gives each verb and adjective the code of its
// type, and the rules' check regenerates ipadic's forms by them.

#include <string_view>

namespace Ipadic {

struct SIpadicName {
  std::string_view name;  // UTF-8, as ipadic's feature column spells it
  int number;
};

// Conjugation type to structure number; 20 and up are adjectives.
inline constexpr SIpadicName kIpadicStructures[] = {
    {"五段・カ行イ音便", 0},  {"五段・カ行促音便", 1},  {"五段・カ行促音便ユク", 2}, {"五段・ガ行", 3},
    {"五段・サ行", 4},        {"五段・タ行", 5},        {"五段・ナ行", 6},            {"五段・バ行", 7},
    {"五段・マ行", 8},        {"五段・ラ行", 9},        {"五段・ラ行特殊", 10},       {"五段・ワ行促音便", 11},
    {"五段・ワ行ウ音便", 12}, {"一段", 13},             {"一段・クレル", 14},         {"カ変・来ル", 15},
    {"カ変・クル", 16},       {"サ変・スル", 17},       {"サ変・−スル", 18},          {"サ変・−ズル", 19},
    {"形容詞・アウオ段", 20}, {"形容詞・イ段", 21}};
inline constexpr int kFirstAdjectiveStructure = 20;

// Conjugated form to the rules' form code of verbs ("V-N") ...
inline constexpr SIpadicName kIpadicVerbForms[] = {
    {"基本形", 1},      {"未然形", 2},        {"未然ウ接続", 3},      {"連用形", 4},     {"連用タ接続", 5},
    {"仮定形", 6},      {"命令ｅ", 7},        {"命令ｒｏ", 8},        {"命令ｙｏ", 9},   {"命令ｉ", 10},
    {"仮定縮約１", 11}, {"体言接続特殊", 12}, {"体言接続特殊２", 13}, {"未然特殊", 14}, {"未然レル接続", 15},
    {"未然ヌ接続", 16}, {"文語基本形", 17}};
// ... and of adjectives ("ADJ-N").
inline constexpr SIpadicName kIpadicAdjectiveForms[] = {
    {"基本形", 1},         {"未然ヌ接続", 2}, {"未然ウ接続", 3}, {"連用タ接続", 4}, {"連用テ接続", 5},
    {"連用ゴザイ接続", 6}, {"体言接続", 7},   {"仮定形", 8},     {"仮定縮約１", 9}, {"仮定縮約２", 10},
    {"命令ｅ", 11},        {"ガル接続", 12},  {"文語基本形", 13}};

// The number of a name in a table; -1 when it has none.
template <size_t N>
constexpr int IpadicNumberOf(const SIpadicName (&table)[N], std::string_view name) {
  for (const SIpadicName& entry : table) {
    if (entry.name == name) return entry.number;
  }
  return -1;
}

}  // namespace Ipadic
