// The "section" element of version 3 results documents: one section of a file with its data, the data of
// each search step, and the matches inside it, turned into the contexts and matches of today's records.
#include <algorithm>

#include "model/PathExtract.h"
#include "model/TarvexResultsXMLRead.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

[[noreturn]] void Raise(std::u16string_view Message) { throw EVQXMLReader(std::u16string(Message)); }

// The text or the raw bytes of a data element read into a buffer.
void TakeData(const TVQEditorDataBigBuffer& Data, bool Binary, TResultsContext& Context) {
  if (Binary) {
    std::string bytes;
    Data.GetBytesBetween(bytes, 0, Data.Size);
    Context.Bytes = std::move(bytes);
  } else
    Data.GetText(Context.Text);
}

// Counts characters of a context's data from one byte offset to the next (bytes in binary files), so the
// 1-based index of a position inside the section follows from the previous one.
class TSectionCounter {
 public:
  TSectionCounter(const TVQEditorDataBigBuffer* Data, bool Binary) : data_(Data), binary_(Binary) {}
  int32_t IndexOf(int64_t Offset) {
    const int64_t size = data_ ? data_->Size : 0;
    Offset = std::clamp<int64_t>(Offset, 0, size);
    if (Offset < offset_) offset_ = count_ = 0;
    if (binary_ || !data_) {
      count_ += Offset - offset_;
    } else if (Offset > offset_) {
      data_->GetTextBetween(scratch_, offset_, Offset);
      count_ += static_cast<int64_t>(scratch_.size());
    }
    offset_ = Offset;
    return static_cast<int32_t>(std::min<int64_t>(count_ + 1, INT32_MAX));
  }

 private:
  const TVQEditorDataBigBuffer* data_;
  bool binary_;
  int64_t offset_ = 0, count_ = 0;
  std::u16string scratch_;
};

// Reads one section: its attributes, then its children in order. The section's own data, the data of each
// search step and the matches arrive as children; a match is placed in the step context it names, or in the
// section itself when no step data is stored.
class TVersion3SectionReader {
 public:
  explicit TVersion3SectionReader(TResultsFileSource& File)
      : file_(File), section_(std::make_unique<TResultsContext>()) {
    section_->Source = &File;
  }

  void Read(TTarvexXMLReader& Reader) {
    ReadAttributes(Reader);
    ReadXMLChildren(Reader, u"section", u"Results", [&](TTarvexXMLReader& R) {
      const std::u16string& n = R.Name;
      if (n == u"data")
        ReadSectionData(R);
      else if (n == u"step")
        ReadStep(R);
      else if (n == u"match")
        ReadMatch(R);
      else
        return false;
      return true;
    });
    if (stepContexts_.empty()) file_.AdoptContext(std::move(section_));
  }

 private:
  void ReadAttributes(TTarvexXMLReader& Reader) {
    TResultsContext& s = *section_;
    ReadXMLAttributes(Reader, u"ResultsSection", [&](TVQXMLReader& R) {
      const std::u16string& n = R.Name;
      if (n == u"filestart")
        s.FileStart = XMLValueAsInt64(R);
      else if (n == u"filestop")
        s.FileStop = XMLValueAsInt64(R);
      else if (n == u"targetstart")
        s.TargetStart = XMLValueAsInt64(R);
      else if (n == u"targetstop")
        s.TargetStop = XMLValueAsInt64(R);
      else if (n == u"number")
        s.ContextNumber = ResultsValueAsInt32(R);
      else if (n == u"step")
        s.SectionStep = ResultsValueAsInt32(R);
      else
        return false;
      return true;
    });
  }

  void ReadSectionData(TTarvexXMLReader& R) {
    sectionData_ = R.ReadDataElement();
    TakeData(*sectionData_, file_.Binary, *section_);
    sectionCounter_ = std::make_unique<TSectionCounter>(sectionData_.get(), file_.Binary);
  }

  // A step element: its index (one more than the last when absent) and at most one "sectiondata" child, which
  // becomes a context of its own with the section's positions.
  void ReadStep(TTarvexXMLReader& R) {
    int64_t index = nextStep_;
    ReadXMLAttributes(R, u"ResultsMatchStep", [&](TVQXMLReader& A) {
      if (A.Name != u"index") return false;
      index = XMLValueAsInt64(A);
      return true;
    });
    nextStep_ = index + 1;
    bool haveData = false;
    ReadXMLChildren(R, u"step", u"ResultsMatchStep", [&](TTarvexXMLReader& S) {
      if (S.Name != u"sectiondata" || haveData) return false;
      haveData = true;
      if (index < static_cast<int64_t>(stepContexts_.size()) || index < 0)
        Raise(u"ResultsMatchStep must be stored in sequential order (increasing index attribute)");
      if (index > INT32_MAX) RaiseXMLInvalidValue(u"index", u"xsd:int");
      TVQEditorDataBigBufferPtr data = S.ReadDataElement();
      auto c = std::make_unique<TResultsContext>();
      c->Source = &file_;
      c->FileStart = section_->FileStart;
      c->FileStop = section_->FileStop;
      c->TargetStart = section_->TargetStart;
      c->TargetStop = section_->TargetStop;
      c->ContextNumber = section_->ContextNumber;
      c->SectionStep = section_->SectionStep;
      c->MainStep = static_cast<int32_t>(index);
      TakeData(*data, file_.Binary, *c);
      stepContexts_.resize(static_cast<size_t>(index) + 1, nullptr);
      stepData_.resize(static_cast<size_t>(index) + 1);
      stepContexts_[static_cast<size_t>(index)] = c.get();
      stepData_[static_cast<size_t>(index)] = std::move(data);
      file_.AdoptContext(std::move(c));
      return true;
    });
  }

