// Applying a text layout to an editor view: the layout kind with its fallback fonts, the caret and word options, the
// extra spacing, the font and the caret of the editor's mode.
//
// The extra spacing of a layout is pixels at the screen's resolution; a view of another resolution (a printer view)
// gets it scaled, rounded to the nearest integer with halves to even. A view that draws no caret (a printer view is
// a base view, not an editor window) gets no caret, even when a caret list is given.
#pragma once

#include <cstdint>

class TVQEditorBaseView;
class TVQEditorText;
class TVQEditorHex;

namespace edsvc {

struct TTextLayoutConfig;
class TCaretConfigList;

// The logical resolution of the primary screen (96 without one).
int ScreenPixelsPerInch();
// Pixels at ScreenDpi scaled to ViewDpi, halves to even; Pixels unchanged when either resolution is not positive.
int32_t ScaleToResolution(int32_t Pixels, int ViewDpi, int ScreenDpi);

// Applies Config to View's editor: a text editor, else a hex editor; any other editor is left alone. Carets (may be
// null): with it the text editor also takes the caret and word options, and an editor window the caret that its
// mode names. ScreenDpi: the resolution the extra spacing is given in; 0 reads the screen's.
void ApplyTextLayout(const TTextLayoutConfig& Config, TVQEditorBaseView& View, const TCaretConfigList* Carets,
                     int ScreenDpi = 0);
void ApplyTextLayoutToTextEditor(const TTextLayoutConfig& Config, TVQEditorBaseView& View, TVQEditorText& Editor,
                                 const TCaretConfigList* Carets, int ScreenDpi = 0);
// As for the text editor, without the caret and word options and the layout kind.
void ApplyTextLayoutToHexEditor(const TTextLayoutConfig& Config, TVQEditorBaseView& View, TVQEditorHex& Editor,
                                const TCaretConfigList* Carets, int ScreenDpi = 0);

// The editor of View switched between insert and overwrite mode: installs the caret that Config names for the new
// mode (indices limited to Carets). Nothing happens when both modes name the same caret, nor for an empty list or
// a view that draws no caret. True when a caret was installed.
bool ApplyModeCaret(const TTextLayoutConfig& Config, TVQEditorBaseView& View, bool Overwrite,
                    const TCaretConfigList& Carets);

}  // namespace edsvc
