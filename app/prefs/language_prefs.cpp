/*
 * Keeps the outline of languages and their glossaries in step with the stored setting and with the
 * glossaries that are installed. A server reply is parsed into records, gaps are filled from the
 * registry, and SetInstalledGlossaries hands them to the model, whose Rebuild prunes and extends
 * the stored lists. Switches and accepted drops then edit m_languages and save it with Store.
 * Until a list of installed glossaries has arrived, stored glossaries are kept as they are. The
 * remaining code checks drops, words the delete question and fills the HTML info pages.
 */
#include "app/prefs/language_prefs.h"

#include "app/core/app_log.h"
#include "app/prefs/plist_values.h"
#include "app/core/offline_reply.h"
#include "platform/files/file_environment.h"
#include "platform/xml/xml_document.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace talvero::prefs {

using platform::CPlistValue;
using platform::CXmlDocument;

namespace {

constexpr char kGlossaryInfoNodes[] =
    "//CSI_ReplyGroup/CSI_ServerReply/CSI_GlossaryListSyncReply/CSI_GlossSyncRepInfoList/CSI_GlossSyncRepInfo";
// LanguageInfoPage puts its text where "%@" stands. The mark must stay in this string, since the
// replacement throws when it is not found.
constexpr char kLanguageInfoBody[] =
    "<body style='color:gray;font-family:Lucida Grande;font-size:10pt;overflow-y:scroll;'>%@</body>";

// Text made up only of the given characters gives "", and that early return also means the second
// search below finds something.
std::string Trimmed(const std::string& text, const char* characters) {
  const size_t first = text.find_first_not_of(characters);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// Only ASCII letters, digits and the underscore. FillGlossaryInfo sets such names inside a quoted
// XPath string, so a quote must not count as part of a name.
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The sizes are compared first because the subtraction would wrap around for a text shorter than
// the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A whole number (minutes since 1970, a language number); nothing for
// other text.
std::optional<int64_t> WholeNumber(const std::string& text) {
  const std::string digits = Trimmed(text, " \t\r\n");
  // At most twelve characters, sign included, so the value stays far inside 64 bits and the loop
  // needs no overflow check.
  if (digits.empty() || digits.size() > 12) return std::nullopt;
  // Only a minus sign is accepted: "-15" reads 15 and is negated at the end, while "+15" and a
  // lone "-" give nothing.
  size_t at = digits[0] == '-' ? 1 : 0;
  if (at == digits.size()) return std::nullopt;
  int64_t value = 0;
  for (; at < digits.size(); ++at) {
    if (digits[at] < '0' || digits[at] > '9') return std::nullopt;
    value = value * 10 + (digits[at] - '0');
  }
  return digits[0] == '-' ? -value : value;
}

// The name is not stored with the entry; the outline takes it from the installed record with the
// same URI.
CPlistValue GlossaryEntryFor(const std::string& uri, bool on) {
  CPlistValue entry = CPlistValue::Dict();
  entry.Set(kLanguageUri, CPlistValue::String(uri));
  entry.Set(kLanguageOn, CPlistValue::Boolean(on));
  return entry;
}

// Moves the item at from to before the item at to (a position of the list
// before the move) in items.
void MoveItem(std::vector<CPlistValue>& items, size_t from, size_t to) {
  CPlistValue moved = std::move(items[from]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  // Taking the item out shifts the later ones down by one. In A B C D, moving 0 to 2 leaves B C D,
  // the target becomes 1, and the result is B A C D.
  if (from < to) --to;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(to, items.size())), std::move(moved));
}

}  // namespace

std::optional<SGlossaryRecord> ParseGlossaryXML(const std::string& header) {
  // The qualified name matters: without it the function would call itself.
  const std::optional<CPlistValue> entry = CServer::ParseGlossaryXML(header);
  if (!entry) return std::nullopt;
  SGlossaryRecord record;
  // A readable header without a language number falls back to 0. That differs from an unreadable
  // header, which gives no record here and language -1 in the list.
  record.language = IntegerOf(entry->Find(kEntryLanguage), 0);
  record.name = StringOf(entry->Find(kEntryName));
  // The whole header is kept because the glossary's info page is filled from it later.
  record.header = header;
  return record;
}