  void ReadMatch(TTarvexXMLReader& R) {
    auto m = std::make_unique<TResultsMatch>();
    m->Source = &file_;
    int64_t sectionStart = 0, sectionStop = 0;
    ReadXMLAttributes(R, u"ResultsMatch", [&](TVQXMLReader& A) {
      const std::u16string& a = A.Name;
      if (a == u"filestart")
        m->FileStart = XMLValueAsInt64(A);
      else if (a == u"filestop")
        m->FileStop = XMLValueAsInt64(A);
      else if (a == u"sectionstart")
        sectionStart = XMLValueAsInt64(A);
      else if (a == u"sectionstop")
        sectionStop = XMLValueAsInt64(A);
      else if (a == u"targetstart")
        m->TargetStart = XMLValueAsInt64(A);
      else if (a == u"targetstop")
        m->TargetStop = XMLValueAsInt64(A);
      else if (a == u"step")
        m->MainStep = m->SearchTerm = ResultsValueAsInt32(A);
      else if (a == u"sourcereplaced")
        m->SourceReplaced = A.ValueAsBoolean();
      else if (a == u"targetreplaced")
        m->TargetReplaced = A.ValueAsBoolean();
      else
        return false;
      return true;
    });
    ReadMatchTexts(R, *m);
    m->ContextNumber = section_->ContextNumber;
    m->SectionStep = section_->SectionStep;
    PlaceMatch(*m, sectionStart, sectionStop);
    file_.AdoptMatch(std::move(m));
  }

  void ReadMatchTexts(TTarvexXMLReader& R, TResultsMatch& M) {
    ReadXMLChildren(R, u"match", u"ResultsMatch", [&](TTarvexXMLReader& C) {
      std::u16string text;
      if (C.Name == u"text") {
        C.ReadTextElement(u"text", text);
        if (file_.Binary)
          M.Bytes = TextToAnsi(text);
        else
          M.Text = std::move(text);
      } else if (C.Name == u"replacement") {
        C.ReadTextElement(u"replacement", text);
        if (file_.Binary)
          M.ReplaceBytes = TextToAnsi(text);
        else
          M.Replacement = std::move(text);
      } else {
        return false;
      }
      return true;
    });
  }

  // The match's context (its step's, or the section's) and its 1-based character positions inside it.
  void PlaceMatch(TResultsMatch& M, int64_t SectionStart, int64_t SectionStop) {
    TSectionCounter* counter = nullptr;
    TResultsContext* context = nullptr;
    if (!stepContexts_.empty()) {
      const int64_t step = M.MainStep;
      if (step < 0 || static_cast<size_t>(step) >= stepContexts_.size() || !stepContexts_[static_cast<size_t>(step)])
        Raise(
            u"If ResultsMatchStep/sectiondata is stored, then every ResultsMatch/step must correspond with a "
            u"ResultsMatchStep");
      context = stepContexts_[static_cast<size_t>(step)];
      for (size_t i = counters_.size(); i < stepData_.size(); ++i)
        counters_.emplace_back(stepData_[i].get(), file_.Binary);
      counter = &counters_[static_cast<size_t>(step)];
    } else {
      if (!sectionData_)
        Raise(
            u"If ResultsMatchStep/sectiondata is not stored, then ResultsSection/data must be stored before "
            u"ResultsSection/match");
      context = section_.get();
      counter = sectionCounter_.get();
    }
    M.FirstContext = M.LastContext = context;
    M.ContextStart = counter->IndexOf(SectionStart);
    M.ContextStop = counter->IndexOf(std::max(SectionStop, SectionStart));
  }

  TResultsFileSource& file_;
  std::unique_ptr<TResultsContext> section_;
  TVQEditorDataBigBufferPtr sectionData_;
  std::unique_ptr<TSectionCounter> sectionCounter_;
  // Step contexts by index (null where an index was skipped) and the data each was read from.
  std::vector<TResultsContext*> stepContexts_;
  std::vector<TVQEditorDataBigBufferPtr> stepData_;
  std::vector<TSectionCounter> counters_;
  int64_t nextStep_ = 0;
};

}  // namespace

void ReadVersion3Section(TTarvexXMLReader& Reader, TResultsFileSource& File) {
  TVersion3SectionReader(File).Read(Reader);
}
