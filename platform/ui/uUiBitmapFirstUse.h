#pragma once
// Pictures read on their first use: only the file's header is read at once
// and its bytes kept, the pixels are decoded the first time anything reads,
// draws or changes them (any thread). A picture that may never show costs its
// header alone, and its size is known at once.
#include <string>

#include "platform/ui/uUiBitmap.h"

namespace tarvo {

// As TUiBitmap::LoadFromFile, false and an unchanged bitmap when the file
// cannot be read; a file whose header does not give its size is read whole at
// once. Pixels that turn out unreadable at their first use give a transparent
// picture of that size, traced.
// PNG files only; the other formats are read whole at once.
bool LoadFromFileOnFirstUse(TUiBitmap& Bitmap, const std::string& FileName);
// Decodes a picture read on first use now (a worker may do it ahead of the
// first paint, which then waits for it); nothing for any other.
void DecodeNow(TUiBitmap& Bitmap);

} // namespace tarvo
