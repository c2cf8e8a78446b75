// The tree builder of the package reader (see XLSXMLExcel4.h).
#include "converters/XLSXMLExcel4.h"

#include "converters/XLSUtils4.h"
#include "platform/strings.h"

namespace {

// 256 buckets by the CRC-32 of the name; each holds (name, id) pairs.
template <size_t N>
class TNameBuckets {
 public:
  // A name's position in the table becomes its id, so reordering a table changes the ids. The
  // buckets keep views, not copies, so the names must outlive this object.
  explicit TNameBuckets(const std::array<std::string_view, N>& Names) {
    for (size_t i = 0; i < N; ++i) FBuckets[Bucket(Names[i])].emplace_back(Names[i], static_cast<int>(i));
  }
  // Different names can share a bucket, so the full name is compared; -1 means not in the table.
  int Find(std::string_view Name) const {
    for (const auto& [n, id] : FBuckets[Bucket(Name)])
      if (n == Name) return id;
    return -1;
  }

 private:
  static size_t Bucket(std::string_view Name) {
    return CrcOfBytes(Name.data(), static_cast<int32_t>(Name.size())) & 0xFF;
  }
  std::array<std::vector<std::pair<std::string_view, int>>, 256> FBuckets;
};

// Each "%" together with the character after it is replaced by the next argument, whatever that
// character is. "Unexpected tag %d, %s" with "5" and "b" gives "Unexpected tag 5, b"; once the
// arguments run out, a "%" is copied as it is.
std::u16string Format(std::u16string_view Pattern, std::initializer_list<std::u16string_view> Args) {
  std::u16string out;
  auto it = Args.begin();
  for (size_t i = 0; i < Pattern.size(); ++i) {
    if (Pattern[i] == u'%' && i + 1 < Pattern.size() && it != Args.end()) {
      out += *it++;
      ++i;
    } else {
      out += Pattern[i];
    }
  }
  return out;
}

std::u16string U16(std::string_view S) { return plat::Utf8ToUtf16(S); }

}  // namespace

int XMLElementIdOf(std::string_view Name) {
  // Built on the first call and kept for the rest of the program.
  static const TNameBuckets<kXMLElementCount> buckets(kXMLElementNames);
  const int id = buckets.Find(Name);
  return id < 0 ? kXMLUnknownElement : id;
}

int XMLAttributeIdOf(std::string_view Name) {
  static const TNameBuckets<kXMLAttributeCount> buckets(kXMLAttributeNames);
  return buckets.Find(Name);
}

// --- TExXMLTag ---------------------------------------------------------------------------------------------------

std::u16string TExXMLTag::AsString() const { return plat::Utf8ToUtf16(FText); }

// Searches in document order. Null means that the element lacks the attribute, while an id outside
// the table, including the -1 of an unknown name, throws.
const TExXMLValue* TExXMLTag::Find(int ValId) const {
  if (ValId < 0 || ValId >= kXMLAttributeCount) throw EXLSError(u"XML value id out of range");
  for (const TExXMLValue& v : FValues)
    if (v.FId == ValId) return &v;
  return nullptr;
}

std::string TExXMLTag::ValDefString(int ValId, std::string_view Default) const {
  const TExXMLValue* v = Find(ValId);
  return v ? v->FText : std::string(Default);
}

// Default stands in only for an absent attribute: one that is present but not a number gives 0.
// ValDefFloat follows the same rule.
int64_t TExXMLTag::ValDefInteger(int ValId, int64_t Default) const {
  const TExXMLValue* v = Find(ValId);
  return v ? XMLStrToInt(v->FText, 0) : Default;
}

double TExXMLTag::ValDefFloat(int ValId, double Default) const {
  const TExXMLValue* v = Find(ValId);
  return v ? XMLStrToFloat(v->FText, 0) : Default;
}

bool TExXMLTag::ValDefBoolean(int ValId, bool Default) const {
  const TExXMLValue* v = Find(ValId);
  // Only the exact text "1" is true; other present text gives false even when Default is true.
  return v ? v->FText == "1" : Default;
}

// The reference belongs to this element and dies with it, so copy the text if it must outlast
// ElementEnd. Indexing the name table needs no check of its own, as Find has thrown on a bad id
// already.
const std::string& TExXMLTag::ValReqString(int ValId) const {
  const TExXMLValue* v = Find(ValId);
  if (!v) throw EXLSError(u"Required value missing: " + U16(kXMLAttributeNames[static_cast<size_t>(ValId)]));
  return v->FText;
}