GlossaryRecords ParseGlossaryListXML(const std::string& reply) {
  GlossaryRecords records;
  std::string error;
  const std::unique_ptr<CXmlDocument> doc = CXmlDocument::Parse(reply, error);
  if (!doc) {
    // A reply that does not parse gives an empty list, the same result as a reply without
    // glossaries; only the log tells them apart.
    AppLog("glossary list parse " + error);
    return records;
  }
  for (CXmlDocument::Node node : doc->Select(kGlossaryInfoNodes)) {
    // Percent escapes undone, quotes and line ends trimmed, and the
    // declaration (which may name an encoding the text no longer has) gone.
    const std::string header =
        Trimmed(DecodeEngineValue(CXmlDocument::StringValue(doc->Last(".//CSI_GlossHeaders", node))).value_or(""),
                " \t\r\n");
    // White space goes first, then the quotes, because the quotes are at the ends only once the
    // line ends outside them are gone.
    const std::string uri =
        Trimmed(Trimmed(CXmlDocument::OwnText(doc->Last(".//CSI_GlossURI", node)), " \t\r\n"), "\"");
    // The URI is what ties a record to its stored entry, so a node without one cannot be used.
    if (uri.empty()) continue;
    std::optional<SGlossaryRecord> record = ParseGlossaryXML(header);
    if (!record) {
      // Listed, but its header says nothing: shown without a name, under
      // no language.
      record = SGlossaryRecord{-1, "", header};
    }
    // A URI listed twice stays one record: it keeps the place of the first and takes the content
    // of the last.
    const auto same = std::find_if(records.begin(), records.end(), [&uri](const auto& r) { return r.first == uri; });
    if (same != records.end()) {
      same->second = std::move(*record);
    } else {
      records.emplace_back(uri, std::move(*record));
    }
  }
  return records;
}

// Only records whose header came back empty are touched, and one stays as it was when the registry
// has no readable header for it. Run this before SetInstalledGlossaries, because the language
// number found here decides where Rebuild lists the glossary.
void CompleteFromRegistry(GlossaryRecords& records, const std::optional<CPlistValue>& registry) {
  if (!registry || !registry->IsDict()) return;
  for (auto& [uri, record] : records) {
    if (!record.header.empty()) continue;
    const CPlistValue* entry = registry->Find(uri);
    if (entry == nullptr || !entry->IsDict()) continue;
    if (std::optional<SGlossaryRecord> known = ParseGlossaryXML(StringOf(entry->Find(kEntryHeader)))) record = *known;
  }
}

bool IsGlossaryFileName(const std::string& path) {
  // Extensions count in all capitals or all small letters, so "a.tvg" and "a.TVG" pass and "a.Tvg"
  // does not.
  for (const char* extension : {".TVG", ".tvg", ".TVD", ".tvd"}) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The name must be longer than its extension, so "/tmp/.tvg" is refused. The folder is cut off
    // first so that it does not add to the length.
    if (name.size() > 4 && EndsWith(name, extension)) return true;
  }
  return false;
}

std::string MediumDateText(int64_t minutes) {
  UErrorCode status = U_ZERO_ERROR;
  // No time part and a medium date, in the default locale and time zone, so the same minute can
  // show as different days on two machines.
  UDateFormat* format = udat_open(UDAT_NONE, UDAT_MEDIUM, nullptr, nullptr, -1, nullptr, -1, &status);
  if (U_FAILURE(status)) return "";
  UChar text[128];
  // ICU dates are milliseconds since 1970 as a double, hence 60000 per minute. 1440 minutes make
  // 86400000, which is 2 January 1970 in UTC. Converting before multiplying avoids integer
  // overflow.
  const int32_t length = udat_format(format, static_cast<UDate>(minutes) * 60000.0, text, 128, nullptr, &status);
  // Closed before the status is looked at, so the formatter is released on failure as well.
  udat_close(format);
  if (U_FAILURE(status) || length >= 128) return "";
  // The text has at most 127 UTF-16 units of up to three bytes each, 381 bytes, so it fits.
  char utf8[512];
  int32_t utf8Length = 0;
  u_strToUTF8(utf8, sizeof utf8, &utf8Length, text, length, &status);
  if (U_FAILURE(status) || utf8Length >= static_cast<int32_t>(sizeof utf8)) return "";
  return std::string(utf8, static_cast<size_t>(utf8Length));
}

std::string EscapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Works on the input byte by byte, so an "&" it has just written is not escaped again, and the
  // bytes of UTF-8 characters pass through unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Replaces each "%name;" in the template with the text of the last header element of that local
