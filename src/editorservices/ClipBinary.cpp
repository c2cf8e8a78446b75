// The older binary collection form, read only: a 7-byte signature, two version bytes, the sort flag and the root
// folder's body; folders hold a counted list of typed items. Integers are little-endian; strings are a signed
// 32-bit byte count and that many bytes in the system's ANSI code page.
//
// The bytes come from other programs, so every count is checked against the bytes that are left before anything
// is allocated, folders nest through an explicit stack bounded by the collection's MaxDepth, and an item type other
// than folder, clip and recycled clip stops the reading with an error.
#include <array>
#include <cstring>

#include "editorservices/Clip.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace edsvc {

namespace {

// The smallest an item can be: its type byte, an empty label (count only) and, for a folder, its item count.
constexpr int64_t kMinItemBytes = 1 + 4 + 4;

enum TBinaryItemType : uint8_t { kBinaryFolder = 0, kBinaryClip = 1, kBinaryRecycledClip = 2 };

[[noreturn]] void RaiseNotACollection() { throw EClipFileError(std::u16string(kClipNotACollectionMessage)); }

class TBinaryClipReader {
 public:
  explicit TBinaryClipReader(TStream& Stream) : stream_(Stream), left_(Stream.Size() - Stream.Position()) {}

  int64_t Left() const { return left_; }

  void Read(void* Buffer, int64_t Count) {
    if (Count > left_) RaiseNotACollection();
    stream_.ReadBuffer(Buffer, Count);
    left_ -= Count;
  }
  uint8_t Byte() {
    uint8_t b = 0;
    Read(&b, 1);
    return b;
  }
  int32_t Int32() {
    uint8_t b[4];
    Read(b, 4);
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
  }
  ByteString Bytes() {
    const int32_t n = Int32();
    if (n <= 0) return {};
    if (n > left_) RaiseNotACollection();
    ByteString s(static_cast<size_t>(n), '\0');
    Read(s.data(), n);
    return s;
  }
  std::u16string String() {
    const ByteString bytes = Bytes();
    if (bytes.empty()) return {};
    std::u16string text;
    TVQEditorDataBuffered::CreateFromEncoded(bytes, AnsiDataFormat)->GetText(text);
    return text;
  }
  // An item count that the bytes left could hold.
  int32_t Count() {
    const int32_t n = Int32();
    if (n < 0 || n > left_ / kMinItemBytes) RaiseNotACollection();
    return n;
  }

 private:
  TStream& stream_;
  int64_t left_;
};

void ReadClipBody(TBinaryClipReader& In, TClip& Clip) {
  Clip.Label = In.String();
  Clip.OmbType = In.String();
  const uint8_t kind = In.Byte();
  if (kind >= kClipKindCount) RaiseNotACollection();
  Clip.Kind = static_cast<TClipKind>(kind);
  if (Clip.Kind == TClipKind::BeforeAfter) {
    Clip.Before = In.String();
    Clip.After = In.String();
  } else if (Clip.Kind == TClipKind::Binary) {
    Clip.Bytes = In.Bytes();
  } else {
    Clip.Text = In.String();
  }
  Clip.Indent = In.Byte() != 0;
}

}  // namespace

void TClip::LoadBinary(TStream& Stream) {
  TBinaryClipReader in(Stream);
  ReadClipBody(in, *this);
}

void TClipFile::LoadBinary(TStream& Stream) {
  TBinaryClipReader in(Stream);
  std::array<char, kOmbrelBinarySignature.size()> signature{};
  if (in.Left() < static_cast<int64_t>(signature.size())) RaiseNotACollection();
  in.Read(signature.data(), static_cast<int64_t>(signature.size()));
  if (std::memcmp(signature.data(), kOmbrelBinarySignature.data(), signature.size()) != 0) RaiseNotACollection();
  if (in.Byte() != 1) throw EClipFileError(std::u16string(kClipNewerVersionMessage));
  if (in.Byte() != 1) RaiseNotACollection();
  Sort = in.Byte() == 1 ? TClipSort::AZ : TClipSort::None;
  Label = in.String();

  struct TFrame {
    TClipFolder* Folder;
    int32_t Left;
  };
  std::vector<TFrame> stack{{this, in.Count()}};
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Left == 0) {
      stack.pop_back();
      continue;
    }
    --top.Left;
    TClipFolder* parent = top.Folder;
    switch (in.Byte()) {
      case kBinaryFolder: {
        auto folder = std::make_unique<TClipFolder>();
        folder->Label = in.String();
        const int32_t n = in.Count();
        auto* linked = static_cast<TClipFolder*>(parent->Append(std::move(folder)));
        if (n > 0) {
          if (static_cast<int64_t>(stack.size()) > MaxDepth)
            throw EClipFileError(u"Folders are nested deeper than " + plat::AsciiToUtf16(std::to_string(MaxDepth)) +
                                 u" levels");
          stack.push_back({linked, n});
        }
        break;
      }
      case kBinaryClip: {
        auto clip = std::make_unique<TClip>();
        ReadClipBody(in, *clip);
        parent->Append(std::move(clip));
        break;
      }
      case kBinaryRecycledClip: {
        auto clip = std::make_unique<TRecycledClip>();
        ReadClipBody(in, *clip);
        clip->RecycledDate = in.Int32();
        parent->Append(std::move(clip));
        break;
      }
      default: RaiseNotACollection();
    }
  }
}

}  // namespace edsvc