int64_t TExXMLTag::ValReqInteger(int ValId) const { return XMLStrToInt(ValReqString(ValId), 0); }

// Looks at direct children only; the element found stays owned by this one.
TExXMLTag* TExXMLTag::FindTag(int TagId) const {
  for (const auto& t : FTags)
    if (t->FId == TagId) return t.get();
  return nullptr;
}

// Children with names missing from the table fail as well, since they carry kXMLUnknownElement. No
// children at all passes.
void TExXMLTag::RequireChildren(int TagId) const {
  for (const auto& t : FTags)
    if (t->FId != TagId)
      throw EXLSError(Format(u"Unexpected tag %d, %s", {U16(std::to_string(t->FId)), U16(t->FName)}));
}

std::u16string TExXMLTag::GetAllText(int Id) const {
  // Iterative walk in document order (the depth is capped, but the walk needs no stack of its own anyway).
  std::u16string out;
  // Each entry holds an element and the index of its next child to visit. With Id for "t", an "si"
  // holding t "a" and then an r with t "b" gives "ab".
  std::vector<std::pair<const TExXMLTag*, size_t>> stack{{this, 0}};
  if (FId == Id) out += AsString();
  while (!stack.empty()) {
    auto& [tag, next] = stack.back();
    if (next >= tag->FTags.size()) {
      stack.pop_back();
      continue;
    }
    // The index is advanced before the push below, because growing the vector may invalidate the
    // references tag and next.
    const TExXMLTag* child = tag->FTags[next++].get();
    if (child->FId == Id) out += child->AsString();
    stack.emplace_back(child, 0);
  }
  return out;
}

// --- TXLSReadExcelXMLStream --------------------------------------------------------------------------------------

TXLSReadExcelXMLStream::TXLSReadExcelXMLStream() { FRoot.FName = "PARENT"; }

void TXLSReadExcelXMLStream::ProcessDoc(std::string_view Data, std::string_view DocName) {
  FDocName = DocName;
  // An exception can leave the last part's tree half built with FCurrTag deep inside it, so both
  // are reset before reading.
  FRoot.FTags.clear();
  FCurrTag = &FRoot;
  Read(Data);
  while (GetTagNext()) {
  }
  // The tree is gone when this returns, so a descendant must take what it needs in its hooks.
  FRoot.FTags.clear();
  FCurrTag = &FRoot;
}

void TXLSReadExcelXMLStream::TagBegin(std::string_view Name, TXMLAttributes& Attributes, std::string_view Text,
                                      bool Empty) {
  (void)Empty;
  auto tag = std::make_unique<TExXMLTag>();
  tag->FId = XMLElementIdOf(Name);
  tag->FName = Name;
  tag->FText = Text;
  tag->FParent = FCurrTag;
  for (auto& [name, value] : Attributes) {
    const int id = XMLAttributeIdOf(name);
    // Attributes missing from the table are dropped, so they can't be asked for later.
    if (id < 0) continue;
    for (const TExXMLValue& v : tag->FValues)
      if (v.FId == id)
        throw EXLSError(
            Format(u"Duplicate tag value: %s; Doc=%s; Tag=%s", {U16(name), U16(FDocName), U16(FCurrTag->FName)}));
    // Takes over the tokenizer's string instead of copying it; the tokenizer clears that slot
    // before using it again.
    tag->FValues.push_back({id, std::move(value)});
  }
  // The plain pointer is taken before ownership moves to the parent, which leaves tag null.
  TExXMLTag* raw = tag.get();
  FCurrTag->FTags.push_back(std::move(tag));
  FCurrTag = raw;
  // An element with an unknown name still joins the tree and becomes the parent of what it
  // contains, but only ElementEnd is called for it.
  if (raw->FId != kXMLUnknownElement) ElementBegin(*raw);
}

void TXLSReadExcelXMLStream::TagEnd(std::string_view Name, bool Empty) {
  (void)Name;
  (void)Empty;
  if (FCurrTag == &FRoot) return;  // an end tag without its start (the level check caught the worst)
  TExXMLTag* ended = FCurrTag;
  // Stepping up comes before the hook because the clearing below may free the ended element, and
  // FCurrTag must not point to it.
  FCurrTag = ended->FParent;
  // The parent's later children have not been read yet, so clearing its list can't lose them. On
  // false the element stays in the tree for the parent's own end hook.
  if (ElementEnd(*ended)) FCurrTag->FTags.clear();
}
