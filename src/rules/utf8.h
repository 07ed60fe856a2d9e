#pragma once
// File names are bytes. These helpers read them as UTF-8 where they are
// UTF-8: to show them, and to compare them without regard to case the way a
// Windows file system compares its names.

#include <string>
#include <string_view>

// Appends the text with every byte that does not belong to a valid UTF-8
// sequence (each maximal invalid part) shown as U+FFFD, the replacement
// character. Valid text is copied unchanged.
void AppendValidUtf8(std::string& out, std::string_view text);

// Appends the name folded for comparison without regard to case: ASCII
// letters to lower case and every other character of valid UTF-8 by Unicode
// simple case folding (one character for one, so "STRASSE" and "straße" stay
// different, as they do on Windows). Bytes that are not valid UTF-8 are kept
// as they are. Two names are the same without regard to case exactly when
// their folded forms are equal.
void AppendFoldedName(std::string& out, std::string_view name);
std::string FoldName(std::string_view name);
