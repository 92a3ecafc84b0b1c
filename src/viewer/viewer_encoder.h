// The text encoder of the Java natives: process code page and core text on
// this side, Java's modified UTF-8 on the other. Holds no state; failures
// become fixed texts, never exceptions.
#pragma once

#include "zaz/jniadapts/jnistrenc.h"

class zomEncoder : public jniStringEncoder {
 public:
  xstring* encodeText(const char* text) override;
  xstring* encodeUnsupported(const char* text) override;
  xstring* decodeJavaText(const char* bytes) override;
  xstring* decodeUnicodeText(const wchar16* text) override;
};

// The one encoder, installed at load by zomEncoderSetter.
class zomEncoderSetter {
 public:
  zomEncoderSetter();
};
