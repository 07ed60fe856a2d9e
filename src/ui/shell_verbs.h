#pragma once
// The desktop's document launcher with the verbs "open" and "edit". Open
// hands the file to the desktop (QDesktopServices), as a double click in
// the file manager would. Edit starts the edit command registered for the
// file's class in the registry store, else the desktop's default application
// for plain text (GIO's handler for text/plain) with the file; a folder, or a
// desktop without such a handler, has nothing to edit with. Neither reports
// what the desktop answered.

#include <functional>
#include <string>

enum class ShellVerb {
    Open,
    Edit
};

// Whether Edit has anything to edit the file with: an edit command of its
// file class in the registry store (HKEY_CLASSES_ROOT\.ext, then the class's
// shell\edit\command), or a text type by the file's extension (text/*, and
// the application types that are text, such as XML, JSON, scripts). Any
// other type, a picture for one, is left to Open.
bool CanEdit(const std::string& name);

// Performs the verb on the file name in the folder.
void ShellExecute(ShellVerb verb, const std::string& name, const std::string& folder);

// What carries a verb out; tests put a recorder in its place so that no real
// program starts. Returns the previous one; an empty function restores the
// desktop's.
using ShellLauncher = std::function<void(ShellVerb verb, const std::string& path)>;
ShellLauncher SetShellLauncher(ShellLauncher launcher);
