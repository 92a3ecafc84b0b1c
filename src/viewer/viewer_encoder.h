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

// The one encoder, installed by zomEncoderSetter.
class zomEncoderSetter {
 public:
  zomEncoderSetter();
};

// Installs the one encoder, once: the Java library's load (a Java caller
// converts text before any Viewer_Initialize) and the "types" row call it.
void viewerInstallJavaEncoder();
