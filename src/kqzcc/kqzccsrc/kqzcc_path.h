// Server paths and text lists shared by the connector and its cache.
#pragma once

#include "zaz/cipstd/xseq.h"
#include "zaz/cipstd/xstring.h"

// The name when the directory is the null string, else directory "/" name.
xstring kqzcc_join_path(const xstring& name, const xstring& directory);

// Splits a "/"-separated path (empty parts do not count): one part gives it
// as the name and a null directory, two parts the directory and the name;
// none or more than two leave both null. True when the name is not null.
[[nodiscard]] bool kqzcc_split_path(const xstring& path, xstring& name, xstring& directory);

// Exact comparison; the null text equals only the null text.
bool kqzcc_same_text(const xstring& a, const xstring& b);

// Appends a copy of the text unless the text or the sequence is null or an
// equal element is already there.
void kqzcc_append_unique_text(const xstring& text, stringseq* sequence);
// The same for every element of texts (null: nothing).
void kqzcc_append_unique_texts(stringseq* texts, stringseq* sequence);
