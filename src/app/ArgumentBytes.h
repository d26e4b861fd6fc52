#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace zarrikon {

// Command-line arguments are bytes, and a file name need not be UTF-8. These
// two carry an argument through a QString and back without losing a byte:
// valid UTF-8 becomes its characters, and each byte that is not part of valid
// UTF-8 becomes the lone surrogate U+DC80..U+DCFF, which no UTF-8 text
// decodes to. (QString::fromLocal8Bit and QFile::decodeName turn such a byte
// into U+FFFD, so "/tmp/\xff.trc" would come back as another name.)
QString argumentFromBytes(std::string_view bytes);

// The bytes that argumentFromBytes() made `text` from; other text as UTF-8.
std::string argumentBytes(const QString& text);

}  // namespace zarrikon
