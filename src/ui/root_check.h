#pragma once
// The root-folder check that runs whenever a configuration is created or
// opened: a root folder that is missing is created or replaced, one that is
// not a folder is replaced, through two small dialogs. Cancel in either
// leaves the configuration as it is.

#include <functional>
#include <string>

class COstrelinDoc;
class QWidget;

enum class RootProblem {
    Missing,    // dialog 109, CMissingRootDlg
    NotAFolder, // dialog 130, CBadRootDlg
};

// Shows the dialog for the problem with the folder in its edit. True for OK,
// with the folder replaced by what the edit holds; false for Cancel.
using RootFolderPrompt = std::function<bool(RootProblem problem, std::string& folder)>;

// Checks the document's root folder until it is a folder or the user
// cancels. OK in the missing-folder dialog creates the folder entered (one
// level); a failure says "Create Directory failed" and asks again. A folder
// other than the document's becomes its root folder, as entered (what a
// save writes) and in absolute form, and the document is modified.
void CheckRootDir(COstrelinDoc& doc, const RootFolderPrompt& prompt);

// The window's dialogs for the prompt.
bool AskRootFolder(RootProblem problem, std::string& folder, QWidget* parent);
