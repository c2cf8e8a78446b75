// Path placeholders: the parts of one source path, and templates such as "/backup%PATH%/%FILENAME%" or
// "%FOLDER1\FOLDER2%" expanded with them.
//
// TPathExtracter holds one source path and splits it once, on the first query after SetPath, into its root
// (%DRIVE%), its folders (%FOLDER1%, %FOLDER<1%, %PATH2%, %PATH<2%, %FOLDER%, %PATH%) and the parts of its file
// name (%FILENAME%, %FILENAMENOEXT%, %FILENAMENODOT%, %FILENAMENOGZ%, %FILEEXT%, %FILELONGEXT%); %FILE% is the
// whole path. Every part is a view into the stored path, so splitting and expanding allocate nothing once the
// output buffers have grown.
//
// Two path forms are split:
// - Linux paths (anything that does not begin with a drive letter and colon or with a backslash): "/"
//   separates levels and a backslash is an ordinary name character. The root "/" is no drive, so %DRIVE% is
//   empty, %PATH% keeps the leading "/" ("/home/ann/f.txt" gives "/home/ann"), %FOLDER% leaves it out
//   ("home/ann"), and a file right below the root has an empty %PATH% and %FOLDER%, so "/backup%PATH%/%FILENAME%"
//   never doubles a separator.
// - Windows paths from stored documents ("C:\dir\f.txt", "\\server\share\f.txt"): the backslash separates
//   levels, the drive is "C:" or the server part "\\server", and the share is the first folder.
// In both forms "::" separates an archive file from the path inside it; folders are joined with the form's
// separator, or "::" after an archive level. Templates may use "/" or "\" between the words of one token.
//
// A template is expanded token by token from its right end: a token is a stretch between two percent signs
// with at least four characters, divided at slashes and backslashes into words; words are matched in any
// letter case. A value's own percent signs are never scanned again. With relative resolution, a template that
// begins with parent references ("..\x", "../x") is resolved against the source path's folders.
//
// An extracter is used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Folder levels that are split; the levels after the last one become part of the file name.
inline constexpr int kMaxPathFolders = 99;

class TPathExtracter {
 public:
  TPathExtracter() = default;
  virtual ~TPathExtracter() = default;

  // Stores the path; a path equal to the stored one keeps its split.
  void SetPath(std::u16string_view NewPath);
  const std::u16string& Path() const { return path_; }

  // True when Template holds at least one token all of whose words are path placeholders, or, with
  // ResolveRelative, when it begins with "..".
  static bool ContainsPlaceholders(std::u16string_view Template, bool ResolveRelative);
  static bool ContainsPlaceholdersAnsi(std::string_view Template, bool ResolveRelative);
  // True when Text is one whole token: longer than five characters, a percent sign first and last, and every
  // stretch between its percent signs made of path placeholder words.
  static bool IsPlaceholder(std::u16string_view Text);

  // The template with its path placeholders replaced by the parts of the path; with ResolveRelative, a
  // result that begins with parent references or one separator is then made absolute.
  std::u16string Expand(std::u16string_view Template, bool ResolveRelative);
  // The same into Out (cleared first), reusing its storage.
  void ExpandTo(std::u16string_view Template, bool ResolveRelative, std::u16string& Out);
  // The 8-bit twin: the template is 8-bit text and each value is converted to the ANSI code page.
  std::string ExpandAnsi(std::string_view Template, bool ResolveRelative);
  void ExpandAnsiTo(std::string_view Template, bool ResolveRelative, std::string& Out);

  // Resolves leading parent references ("..\", "../", a final "..") against the path's folders, then puts the
  // drive in front of a text that begins with exactly one separator. Other text stays as it is.
  std::u16string ResolveRelative(std::u16string_view Text);
  std::string ResolveRelativeAnsi(std::string_view Text);

  // ---- The parts of the path (split first when needed).
  std::u16string_view Drive();
  std::u16string_view FolderPath();
  std::u16string_view Folder();
  std::u16string_view FileName();
  std::u16string_view FileNameNoExt();
  std::u16string_view FileNameNoDot();
  std::u16string_view FileNameNoGz();
  std::u16string_view FileExt();
  std::u16string_view FileLongExt();
  int32_t FolderCount();
  // Folder K from the left, 1 to FolderCount.
  std::u16string_view Folders(int32_t K);
  // The first K folders, and the last K folders, joined; K from 1 to FolderCount.
  std::u16string_view HeadPaths(int32_t K);
  std::u16string_view TailPaths(int32_t K);
  // Folder K is an archive file: "::" followed it in the path.
  bool ArchiveLevel(int32_t K);
  // The path uses "/" between levels (the Linux form).
  bool LinuxForm();
  // The drive; the name of the older interface.
  std::u16string_view GetDrive() { return Drive(); }

 private:
  struct TSpan {
    uint32_t Start = 0, Length = 0;
  };
  std::u16string_view View(TSpan S) const { return std::u16string_view(path_).substr(S.Start, S.Length); }
  void Parse();
  void EnsureParsed() {
    if (!parsed_) Parse();
  }
  // The value of a placeholder word (any letter case); false when Piece is no word.
  bool WordValue(std::u16string_view Piece, std::u16string_view& Value);
  template <class C>
  bool WordValueT(std::basic_string_view<C> Piece, std::u16string_view& Value);
  template <class C, class TAppend>
  void ExpandCore(std::basic_string_view<C> Template, bool ResolveRelative, std::basic_string<C>& Out,
                  TAppend&& AppendValue);
  template <class C>
  void ResolveCore(std::basic_string_view<C> Text, std::basic_string<C>& Out);

  std::u16string path_;
  bool parsed_ = false;
  bool linux_ = false;
  TSpan drive_, folderPath_, folder_, fileName_, noExt_, noDot_, noGz_, ext_, longExt_;
  int32_t folderCount_ = 0;
  // Each folder as a span of the path; its start and end also bound the head and tail joins inside Folder.
  std::array<TSpan, kMaxPathFolders + 1> folders_{};
  std::array<bool, kMaxPathFolders + 1> archiveLevel_{};
  // Scratch of the expansion, kept so that repeated expansions reuse their storage.
  struct TEdit {
    size_t Start, End;           // the range of the template replaced
    size_t Scratch, ScratchEnd;  // its replacement in scratch
  };
  std::vector<TEdit> edits_;
  std::vector<std::u16string_view> values_;
  std::u16string scratch16_;
  std::string scratch8_;
  std::u16string resolve16_;
  std::string resolve8_;
};

// Calls Callback with the value of each run of decimal digits in Text, from left to right. A run too large
// for a 32-bit integer is skipped.
void ForEachNumberInText(std::u16string_view Text, const std::function<void(int32_t)>& Callback);

// The text in the ANSI code page (ASCII text byte for byte, the rest through the code page's encoder).
std::string TextToAnsi(std::u16string_view Text);
void AppendTextAsAnsi(std::u16string_view Text, std::string& Out);
