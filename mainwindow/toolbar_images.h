// The toolbar's images as XPM data (see toolbar_images.cpp), one per tool.
#pragma once

extern const char* const kSaveImage[];
extern const char* const kSaveAsImage[];
extern const char* const kFontImage[];
extern const char* const kPrintImage[];
extern const char* const kPreviewImage[];
extern const char* const kPageImage[];
extern const char* const kClearImage[];
extern const char* const kUploadImage[];
extern const char* const kStop1Image[];
extern const char* const kHelpImage[];