// name. Other text, including a "%" that starts no such mark, is copied as it stands.
std::string FillGlossaryInfo(const std::string& pageTemplate, const std::string& header, const FDateText& dateText,
                             const FLanguageText& languageText) {
  std::string error;
  // A header that does not parse is no error for the caller: the page is still built, with empty
  // text for the placeholders.
  const std::unique_ptr<CXmlDocument> doc = CXmlDocument::Parse(header, error);
  std::string page;
  page.reserve(pageTemplate.size() * 2);
  size_t at = 0;
  while (at < pageTemplate.size()) {
    const size_t percent = pageTemplate.find('%', at);
    if (percent == std::string::npos) break;
    page.append(pageTemplate, at, percent - at);
    size_t end = percent + 1;
    while (end < pageTemplate.size() && IsNameCharacter(pageTemplate[end])) ++end;
    // No name, no more text or no semicolon means a plain percent sign, as in "width:100%;". Only
    // the sign itself is passed over, so in "50%%Name;" the second one still starts a placeholder.
    if (end == percent + 1 || end == pageTemplate.size() || pageTemplate[end] != ';') {
      page += '%';
      at = percent + 1;
      continue;
    }
    const std::string name = pageTemplate.substr(percent + 1, end - percent - 1);
    // Matching by local name finds the element whatever namespace prefix the header uses.
    std::string value = doc ? CXmlDocument::StringValue(doc->Last("//*[local-name()='" + name + "']")) : std::string();
    if (EndsWith(name, "Date") && !value.empty()) {
      const std::optional<int64_t> minutes = WholeNumber(value);
      // A date that is no whole number is shown as nothing, while a language that cannot be named
      // below keeps its raw value.
      value = minutes && dateText ? dateText(*minutes) : std::string();
    } else if (EndsWith(name, "Language") && languageText) {
      const std::optional<int64_t> number = WholeNumber(value);
      const std::string language = number ? languageText(*number) : std::string();
      if (!language.empty()) value = language;
    }
    // Escaping comes last, so the texts given by dateText and languageText are covered as well as
    // the header's own.
    page += EscapeHtml(value);
    // Continues after the semicolon in the template, so a percent sign inside an inserted value is
    // not taken for a placeholder.
    at = end + 1;
  }
  if (at < pageTemplate.size()) page.append(pageTemplate, at, std::string::npos);
  return page;
}

CLanguagesModel::CLanguagesModel(SLanguagesSetup setup) : m_setup(std::move(setup)) {}

void CLanguagesModel::SetInstalledGlossaries(std::optional<GlossaryRecords> glossaries) {
  // Nothing given means that no new list is known: the previous one stays, but the outline is
  // still rebuilt from the stored setting.
  if (glossaries) m_glossaries = std::move(glossaries);
  Rebuild();
}

// Reads the setting afresh, drops what does not fit, adds installed glossaries that are not listed
// yet, and saves the result. Pointers to entries obtained before this call are no longer valid.
void CLanguagesModel::Rebuild() {
  const CPlistValue* stored = m_setup.defaults->Get(kLanguagesKey);
  m_languages = CPlistValue::Array();
  if (stored != nullptr && stored->Kind() == CPlistValue::EKind::array) {
    for (const CPlistValue& entry : stored->Items()) {
      if (entry.IsDict()) m_languages.Items().push_back(entry);
    }
  }
  for (CPlistValue& language : m_languages.Items()) {
    CPlistValue* list = language.Find(kLanguageGlossaries);
    if (list == nullptr) continue;
    if (list->Kind() != CPlistValue::EKind::array) {
      // A list of the wrong kind is removed, so later code can treat any list it finds as an
      // array.
      language.Remove(kLanguageGlossaries);
      continue;
    }
    std::vector<CPlistValue>& items = list->Items();
    items.erase(std::remove_if(items.begin(), items.end(),
                               [this](const CPlistValue& item) {
                                 if (!item.IsDict() || item.Find(kLanguageUri) == nullptr) return true;
                                 // Without a list of installed glossaries nothing is known to be
                                 // gone, so the stored entries and their switches stay.
                                 return m_glossaries && Record(StringOf(item.Find(kLanguageUri))) == nullptr;
                               }),
                items.end());
  }
  if (m_glossaries) {
    for (const auto& [uri, record] : *m_glossaries) {
      for (CPlistValue& language : m_languages.Items()) {
        if (IntegerOf(language.Find(kLanguageValue), -1) != record.language) continue;
        CPlistValue* list = language.Find(kLanguageGlossaries);
        if (list == nullptr) {
          language.Set(kLanguageGlossaries, CPlistValue::Array());
          // Looked up again because the items must be added to the array that now sits in the
          // dictionary.
          list = language.Find(kLanguageGlossaries);
        }
        // A glossary already listed keeps its place and its switch; only a new one is added.
        const bool listed = std::any_of(list->Items().begin(), list->Items().end(), [&uri](const CPlistValue& item) {
          return StringOf(item.Find(kLanguageUri)) == uri;
        });
        if (!listed) {
          // A new glossary starts switched on. It also switches its language on and forgets that
          // the language was collapsed, so that it can be seen at once.
          list->Items().push_back(GlossaryEntryFor(uri, true));
          language.Set(kLanguageOn, CPlistValue::Boolean(true));
          m_collapsed.erase(StringOf(language.Find(kLanguageCode)));
        }
        // The first language with the matching number takes the glossary, even if another entry
        // has the same number.
        break;
      }
    }
  }
  Store();
}

