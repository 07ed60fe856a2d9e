#pragma once
// Message boxes as an interface. The window installs a presenter that shows a
// real dialog; without one (no display, or in tests) the caption and the text
// go to standard error and the answer is the default button.

#include <functional>
#include <string>

enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_TYPEMASK = 0xF,
    MB_ICONMASK = 0xF0,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// Shows a message captioned with the application title; returns the button
// chosen.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);

// Same, with an explicit caption.
int ShowMessageBox(const std::string& caption, const std::string& text, unsigned type);

// The answer a box gets when nobody can press a button: the first button.
int DefaultButton(unsigned type);

using MessageBoxPresenter = std::function<int(const std::string& caption, const std::string& text, unsigned type)>;

// Replaces the presenter; an empty function restores the standard-error one.
// Returns the previous presenter so that a test can put it back.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);
