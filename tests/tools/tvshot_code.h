// The code scene of tvshot: the code editor with folding over a file (tvshot_code.cpp).
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <string>

// The file shown.
void SetCodeShotFile(const std::string& File);
// One option of the scene (--fold-indent, --fold P-Q[,P-Q...], --marks LINE:N[,...], --numbers lines|paras,
// --top LINE, --nav SCHEME); false for an unknown option or a malformed value.
bool ParseCodeShotOption(const std::string& Name, const std::string& Value);
// Renders the scene; Size invalid: its own size. The blocks are listed on standard output ("folding: 2-5+ 8-9").
struct THeaderShotOptions;
// Headers: the column header options given to the scene (none: no header line).
QPixmap CodeShot(QSize Size, const QFont* Font, const THeaderShotOptions* Headers = nullptr);