void CLanguagesModel::Store() {
  m_setup.defaults->Set(kLanguagesKey, m_languages);
  m_setup.defaults->Synchronize();
}

// Null for a row outside the list, including the negative row of the root. The pointer reaches
// into m_languages, so a move or a rebuild makes it invalid.
CPlistValue* CLanguagesModel::LanguageEntry(int language) {
  if (language < 0 || static_cast<size_t>(language) >= m_languages.Items().size()) return nullptr;
  return &m_languages.Items()[static_cast<size_t>(language)];
}

const CPlistValue* CLanguagesModel::LanguageEntry(int language) const {
  if (language < 0 || static_cast<size_t>(language) >= m_languages.Items().size()) return nullptr;
  return &m_languages.Items()[static_cast<size_t>(language)];
}

// A bad language row gives null here as well, so callers need check only this one result.
const CPlistValue* CLanguagesModel::GlossaryEntry(const SItem& item) const {
  const CPlistValue* language = LanguageEntry(item.language);
  const CPlistValue* list = language != nullptr ? language->Find(kLanguageGlossaries) : nullptr;
  if (list == nullptr || item.glossary < 0 || static_cast<size_t>(item.glossary) >= list->Items().size()) return nullptr;
  return &list->Items()[static_cast<size_t>(item.glossary)];
}

int64_t CLanguagesModel::LanguageValue(int language) const {
  const CPlistValue* entry = LanguageEntry(language);
  return entry != nullptr ? IntegerOf(entry->Find(kLanguageValue), -1) : -1;
}

int CLanguagesModel::LanguageCount() const { return static_cast<int>(m_languages.Items().size()); }

int CLanguagesModel::GlossaryCount(int language) const {
  const CPlistValue* entry = LanguageEntry(language);
  const CPlistValue* list = entry != nullptr ? entry->Find(kLanguageGlossaries) : nullptr;
  return list != nullptr ? static_cast<int>(list->Items().size()) : 0;
}

bool CLanguagesModel::IsExpandable(int language) const { return GlossaryCount(language) > 0; }

// Null both for an unknown URI and while no list has arrived. The pointer is good until
// SetInstalledGlossaries replaces the records.
const SGlossaryRecord* CLanguagesModel::Record(const std::string& uri) const {
  if (!m_glossaries) return nullptr;
  for (const auto& [key, record] : *m_glossaries) {
    if (key == uri) return &record;
  }
  return nullptr;
}

std::string CLanguagesModel::Uri(const SItem& item) const {
  const CPlistValue* entry = GlossaryEntry(item);
  return entry != nullptr ? StringOf(entry->Find(kLanguageUri)) : std::string();
}

std::string CLanguagesModel::Name(const SItem& item) const {
  // Glossaries are named by their installed record and languages by the stored setting, so a
  // glossary without a record has an empty name.
  if (item.IsGlossary()) {
    const SGlossaryRecord* record = Record(Uri(item));
    return record != nullptr ? record->name : std::string();
  }
  const CPlistValue* entry = LanguageEntry(item.language);
  return entry != nullptr ? StringOf(entry->Find(kLanguageName)) : std::string();
}

bool CLanguagesModel::IsOn(const SItem& item) const {
  const CPlistValue* entry = item.IsGlossary() ? GlossaryEntry(item) : LanguageEntry(item.language);
  return entry != nullptr && BoolOf(entry->Find(kLanguageOn));
}

