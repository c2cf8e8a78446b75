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
  if (Binary)
    Data.GetBytesBetween(Context.Bytes, 0, Data.Size);
  else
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

}  // namespace

void ReadVersion3Section(TTarvexXMLReader& Reader, TResultsFileSource& File) {
  auto section = std::make_unique<TResultsContext>();
  section->Source = &File;
  ReadXMLAttributes(Reader, u"ResultsSection", [&](TVQXMLReader& R) {
    const std::u16string& n = R.Name;
    if (n == u"filestart")
      section->FileStart = XMLValueAsInt64(R);
    else if (n == u"filestop")
      section->FileStop = XMLValueAsInt64(R);
    else if (n == u"targetstart")
      section->TargetStart = XMLValueAsInt64(R);
    else if (n == u"targetstop")
      section->TargetStop = XMLValueAsInt64(R);
    else if (n == u"number")
      section->ContextNumber = ResultsValueAsInt32(R);
    else if (n == u"step")
      section->SectionStep = ResultsValueAsInt32(R);
    else
      return false;
    return true;
  });

  TVQEditorDataBigBufferPtr sectionData;
  // Step contexts by index (null where an index was skipped) and the data each was read from.
  std::vector<TResultsContext*> stepContexts;
  std::vector<TVQEditorDataBigBufferPtr> stepData;
  int64_t nextStep = 0;
  std::vector<TSectionCounter> counters;
  std::unique_ptr<TSectionCounter> sectionCounter;

  ReadXMLChildren(Reader, u"section", u"Results", [&](TTarvexXMLReader& R) {
    const std::u16string& n = R.Name;
    if (n == u"data") {
      sectionData = R.ReadDataElement();
      TakeData(*sectionData, File.Binary, *section);
      sectionCounter = std::make_unique<TSectionCounter>(sectionData.get(), File.Binary);
    } else if (n == u"step") {
      int64_t index = nextStep;
      ReadXMLAttributes(R, u"ResultsMatchStep", [&](TVQXMLReader& A) {
        if (A.Name != u"index") return false;
        index = XMLValueAsInt64(A);
        return true;
      });
      nextStep = index + 1;
      bool haveData = false;
      ReadXMLChildren(R, u"step", u"ResultsMatchStep", [&](TTarvexXMLReader& S) {
        if (S.Name != u"sectiondata" || haveData) return false;
        haveData = true;
        if (index < static_cast<int64_t>(stepContexts.size()) || index < 0)
          Raise(u"ResultsMatchStep must be stored in sequential order (increasing index attribute)");
        if (index > INT32_MAX) RaiseXMLInvalidValue(u"index", u"xsd:int");
        TVQEditorDataBigBufferPtr data = S.ReadDataElement();
        auto c = std::make_unique<TResultsContext>();
        c->Source = &File;
        c->FileStart = section->FileStart;
        c->FileStop = section->FileStop;
        c->TargetStart = section->TargetStart;
        c->TargetStop = section->TargetStop;
        c->ContextNumber = section->ContextNumber;
        c->SectionStep = section->SectionStep;
        c->MainStep = static_cast<int32_t>(index);
        TakeData(*data, File.Binary, *c);
        stepContexts.resize(static_cast<size_t>(index) + 1, nullptr);
        stepData.resize(static_cast<size_t>(index) + 1);
        stepContexts[static_cast<size_t>(index)] = c.get();
        stepData[static_cast<size_t>(index)] = std::move(data);
        File.Contexts.push_back(std::move(c));
        return true;
      });
    } else if (n == u"match") {
      auto m = std::make_unique<TResultsMatch>();
      m->Source = &File;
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
      ReadXMLChildren(R, u"match", u"ResultsMatch", [&](TTarvexXMLReader& C) {
        std::u16string text;
        if (C.Name == u"text") {
          C.ReadTextElement(u"text", text);
          if (File.Binary)
            m->Bytes = TextToAnsi(text);
          else
            m->Text = std::move(text);
        } else if (C.Name == u"replacement") {
          C.ReadTextElement(u"replacement", text);
          if (File.Binary)
            m->ReplaceBytes = TextToAnsi(text);
          else
            m->Replacement = std::move(text);
        } else {
          return false;
        }
        return true;
      });
      m->ContextNumber = section->ContextNumber;
      m->SectionStep = section->SectionStep;
      TSectionCounter* counter = nullptr;
      TResultsContext* context = nullptr;
      if (!stepContexts.empty()) {
        const int64_t step = m->MainStep;
        if (step < 0 || static_cast<size_t>(step) >= stepContexts.size() || !stepContexts[static_cast<size_t>(step)])
          Raise(
              u"If ResultsMatchStep/sectiondata is stored, then every ResultsMatch/step must correspond with a "
              u"ResultsMatchStep");
        context = stepContexts[static_cast<size_t>(step)];
        if (counters.size() < stepData.size())
          for (size_t i = counters.size(); i < stepData.size(); ++i)
            counters.emplace_back(stepData[i].get(), File.Binary);
        counter = &counters[static_cast<size_t>(step)];
      } else {
        if (!sectionData)
          Raise(
              u"If ResultsMatchStep/sectiondata is not stored, then ResultsSection/data must be stored before "
              u"ResultsSection/match");
        context = section.get();
        counter = sectionCounter.get();
      }
      m->FirstContext = m->LastContext = context;
      m->ContextStart = counter->IndexOf(sectionStart);
      m->ContextStop = counter->IndexOf(std::max(sectionStop, sectionStart));
      File.Matches.push_back(std::move(m));
    } else {
      return false;
    }
    return true;
  });
  if (stepContexts.empty()) File.Contexts.push_back(std::move(section));
}