bool CLanguagesModel::IsCollapsed(int language) const {
  const CPlistValue* entry = LanguageEntry(language);
  // Collapsed languages are remembered by code and not by row, so the state follows a language
  // when it is moved.
  return entry != nullptr && m_collapsed.count(StringOf(entry->Find(kLanguageCode))) > 0;
}

bool CLanguagesModel::ShouldExpand(int language, bool dragging) {
  // Nothing opens during a drag, and the remembered state stays as it was.
  if (dragging) return false;
  const CPlistValue* entry = LanguageEntry(language);
  if (entry != nullptr) m_collapsed.erase(StringOf(entry->Find(kLanguageCode)));
  return true;
}

void CLanguagesModel::DidCollapse(int language) {
  const CPlistValue* entry = LanguageEntry(language);
  if (entry != nullptr) m_collapsed.insert(StringOf(entry->Find(kLanguageCode)));
}

void CLanguagesModel::SetOn(const SItem& item, bool on) {
  CPlistValue* language = LanguageEntry(item.language);
  if (language == nullptr) return;
  CPlistValue* list = language->Find(kLanguageGlossaries);
  if (item.IsGlossary()) {
    if (list == nullptr || static_cast<size_t>(item.glossary) >= list->Items().size()) return;
    CPlistValue& glossary = list->Items()[static_cast<size_t>(item.glossary)];
    glossary.Set(kLanguageOn, CPlistValue::Boolean(on));
    // Switching a glossary on takes its language along, but switching one off leaves the language
    // on, even when it was the last one on.
    if (on) language->Set(kLanguageOn, CPlistValue::Boolean(true));
  } else {
    language->Set(kLanguageOn, CPlistValue::Boolean(on));
    if (list != nullptr) {
      // The switch of a language overwrites those of its glossaries, so their earlier mix is not
      // restored when it is switched back.
      for (CPlistValue& glossary : list->Items()) glossary.Set(kLanguageOn, CPlistValue::Boolean(on));
    }
  }
  Store();
}

// Decides whether a drop is allowed and turns the proposed place into the one that will be used.
// The proposal is rewritten only when the drop is accepted; a refusal leaves it alone.
EDropOperation CLanguagesModel::ValidateDrop(const SDragged& dragged, SDropTarget& proposed) const {
  if (!dragged.item) {
    // Files: glossary files only, and regular files only (a folder or a
    // device named like one would start an installation that cannot work).
    if (dragged.files.empty()) return EDropOperation::none;
    for (const std::string& path : dragged.files) {
      SFileInfo info;
      // One unsuitable file refuses the whole drag, so a mixed selection is not installed in part.
      if (!IsGlossaryFileName(path) || FileEnvironment().Stat(path, info) != 0 || !info.isRegular) {
        return EDropOperation::none;
      }
    }
    // Files have no place in the outline, so the target becomes the default one, whatever row was
    // pointed at.
    proposed = SDropTarget{};
    return EDropOperation::copy;
  }
  const SItem item = *dragged.item;
  if (item.IsGlossary()) {
    if (proposed.parent.IsRoot() || GlossaryEntry(item) == nullptr) return EDropOperation::none;
    const SGlossaryRecord* record = Record(Uri(item));
    if (record == nullptr || LanguageValue(proposed.parent.language) != record->language) return EDropOperation::none;
    SDropTarget target = proposed;
    if (proposed.parent.IsGlossary()) {
      // A drop on a glossary means the place just before it in its language's list.
      target = SDropTarget{SItem{proposed.parent.language, -1}, proposed.parent.glossary};
    } else if (proposed.index < 0) {
      return EDropOperation::none;
    }
    // Glossaries move within their own language's list only.
    if (target.parent.language != item.language) return EDropOperation::none;
    // Both places beside the glossary leave the order as it is: number 2 dropped at 2 or at 3
    // stays where it was.
    if (target.index == item.glossary || target.index == item.glossary + 1) return EDropOperation::none;
    // An index equal to the count is allowed and means the end of the list.
    if (target.index > GlossaryCount(item.language)) return EDropOperation::none;
    proposed = target;
    return EDropOperation::move;
  }
  if (LanguageEntry(item.language) == nullptr) return EDropOperation::none;
  SDropTarget target = proposed;
  if (proposed.parent.IsGlossary()) return EDropOperation::none;
  if (proposed.parent.IsRoot()) {
    // A drop on the outline as a whole names no place.
    if (proposed.index < 0) return EDropOperation::none;
  } else if (proposed.index < 0) {
    // A drop on a language row means before it, and one between its glossaries means after it. For
    // language 1 that is index 1 or 2 of the root.
    target = SDropTarget{SItem{}, proposed.parent.language};
  } else {
    target = SDropTarget{SItem{}, proposed.parent.language + 1};
  }
  if (target.index == item.language || target.index == item.language + 1) return EDropOperation::none;
  if (target.index > LanguageCount()) return EDropOperation::none;
  proposed = target;
  return EDropOperation::move;
}

bool CLanguagesModel::AcceptDrop(const SDragged& dragged, const SDropTarget& target,
                                 const std::function<void(const std::vector<std::string>&)>& install) {
  SDropTarget checked = target;
  const EDropOperation operation = ValidateDrop(dragged, checked);
  // The drop is checked again against the present lists. The target must already be in the form
  // ValidateDrop gives; a place it would still rewrite is refused.
  if (operation == EDropOperation::none || !(checked == target)) return false;
  if (!dragged.item) {
    // The model itself does not change here. The new glossaries appear once SetInstalledGlossaries
    // is called with a list that holds them.
    if (install) install(dragged.files);
    return true;
  }
  const SItem item = *dragged.item;
  if (item.IsGlossary()) {
    // The lookups need no null checks, and the indices cannot be negative, because ValidateDrop
    // has just accepted this item and target.
    MoveItem(LanguageEntry(item.language)->Find(kLanguageGlossaries)->Items(), static_cast<size_t>(item.glossary),
             static_cast<size_t>(target.index));
  } else {
    MoveItem(m_languages.Items(), static_cast<size_t>(item.language), static_cast<size_t>(target.index));
  }
  Store();
  return true;
}

bool CLanguagesModel::ShouldDelete(const SItem& item) const {
  if (item.IsGlossary()) return GlossaryEntry(item) != nullptr;
  // Deleting a language means deleting its glossaries, so there must be at least one.
  return GlossaryCount(item.language) > 0;
}

CLanguagesModel::SDeleteQuestion CLanguagesModel::DeleteQuestion(
    const SItem& item, const std::function<std::string(const std::string&)>& registryName) const {
  SDeleteQuestion question;
  if (item.IsGlossary()) {
    const std::string uri = Uri(item);
    // The registry's name is preferred when a lookup is given; otherwise the name the outline
    // shows is used.
    question.message = m_setup.format("delete dictionary", {registryName ? registryName(uri) : Name(item)});
    question.informative = m_setup.format("delete dictionary text", {});
    question.uris.push_back(uri);
  } else {
    question.message = m_setup.format("delete dictionaries", {Name(item)});
    question.informative = m_setup.format("delete dictionaries text", {});
    // The URIs are collected now, so the answer applies to the glossaries asked about even if the
    // rows change meanwhile.
    for (int g = 0; g < GlossaryCount(item.language); ++g) question.uris.push_back(Uri(SItem{item.language, g}));
  }
  question.yes = m_setup.format("delete dictionary yes", {});
  question.no = m_setup.format("delete dictionary no", {});
  return question;
}

std::string CLanguagesModel::LanguageInfoPage(std::optional<int> language) const {
  std::string text;
  if (language) {
    text = m_setup.format("dictionaries for language",
                          {std::to_string(GlossaryCount(*language)), EscapeHtml(Name(SItem{*language, -1}))});
  } else {
    // Counts the installed records, not the outline's rows, so a glossary listed under no language
    // is included. Before a list has arrived the number is 0.
    text = m_setup.format("dictionaries total", {std::to_string(m_glossaries ? m_glossaries->size() : 0)});
  }
  std::string page = kLanguageInfoBody;
  page.replace(page.find("%@"), 2, text);
  return page;
}

std::string CLanguagesModel::GlossaryInfoPage(const SItem& glossary) const {
  const SGlossaryRecord* record = Record(Uri(glossary));
  // Languages are named as the outline names them.
  const platform::CPlistValue& languages = m_languages;
  // Refers to the model's own list, which is fine because the function is used only during the
  // call below. An unlisted number gives empty text, and the page then shows the number itself.
  const FLanguageText languageText = [&languages](int64_t number) {
    for (const CPlistValue& language : languages.Items()) {
      if (IntegerOf(language.Find(kLanguageValue), -1) == number) return StringOf(language.Find(kLanguageName));
    }
    return std::string();
  };
  return FillGlossaryInfo(m_setup.glossaryInfoTemplate, record != nullptr ? record->header : std::string(),
                          m_setup.dateText, languageText);
}

}  // namespace talvero::prefs
